#pragma once
// The Groups Editor's work on the channels, without windows: whether the selection holds a device,
// and the group the selection makes with the edited layer's levels.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowRecords.h"

// The characters a group's name keeps.
inline constexpr int GROUP_NAME_CHARACTERS = 24;

// Whether a selected channel is a device (CHF_SELECTED and CHF_DEVICE both set).
bool SelectionHoldsDevice(const LiveOutputState& live);

// A group named name (Windows-1252, cut at 24 characters): each selected channel that is not a
// device is a member, with the level layer gives the merge (its output when scaled, its source
// otherwise); every other channel is 0. A null layer gives members at level 0. The caller holds
// the transport's guard when the tick writes layer.
void GroupFromSelection(const LiveOutputState& live, const LevelLayer* layer, const char* name, GroupRecord& group);
