#pragma once
// Reading ArtNetInit.bin and checking the node the detection process found, before the engine
// opens its output.
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "toolshared/InterfaceSettings.h"

namespace artnet {

// What the output needs, taken from detection fields that passed every check.
struct ArtNetTarget {
    sockaddr_in local{};  // bound, port 6454
    sockaddr_in node{};   // destination, port 6454
    uint16_t portAddress = 0;
};

// Art-Net is configured when the mode is not zero.
bool CheckArtNetConfigured(const ArtNetInitRecord& record, std::string& error);

// Checks the detection fields the output uses: a node address that names one host (not 0.0.0.0,
// not a broadcast or multicast address), a local address that is not 0.0.0.0, and a port address
// within 15 bits. Addresses are IPv4 in network order, as the detection record holds them.
bool CheckArtNetTarget(uint32_t nodeAddress, uint16_t portAddress, uint32_t localAddress, ArtNetTarget& out,
                       std::string& error);

}  // namespace artnet
