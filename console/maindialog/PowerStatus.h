#pragma once
// The system's power state, read from its power-supply folder, and the one power item of the
// status word it gives.
#include <atomic>
#include <cstdint>
#include <string>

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
// Clears the five power items of word and sets the one the system's status gives.
void UpdatePowerStatusItem(std::atomic<uint64_t>& word);
