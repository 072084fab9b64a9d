#pragma once
// The show's snap tables (up to 1,024 named sets of at most eight values of one device), the snap
// slots of one table, and the snap override that plays them over the device outputs. Table
// changes go through MarkShowModified. The override routines write plain bytes that the playback
// tick reads: callers on other threads hold TransportAccess (see DeviceSnapClock).
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"

inline constexpr int SNAP_TABLE_CAPACITY = 1024;
inline constexpr int SNAP_SLOTS = 8;
inline constexpr int SNAP_NAME_SIZE = 32;

// A snap record that may be written into the override: at most eight snaps, universe 0 or 1,
// every used address 0..511, a NUL inside the name. Copies from show files are checked with it.
bool SnapRecordIsSound(const DeviceSnapRecord& record);

// The record's name, at most 31 bytes, always terminated (a damaged name is cut).
void ReadSnapName(const DeviceSnapRecord& record, char (&name)[SNAP_NAME_SIZE]);

// Table operations. Each returns false (the table unchanged) on a full table or an index
// outside the count.
// Appends a copy; returns its index, or -1 when the table holds 1,024 records.
int AppendSnapTable(ShowObject& show, const DeviceSnapRecord& record);
// Overwrites record index with a copy of record, keeping the stored name.
bool OverwriteSnapTable(ShowObject& show, int index, const DeviceSnapRecord& record);
// Removes record index: the later records move down by one, the freed last record is zeroed.
bool RemoveSnapTable(ShowObject& show, int index);
// Index of the record whose name equals name byte for byte (case counts), or -1.
int FindSnapTableByName(const ShowObject& show, const char* name);

// Snap slots of a working record (no show change).
enum class SnapSlotResult { Done, Full, BadIndex };
// Adds (kind, address, value) as the next snap; Full when it already holds eight.
SnapSlotResult AddSnapSlot(DeviceSnapRecord& record, uint8_t kind, uint16_t address, uint8_t value);
// Replaces slot index's kind and address (the value stays; SetSnapSlotValue sets it).
SnapSlotResult ReplaceSnapSlot(DeviceSnapRecord& record, int index, uint8_t kind, uint16_t address);
SnapSlotResult SetSnapSlotValue(DeviceSnapRecord& record, int index, uint8_t value);
// Removes slot index: later snaps (reserved byte, kind, address, value) move up, the last is zeroed.
SnapSlotResult RemoveSnapSlot(DeviceSnapRecord& record, int index);

// Writes each snap's value and flag 1 at universe x 512 + address of the snap override. A record
// that is not sound writes nothing and returns -1; else the number of values written.
int WriteSnapOverride(ConsoleStore& store, const DeviceSnapRecord& record);
// Clears the snap override flags at the record's addresses (the levels stay); -1 and nothing
// cleared for a record that is not sound.
int ReleaseSnapOverride(ConsoleStore& store, const DeviceSnapRecord& record);
