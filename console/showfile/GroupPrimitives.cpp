/*
 * Keeps the group table packed from 0 to groupCount - 1, so a group's index is its position and
 * changes when an earlier group is deleted. Changes go through a bounds check first, then the
 * records, then the count, and end with MarkShowModified; a refused call returns before it touches
 * anything.
 */
#include "console/showfile/GroupPrimitives.h"

#include <cstdint>
#include <cstring>

namespace {

// Also refuses every index when the count exceeds MAX_GROUPS, so a bad count cannot lead a caller
// past the table.
bool HoldsIndex(const ShowObject& show, int index)
{
    return show.groups != nullptr && index >= 0 && index < show.groupCount && show.groupCount <= MAX_GROUPS;
}

}  // namespace

int AddGroup(ShowObject& show, const GroupRecord& group)
{
    const int count = show.groupCount;
    if (show.groups == nullptr || count < 0 || count >= MAX_GROUPS)
        return -1;
    std::memset(&show.groups[count], 0, sizeof(GroupRecord));
    std::memcpy(&show.groups[count], &group, sizeof(GroupRecord));
    show.groupCount = count + 1;
    MarkShowModified(show);
    return count;
}

int ReplaceGroup(ShowObject& show, int index, const GroupRecord& group)
{
    if (!HoldsIndex(show, index))
        return -1;
    // memmove: the caller may hand the slot's own record back.
    std::memmove(&show.groups[index], &group, sizeof(GroupRecord));
    MarkShowModified(show);
    return index;
}

bool DeleteGroup(ShowObject& show, int index)
{
    if (!HoldsIndex(show, index))
        return false;
    const int count = show.groupCount;
    // Deleting index 0 of 3 moves two records; deleting the last moves none.
    std::memmove(&show.groups[index], &show.groups[index + 1], size_t(count - index - 1) * sizeof(GroupRecord));
    std::memset(&show.groups[count - 1], 0, sizeof(GroupRecord));
    show.groupCount = count - 1;
    MarkShowModified(show);
    return true;
}

// By address value: a record from elsewhere is no pointer into the table to subtract from.
int GroupIndexOf(const ShowObject& show, const GroupRecord* record)
{
    if (show.groups == nullptr || record == nullptr)
        return -1;
    const auto first = reinterpret_cast<std::uintptr_t>(show.groups);
    const auto at = reinterpret_cast<std::uintptr_t>(record);
    // The remainder test rejects an address inside a record, which division alone would round down
    // to that record's index.
    if (at < first || (at - first) % sizeof(GroupRecord) != 0 || (at - first) / sizeof(GroupRecord) >= MAX_GROUPS)
        return -1;
    const int index = int((at - first) / sizeof(GroupRecord));
    // A slot can lie in the table yet past the count: with two groups left, slot 2 gives -1.
    return HoldsIndex(show, index) ? index : -1;
}
