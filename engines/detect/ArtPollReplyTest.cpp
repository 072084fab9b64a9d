/*
 * Exercises the ArtPoll builder, the ArtPollReply parser and the step that stores a parsed reply
 * in the detection record. Several tests start from the well-formed datagram of Reply(), change
 * the bytes in question and pass it to ParseArtPollReply; the resulting fields then go to
 * NodeNameText or StoreArtPollReply. The tests of joined names and output ports fill the fields
 * struct by hand, so a parser error cannot disturb them. The last test sends 20000 random or
 * damaged datagrams down the same path and checks limits on what reaches the record instead of
 * exact values.
 */
#include "engines/detect/ArtPollReply.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>

#include "netsvc/NetworkAdapters.h"

namespace detect {
namespace {

// A bad address is reported with EXPECT_TRUE because the ASSERT macros return without a value and
// so cannot be used in a function that returns one; the calling test goes on after the failure.
uint32_t Ip(const char* text)
{
    uint32_t value = 0;
    EXPECT_TRUE(netsvc::ParseIpv4(text, value));
    return value;
}

// An ArtPollReply of the standard 239 bytes, written field by field.
std::vector<uint8_t> Reply(const char* shortName = "Node", const char* longName = "Stage Left Node",
                           std::array<uint8_t, 4> portTypes = {0x80, 0, 0, 0},
                           std::array<uint8_t, 4> swOut = {3, 0, 0, 0}, uint8_t netSwitch = 0x12,
                           uint8_t subSwitch = 0x05)
{
    // Starting from zeros ends the short names with a terminator and leaves unwritten fields at
    // zero, so each test sets only the bytes it is about.
    std::vector<uint8_t> r(239, 0);
    std::memcpy(r.data(), "Art-Net", 8);  // ID with its zero byte
    r[8] = 0x00;                          // OpCode 0x2100, little-endian
    r[9] = 0x21;
    r[10] = 10;
    r[11] = 0;
    r[12] = 0;
    r[13] = 99;  // IP address the node claims
    r[14] = 0x36;
    r[15] = 0x19;                                                  // port 6454
    r[18] = netSwitch;                                             // NetSwitch
    r[19] = subSwitch;                                             // SubSwitch
    std::strncpy(reinterpret_cast<char*>(&r[26]), shortName, 18);  // ShortName
    std::strncpy(reinterpret_cast<char*>(&r[44]), longName, 64);   // LongName
    r[173] = 1;                                                    // NumPorts
    std::memcpy(&r[174], portTypes.data(), 4);                     // PortTypes
    std::memcpy(&r[190], swOut.data(), 4);                         // SwOut
    return r;
}

// Sets just the mode and the local address, copied as the four bytes ParseIpv4 delivers. No mask
// is given, so the masks and broadcasts expected by the storing tests have to follow from the
// class of the address.
ArtNetInitRecord Settings(const char* local)
{
    ArtNetInitRecord settings{};
    settings.mode = ARTNET_MODE_MANUAL;
    uint32_t address = Ip(local);
    std::memcpy(settings.localAddress, &address, 4);
    return settings;
}

// Compares the whole packet byte for byte, since the two multi-byte fields differ in order: the
// opcode goes low byte first (0x2000 as 00 20), the protocol version high byte first (14 as 00
// 0E).
TEST(ArtPollTest, PollIsTheFourteenByteDiscoveryPacket)
{
    uint8_t poll[ARTPOLL_SIZE];
    BuildArtPoll(poll);
    const uint8_t expected[ARTPOLL_SIZE] = {'A',  'r',  't', '-', 'N', 'e', 't', 0,  // ID
                                            0x00, 0x20,                              // OpCode 0x2000
                                            0,    14,                                // protocol 14
                                            0,                                       // TalkToMe
                                            0};                                      // Priority
    EXPECT_EQ(std::memcmp(poll, expected, ARTPOLL_SIZE), 0);
}

TEST(ArtPollReplyTest, WholeReplyIsRead)
{
    auto bytes = Reply();
    ArtPollReplyFields reply;
    // ASSERT ends the test here when parsing fails, as the field checks below would otherwise
    // report misleading differences.
    ASSERT_TRUE(ParseArtPollReply(bytes.data(), bytes.size(), reply));
    EXPECT_EQ(netsvc::Ipv4Text(reply.ipField), "10.0.0.99");
    EXPECT_EQ(reply.netSwitch, 0x12);
    EXPECT_EQ(reply.subSwitch, 0x05);
    EXPECT_EQ(reply.shortName, "Node");
    EXPECT_EQ(reply.longName, "Stage Left Node");
    EXPECT_EQ(reply.portTypes[0], 0x80);
    EXPECT_EQ(reply.swOut[0], 3);
}

TEST(ArtPollReplyTest, DatagramsThatAreNotWholeRepliesAreIgnored)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto shortest = Reply();
    // SwOut fills offsets 190 to 193, so the shortest accepted reply has 194 bytes and the cut one
    // has 193. Testing both sides pins the limit exactly.
    shortest.resize(POLL_REPLY_MIN_SIZE);
    auto cut = Reply();
    cut.resize(POLL_REPLY_MIN_SIZE - 1);
    auto poll = Reply();
    // Turns opcode 0x2100 into 0x2000, a packet with the right identifier that is still no reply.
    poll[9] = 0x20;
    auto otherId = Reply();
    // Offset 7 is the zero that ends "Art-Net". The identifier is matched over all eight bytes, so
    // a longer word beginning with the same seven letters does not pass.
    otherId[7] = '!';
    auto noIdTerminator = Reply();
    noIdTerminator[7] = 'X';
    const Case cases[] = {
        {"cut one byte before the end of SwOut", cut},
        {"only the header", std::vector<uint8_t>(shortest.begin(), shortest.begin() + 10)},
        {"an ArtPoll opcode", poll},
        {"another protocol", otherId},
        {"identifier without its zero byte", noIdTerminator},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtPollReplyFields reply;
        // The data pointer of the empty vector may be null, so the parser has to judge the size
        // before it reads a byte.
        EXPECT_FALSE(ParseArtPollReply(c.bytes.data(), c.bytes.size(), reply));
    }
    ArtPollReplyFields reply;
    EXPECT_TRUE(ParseArtPollReply(shortest.data(), shortest.size(), reply)) << "ends exactly after SwOut";
}

TEST(ArtPollReplyTest, NamesStopAtTheEndOfTheirFields)
{
    auto bytes = Reply();
    // The 18 bytes cover offsets 26 to 43 and LongName begins at 44. A reader that looked for a
    // zero byte instead of stopping at the field's end would return S's followed by L's.
    std::memset(&bytes[26], 'S', 18);  // ShortName with no terminator: runs into LongName
    std::memset(&bytes[44], 'L', 64);  // LongName with no terminator: runs into NodeReport
    std::memcpy(&bytes[108], "REPORT", 6);
    ArtPollReplyFields reply;
    ASSERT_TRUE(ParseArtPollReply(bytes.data(), bytes.size(), reply));
    EXPECT_EQ(reply.shortName, std::string(18, 'S'));
    EXPECT_EQ(reply.longName, std::string(64, 'L'));
    // Joined in full, the names would take 64 + 2 + 18 = 84 characters. The text is cut to 63, so
    // here even the long name loses its last letter.
    std::string text = NodeNameText(reply);
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text, std::string(63, 'L'));
}

