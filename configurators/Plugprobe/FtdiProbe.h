#pragma once
// Opens the one attached FTDI device once through the FTDI layer, as the engines will.
#include <string>

namespace plugprobe {

// True when the layer loads, lists exactly one device, opens device 0, purges both of its buffers
// and closes it again; description is then the device's USB product text. A device that opens but
// does not purge is closed before the probe fails. The layer is let go in every case.
bool ProbeFtdiDevices(std::string& description);

}  // namespace plugprobe
