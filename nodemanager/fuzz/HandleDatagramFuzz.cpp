// Fuzz target of the node manager's datagram handling. Every datagram a node network carries
// reaches HandleDatagram, from any sender: each input is a run of datagrams (a length byte pair,
// then that many bytes), handed in order to one manager with a main dialog in the middle of an
// upload, so that replies meet a list that earlier replies built.
//
// Beyond the sanitizers: the list stays unique by MAC and within 256 entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "nodemanager/NodeNetworkManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace nodemanager;
    RecordingNodeManagerHost host;
    host.state.currentBlock = 1;
    host.state.selectedIndex = 0;
    host.mergePending = true;
    NodeNetworkManager manager({}, host, NodeManagerOptions{false});
    const NodeAddress peer = MakeNodeAddress(0x0200000A, 3333);
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        manager.HandleDatagram(peer, data + at + 2, length);
        at += 2 + length;
    }
    std::set<MacAddress> macs;
    for (const auto& device : manager.devices)
        if (!macs.insert(device->mac).second) {
            std::fprintf(stderr, "node fuzz: two records share %s\n", MacText(device->mac).c_str());
            std::abort();
        }
    if (manager.devices.size() > MAX_LISTED_NODES) {
        std::fprintf(stderr, "node fuzz: %zu records listed\n", manager.devices.size());
        std::abort();
    }
    return 0;
}
