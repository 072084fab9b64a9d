/*
 * Fills a fixed 530-byte ArtDmx record in place: Build writes the header for one port address, and
 * SetLevels then replaces just the 512 slot bytes behind it.
 */
#include "engines/artnet/ArtDmxPacket.h"

#include <cstring>

namespace artnet {

void ArtDmxPacket::Clear()
{
    std::memset(&m_packet, 0, sizeof m_packet);
}

void ArtDmxPacket::Build(uint16_t portAddress)
{
    Clear();
    ArtDmxRecord& p = m_packet;
    std::memcpy(p.id, "Art-Net", 8);
    p.opCode[0] = static_cast<uint8_t>(OP_DMX);
    p.opCode[1] = static_cast<uint8_t>(OP_DMX >> 8);
    p.protVerHi = 0;
    p.protVerLo = ARTNET_PROTOCOL_VERSION;
    p.sequence = 0;
    p.physical = 0;
    // For 0x0123 the cast keeps 0x23, and the shift below leaves 0x01 for net.
    p.subUni = static_cast<uint8_t>(portAddress);
    p.net = static_cast<uint8_t>(portAddress >> 8);
    p.length[0] = static_cast<uint8_t>(DMX_SLOT_COUNT >> 8);
    p.length[1] = static_cast<uint8_t>(DMX_SLOT_COUNT);
}

void ArtDmxPacket::SetLevels(const uint8_t* levels)
{
    std::memcpy(m_packet.levels, levels, DMX_SLOT_COUNT);
}

}  // namespace artnet
