/*
 * Decides whether an OPEN may go ahead: first the mode from the settings file, then the addresses
 * from the detection record. Each check gives false and a text for the log or caller on refusal,
 * and the accepted values come back as ready socket endpoints.
 */
#include "engines/artnet/ArtNetSettings.h"

#include <arpa/inet.h>

#include <cstring>

#include "engines/artnet/ArtDmxPacket.h"

namespace artnet {
namespace {

sockaddr_in ArtNetEndpoint(uint32_t networkOrderAddress)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(ARTNET_PORT);
    endpoint.sin_addr.s_addr = networkOrderAddress;
    return endpoint;
}

std::string DottedText(uint32_t networkOrderAddress)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{networkOrderAddress};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

bool CheckArtNetConfigured(const ArtNetInitRecord& record, std::string& error)
{
    if (record.mode == ARTNET_MODE_NOT_CONFIGURED) {
        error = "Art-Net is not configured (mode 0)";
        return false;
    }
    return true;
}

bool CheckArtNetTarget(uint32_t nodeAddress, uint16_t portAddress, uint32_t localAddress, ArtNetTarget& out,
                       std::string& error)
{
    const uint32_t node = ntohl(nodeAddress);
    if (node == INADDR_ANY || node == INADDR_BROADCAST || IN_MULTICAST(node)) {
        error = "the node address " + DottedText(nodeAddress) + " names no single node";
        return false;
    }
    if (localAddress == htonl(INADDR_ANY)) {
        error = "the local address is 0.0.0.0";
        return false;
    }
    // 0x7FFF still passes; 0x8000 is the first value refused.
    if (portAddress > PORT_ADDRESS_LIMIT) {
        error = "the port address " + std::to_string(portAddress) + " does not fit in 15 bits";
        return false;
    }
    // Reached after the last check, so a refusal leaves the caller's out untouched.
    ArtNetTarget target;
    target.local = ArtNetEndpoint(localAddress);
    target.node = ArtNetEndpoint(nodeAddress);
    target.portAddress = portAddress;
    out = target;
    return true;
}

}  // namespace artnet
