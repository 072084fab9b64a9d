#pragma once
// The status line's 64-bit status word: kept in the console context, drawn by the status line.
// Worker threads read it, so every change is one atomic operation.
#include <atomic>
#include <cstdint>

enum StatusBits : uint64_t {
    STATUS_SHOW_LOADING = 0x2,    // a show is being created or opened
    STATUS_SHOW_SAVING = 0x4,     // the show file is being written
    STATUS_SESSION_SAVING = 0x8,  // the previous-session copy is being written
    STATUS_SHOW_SAVED = 0x20,
    STATUS_SHOW_NOT_SAVED = 0x40,
    STATUS_AUTOSAVING = 0x200,
    STATUS_NETWORK_ACTIVITY = 0x20000,
    STATUS_NETWORK_LOST = 0x40000,    // the system library reported the network gone (253; 254 back)
    STATUS_DMX_NO_OUTPUT = 0x100000,  // "DMX :  No": no output yet, or the engine restarts
    STATUS_DMX_INIT = 0x200000,       // "DMX :  Init"
    STATUS_DMX_OK = 0x400000,         // "DMX :  Ok"
    STATUS_DMX_ERROR = 0x800000,      // "DMX :  Err"
    STATUS_POWER_BATTERY_HIGH = 0x2000000,
    STATUS_POWER_BATTERY_LOW = 0x4000000,
    STATUS_POWER_BATTERY_CRITICAL = 0x8000000,
    STATUS_POWER_MAINS_CHARGING = 0x10000000,
    STATUS_POWER_MAINS = 0x20000000,
    STATUS_SOUNDS_ON = 0x8000000000,
};
inline constexpr uint64_t STATUS_SHOW_FILE_ITEMS = STATUS_SHOW_LOADING | STATUS_SHOW_SAVING | STATUS_SESSION_SAVING;
inline constexpr uint64_t STATUS_DMX_ITEMS = STATUS_DMX_INIT | STATUS_DMX_OK | STATUS_DMX_ERROR;
inline constexpr uint64_t STATUS_POWER_ITEMS = STATUS_POWER_BATTERY_HIGH | STATUS_POWER_BATTERY_LOW |
                                               STATUS_POWER_BATTERY_CRITICAL | STATUS_POWER_MAINS_CHARGING |
                                               STATUS_POWER_MAINS;

// One of the three exclusive DMX items (the other two cleared), in one step.
void SetDmxStatusItem(std::atomic<uint64_t>& word, uint64_t item);
// The items of group cleared and item (within group) set, in one step.
void SetStatusItem(std::atomic<uint64_t>& word, uint64_t group, uint64_t item);
void SetStatusBits(std::atomic<uint64_t>& word, uint64_t bits);
void ClearStatusBits(std::atomic<uint64_t>& word, uint64_t bits);
