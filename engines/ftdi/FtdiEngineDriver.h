#pragma once
// The FTDI driver of a USB-DMX engine. An engine starts even when no FTDI library can be loaded:
// every call then answers "device not found", so OPEN, PROBE and SELF_TEST answer 0 as they would
// with nothing plugged in, and the console can fall back to another interface.
#include "engines/ftdi/FtdiDriver.h"

#include <memory>
#include <string>

namespace ftdi {

// Loads the driver (see LoadFtdiDriver); on failure logs why on stderr, naming the program, and
// returns the stand-in above. Never null.
std::unique_ptr<FtdiDriver> LoadEngineFtdiDriver(const char* programName);

// A driver that has no device at all.
std::unique_ptr<FtdiDriver> MakeMissingFtdiDriver();

// The file the USB driver was loaded from, for the engine's information box; the plain library
// name when it is not loaded (the simulated device, or no library).
std::string LoadedFtdiLibraryFile();

}  // namespace ftdi
