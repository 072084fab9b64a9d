#pragma once
// The console's start-up chain for tests above the engines (a configurator's saved settings taken
// on to the wire): olad as an Art-Net node on a network of the test's own, Linkscout's detection
// run as the console runs it, and what its record names. The caller's environment gives the user
// store (the settings folder), the runtime folder and the object names; prefix runs a program
// inside a network namespace.
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

// olad with its Art-Net plugin alone, as a node at address (an address of ns whose broadcast
// address is set: olad sends its ArtPollReply there), answering polls with its names, its input
// port 0 patched to universe 1 (port address net:subnet:1); its configuration and log in a folder
// of its own under /tmp that olad's account can reach, removed when the object goes.
class OlaNode {
public:
    ~OlaNode();
    bool Start(const netsvc::testing::TestNetworkNamespace& ns, const std::string& address, const std::string& longName,
               const std::string& shortName, int net, int subnet, std::string* error);
    // The 512 levels olad holds on universe 1; false when it holds none yet.
    bool FetchLevels(std::vector<uint8_t>& levels, std::string* error = nullptr);
    void Stop() { m_olad.Stop(); }
    std::string Log() const { return m_olad.Log(); }

private:
    const netsvc::testing::TestNetworkNamespace* m_ns = nullptr;
    std::string m_folder;
    netsvc::testing::BackgroundProgram m_olad;
};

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
