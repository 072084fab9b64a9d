#pragma once
// The simulated FTDI device: a scripted set of USB-DMX interfaces for tests, on machines that have
// no USB bus. It stands at the far end of the FTDI layer, so an engine or the detection process
// runs all of its own code against it.
//
// The script is a text file, one directive a line ('#' starts a comment):
//   library present|absent|unusable [version=1.5.0]
//                                          how loading the FTDI library turns out (default present),
//                                          and the version the library tells (default 1.5.0)
//   device type=5 description="DMX USB PRO Mk2" [serial=EN012345] [id=0x04036001] [location=0x11]
//                                          one attached device; list order is device index order
//   fail call=Open status=2 [after=0] [times=-1]
//                                          the call answers status instead of working, after the
//                                          first `after` matching calls, `times` times (-1: always)
//   params [firmware=0x0144] [break=9] [mab=1] [rate=40] [end=0xE7] [reply=10] [answers=-1]
//                                          the widget's answer to a parameter request: reply= bytes
//                                          of it are sent (0: the widget stays silent, so the read
//                                          times out), for the first answers= requests (-1: all)
//   log /path/to/calls.log                 every call is appended there (see FtdiCallLog.h)
//
// The variable BREVANTOR_FTDI_SIMULATION names the script. It is honoured only when the script and
// the log are regular files owned by the user of the process and reached without a symlink, so
// another user cannot steer what an engine believes is attached.
#include "engines/ftdi/FtdiDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ftdi {

struct SimulatedFtdiDevice {
    uint32_t type = static_cast<uint32_t>(FtdiChipType::Ft232R);
    std::string description;
    std::string serialNumber;
    uint32_t id = 0x04036001;
    uint32_t locationId = 0;
};

struct SimulatedFailure {
    std::string call;  // a call name as logged: "Open", "Write", ...
    FtdiStatus status = FtdiStatus::IoError;
    int32_t after = 0;
    int32_t times = -1;
};

// The widget's parameter reply (label 3): firmware version, break and mark-after-break in units of
// 10.67 us, rate in frames per second, and the end byte (0xE7 unless a test wants a damaged reply).
struct SimulatedWidgetParams {
    uint16_t firmware = 0x0144;
    uint8_t breakUnits = 9;
    uint8_t markAfterBreakUnits = 1;
    uint8_t rate = 40;
    uint8_t endByte = 0xE7;
    uint8_t replyBytes = 10;  // how much of the reply arrives; fewer than 10 is a cut-off reply
    int32_t answers = -1;     // requests answered before the widget falls silent; -1: every one
};

inline constexpr uint32_t SIMULATED_LIBRARY_VERSION = 1 << 16 | 5 << 8 | 0;

struct FtdiSimulationScript {
    FtdiLoadResult library = FtdiLoadResult::Loaded;
    uint32_t libraryVersion = SIMULATED_LIBRARY_VERSION;  // major << 16 | minor << 8 | micro
    std::vector<SimulatedFtdiDevice> devices;
    std::vector<SimulatedFailure> failures;
    SimulatedWidgetParams params;
    std::string logPath;
};

bool ParseFtdiSimulationScript(const std::string& text, FtdiSimulationScript& script, std::string& error);
std::string FormatFtdiSimulationScript(const FtdiSimulationScript& script);

// Reads the script named by the environment variable, with the ownership checks above. Returns
// false with a reason when the variable is unset or the script is refused or damaged.
bool LoadFtdiSimulationFromEnvironment(FtdiSimulationScript& script, std::string& reason);

// The 10-byte label-3 reply the widget sends for these parameters.
std::vector<uint8_t> BuildWidgetParamsReply(const SimulatedWidgetParams& params);

// A driver over the script; log lines go to script.logPath when it is set and acceptable.
std::unique_ptr<FtdiDriver> MakeSimulatedFtdiDriver(const FtdiSimulationScript& script);

}  // namespace ftdi
