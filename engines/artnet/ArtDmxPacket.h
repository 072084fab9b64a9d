#pragma once
// The ArtDmx packet that carries one DMX frame of the console to the Art-Net node.
#include <cstddef>
#include <cstdint>

namespace artnet {

inline constexpr uint16_t ARTNET_PORT = 6454;
inline constexpr std::size_t ART_DMX_PACKET_SIZE = 530;
inline constexpr std::size_t DMX_SLOT_COUNT = 512;
inline constexpr uint16_t OP_DMX = 0x5000;
inline constexpr uint8_t ARTNET_PROTOCOL_VERSION = 14;
inline constexpr uint16_t PORT_ADDRESS_LIMIT = 0x7FFF;  // 15 bits: net, sub-net, universe

#pragma pack(push, 1)

struct ArtDmxRecord {
    char id[8];         // "Art-Net" and a zero byte
    uint8_t opCode[2];  // little-endian
    uint8_t protVerHi;
    uint8_t protVerLo;
    uint8_t sequence;  // 0: the node does not reorder
    uint8_t physical;
    uint8_t subUni;     // low byte of the port address: sub-net and universe
    uint8_t net;        // high byte of the port address
    uint8_t length[2];  // big-endian: 512
    uint8_t levels[DMX_SLOT_COUNT];
};

#pragma pack(pop)

static_assert(sizeof(ArtDmxRecord) == ART_DMX_PACKET_SIZE);
static_assert(offsetof(ArtDmxRecord, opCode) == 8);
static_assert(offsetof(ArtDmxRecord, sequence) == 12);
static_assert(offsetof(ArtDmxRecord, subUni) == 14);
static_assert(offsetof(ArtDmxRecord, net) == 15);
static_assert(offsetof(ArtDmxRecord, length) == 16);
static_assert(offsetof(ArtDmxRecord, levels) == 18);

class ArtDmxPacket {
public:
    ArtDmxPacket() { Clear(); }

    void Clear();
    // Zeroes and fills every field for this port address (levels all zero).
    void Build(uint16_t portAddress);
    void SetLevels(const uint8_t* levels);

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(&m_packet); }
    static constexpr std::size_t Size() { return ART_DMX_PACKET_SIZE; }

private:
    ArtDmxRecord m_packet;
};

}  // namespace artnet
