/*
 * Fills in the fixed 638-byte data packet and draws the random source ID that goes into it. Build
 * writes the whole header for one universe and source, after which SetLevels replaces just the 512
 * slot bytes, so it has to come after Build, which zeroes them. Multi-byte numbers pass through
 * the two big-endian helpers, whatever the host's byte order.
 */
#include "engines/sacn/E131Packet.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>

namespace sacn {
namespace {

constexpr uint16_t PDU_FLAGS = 0x7000;
// A PDU length counts from its own flags field to the packet's end: 638 - 16 = 622 = 0x26E, which
// joined with the flags goes out as 72 6E.
constexpr uint16_t ROOT_PDU_LENGTH = E131_PACKET_SIZE - 16;     // from the root flags to the end
constexpr uint16_t FRAMING_PDU_LENGTH = E131_PACKET_SIZE - 38;  // from the framing flags
constexpr uint16_t DMP_PDU_LENGTH = E131_PACKET_SIZE - 115;     // from the DMP flags
constexpr uint32_t VECTOR_ROOT_E131_DATA = 4;
constexpr uint32_t VECTOR_E131_DATA_PACKET = 2;
constexpr uint8_t VECTOR_DMP_SET_PROPERTY = 0x02;
constexpr uint8_t DMP_ADDRESS_DATA_TYPE = 0xA1;
constexpr char ACN_PACKET_IDENTIFIER[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};

// Taking the array by reference makes a field of the wrong width a compile error.
void PutBigEndian16(uint8_t (&field)[2], uint16_t value)
{
    field[0] = static_cast<uint8_t>(value >> 8);
    field[1] = static_cast<uint8_t>(value);
}

void PutBigEndian32(uint8_t (&field)[4], uint32_t value)
{
    field[0] = static_cast<uint8_t>(value >> 24);
    field[1] = static_cast<uint8_t>(value >> 16);
    field[2] = static_cast<uint8_t>(value >> 8);
    field[3] = static_cast<uint8_t>(value);
}

}  // namespace

bool NewInstallationCid(SourceCid& out)
{
    SourceCid cid{};
    // A short read counts as failure too; out is assigned only after the full 16 bytes arrive.
    if (getrandom(cid.data(), cid.size(), 0) != static_cast<ssize_t>(cid.size()))
        return false;
    cid[6] = static_cast<uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4: random
    cid[8] = static_cast<uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    out = cid;
    return true;
}

bool IsEmptyCid(const uint8_t (&cid)[16])
{
    return std::all_of(std::begin(cid), std::end(cid), [](uint8_t b) { return b == 0; });
}

void E131Packet::Clear()
{
    std::memset(&m_packet, 0, sizeof m_packet);
}

void E131Packet::Build(uint16_t universe, const SourceCid& cid)
{
    // Sync address, options, levels and the name's padding are not assigned below, so their zeros
    // come from here.
    Clear();
    E131DataPacket& p = m_packet;
    PutBigEndian16(p.preambleSize, 0x0010);
    PutBigEndian16(p.postambleSize, 0);
    std::memcpy(p.packetIdentifier, ACN_PACKET_IDENTIFIER, sizeof p.packetIdentifier);
    PutBigEndian16(p.rootFlagsLength, PDU_FLAGS | ROOT_PDU_LENGTH);
    PutBigEndian32(p.rootVector, VECTOR_ROOT_E131_DATA);
    std::memcpy(p.cid, cid.data(), sizeof p.cid);
    PutBigEndian16(p.framingFlagsLength, PDU_FLAGS | FRAMING_PDU_LENGTH);
    PutBigEndian32(p.framingVector, VECTOR_E131_DATA_PACKET);
    std::memcpy(p.sourceName, E131_SOURCE_NAME, sizeof E131_SOURCE_NAME);
    p.priority = E131_PRIORITY;
    p.sequence = 0;
    PutBigEndian16(p.universe, universe);
    PutBigEndian16(p.dmpFlagsLength, PDU_FLAGS | DMP_PDU_LENGTH);
    p.dmpVector = VECTOR_DMP_SET_PROPERTY;
    p.addressDataType = DMP_ADDRESS_DATA_TYPE;
    PutBigEndian16(p.firstPropertyAddress, 0);
    PutBigEndian16(p.addressIncrement, 1);
    PutBigEndian16(p.propertyValueCount, DMX_SLOT_COUNT + 1);
    p.startCode = 0;
}

void E131Packet::SetLevels(const uint8_t* levels)
{
    // Reads exactly 512 bytes, so the caller's buffer must hold at least that many; header and
    // sequence stay as they were.
    std::memcpy(m_packet.levels, levels, DMX_SLOT_COUNT);
}

}  // namespace sacn
