#pragma once
// The E1.31 (streaming ACN) data packet that carries one DMX frame of the console.
//
// The packet is built once when the engine opens its output; afterwards only the 512 levels and
// the sequence number change, one packet per frame the console hands over.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sacn {

inline constexpr uint16_t SACN_PORT = 5568;
inline constexpr std::size_t E131_PACKET_SIZE = 638;
inline constexpr std::size_t DMX_SLOT_COUNT = 512;
inline constexpr uint8_t E131_PRIORITY = 100;
inline constexpr char E131_SOURCE_NAME[] = "Kelmarin - Brevantor";
// The options bit that ends a stream: a receiver forgets the source (and its sequence) at once.
inline constexpr uint8_t E131_OPTION_STREAM_TERMINATED = 0x40;
// The stream ends with this many packets carrying the bit (E1.31 6.2.6).
inline constexpr int E131_STREAM_END_PACKETS = 3;

using SourceCid = std::array<uint8_t, 16>;

// The CID every installation shared before each drew its own; used only when the sACN settings
// hold none, so that such an installation still sends what it always sent.
inline constexpr SourceCid BUILT_IN_SOURCE_CID = {0x4B, 0x65, 0x6C, 0x6D, 0x61, 0x72, 0x49, 0x6E,
                                                  0x80, 0x42, 0x72, 0x65, 0x76, 0x61, 0x6E, 0x74};

// A fresh random CID (a version 4 UUID) for an installation; false when the system gives no
// randomness, in which case out is left untouched.
bool NewInstallationCid(SourceCid& out);

bool IsEmptyCid(const uint8_t (&cid)[16]);

#pragma pack(push, 1)

// Every multi-byte field is big-endian on the wire; they are kept as bytes so that no field can
// be written in host order by mistake.
struct E131DataPacket {
    uint8_t preambleSize[2];       // 0x0010
    uint8_t postambleSize[2];      // 0
    uint8_t packetIdentifier[12];  // "ASC-E1.17" and three zero bytes
    uint8_t rootFlagsLength[2];    // 0x7000 | 622
    uint8_t rootVector[4];         // 4: E1.31 data
    uint8_t cid[16];
    uint8_t framingFlagsLength[2];  // 0x7000 | 600
    uint8_t framingVector[4];       // 2: E1.31 data packet
    char sourceName[64];            // NUL-padded
    uint8_t priority;               // E131_PRIORITY
    uint8_t syncAddress[2];         // 0: no synchronisation
    uint8_t sequence;               // +1 per packet, 255 wraps to 0
    uint8_t options;                // 0; E131_OPTION_STREAM_TERMINATED in the stream's last packets
    uint8_t universe[2];
    uint8_t dmpFlagsLength[2];        // 0x7000 | 523
    uint8_t dmpVector;                // 0x02: set property
    uint8_t addressDataType;          // 0xA1
    uint8_t firstPropertyAddress[2];  // 0
    uint8_t addressIncrement[2];      // 1
    uint8_t propertyValueCount[2];    // 513: start code and 512 slots
    uint8_t startCode;                // 0: dimmer levels
    uint8_t levels[DMX_SLOT_COUNT];   // slots 1 to 512
};

#pragma pack(pop)

static_assert(sizeof(E131DataPacket) == E131_PACKET_SIZE);
static_assert(offsetof(E131DataPacket, rootFlagsLength) == 16);
static_assert(offsetof(E131DataPacket, cid) == 22);
static_assert(offsetof(E131DataPacket, framingFlagsLength) == 38);
static_assert(offsetof(E131DataPacket, sourceName) == 44);
static_assert(offsetof(E131DataPacket, priority) == 108);
static_assert(offsetof(E131DataPacket, sequence) == 111);
static_assert(offsetof(E131DataPacket, universe) == 113);
static_assert(offsetof(E131DataPacket, dmpFlagsLength) == 115);
static_assert(offsetof(E131DataPacket, propertyValueCount) == 123);
static_assert(offsetof(E131DataPacket, startCode) == 125);
static_assert(offsetof(E131DataPacket, levels) == 126);

class E131Packet {
public:
    E131Packet() { Clear(); }

    // Zeroes the packet (no universe yet).
    void Clear();
    // Zeroes and fills every field for this universe and source; the sequence starts at 0.
    void Build(uint16_t universe, const SourceCid& cid);
    void SetLevels(const uint8_t* levels);
    // After each packet sent: the next one carries the following sequence number.
    void AdvanceSequence() { ++m_packet.sequence; }
    void SetSequence(uint8_t sequence) { m_packet.sequence = sequence; }
    // The packets that end the stream carry the option; the next Build clears it.
    void MarkStreamTerminated() { m_packet.options |= E131_OPTION_STREAM_TERMINATED; }

    uint8_t Sequence() const { return m_packet.sequence; }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(&m_packet); }
    static constexpr std::size_t Size() { return E131_PACKET_SIZE; }

private:
    E131DataPacket m_packet;
};

}  // namespace sacn
