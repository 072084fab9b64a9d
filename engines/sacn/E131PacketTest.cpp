/*
 * Checks the packet builder byte by byte against a header written out by hand, then the level
 * copy, the sequence counter, rebuilding, the universe limits and the random source IDs. Most
 * packet tests build with one fixed CID and read the raw bytes at their wire offsets, so a moved
 * field or swapped byte order shows up. Each test makes its own packet, so none depends on the
 * order they run in.
 */
#include "engines/sacn/E131Packet.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace sacn {
namespace {

constexpr SourceCid TEST_CID = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x46, 0x17,
                                0x98, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// The literals deliberately repeat the values instead of using the header's constants, so changing
// a constant there makes the comparison fail. The pieces add up to 22 + 16 + 6 + 64 + 18 = 126
// bytes, the offset where the levels start.
std::vector<uint8_t> ExpectedHeader(uint16_t universe, uint8_t sequence)
{
    std::vector<uint8_t> bytes = {
        0x00, 0x10,                                                // preamble size
        0x00, 0x00,                                                // post-amble size
        'A',  'S',  'C',  '-',  'E', '1', '.', '1', '7', 0, 0, 0,  // ACN packet identifier
        0x72, 0x6E,                                                // root flags, length 622
        0x00, 0x00, 0x00, 0x04,                                    // root vector: E1.31 data
    };
    bytes.insert(bytes.end(), TEST_CID.begin(), TEST_CID.end());  // CID
    const uint8_t framing[] = {0x72, 0x58,                        // framing flags, length 600
                               0x00, 0x00, 0x00, 0x02};           // framing vector: data packet
    bytes.insert(bytes.end(), std::begin(framing), std::end(framing));
    const char name[] = "Kelmarin - Brevantor";
    std::vector<uint8_t> sourceName(64, 0);  // source name, NUL-padded
    // The - 1 leaves out the literal's terminating NUL; the zero-filled vector already supplies it
    // and the padding.
    std::copy(name, name + sizeof name - 1, sourceName.begin());
    bytes.insert(bytes.end(), sourceName.begin(), sourceName.end());
    const uint8_t rest[] = {
        100,  // priority
        0x00,
        0x00,      // synchronization address
        sequence,  // sequence number
        0x00,      // options
        static_cast<uint8_t>(universe >> 8),
        static_cast<uint8_t>(universe),  // universe
        0x72,
        0x0B,  // DMP flags, length 523
        0x02,  // DMP vector: set property
        0xA1,  // address and data type
        0x00,
        0x00,  // first property address
        0x00,
        0x01,  // address increment
        0x02,
        0x01,  // property value count 513
        0x00,  // DMX start code
    };
    bytes.insert(bytes.end(), std::begin(rest), std::end(rest));
    return bytes;
}

TEST(E131Packet, BuildsEveryHeaderFieldInNetworkOrder)
{
    E131Packet packet;
    // The two bytes of 0x1234 differ, so writing them in the wrong order would be caught.
    packet.Build(0x1234, TEST_CID);
    const std::vector<uint8_t> expected = ExpectedHeader(0x1234, 0);
    ASSERT_EQ(expected.size(), 126u);
    const std::vector<uint8_t> header(packet.Bytes(), packet.Bytes() + 126);
    EXPECT_EQ(header, expected);
    EXPECT_EQ(packet.Size(), 638u);
}

TEST(E131Packet, CarriesTheLevelsAfterTheStartCodeUntouched)
{
    E131Packet packet;
    packet.Build(1, TEST_CID);
    std::vector<uint8_t> levels(512);
    // The running int is cut to a byte when stored, so slot index 256 holds 0 again.
    std::iota(levels.begin(), levels.end(), 0);  // 0..255, 0..255
    levels[511] = 255;
    packet.SetLevels(levels.data());
    EXPECT_EQ(std::vector<uint8_t>(packet.Bytes() + 126, packet.Bytes() + 638), levels);
    // Copying levels must not spill backwards into the start code or any other header byte.
    EXPECT_EQ(std::vector<uint8_t>(packet.Bytes(), packet.Bytes() + 126), ExpectedHeader(1, 0));
}

TEST(E131Packet, SequenceCountsEachPacketAndWrapsAfter255)
{
    E131Packet packet;
    packet.Build(7, TEST_CID);
    // Passes 0 to 255 see each possible value once; the advance in the last pass wraps 255 to 0.
    for (int sent = 0; sent < 256; ++sent) {
        ASSERT_EQ(packet.Sequence(), sent);
        ASSERT_EQ(packet.Bytes()[111], sent);
        packet.AdvanceSequence();
    }
    EXPECT_EQ(packet.Sequence(), 0) << "after 256 packets the sequence is back to its first value";
}

TEST(E131Packet, RebuildingRestartsTheSequenceAndKeepsNoOldLevels)
{
    E131Packet packet;
    packet.Build(7, TEST_CID);
    // Non-zero levels are needed here, since leftovers of 0 would look the same as cleared ones.
    std::vector<uint8_t> full(512, 0xFF);
    packet.SetLevels(full.data());
    packet.AdvanceSequence();
    packet.Build(8, TEST_CID);
    EXPECT_EQ(packet.Sequence(), 0);
    EXPECT_EQ(std::vector<uint8_t>(packet.Bytes() + 126, packet.Bytes() + 638), std::vector<uint8_t>(512, 0));
}

TEST(E131Packet, UniverseLimitsAreWrittenBigEndian)
{
    struct Row {
        const char* name;
        uint16_t universe;
        uint8_t hi, lo;
    };
    // 63999 is 0xF9FF, that is 249 * 256 + 255.
    const Row rows[] = {{"first universe", 1, 0x00, 0x01}, {"last universe", 63999, 0xF9, 0xFF}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        E131Packet packet;
        packet.Build(row.universe, TEST_CID);
        EXPECT_EQ(packet.Bytes()[113], row.hi);
        EXPECT_EQ(packet.Bytes()[114], row.lo);
    }
}

TEST(SourceCid, NewInstallationCidsAreRandomVersion4Uuids)
{
    SourceCid a{}, b{};
    ASSERT_TRUE(NewInstallationCid(a));
    ASSERT_TRUE(NewInstallationCid(b));
    // Two draws differ in practice because 122 of the 128 bits are random; the other six are
    // fixed.
    EXPECT_NE(a, b);
    EXPECT_EQ(a[6] & 0xF0, 0x40);
    // Only the top two bits hold the variant, so the mask ignores the six random bits below them.
    EXPECT_EQ(a[8] & 0xC0, 0x80);
    EXPECT_NE(a, BUILT_IN_SOURCE_CID);
}

}  // namespace
}  // namespace sacn
