#pragma once
// The FTDI layer the USB-DMX engines and the detection process drive their interfaces through.
//
// Two drivers stand behind one interface:
//   - the USB driver, over libftdi1, which is loaded at run time so that a machine without it can
//     still start the console on another interface ("library absent" is then told apart from
//     "library present but unusable");
//   - the simulated device, for tests, chosen by the environment variable
//     BREVANTOR_FTDI_SIMULATION naming a script file (see FtdiSimulation.h). The variable is
//     honoured only for a regular file owned by the user running the process, never a symlink.
//
// Every call answers an FtdiStatus; Ok is the only success. Calls on one handle may come from
// several engine threads (the Open DMX frame thread writes while the main thread runs commands),
// as the engines were designed around; the drivers do not serialise them beyond what is needed.
#include "engines/ftdi/FtdiTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ftdi {

// An open device; each driver keeps its own kind behind this, from Open until Close.
struct FtdiDevice {
    virtual ~FtdiDevice() = default;
};
using FtdiHandle = FtdiDevice*;

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;

    // Device list: the number of attached devices, then one node per device.
    virtual FtdiStatus CreateDeviceList(uint32_t& count) = 0;
    // nodes must hold at least count entries (count from CreateDeviceList); count is updated to the
    // number of nodes filled.
    virtual FtdiStatus GetDeviceList(FtdiDeviceNode* nodes, uint32_t& count) = 0;
    // Number of attached devices by the older listing call; kept because the detection process
    // requires it to exist, even though it never calls it.
    virtual FtdiStatus ListDeviceCount(uint32_t& count) = 0;

    virtual FtdiStatus Open(uint32_t index, FtdiHandle& handle) = 0;
    virtual FtdiStatus Close(FtdiHandle handle) = 0;
    virtual FtdiStatus ResetDevice(FtdiHandle handle) = 0;
    virtual FtdiStatus Purge(FtdiHandle handle, uint32_t mask) = 0;
    virtual FtdiStatus SetTimeouts(FtdiHandle handle, uint32_t readMs, uint32_t writeMs) = 0;
    // Baud rate = FTDI_BAUD_CLOCK_HZ / divisor.
    virtual FtdiStatus SetDivisor(FtdiHandle handle, uint16_t divisor) = 0;
    virtual FtdiStatus SetDataCharacteristics(FtdiHandle handle, uint8_t bits, uint8_t stopBits, uint8_t parity) = 0;
    virtual FtdiStatus SetFlowControl(FtdiHandle handle, uint16_t flow) = 0;
    virtual FtdiStatus ClearRts(FtdiHandle handle) = 0;
    // The line stays in BREAK from BreakOn until BreakOff.
    virtual FtdiStatus SetBreakOn(FtdiHandle handle) = 0;
    virtual FtdiStatus SetBreakOff(FtdiHandle handle) = 0;
    virtual FtdiStatus Write(FtdiHandle handle, const void* data, uint32_t size, uint32_t& written) = 0;
    // Waits up to the read timeout for size bytes; fewer bytes with Ok means the timeout ran out.
    virtual FtdiStatus Read(FtdiHandle handle, void* buffer, uint32_t size, uint32_t& read) = 0;
    // Makes the device re-enumerate on the bus; the handle stays to be closed.
    virtual FtdiStatus CyclePort(FtdiHandle handle) = 0;
    // The version of the library behind the driver: major << 16 | minor << 8 | micro.
    virtual FtdiStatus LibraryVersion(uint32_t& version) = 0;
};

enum class FtdiLoadResult {
    Loaded,    // driver is usable
    Absent,    // no FTDI library on this machine: counts as "no FTDI device"
    Unusable,  // the library is there but cannot be loaded or lacks a call: a probe error
};

struct FtdiLoad {
    FtdiLoadResult result = FtdiLoadResult::Absent;
    std::unique_ptr<FtdiDriver> driver;  // set only when result is Loaded
    std::string detail;                  // what was loaded or why not, for log lines
};

// Chooses and loads the driver: the simulated device when BREVANTOR_FTDI_SIMULATION names an
// acceptable script, else libftdi1.
FtdiLoad LoadFtdiDriver();

inline constexpr const char* FTDI_SIMULATION_ENV = "BREVANTOR_FTDI_SIMULATION";

}  // namespace ftdi
