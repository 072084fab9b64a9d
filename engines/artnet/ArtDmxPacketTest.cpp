/*
 * Checks the packet as raw bytes at fixed offsets instead of through the record's fields, so that
 * a moved field or a swapped byte order fails here.
 */
#include "engines/artnet/ArtDmxPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace artnet {
namespace {

TEST(ArtDmxPacket, BuildsEveryHeaderField)
{
    ArtDmxPacket packet;
    packet.Build(0x0123);
    const std::vector<uint8_t> expected = {
        'A',  'r',  't', '-', 'N', 'e', 't', 0,  // ID
        0x00, 0x50,                              // OpCode 0x5000 (OpDmx), little-endian
        0,                                       // ProtVerHi
        14,                                      // ProtVerLo
        0,                                       // Sequence: not used
        0,                                       // Physical
        0x23,                                    // SubUni: sub-net 2, universe 3
        0x01,                                    // Net 1
        0x02, 0x00,                              // Length 512, big-endian
    };
    // The 18 bytes before the levels are the whole header.
    EXPECT_EQ(std::vector<uint8_t>(packet.Bytes(), packet.Bytes() + 18), expected);
    EXPECT_EQ(packet.Size(), 530u);
}

TEST(ArtDmxPacket, NetAndSubUniComeFromThePortAddress)
{
    struct Row {
        const char* name;
        uint16_t portAddress;
        uint8_t subUni, net;
    };
    // The last row is PORT_ADDRESS_LIMIT: with 15 bits in use, net reaches 0x7F while subUni can
    // reach 0xFF.
    const Row rows[] = {
        {"first port", 0x0000, 0x00, 0x00},
        {"net 1 sub-net 2 universe 3", 0x0123, 0x23, 0x01},
        {"highest port address", 0x7FFF, 0xFF, 0x7F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArtDmxPacket packet;
        packet.Build(row.portAddress);
        EXPECT_EQ(packet.Bytes()[14], row.subUni);
        EXPECT_EQ(packet.Bytes()[15], row.net);
    }
}

TEST(ArtDmxPacket, CarriesTheLevelsFromSlotOne)
{
    ArtDmxPacket packet;
    packet.Build(0);
    std::vector<uint8_t> levels(512);
    // The levels run from 255 down to 0 and then start again at 255. Neighbouring slots therefore
    // always differ, and levels copied one byte too early or too late do not match.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint8_t>(255 - i % 256);
    packet.SetLevels(levels.data());
    EXPECT_EQ(std::vector<uint8_t>(packet.Bytes() + 18, packet.Bytes() + 530), levels);
}

}  // namespace
}  // namespace artnet
