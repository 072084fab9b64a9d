/*
 * Edits the show's table of snap records and the slots inside one record, and plays a record's
 * values onto the override arrays of the console store. Table edits go through show.snaps and
 * show.snapCount, bounded by two local helpers, and mark the show modified only once the change is
 * made. Slot edits touch just the record passed in. Writing and releasing an override both check
 * the record first, because its addresses become array indexes.
 */
#include "console/devices/SnapTables.h"

#include <cstring>

namespace {

// The capacity is tested as well as snapCount, so a count larger than the table, such as 2000,
// still admits no index past 1023.
bool TableIndexInside(const ShowObject& show, int index)
{
    return show.snaps && index >= 0 && index < show.snapCount && index < SNAP_TABLE_CAPACITY;
}

int TableCount(const ShowObject& show)
{
    if (!show.snaps || show.snapCount < 0)
        return 0;
    return show.snapCount < SNAP_TABLE_CAPACITY ? show.snapCount : SNAP_TABLE_CAPACITY;
}

}  // namespace

bool SnapRecordIsSound(const DeviceSnapRecord& record)
{
    // The count has to pass before the loop below, which uses it as its bound over addresses.
    if (record.count > SNAP_SLOTS || record.universe > 1)
        return false;
    if (!std::memchr(record.name, 0, sizeof(record.name)))
        return false;
    for (int i = 0; i < record.count; ++i) {
        if (record.addresses[i] >= UNIVERSE_OUTPUTS)
            return false;
    }
    return true;
}

void ReadSnapName(const DeviceSnapRecord& record, char (&name)[SNAP_NAME_SIZE])
{
    size_t length = 0;
    // Stopping at 31 leaves room for the terminator: 32 bytes without a NUL come out as the first
    // 31.
    while (length < SNAP_NAME_SIZE - 1 && record.name[length] != '\0')
        ++length;
    std::memcpy(name, record.name, length);
    name[length] = '\0';
}

int AppendSnapTable(ShowObject& show, const DeviceSnapRecord& record)
{
    const int count = TableCount(show);
    if (!show.snaps || count >= SNAP_TABLE_CAPACITY)
        return -1;
    show.snaps[count] = record;
    show.snapCount = count + 1;
    MarkShowModified(show);
    return count;
}

bool OverwriteSnapTable(ShowObject& show, int index, const DeviceSnapRecord& record)
{
    if (!TableIndexInside(show, index))
        return false;
    DeviceSnapRecord& stored = show.snaps[index];
    // The assignment replaces the whole record, name included, so the stored name is set aside and
    // put back.
    char name[SNAP_NAME_SIZE];
    std::memcpy(name, stored.name, sizeof(name));
    stored = record;
    std::memcpy(stored.name, name, sizeof(name));
    MarkShowModified(show);
    return true;
}

bool RemoveSnapTable(ShowObject& show, int index)
{
    if (!TableIndexInside(show, index))
        return false;
    const int count = TableCount(show);
    // The ranges overlap, hence memmove. With three records and index 0, two records move down,
    // record 2 is zeroed and the count becomes 2; removing the last record moves zero bytes.
    std::memmove(&show.snaps[index], &show.snaps[index + 1], sizeof(DeviceSnapRecord) * size_t(count - index - 1));
    std::memset(&show.snaps[count - 1], 0, sizeof(DeviceSnapRecord));
    show.snapCount = count - 1;
    MarkShowModified(show);
    return true;
}

int FindSnapTableByName(const ShowObject& show, const char* name)
{
    if (!name)
        return -1;
    const int count = TableCount(show);
    // With duplicate names the lowest index wins.
    for (int i = 0; i < count; ++i) {
        char stored[SNAP_NAME_SIZE];
        ReadSnapName(show.snaps[i], stored);
        if (std::strcmp(stored, name) == 0)
            return i;
    }
    return -1;
}

SnapSlotResult AddSnapSlot(DeviceSnapRecord& record, uint8_t kind, uint16_t address, uint8_t value)
{
    if (record.count >= SNAP_SLOTS)
        return SnapSlotResult::Full;
    const int slot = record.count;
    record.kinds[slot] = kind;
    record.addresses[slot] = address;
    record.values[slot] = value;
    record.count = uint8_t(slot + 1);
    return SnapSlotResult::Done;
}

SnapSlotResult ReplaceSnapSlot(DeviceSnapRecord& record, int index, uint8_t kind, uint16_t address)
{
    // A count above eight would admit an index past the slots, so the slot limit is tested too.
    if (index < 0 || index >= record.count || index >= SNAP_SLOTS)
        return SnapSlotResult::BadIndex;
    record.kinds[index] = kind;
    record.addresses[index] = address;
    return SnapSlotResult::Done;
}

SnapSlotResult SetSnapSlotValue(DeviceSnapRecord& record, int index, uint8_t value)
{
    if (index < 0 || index >= record.count || index >= SNAP_SLOTS)
        return SnapSlotResult::BadIndex;
    record.values[index] = value;
    return SnapSlotResult::Done;
}

SnapSlotResult RemoveSnapSlot(DeviceSnapRecord& record, int index)
{
    const int count = record.count < SNAP_SLOTS ? record.count : SNAP_SLOTS;
    if (index < 0 || index >= count)
        return SnapSlotResult::BadIndex;
    for (int i = index; i + 1 < count; ++i) {
        record.reserved[i] = record.reserved[i + 1];
        record.kinds[i] = record.kinds[i + 1];
        record.addresses[i] = record.addresses[i + 1];
        record.values[i] = record.values[i + 1];
    }
    record.reserved[count - 1] = 0;
    record.kinds[count - 1] = 0;
    record.addresses[count - 1] = 0;
    record.values[count - 1] = 0;
    record.count = uint8_t(count - 1);
    return SnapSlotResult::Done;
}

int WriteSnapOverride(ConsoleStore& store, const DeviceSnapRecord& record)
{
    if (!SnapRecordIsSound(record))
        return -1;
    // Universe 1 starts at 512, so its address 511 lands on 1023. If two slots share an address,
    // the later value stays and both are counted.
    const int base = record.universe * UNIVERSE_OUTPUTS;
    for (int i = 0; i < record.count; ++i) {
        store.secondOverrideLevels[base + record.addresses[i]] = record.values[i];
        store.secondOverrideMask[base + record.addresses[i]] = 1;
    }
    return record.count;
}

int ReleaseSnapOverride(ConsoleStore& store, const DeviceSnapRecord& record)
{
    if (!SnapRecordIsSound(record))
        return -1;
    // Flags are cleared whoever set them, so an address shared with another written record is
    // released for both.
    const int base = record.universe * UNIVERSE_OUTPUTS;
    for (int i = 0; i < record.count; ++i)
        store.secondOverrideMask[base + record.addresses[i]] = 0;
    return record.count;
}
