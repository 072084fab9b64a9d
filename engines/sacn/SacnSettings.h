#pragma once
// Reading and checking the sACN settings (sACNInit.bin) before the engine opens its output.
#include <netinet/in.h>

#include <string>

#include "toolshared/InterfaceSettings.h"
#include "engines/sacn/E131Packet.h"

namespace sacn {

// What the output needs, taken from a record that passed every check.
struct SacnOutputSettings {
    uint16_t universe = 0;
    int32_t mode = SACN_MODE_NONE;  // unicast or broadcast
    sockaddr_in local{};            // bound, port 5568
    sockaddr_in destination{};      // unicast target or broadcast address, port 5568
    SourceCid cid{};
    bool cidFromSettings = false;  // false: the built-in CID stands in
};

// Checks every field the output uses: enabled, universe 1 to 63999, mode unicast or broadcast
// (multicast is refused, also as a group address in the unicast target, and so is the limited
// broadcast 255.255.255.255 as the unicast target), the local address and
// the destination of that mode as terminated dotted IPv4 texts. False with the reason in error; out is then untouched.
bool CheckSacnSettings(const SacnInitRecord& record, SacnOutputSettings& out, std::string& error);

// Draws the installation's own CID and keeps it in the settings file at path: record, as read
// from that file, goes back whole with only the CID field set, saved through the settings module
// (atomically, so that a failure leaves the old file as it was). False with the reason in error (no randomness,
// the file cannot be replaced); cid is then untouched.
bool StoreNewInstallationCid(const std::string& path, const SacnInitRecord& record, SourceCid& cid, std::string& error);

}  // namespace sacn
