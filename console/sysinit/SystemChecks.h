#pragma once
// The checks the system initialisation runs before it builds anything: processor, memory, disk,
// screen, keyboard, mouse, the system's timers and version. Each reads the machine through a probe
// that tests replace; a figure the machine cannot report (an empty optional) passes its check.
#include "console/sysinit/SystemInitValues.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ProcessorFigures {
    std::optional<std::string> name;  // /proc/cpuinfo's "model name"
    std::optional<uint32_t> mhz;      // cpufreq's highest frequency, else /proc/cpuinfo's "cpu MHz"
};
struct MemoryFigures {
    std::optional<uint64_t> totalBytes;      // MemTotal
    std::optional<uint64_t> availableBytes;  // MemAvailable
};
struct DiskFigures {
    std::optional<uint64_t> freeToCallerBytes;  // of the current folder's file system
    std::optional<uint64_t> totalBytes;
    std::optional<uint64_t> totalFreeBytes;
};
struct ScreenFigures {
    std::optional<int> width;  // the primary screen
    std::optional<int> height;
    std::optional<int> bitsPerPixel;
    std::optional<bool> trueColour;  // the screen's visual is direct colour (no palette)
};
struct KeyboardFigures {
    std::optional<int> type;          // 4: an enhanced (101/102-key) keyboard is attached
    std::optional<int> functionKeys;  // F keys the keymap carries
    bool stateReadable = true;        // the key state could be read
};
struct TimerFigures {
    bool available = true;           // a timer could be made
    std::optional<int> minPeriodMs;  // the finest period the timers keep
    std::optional<int> maxPeriodMs;
};

struct SystemProbes {
    std::function<ProcessorFigures()> processor;
    std::function<MemoryFigures()> memory;
    std::function<DiskFigures()> disk;
    std::function<ScreenFigures()> screen;
    std::function<KeyboardFigures()> keyboard;
    std::function<std::optional<int>()> mouseButtons;  // 0: no pointer
    std::function<TimerFigures()> timer;
    // Begins and ends the timer period the playback clock relies on; false when refused.
    std::function<bool(int periodMs)> beginTimerPeriod;
    std::function<bool(int periodMs)> endTimerPeriod;
    std::function<std::optional<std::string>()> kernelRelease;  // uname's release, "6.1.0-18-amd64"
    std::function<std::string()> documentsFolder;               // empty: none
};

// The machine's own probes.
SystemProbes MachineProbes();
// The probes the checks read (the machine's until a test sets others; a member left empty keeps
// the machine's).
const SystemProbes& CurrentSystemProbes();
void SetSystemProbes(const SystemProbes& probes);
void ResetSystemProbes();

// The thresholds.
inline constexpr uint32_t MIN_PROCESSOR_MHZ_EXCLUSIVE = 1000;
inline constexpr uint64_t MIN_TOTAL_MEMORY_BYTES = 512000000;
inline constexpr uint64_t MIN_AVAILABLE_MEMORY_BYTES = 100000000;
inline constexpr uint64_t MIN_DISK_BYTES_EXCLUSIVE = 2000000000;
inline constexpr int MIN_SCREEN_WIDTH = 1024;
inline constexpr int MIN_SCREEN_HEIGHT = 768;
inline constexpr int MIN_SCREEN_BITS = 24;
inline constexpr int MIN_KEYBOARD_TYPE = 3;
inline constexpr int MIN_FUNCTION_KEYS = 8;
inline constexpr int MIN_MOUSE_BUTTONS = 2;
inline constexpr int MIN_SYSTEM_VERSION_EXCLUSIVE = 50;  // major x 10 + minor

// The multimedia timer resolution in milliseconds the initialisation begins and the release ends.
inline constexpr int32_t SYSTEM_TIMER_RESOLUTION_MS = 10;

// 1 when the check passes, else 0.
int CheckProcessor();
int CheckMemorySize();
int CheckDiskFreeSize();
int CheckScreenResolution();
int CheckKeyboardType();
int CheckMouseType();
// Sets TimerResolution to 10; passes when the timers can keep 10 ms and the period is begun.
int CheckMultimediaTimers();
// Ends the period begun by CheckMultimediaTimers; 0 when none was begun.
int ReleaseMultimediaTimers();
// The kernel release's major x 10 + minor above 50.
int CheckSystemVersion();

// "6.1.0-18-amd64" -> 61; nullopt when the text does not start with "<major>.<minor>".
std::optional<int> SystemVersionNumber(const std::string& release);
