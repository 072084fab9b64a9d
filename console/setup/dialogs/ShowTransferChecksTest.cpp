// The checks a console datagram of the show transfer passes before anything starts for it.
#include "console/setup/dialogs/ShowTransferChecks.h"
#include "console/setup/RemoteCommand.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr char LOCAL[] = "192.168.1.10";
constexpr char MASK[] = "255.255.255.0";
constexpr uint32_t PEER = 0xC0A80114;  // 192.168.1.20

// The packet starts zeroed and strncpy writes no NUL when a text fills its field, so the texts
// given here must be shorter than their fields to stay terminated.
RawPacket Offer(const char* destination, const char* sender, const char* name)
{
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = RAWCMD_SHOW_OFFER;
    std::strncpy(packet.destination, destination, sizeof packet.destination);
    std::strncpy(packet.sender, sender, sizeof packet.sender);
    std::strncpy(packet.text, name, sizeof packet.text);
    return packet;
}

TEST(ShowTransferChecks, SubnetOfTheLocalAddress)
{
    // With this mask the last number is the host part, so .0 is the network itself and .255 its
    // broadcast address; both are refused although they share the prefix. The last row differs
    // from the first by a trailing blank alone.
    const struct {
        const char* address;
        bool onSubnet;
    } cases[] = {
        {"192.168.1.20", true},   {"192.168.1.0", false}, {"192.168.1.255", false},
        {"192.168.2.20", false},  {"192.168.1", false},   {"", false},
        {"192.168.1.20 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameSubnet(c.address, LOCAL, MASK), c.onSubnet) << c.address;
    // A good address is still refused when the mask cannot be read.
    EXPECT_FALSE(IsSameSubnet("192.168.1.20", LOCAL, "garbage"));
}

TEST(ShowTransferChecks, OnlyAWellFormedOfferFromItsSenderIsTaken)
{
    // Both strings still hold the accepted offer's texts when the refusals begin, so finding them
    // empty shows that the function cleared them.
    std::string sender, name;
    ASSERT_TRUE(AcceptShowOffer(Offer(LOCAL, "192.168.1.20", "Gala Night"), PEER, LOCAL, MASK, sender, name));
    EXPECT_EQ(sender, "192.168.1.20");
    EXPECT_EQ(name, "Gala Night");

    RawPacket unterminated = Offer(LOCAL, "192.168.1.20", "");
    // Fills the whole field, overwriting every NUL in it.
    std::memset(unterminated.text, 'A', sizeof unterminated.text);
    RawPacket noDestinationEnd = Offer(LOCAL, "192.168.1.20", "Demo");
    std::memset(noDestinationEnd.destination, '1', sizeof noDestinationEnd.destination);
    const struct {
        const char* what;
        RawPacket packet;
        uint32_t source;
    } refused[] = {
        {"other destination", Offer("192.168.1.11", "192.168.1.20", "Demo"), PEER},
        {"sender text not the source", Offer(LOCAL, "192.168.1.21", "Demo"), PEER},
        {"source off the subnet", Offer(LOCAL, "192.168.2.20", "Demo"), 0xC0A80214},
        {"broadcast source", Offer(LOCAL, "192.168.1.255", "Demo"), 0xC0A801FF},
        {"parent path", Offer(LOCAL, "192.168.1.20", "../x"), PEER},
        {"folder in the name", Offer(LOCAL, "192.168.1.20", "a/b"), PEER},
        {"empty name", Offer(LOCAL, "192.168.1.20", ""), PEER},
        {"blank around the name", Offer(LOCAL, "192.168.1.20", " Demo"), PEER},
        {"80 bytes unterminated", unterminated, PEER},
        {"destination unterminated", noDestinationEnd, PEER},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(AcceptShowOffer(r.packet, r.source, LOCAL, MASK, sender, name)) << r.what;
        EXPECT_TRUE(sender.empty() && name.empty()) << r.what;
    }
    // Destination and local are equal here, both empty, so a plain comparison would match; the
    // offer is refused because local must not be empty.
    EXPECT_FALSE(AcceptShowOffer(Offer("", "192.168.1.20", "Demo"), PEER, "", MASK, sender, name));
}

TEST(ShowTransferChecks, LongNamesAreShortenedForTheBoxes)
{
    EXPECT_EQ(ShortenedTransferName("Demo"), "Demo");
    // 79 characters is the longest name an 80-byte field can hold with its NUL.
    const std::string longName(79, 'x');
    const std::string shown = ShortenedTransferName(longName);
    EXPECT_LT(shown.size(), longName.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
}

}  // namespace
