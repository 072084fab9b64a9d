#pragma once
// The USB driver of the FTDI layer, over libftdi1 loaded at run time.
#include "engines/ftdi/FtdiDriver.h"

namespace ftdi {

// "libftdi1.so.2" by default; a test may name another file to see an unusable library told apart.
FtdiLoad LoadLibFtdiDriver(const char* libraryName = "libftdi1.so.2");

}  // namespace ftdi
