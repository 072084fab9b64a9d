#pragma once
// The main dialog's small routines that need no window: the status word the status line draws,
// the system's power state read from its power-supply folder, the step of a MIDI rotary encoder
// and the network command buffer.
#include <atomic>
#include <cstdint>
#include <string>

// The status line's 64-bit status word: kept by the main dialog, drawn by the status line. Worker
// threads read it, so every change is one atomic operation.
extern std::atomic<uint64_t> StatusWord;

enum StatusBits : uint64_t {
    STATUS_SHOW_SAVED = 0x20,
    STATUS_SHOW_NOT_SAVED = 0x40,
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
inline constexpr uint64_t STATUS_DMX_ITEMS = STATUS_DMX_INIT | STATUS_DMX_OK | STATUS_DMX_ERROR;
inline constexpr uint64_t STATUS_POWER_ITEMS = STATUS_POWER_BATTERY_HIGH | STATUS_POWER_BATTERY_LOW |
                                               STATUS_POWER_BATTERY_CRITICAL | STATUS_POWER_MAINS_CHARGING |
                                               STATUS_POWER_MAINS;

// One of the three exclusive DMX items (the other two cleared), in one step.
void SetDmxStatusItem(uint64_t item);
void SetStatusBits(uint64_t bits);
void ClearStatusBits(uint64_t bits);

// The power state as the system reports it: the line status (0 battery, 1 mains, 255 unknown),
// the battery flags (1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown) and the
// charge in percent (255 unknown).
struct SystemPowerStatus {
    uint8_t acLineStatus = 255;
    uint8_t batteryFlag = 255;
    uint8_t batteryLifePercent = 255;
};
inline constexpr uint8_t AC_LINE_OFFLINE = 0;
inline constexpr uint8_t AC_LINE_ONLINE = 1;
inline constexpr uint8_t BATTERY_FLAG_HIGH = 1;
inline constexpr uint8_t BATTERY_FLAG_LOW = 2;
inline constexpr uint8_t BATTERY_FLAG_CRITICAL = 4;
inline constexpr uint8_t BATTERY_FLAG_CHARGING = 8;
inline constexpr uint8_t BATTERY_FLAG_NONE = 128;

// The folder the power supplies are read from ("/sys/class/power_supply"; tests put their own).
void SetPowerSupplyFolder(const std::string& folder);
// Reads the supplies: a "Mains" supply online gives the mains line, else a battery discharging
// gives the battery line; the battery's capacity level ("Critical", "Low") or, without one, its
// capacity (5 % and below critical, below 33 % low) gives its flag. False when the folder holds
// no supply that says anything.
bool ReadSystemPowerStatus(SystemPowerStatus& status);
// The one power item of a status (0 for none: an unknown line status).
uint64_t PowerStatusItem(const SystemPowerStatus& status);
// Clears the five power items and sets the one the system's status gives.
void UpdatePowerStatusItem();

// The step multiplier of a MIDI rotary encoder on the device controls: controllers 0-3 give 1,
// 4-7 give 8, 8-11 give 64, 12-15 give 512, any other 0.
int EncoderStepForController(int controller);

// The main dialog's network command buffer: 256 bytes of text and the parsed command.
struct NetCommandBuffer {
    char text[256];
    const char* parsed;
};
void ClearNetCommandBuffer(NetCommandBuffer& buffer);