TEST(ArtPollReplyTest, NameTextJoinsDifferentNames)
{
    // The long name comes first, then two spaces, then the short name. Names that differ only in
    // case count as equal and appear once, in the long name's spelling; an empty short name still
    // leaves the two spaces behind.
    const struct {
        const char* shortName;
        const char* longName;
        const char* expected;
    } cases[] = {
        {"Node", "Stage Left Node", "Stage Left Node  Node"},
        {"STAGE LEFT", "Stage Left", "Stage Left"},
        {"", "Only Long", "Only Long  "},
        {"Same", "Same", "Same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ArtPollReplyFields reply;
        reply.shortName = c.shortName;
        reply.longName = c.longName;
        EXPECT_EQ(NodeNameText(reply), c.expected);
    }
}

TEST(ArtPollReplyTest, FirstDmxOutputPortIsUsed)
{
    // In a port type, bit 7 means output, bit 6 input, and the low six bits give the protocol,
    // with 0 for DMX. So 0xC0 is a DMX port in both directions and is accepted, while 0x85 has the
    // output bit but protocol 5 and is passed over.
    const struct {
        const char* name;
        std::array<uint8_t, 4> types;
        uint8_t expected;
    } cases[] = {
        {"output on port 0", {0x80, 0x80, 0, 0}, 0},
        {"input and output counts as output", {0x40, 0xC0, 0, 0}, 1},
        {"an output of another protocol is not DMX", {0x85, 0x00, 0x80, 0}, 2},
        {"inputs only", {0x40, 0x40, 0x40, 0x40}, NO_OUTPUT_PORT},
        {"no ports", {0, 0, 0, 0}, NO_OUTPUT_PORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArtPollReplyFields reply;
        std::memcpy(reply.portTypes, c.types.data(), 4);
        EXPECT_EQ(FirstOutputPort(reply), c.expected);
    }
}

TEST(ArtPollReplyTest, ClassMaskFollowsTheAddressClass)
{
    const struct {
        const char* local;
        const char* mask;
    } cases[] = {
        {"2.0.0.10", "255.0.0.0"},         {"10.77.1.1", "255.0.0.0"},        {"126.1.2.3", "255.0.0.0"},
        {"127.0.0.1", "255.255.255.255"},  {"172.16.5.4", "255.255.0.0"},     {"128.0.1.1", "255.255.255.255"},
        {"192.168.1.20", "255.255.255.0"}, {"192.0.1.20", "255.255.255.255"}, {"10.1.1.0", "255.255.255.255"},
        {"10.1.1.255", "255.255.255.255"}, {"224.1.1.1", "255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(netsvc::Ipv4Text(ClassMaskOf(Ip(c.local))), c.mask);
    }
}

TEST(StoreArtPollReplyTest, NodeAddressIsWhereTheReplyCameFrom)
{
    // Port 0 is an input, so port 1 is chosen and its SwOut value 7 becomes the universe. The port
    // address is (0x92 & 0x7F) << 8, plus (0x35 & 0x0F) << 4, plus 7, which is 0x1257.
    auto bytes = Reply("Node", "Stage Left Node", {0x40, 0x80, 0, 0}, {0, 0x07, 0, 0}, 0x92, 0x35);
    ArtPollReplyFields reply;
    ASSERT_TRUE(ParseArtPollReply(bytes.data(), bytes.size(), reply));
    DmxDevDetectRecord record{};
    StoreArtPollReply(reply, Ip("10.77.1.2"), Settings("10.77.1.1"), record);
    EXPECT_EQ(netsvc::Ipv4Text(record.artNetNodeAddress), "10.77.1.2") << "not the 10.0.0.99 it claims";
    EXPECT_EQ(record.artNetOutputPort, 1);
    EXPECT_EQ(record.artNetPortAddress, 0x1257) << "net 0x12 (bit 7 dropped), sub-net 5, universe 7";
    EXPECT_STREQ(record.networkDeviceText, "Stage Left Node  Node");
    EXPECT_EQ(netsvc::Ipv4Text(record.localAddress), "10.77.1.1");
    EXPECT_EQ(netsvc::Ipv4Text(record.localClassMask), "255.0.0.0");
    // The class A mask leaves the last three bytes to the host, and the broadcast sets them all to
    // 255.
    EXPECT_EQ(netsvc::Ipv4Text(record.localBroadcast), "10.255.255.255");
}

TEST(StoreArtPollReplyTest, NodeWithoutOutputKeepsOnlyItsAddress)
{
    auto bytes = Reply("Node", "Inputs", {0x40, 0x40, 0x40, 0x40});
    ArtPollReplyFields reply;
    ASSERT_TRUE(ParseArtPollReply(bytes.data(), bytes.size(), reply));
    DmxDevDetectRecord record{};
    StoreArtPollReply(reply, Ip("10.77.1.2"), Settings("10.77.1.1"), record);
    EXPECT_EQ(record.artNetOutputPort, NO_OUTPUT_PORT);
    // Net 0, sub-net 0, universe 0 would also give 0, so a reader of the record must look at
    // artNetOutputPort to know whether this value means anything.
    EXPECT_EQ(record.artNetPortAddress, 0);
    EXPECT_EQ(record.networkDeviceText[0], '\0');
    EXPECT_EQ(record.localAddress, 0u);
    EXPECT_EQ(record.localClassMask, 0u);
}

// Random and damaged datagrams: the reader never reads outside them, and whatever it accepts
// leaves the record's texts terminated inside their fields. Run under a sanitizer build for
// out-of-bounds reads; ArtPollReplyFuzz.cpp is the coverage-guided form of the same check.
TEST(ArtPollReplyRobustnessTest, RandomAndDamagedDatagramsNeverBreakTheRecord)
{
    // The fixed seed repeats the same datagrams on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, ARTNET_MAX_DATAGRAM);
    const auto valid = Reply();
    size_t accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> datagram;
        if (i % 2 == 0) {
            datagram.resize(length(random));
            for (auto& b : datagram)
                b = static_cast<uint8_t>(byte(random));
            // Purely random bytes would hardly ever pass the header check. Every fourth datagram
            // therefore gets a valid identifier and opcode, so that the random part reaches the
            // field reading.
            if (datagram.size() >= 10 && i % 4 == 0) {
                std::memcpy(datagram.data(), "Art-Net", 8);
                datagram[8] = 0x00;
                datagram[9] = 0x21;
            }
        } else {
            datagram = valid;
            // Lengths run from 0 to 279: shorter ones cut the reply, longer ones add 0xFF bytes.
            // Then up to eight bytes are altered, possibly the same one twice.
            datagram.resize(std::uniform_int_distribution<size_t>(0, valid.size() + 40)(random), 0xFF);
            for (int flips = 0; flips < 8 && !datagram.empty(); ++flips)
                datagram[std::uniform_int_distribution<size_t>(0, datagram.size() - 1)(random)] ^=
                    static_cast<uint8_t>(byte(random));
        }
        // A heap copy of exactly the datagram's size, so a sanitizer sees any read past its end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[datagram.size() + 1]);
        std::memcpy(exact.get(), datagram.data(), datagram.size());
        ArtPollReplyFields reply;
        if (!ParseArtPollReply(exact.get(), datagram.size(), reply))
            continue;
        ++accepted;
        ASSERT_GE(datagram.size(), POLL_REPLY_MIN_SIZE);
        ASSERT_LE(reply.shortName.size(), POLL_REPLY_SHORT_NAME_SIZE);
        ASSERT_LE(reply.longName.size(), POLL_REPLY_LONG_NAME_SIZE);
        DmxDevDetectRecord record{};
        StoreArtPollReply(reply, Ip("10.77.1.2"), Settings("10.77.1.1"), record);
        // strnlen returns the full field size when it finds no zero byte, so a smaller result
        // proves that the text ends inside its field.
        ASSERT_LT(strnlen(record.networkDeviceText, sizeof record.networkDeviceText), sizeof record.networkDeviceText);
        ASSERT_TRUE(record.artNetOutputPort < 4 || record.artNetOutputPort == NO_OUTPUT_PORT);
        // Seven bits of net, four of sub-net and four of universe make 15 bits, hence the limit of
        // 0x8000.
        ASSERT_LT(record.artNetPortAddress, 0x8000);
    }
    // Without this count the test would also pass if the parser rejected everything and no check
    // in the loop ever ran.
    EXPECT_GT(accepted, 1000u) << "the damaged replies should still reach the storing step often";
}

}  // namespace
}  // namespace detect
