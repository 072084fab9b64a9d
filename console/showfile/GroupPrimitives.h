#pragma once
// The primitives that change the show's group table: the Groups Editor adds, replaces and deletes
// its groups here, and the ASCII import adds and replaces them. Each one that changes the show
// marks it modified and tells its notify window. User-interface thread only; no tick reads groups.
#include "console/records/ShowObject.h"

// Appends a copy of group; its index, or -1 when MAX_GROUPS groups exist (nothing changed).
int AddGroup(ShowObject& show, const GroupRecord& group);

// Copies group over group index; the index, or -1 when it is outside the group count (nothing
// changed).
int ReplaceGroup(ShowObject& show, int index, const GroupRecord& group);

// Removes group index: the groups behind it move down one place and the slot freed at the end is
// zeroed. False when the index is outside the group count (nothing changed).
bool DeleteGroup(ShowObject& show, int index);

// The index of the table slot record points at, -1 when it is not one of the show's groups (a
// list item kept from before the table changed).
int GroupIndexOf(const ShowObject& show, const GroupRecord* record);
