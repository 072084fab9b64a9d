/*
 * Names FTDI statuses for messages and picks the driver behind the common interface. A non-empty
 * simulation variable is tried first, and if its script is refused or the variable is unset, the
 * choice falls to the USB library.
 */
#include "engines/ftdi/FtdiDriver.h"

#include "engines/ftdi/FtdiSimulation.h"
#include "engines/ftdi/LibFtdiDriver.h"

#include <cstdio>
#include <cstdlib>

namespace ftdi {

// The switch has no default, so compilers can warn about an enumerator left out; a value outside
// the enumeration reaches the last return.
std::string_view FtdiStatusName(FtdiStatus status)
{
    switch (status) {
    case FtdiStatus::Ok:
        return "ok";
    case FtdiStatus::InvalidHandle:
        return "invalid handle";
    case FtdiStatus::DeviceNotFound:
        return "device not found";
    case FtdiStatus::DeviceNotOpened:
        return "device not opened";
    case FtdiStatus::IoError:
        return "i/o error";
    case FtdiStatus::InsufficientResources:
        return "insufficient resources";
    case FtdiStatus::InvalidParameter:
        return "invalid parameter";
    case FtdiStatus::InvalidBaudRate:
        return "invalid baud rate";
    case FtdiStatus::NotSupported:
        return "not supported";
    case FtdiStatus::OtherError:
        return "other error";
    }
    return "unknown status";
}

FtdiLoad LoadFtdiDriver()
{
    const char* requested = std::getenv(FTDI_SIMULATION_ENV);
    if (requested != nullptr && *requested != '\0') {
        FtdiSimulationScript script;
        std::string reason;
        if (LoadFtdiSimulationFromEnvironment(script, reason)) {
            FtdiLoad load;
            // The script also decides the load result, so a test can play an absent or unusable
            // library; driver then stays null.
            load.result = script.library;
            load.detail = reason;
            if (script.library == FtdiLoadResult::Loaded)
                load.driver = MakeSimulatedFtdiDriver(script);
            return load;
        }
        // A refused script never falls back silently: the engine log says why real USB is used.
        std::fprintf(stderr, "ftdi: simulation ignored (%s); using USB devices\n", reason.c_str());
    }
    return LoadLibFtdiDriver();
}

}  // namespace ftdi
