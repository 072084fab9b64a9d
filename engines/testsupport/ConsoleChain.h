#pragma once
// The console's start-up chain for tests above the engines (a configurator's saved settings taken
// on to the wire): Linkscout's detection run as the console runs it, and what its record names.
// The caller's environment gives the user store (the settings folder), the runtime folder and the
// object names; prefix runs the program inside a network namespace.
#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

struct DetectionOutcome {
    int exitCode = -1;  // the detection result; 13 when one Art-Net node answered
    std::string output;
    std::string recordPath;  // DmxDevDetect.bin in the settings folder
    // What the record names, when it reads whole.
    std::string nodeAddress, localAddress, deviceText;
    uint16_t portAddress = 0;
};

// Runs Linkscout with its start block made, no display and no FTDI device, the record written
// to settingsFolder.
DetectionOutcome RunDetection(const std::vector<std::string>& prefix, const std::string& settingsFolder);

}  // namespace enginetest
