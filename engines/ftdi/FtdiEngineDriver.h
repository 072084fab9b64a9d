#pragma once
// The FTDI driver of a USB-DMX engine. An engine starts even when no FTDI library can be loaded:
// every call then answers "device not found", so OPEN, PROBE and SELF_TEST answer 0 as they would
// with nothing plugged in, and the console can fall back to another interface.
#include "engines/ftdi/FtdiDriver.h"

#include <functional>
#include <memory>
#include <string>

namespace ftdi {

// Loads the driver (see LoadFtdiDriver); on failure logs why on stderr, naming the program, and
// returns the stand-in above. Never null.
std::unique_ptr<FtdiDriver> LoadEngineFtdiDriver(const char* programName);

// A driver that has no device at all.
std::unique_ptr<FtdiDriver> MakeMissingFtdiDriver();

// CLOSE of a USB-DMX engine: purges both buffers of device and closes it, even after a failed
// purge, since a forgotten open handle would keep the interface taken and every later OPEN would
// fail. device is null afterwards; true only when both calls succeeded. last takes the status of
// the purge when it failed, else that of the close.
bool PurgeAndCloseFtdiDevice(FtdiDriver& driver, FtdiHandle& device, FtdiStatus& last);

// PROBE of a USB-DMX engine: exactly one device is attached, and device 0 opens and closes.
// last takes the status of every call made.
bool ProbeOnlyFtdiDevice(FtdiDriver& driver, FtdiStatus& last);

// SELF_TEST of a USB-DMX engine: device 0 opens, its port is cycled between two pauses of
// FTDI_SELF_TEST_PAUSE_MS (spent in pause) and it closes again. last as above.
inline constexpr int FTDI_SELF_TEST_PAUSE_MS = 100;
bool CycleFtdiDevicePort(FtdiDriver& driver, FtdiStatus& last, const std::function<void(int milliseconds)>& pause);

// The file the USB driver was loaded from, for the engine's information box; the plain library
// name when it is not loaded (the simulated device, or no library).
std::string LoadedFtdiLibraryFile();

}  // namespace ftdi
