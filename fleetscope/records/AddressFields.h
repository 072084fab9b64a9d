#pragma once
// The four entries in which the node dialogs take an IPv4 address, one number each: how an entry
// reads as a number, the ranges the dialogs allow, and the dotted text sent on, composed from the
// numbers read rather than joined as typed (the packet builders read the text again, and "10abc"
// or "1.2" typed into one entry must not travel as something else than what was checked).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fleetscope {

using AddressFields = std::array<std::string, 4>;

// An entry read the way strtol reads it: leading white space, an optional sign, then decimal digits
// up to the first other character; no digits read as 0. Values past the 32-bit range saturate, so
// no overlong entry wraps round into range.
int64_t ReadEntryNumber(std::string_view text);

// Whether every entry reads within its range: the first within firstMin..firstMax, the other three
// within 0..otherMax.
bool AddressEntriesInRange(const AddressFields& fields, int64_t firstMin, int64_t firstMax, int64_t otherMax);

// "%d.%d.%d.%d" of the four numbers read (call only once the range test has passed).
std::string AddressTextFromEntries(const AddressFields& fields);

// A dotted text into the four entries: split at '.', the first four pieces in order, a missing
// piece an empty entry.
AddressFields EntriesFromAddressText(std::string_view text);

// Both wing dialogs' check: 1-254, then 0-254 three times.
bool CheckWingAddress(const AddressFields& fields);

// The Datagate editor's two address groups.
enum class AddressGroup { Device, BackupServer };

// The Datagate editor's check: the device address takes 1-254 then 0-254; the backup server, unless
// its radio box shows "Disable" (then it passes unread), 1-254 then 0-255. A negative entry always
// fails.
bool CheckAddress(AddressGroup group, const AddressFields& fields, bool backupDisabled = false);

}  // namespace fleetscope
