/*
 * Builds OSC packets from an address, a slash-separated argument text and an argument count, then
 * checks the raw bytes and the text decoded from them. Build runs the builder over a buffer filled
 * beforehand, and Decoded turns a packet back into one string, so a table row can hold input and
 * expected output side by side. The first tests cover accepted input, the later ones refusals,
 * tags that claim too much, small output buffers and a packet without tags.
 */
#include "console/setup/OscPacketBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Built {
    bool ok;
    OscPacket packet;
};

Built Build(const std::string& address, const std::string& arguments, int count)
{
    Built built{};
    // A byte the builder leaves unwritten stays 0xEE, so the zero checks below also prove that it
    // clears the whole packet.
    std::memset(built.packet.bytes, 0xEE, sizeof built.packet.bytes);
    built.ok = BuildOscPacket(address.c_str(), arguments.c_str(), count, built.packet.bytes);
    return built;
}

std::string Decoded(const uint8_t* packet, size_t argumentsSize = OSC_ARGUMENT_TEXT_BYTES)
{
    char address[OSC_ADDRESS_BYTES];
    // The filler shows up in the result if the decoder forgets its terminator, since c_str() would
    // then run on through it.
    std::string arguments(argumentsSize, '\x7F');
    if (!DecodeOscPacket(packet, address, sizeof address, arguments.data(), argumentsSize))
        return "(refused)";
    return std::string(address) + " " + arguments.c_str();
}

TEST(OscPacketBuilder, AddressAndArgumentsAreLaidOutBigEndianAndReadBack)
{
    struct Row {
        const char* address;
        const char* arguments;
        int count;
        std::vector<uint8_t> bytes;  // the whole packet; zeros after it
        const char* decoded;
    };
    // First row: address 4 bytes, tags 4, two values 8, 16 in all. In the second, "/abc" needs its
    // terminator in a second word, so 8 + 8 + 12 = 28 bytes.
    const Row rows[] = {
        {"/a", "/i1/f0.5", 2, {'/', 'a', 0, 0, ',', 'i', 'f', 0, 0, 0, 0, 1, 0x3F, 0, 0, 0}, "/a /i1/f0.5000"},
        // Three letters and the comma fill four bytes: the tags' terminator takes a word of its own.
        {"/abc",
         "/i-2/f2/i258",
         3,
         {'/', 'a', 'b',  'c',  0,    0,    0,    0, ',', 'i', 'f', 'i', 0, 0,
          0,   0,   0xFF, 0xFF, 0xFF, 0xFE, 0x40, 0, 0,   0,   0,   0,   1, 2},
         "/abc /i-2/f2.0000/i258"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const Built built = Build(row.address, row.arguments, row.count);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(std::vector<uint8_t>(built.packet.bytes, built.packet.bytes + row.bytes.size()), row.bytes);
        EXPECT_EQ(OscPacketLength(built.packet.bytes), static_cast<int>(row.bytes.size()));
        for (size_t i = row.bytes.size(); i < OSC_PACKET_BYTES; ++i)
            ASSERT_EQ(built.packet.bytes[i], 0) << "byte " << i;
        EXPECT_EQ(Decoded(built.packet.bytes), row.decoded);
    }
}

TEST(OscPacketBuilder, ArgumentTextsReadAsDesigned)
{
    struct Row {
        const char* arguments;
        int count;
        const char* decoded;
    };
    // The count covers the i and f elements alone. A float text that is no number reads as 0, and
    // an exponent is accepted.
    const Row rows[] = {
        {"", 0, ""},
        {"/i-12/f-2.25", 2, "/i-12/f-2.2500"},
        {"/x7/i3/note", 1, "/i3"},  // other letters are ignored
        {"/i+4/fjunk", 2, "/i4/f0.0000"},
        {"/f1e3", 1, "/f1000.0000"},
        {"/i2147483647/i-2147483648", 2, "/i2147483647/i-2147483648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const Built built = Build("/cue", row.arguments, row.count);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(Decoded(built.packet.bytes), std::string("/cue ") + row.decoded);
    }
}

TEST(OscPacketBuilder, RefusesWhatWouldNotFitOrDisagreesWithItsCount)
{
    // Behind "/a", 31 integers need 4 + 36 + 124 = 164 bytes, just over the 160 of a packet; 30
    // would need 156.
    std::string manyIntegers;
    for (int i = 0; i < 31; ++i)
        manyIntegers += "/i1";
    struct Row {
        const char* name;
        std::string address;
        std::string arguments;
        int count;
    };
    const Row rows[] = {
        {"160-character address", "/" + std::string(159, 'a'), "", 0},
        {"150 characters and three integers", "/" + std::string(149, 'a'), "/i1/i2/i3", 3},
        {"count above the letters", "/a", "/i1", 2},
        {"count below the letters", "/a", "/i1/f2", 1},
        {"31 arguments", "/a", manyIntegers, 31},
        {"argument text over 550 bytes", "/a", "/i1" + std::string(560, 'x'), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Built built = Build(row.address, row.arguments, row.count);
        EXPECT_FALSE(built.ok);
        // A refusal must leave zeros, neither the 0xEE filler nor a half-built packet.
        for (uint8_t b : built.packet.bytes)
            ASSERT_EQ(b, 0);
    }
    // The longest address that leaves room for the "," of the type tags.
    EXPECT_TRUE(Build("/" + std::string(154, 'a'), "", 0).ok);
    // One slash and 155 letters make 156 characters; the terminator pads them to 160 and leaves no
    // word for the tags.
    EXPECT_FALSE(Build("/" + std::string(155, 'a'), "", 0).ok);
}

TEST(OscPacketBuilder, DecodingStaysInsideThePacketAndTheCallersBuffer)
{
    // Type tags that claim more values than the 160 bytes hold: the values past the end are left out.
    OscPacket packet{};
    std::memcpy(packet.bytes, "/a\0\0", 4);
    packet.bytes[4] = ',';
    std::memset(packet.bytes + 5, 'i', 100);
    // Values start at 4 + 104 = 108: thirteen whole values lie before byte 160.
    std::string expected = "/a ";
    for (int i = 0; i < 13; ++i)
        expected += "/i0";
    EXPECT_EQ(Decoded(packet.bytes), expected);
}

TEST(OscPacketBuilder, AnElementThatWouldNotFitTheArgumentBufferIsLeftOutWhole)
{
    const Built built = Build("/a", "/i123/i45", 2);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(Decoded(built.packet.bytes, 6), "/a /i123");
    // "/i123" needs six bytes with its terminator. "/i45" alone would fit in five, yet the result
    // is empty: decoding ends at the first element that does not fit.
    EXPECT_EQ(Decoded(built.packet.bytes, 5), "/a ");
}

TEST(OscPacketBuilder, APacketWithoutTypeTagsIsNotDecoded)
{
    OscPacket packet{};
    // The eight characters are ended by the zeros already in the packet, and no comma follows
    // them.
    std::memcpy(packet.bytes, "/no/tags", 8);
    EXPECT_EQ(Decoded(packet.bytes), "(refused)");
}

}  // namespace
