/*
 * Checks the address arithmetic and text conversion on fixed values, and the adapter scan and
 * neighbour table against real kernel interfaces. The scan tests build their links in a network
 * namespace of their own, so the expected counts, addresses and states do not depend on the
 * machine's adapters. RunInside runs the scan on a thread that has entered the namespace, and the
 * results are checked afterwards on the test's own thread.
 */
#include "netsvc/NetworkAdapters.h"

#include "netsvc/testkit/TestNetworkNamespace.h"

#include <gtest/gtest.h>

namespace netsvc {
namespace {

uint32_t Address(const char* text)
{
    uint32_t value = 0;
    EXPECT_TRUE(ParseIpv4(text, value)) << text;
    return value;
}

TEST(Ipv4TextTest, DottedTextsReadStrictly)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.20", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"256.1.1.1", false},
        {"1.2.3", false},       {"1.2.3.4.5", false}, {"1.2.3.4 ", false},       {"", false},
        {"a.b.c.d", false},     {"1..2.3", false},    {"0001.2.3.4", false},     {"-1.2.3.4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 0;
        EXPECT_EQ(ParseIpv4(c.text, value), c.valid);
        // A valid text must come back unchanged, so reading and writing are checked against each
        // other. Nothing is asked of value after a refused text.
        if (c.valid) {
            EXPECT_EQ(Ipv4Text(value), c.text);
        }
    }
}

TEST(Ipv4TextTest, AddressesKeepNetworkOrder)
{
    uint32_t value = Address("10.1.2.3");
    // Looks at the bytes in memory, not at the number, so the check means the same on
    // little-endian and big-endian machines.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 3);
}

TEST(SubnetTest, ClassMasksOfOrdinaryNetworks)
{
    const struct {
        const char* address;
        const char* mask;
    } cases[] = {
        // Before: 255.255.255.255, as if the third octet 0 made no class C network.
        {"192.168.0.20", "255.255.255.0"}, {"192.168.1.8", "255.255.255.0"},   {"2.1.34.51", "255.0.0.0"},
        {"172.16.0.4", "255.255.0.0"},     {"192.168.0.0", "255.255.255.255"}, {"0.1.2.3", "255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Ipv4Text(ClassMaskOf(Address(c.address))), c.mask);
    }
}

TEST(SubnetTest, DirectedBroadcastAndSameSubnet)
{
    EXPECT_EQ(Ipv4Text(DirectedBroadcast(Address("192.168.1.20"), Address("255.255.255.0"))), "192.168.1.255");
    EXPECT_EQ(Ipv4Text(DirectedBroadcast(Address("10.1.2.3"), Address("255.0.0.0"))), "10.255.255.255");
    // NOT mask is zero here, so the broadcast is the address itself.
    EXPECT_EQ(Ipv4Text(DirectedBroadcast(Address("2.0.0.1"), Address("255.255.255.255"))), "2.0.0.1");
    EXPECT_TRUE(SameSubnet(Address("2.0.0.1"), Address("2.9.9.9"), Address("255.0.0.0")));
    EXPECT_FALSE(SameSubnet(Address("2.0.0.1"), Address("3.0.0.1"), Address("255.0.0.0")));
}

class AdapterScanInNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Making a namespace needs rights the machine may not grant. Skipping in SetUp keeps the
        // test body from running without one.
        if (!m_namespace.Create("scan", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
    }
    testing::TestNetworkNamespace m_namespace;
};

TEST_F(AdapterScanInNamespaceTest, OnlyLoopbackGivesAnEmptyList)
{
    // Both start values are the opposite of the expected result, so a scan that left them
    // untouched would fail the checks.
    bool scanned = true;
    std::vector<NetworkAdapter> adapters(1);
    std::string error;
    ASSERT_TRUE(m_namespace.RunInside([&] { scanned = ScanNetworkAdapters(adapters, &error); }));
    EXPECT_FALSE(scanned);
    EXPECT_TRUE(adapters.empty());
    EXPECT_NE(error.find("no network adapter"), std::string::npos) << error;
}

TEST_F(AdapterScanInNamespaceTest, AdaptersCarryAddressMaskBroadcastAndState)
{
    std::string error;
    // The null peer puts both ends in this namespace, so the two pairs make four adapters. The
    // empty text leaves dmx1 without an address.
    ASSERT_TRUE(m_namespace.AddVethPair("dmx0", "10.77.1.2/24", nullptr, "dmx1", "", &error)) << error;
    ASSERT_TRUE(m_namespace.Ip({"link", "add", "spare0", "type", "veth", "peer", "name", "spare1"}, &error)) << error;
    ASSERT_TRUE(m_namespace.Ip({"addr", "add", "172.20.5.9/16", "dev", "spare0"}, &error)) << error;

    std::vector<NetworkAdapter> adapters;
    bool scanned = false;
    std::vector<NeighbourEntry> neighbours(3);
    bool neighboursRead = false;
    ASSERT_TRUE(m_namespace.RunInside([&] {
        scanned = ScanNetworkAdapters(adapters, &error);
        neighboursRead = ReadNeighbourTable(neighbours, &error);
    }));
    ASSERT_TRUE(scanned) << error;
    EXPECT_TRUE(neighboursRead) << error;
    EXPECT_TRUE(neighbours.empty()) << "nothing was ever sent in this namespace";

    auto find = [&](const std::string& name) -> const NetworkAdapter* {
        for (const auto& adapter : adapters)
            if (adapter.name == name)
                return &adapter;
        return nullptr;
    };
    ASSERT_EQ(adapters.size(), 4u);
    const NetworkAdapter* dmx = find("dmx0");
    ASSERT_NE(dmx, nullptr);
    EXPECT_TRUE(dmx->up);
    EXPECT_TRUE(dmx->hasIpv4);
    EXPECT_EQ(Ipv4Text(dmx->address), "10.77.1.2");
    EXPECT_EQ(Ipv4Text(dmx->mask), "255.255.255.0");
    EXPECT_EQ(Ipv4Text(dmx->broadcast), "10.77.1.255");
    EXPECT_EQ(dmx->interfaceType, IF_TYPE_ETHERNET);
    EXPECT_EQ(dmx->hardwareAddressLength, 6u);
    EXPECT_GT(dmx->interfaceIndex, 0u);

    const NetworkAdapter* spare = find("spare0");
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(spare->up) << "an adapter that is switched off is listed but not up";
    EXPECT_EQ(Ipv4Text(spare->broadcast), "172.20.255.255");

    const NetworkAdapter* bare = find("dmx1");
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->hasIpv4);
    EXPECT_EQ(bare->address, 0u);
    // The strict comparison also rules out an adapter listed twice.
    for (size_t i = 1; i < adapters.size(); ++i)
        EXPECT_LT(adapters[i - 1].interfaceIndex, adapters[i].interfaceIndex);
}

TEST(NetworkAdaptersTest, InterfaceTypesAreNamedByTheirIanaNumber)
{
    // 53 is the case without a name of its own and must give the fallback text.
    const std::pair<uint32_t, const char*> names[] = {
        {1, "Other"}, {6, "Ethernet"}, {9, "TokenRing"}, {23, "PPP"},       {24, "LoopBack"},
        {37, "ATM"},  {71, "WiFi"},    {131, "Tunnel"},  {144, "Firewire"}, {53, "Unknow"}};
    for (const auto& [type, name] : names)
        EXPECT_STREQ(InterfaceTypeName(type), name) << type;
}

}  // namespace
}  // namespace netsvc
