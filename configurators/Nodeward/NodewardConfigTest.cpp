// Nodeward's rules without windows: the local address chosen for a node, the address checks, the
// manual entry's check, the records and texts of a configuration, the DMX ramp, and the commands
// that change an adapter.
#include "configurators/Nodeward/NetworkCommands.h"
#include "configurators/Nodeward/NodewardConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace nodeward;

// A bad text marks the test as failed but lets it run on; ASSERT_TRUE cannot be used in a function
// that returns a value.
uint32_t Ip(const char* text)
{
    uint32_t address = 0;
    EXPECT_TRUE(netsvc::ParseIpv4(text, address)) << text;
    return address;
}

// A seeded draw: the values in turn, then the last one again.
RandomDraw Draws(std::vector<int> values)
{
    // Shared, so that copies of the returned draw advance one common position. The const call
    // operator of the lambda can still move it through the pointer.
    auto next = std::make_shared<std::size_t>(0);
    return [values, next] {
        // The index stops at the last value. The list must not be empty, or size() - 1 wraps round
        // and the read goes out of bounds.
        const int v = values[std::min(*next, values.size() - 1)];
        ++*next;
        return v;
    };
}

int LastOctet(const std::string& text)
{
    // A text without a dot is read from its start, since npos + 1 is 0.
    return std::stoi(text.substr(text.rfind('.') + 1));
}

// One row of the table below; drawn decides how local is compared and whether notLast is used at
// all.
struct LocalCase {
    const char* name;
    const char* node;
    std::vector<uint8_t> mac;
    const char* local;  // exact, or the prefix before a drawn last octet
    bool drawn;
    int notLast;  // a drawn last octet never equals this
};

// Covers the three classes, each with a plain result and with one where the usual last octet
// cannot be used and has to be drawn.
TEST(ChooseLocalAddressTest, GivesAHostOfTheNodesNetwork)
{
    // The hardware bytes 1C 22 33 stand for 28, 34 and 51, so class A gives 28 - 27 = 1 and then
    // 34 and 51. For the class B and C clashes the first draw, 8, is refused and the second gives
    // 3 % 8 + 2 = 5, as in 172.16.34.5.
    const LocalCase cases[] = {
        {"class A from the hardware address", "2.0.0.10", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33}, "2.1.34.51", false, -1},
        // Before: 2.1.34.0 and 2.1.34.255, a network and a broadcast address with mask 255.255.255.255.
        {"class A, hardware address ending 00", "2.0.0.10", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x00}, "2.1.34.", true, 0},
        {"class A, hardware address ending FF", "2.0.0.10", {0x02, 0x00, 0x00, 0x1C, 0x22, 0xFF}, "2.1.34.", true, 255},
        {"class A equal to the node", "2.1.34.51", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33}, "2.1.34.", true, 51},
        {"class B", "172.16.5.4", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33}, "172.16.34.8", false, -1},
        {"class B on the node's own octets",
         "172.16.34.8",
         {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33},
         "172.16.34.",
         true,
         8},
        {"class C", "192.168.1.20", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33}, "192.168.1.8", false, -1},
        {"class C node ending 8", "192.168.1.8", {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33}, "192.168.1.", true, 8},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 6 draws 8 (refused where 8 is the octet to avoid), 3 then 5.
        const auto local = ChooseLocalAddress(c.node, c.mac.data(), uint32_t(c.mac.size()), Draws({6, 3, 5}));
        // Stops here when there is no address, because local is dereferenced below.
        ASSERT_TRUE(local.has_value());
        if (!c.drawn) {
            EXPECT_EQ(*local, c.local);
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(local->rfind(c.local, 0), 0u) << *local;
        const int last = LastOctet(*local);
        EXPECT_GE(last, 2);
        EXPECT_LE(last, 9);
        EXPECT_NE(last, c.notLast);
        // A drawn address must itself be a host of a class, or the record would carry the mask
        // 255.255.255.255.
        EXPECT_TRUE(HasClassMask(Ip(local->c_str()))) << *local;
    }
}

// Each node breaks one rule: a last octet of 0 or 255, a first octet outside the three classes, a
// zero octet that the class does not allow, or a text that does not parse.
TEST(ChooseLocalAddressTest, RefusesNodesOutsideTheClassesAndShortHardwareAddresses)
{
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x1C, 0x22, 0x33};
    for (const char* node :
         {"2.0.0.255", "2.0.0.0", "127.0.0.1", "0.1.2.3", "224.0.0.1", "128.0.1.1", "192.0.1.1", "300.0.0.1", ""}) {
        SCOPED_TRACE(node);
        EXPECT_FALSE(ChooseLocalAddress(node, mac, 6, Draws({1})).has_value());
    }
    // The node is a good one here, so only the length of 2 can cause the refusal: three bytes are
    // needed from the end.
    EXPECT_FALSE(ChooseLocalAddress("2.0.0.10", mac, 2, Draws({1})).has_value());
}

// Besides the good pair, each row spoils one of the two texts, so a refusal can be traced to it:
// an octet above 255, the zero address, an empty text, too few or too many octets, or a letter.
TEST(CheckConfiguredAddressesTest, TakesOnlyStrictAddressesOtherThanZero)
{
    const struct {
        const char* local;
        const char* node;
        bool ok;
    } cases[] = {
        {"2.1.34.51", "2.0.0.10", true},
        // Before: the octets went unchecked and 300 wrapped to 44 in the record.
        {"300.1.2.3", "2.0.0.10", false},
        {"2.1.34.51", "2.0.0.256", false},
        {"0.0.0.0", "2.0.0.10", false},
        {"2.1.34.51", "", false},
        {"2.1.34", "2.0.0.10", false},
        {"2.1.34.51.7", "2.0.0.10", false},
        {"2.1.x.51", "2.0.0.10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " " + c.node);
        EXPECT_EQ(CheckConfiguredAddresses(c.local, c.node), c.ok);
    }
}

// Builds the entry as the dialog would hand it over, from texts where an empty one means an empty
// field.
ManualEntry Entry(bool dhcp, const char* local, const char* node, const char* subNet, const char* universe)
{
    ManualEntry e;
    e.dhcp = dhcp;
    e.localEmpty = *local == 0;
    e.nodeEmpty = *node == 0;
    // An empty text must not reach Ip, which would fail the test; the address stays 0 and the
    // empty flag tells why.
    e.local = *local ? Ip(local) : 0;
    e.node = *node ? Ip(node) : 0;
    e.subNetText = subNet;
    e.universeText = universe;
    return e;
}

// The two accepted rows show the least each mode needs. The refused ones change a single thing
// from a valid entry, so that a rule dropped from CheckManualEntry shows up under its own name.
TEST(CheckManualEntryTest, RefusesWhatMakesNoConfiguration)
{
    const struct {
        const char* name;
        ManualEntry entry;
        bool ok;
    } cases[] = {
        {"static", Entry(false, "2.1.34.51", "2.0.0.10", "3", "3"), true},
        {"dhcp without a node", Entry(true, "192.168.0.20", "", "0", "0"), true},
        // Before: saved as sub-net 2 and universe 8, another universe than the one typed.
        {"sub-net 18", Entry(false, "2.1.34.51", "2.0.0.10", "18", "3"), false},
        {"universe 200", Entry(false, "2.1.34.51", "2.0.0.10", "3", "200"), false},
        {"negative sub-net", Entry(false, "2.1.34.51", "2.0.0.10", "-1", "3"), false},
        {"sub-net not a number", Entry(false, "2.1.34.51", "2.0.0.10", "1a", "3"), false},
        {"local ending .0", Entry(false, "2.1.34.0", "2.0.0.10", "0", "0"), false},
        {"local ending .255", Entry(true, "192.168.0.255", "", "0", "0"), false},
        {"local on loopback", Entry(false, "127.0.0.2", "2.0.0.10", "0", "0"), false},
        {"local multicast", Entry(false, "224.1.2.3", "2.0.0.10", "0", "0"), false},
        {"local above 255 (read as 0.0.0.0)", Entry(false, "0.0.0.0", "2.0.0.10", "0", "0"), false},
        {"node first octet 0", Entry(false, "2.1.34.51", "0.1.2.3", "0", "0"), false},
        {"node ending .255", Entry(false, "2.1.34.51", "2.0.0.255", "0", "0"), false},
        {"node equal to the local", Entry(false, "2.1.34.51", "2.1.34.51", "0", "0"), false},
        {"static without a node", Entry(false, "2.1.34.51", "", "0", "0"), false},
        {"no local", Entry(true, "", "", "0", "0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckManualEntry(c.entry).has_value(), c.ok);
    }
}

// With DHCP the node's address is not known, so the packets go to everyone on the local network.
// Follows one entry from the check through the working configuration to the record's bytes.
TEST(ManualConfigTest, DhcpReachesTheNodeByTheLocalNetworksBroadcast)
{
    const auto result = CheckManualEntry(Entry(true, "192.168.0.20", "", "1", "2"));
    ASSERT_TRUE(result.has_value());
    const WorkingConfig config = ManualWorkingConfig(*result);
    EXPECT_EQ(config.nodeText, "192.168.0.255");
    EXPECT_EQ(config.maskText, "255.255.255.0");
    // Net 0, sub-net 1, universe 2: 1 << 4 | 2 is 0x12.
    EXPECT_EQ(config.portAddress, 0x0012);
    const ArtNetInitRecord r = FillArtNetInitManual(config);
    // Looks at raw bytes, so that a field moved within the record fails the test even when the
    // code reading it by name still agrees with itself.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    const uint8_t node[4] = {0xC0, 0xA8, 0x00, 0xFF};
    // The node address lies at offset 68 with its first octet first.
    EXPECT_EQ(std::memcmp(bytes + 68, node, 4), 0);
    EXPECT_EQ(r.mode, ARTNET_MODE_MANUAL);
    EXPECT_EQ(r.dhcpEnabled, 1);
    // No name, connection or adapter in a manual record.
    for (std::size_t i = 78; i < 144; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // ASSERT stops at the first byte that is not zero; this range is long and would otherwise
    // report hundreds of failures.
    for (std::size_t i = 156; i < 828; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(ConfigTextsTest, SummaryAndCurrentConfigurationNameWhatWasPrepared)
{
    WorkingConfig config;
    config.localText = "2.1.34.51";
    config.nodeText = "2.0.0.10";
    config.maskText = "255.0.0.0";
    // 1 << 8 | 2 << 4 | 3 is 256 + 32 + 3 = 291, the effective universe expected below.
    config.portAddress = PackPortAddress(1, 2, 3);
    const std::string summary = ConfigSummaryText(config, NODEWARD_CONNECTION_NAME, "OLA Node");
    for (const char* part :
         {"Réseau et Interface Art-Net/DMX configurés.", "Name : Brevantor ArtNet", "IP : 2.1.34.51", "Name : OLA Node",
          "IP : 2.0.0.10  (static)", "Net : 1    Subnet : 2    Universe : 3", "Effective Universe : 291"})
        EXPECT_NE(summary.find(part), std::string::npos) << part;

    // Zeroed, so the fields not set here read as empty texts, and the DHCP server is stored as
    // 0.0.0.0.
    ArtNetAdapterRecord adapter{};
    std::strcpy(adapter.adapterName, "nwv0");
    adapter.hardwareAddressLength = 6;
    const ArtNetInitRecord automatic = FillArtNetInitFromNode(config, "OLA Node", adapter);
    // Compared from the start of the text. The three spaces after Automatic are the two of the
    // separator and the single one shown in place of (checked).
    EXPECT_EQ(CurrentConfigText(automatic).rfind("Network : Brevantor ArtNet\nIPA : 2.1.34.51\n\nDmx Device : OLA "
                                                 "Node\nIPA : 2.0.0.10  (static)\nUniverse : 291\n\nArt-Net/DMX "
                                                 "Configuration : Automatic   \n\n",
                                                 0),
              0u)
        << CurrentConfigText(automatic);
    ArtNetInitRecord manual = FillArtNetInitManual(config);
    // Adds the flag to the mode, so the text must still say Manual and show the check as well.
    manual.mode |= ARTNET_MODE_CHECKED;
    const std::string text = CurrentConfigText(manual);
    // A manual record has no names, so both name lines end right after their label.
    EXPECT_EQ(text.rfind("Network : \nIPA : 2.1.34.51\n\nDmx Device : \n", 0), 0u) << text;
    EXPECT_NE(text.find("Manual  (checked)"), std::string::npos) << text;
}

// Pins the turning points of the ramp, where an error of one packet would show: the top at 39, the
// first step down at 40, and the zeros at 79 and 80.
TEST(DmxTestTest, RampsTheFirstChannelsUpToHalfAndBack)
{
    std::vector<int> levels;
    for (int i = 0; i < DMX_TEST_PACKETS; ++i)
        levels.push_back(DmxTestLevel(i));
    // Checked first, because the fixed indexes below need all 81 levels.
    ASSERT_EQ(levels.size(), 81u);
    EXPECT_EQ(levels[0], 3);
    EXPECT_EQ(levels[39], 120);
    EXPECT_EQ(levels[40], 117);
    EXPECT_EQ(levels[79], 0);
    EXPECT_EQ(levels[80], 0);
    // Starts at 1, as each level is compared with the one before it.
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(levels[i] - levels[i - 1], 3);
}

// Also shows that an adapter that is down is missing from the table yet still counted among the
// own addresses.
TEST(AdapterTableTest, KeepsAdaptersThatAreUpWithAnAddress)
{
    // An empty address text makes an adapter without IPv4.
    auto adapter = [](const char* name, const char* address, bool up) {
        netsvc::NetworkAdapter a;
        a.name = name;
        a.up = up;
        a.hasIpv4 = *address != 0;
        a.address = *address ? Ip(address) : 0;
        a.mask = Ip("255.0.0.0");
        a.alias = std::string("alias-") + name;
        return a;
    };
    const std::vector<netsvc::NetworkAdapter> scanned = {adapter("down0", "10.0.0.1", false),
                                                         adapter("none0", "", true), adapter("up0", "2.0.0.1", true)};
    std::vector<ArtNetAdapterRecord> table;
    std::vector<uint32_t> own;
    // No namer is given, so the friendly name has to be the alias.
    ASSERT_TRUE(BuildAdapterTable(scanned, nullptr, table, own));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].adapterName, "up0");
    EXPECT_STREQ(table[0].friendlyName, "alias-up0");
    EXPECT_STREQ(table[0].addressText, "2.0.0.1");
    // In the scan's order; none0 has no address to add.
    EXPECT_EQ(own, (std::vector<uint32_t>{Ip("10.0.0.1"), Ip("2.0.0.1")}));
    // The result tells whether the table has a record, so an own address alone still gives false.
    // Both lists hold values from the call before, which must be cleared.
    EXPECT_FALSE(BuildAdapterTable({adapter("down0", "10.0.0.1", false)}, nullptr, table, own));
}

// Compares whole argument arrays, so that a name with a space is seen to stay one argument.
TEST(NetworkCommandsTest, ManagedAdaptersChangeTheirConnectionOthersGoThroughTheHelper)
{
    NetworkTarget managed{true, "0b5c-uuid", "nwv0", "/opt/bv/brevantor-syshelper", false};
    EXPECT_EQ(RenameCommand(managed, "Brevantor ArtNet"),
              (CommandArgs{"nmcli", "connection", "modify", "0b5c-uuid", "connection.id", "Brevantor ArtNet"}));
    EXPECT_EQ(DhcpCommand(managed), (CommandArgs{"nmcli", "connection", "modify", "0b5c-uuid", "ipv4.method", "auto"}));
    // The modify command changes only the stored connection, and bringing it up applies the
    // change, so the order counts. The plus sign adds the address to those already there instead
    // of replacing them.
    EXPECT_EQ(
        AddAddressCommands(managed, "2.1.34.51", 8),
        (std::vector<CommandArgs>{{"nmcli", "connection", "modify", "0b5c-uuid", "+ipv4.addresses", "2.1.34.51/8"},
                                  {"nmcli", "connection", "up", "0b5c-uuid"}}));
    NetworkTarget plain{false, "", "nwv0", "/opt/bv/brevantor-syshelper", false};
    EXPECT_EQ(RenameCommand(plain, "Brevantor ArtNet"),
              (CommandArgs{"pkexec", "/opt/bv/brevantor-syshelper", "alias", "nwv0", "Brevantor ArtNet"}));
    EXPECT_FALSE(DhcpCommand(plain).has_value());
    // As root the same helper command is expected without pkexec in front.
    plain.asRoot = true;
    EXPECT_EQ(AddAddressCommands(plain, "2.1.34.51", 8),
              (std::vector<CommandArgs>{{"/opt/bv/brevantor-syshelper", "addr-add", "nwv0", "2.1.34.51/8"}}));
}

TEST(NetworkCommandsTest, ReadsNetworkManagersAnswer)
{
    // One line for each field asked for: state, connection name, uuid, then the DHCP options,
    // parted by bars, of which only the server's address is wanted.
    const ManagedConnection c = ParseDeviceShow(
        "100 (connected)\nWired connection 1\n0b5c-uuid\ndhcp_server_identifier = 192.168.1.1 | expiry = 12\n");
    EXPECT_TRUE(c.managed);
    EXPECT_EQ(c.name, "Wired connection 1");
    EXPECT_EQ(c.uuid, "0b5c-uuid");
    EXPECT_EQ(c.dhcpServer, "192.168.1.1");
    EXPECT_FALSE(ParseDeviceShow("10 (unmanaged)\n\n\n").managed);
    EXPECT_FALSE(ParseDeviceShow("30 (disconnected)\n\n\n").managed) << "no connection to change";
    EXPECT_EQ(PrefixLength("255.0.0.0"), 8);
    EXPECT_EQ(PrefixLength("255.255.255.0"), 24);
    EXPECT_EQ(PrefixLength("255.0.255.0"), -1);
}

// Uses the standard programs true and false, which have to be on PATH. A missing program and an
// empty command must give 0 like a failed one, so a caller needs to test one value only.
TEST(NetworkCommandsTest, ACommandIsOneOnExitZeroOnly)
{
    EXPECT_EQ(RunNetworkCommand({"true"}), 1);
    EXPECT_EQ(RunNetworkCommand({"false"}), 0);
    EXPECT_EQ(RunNetworkCommand({"no-such-program-of-ours"}), 0);
    EXPECT_EQ(RunNetworkCommand({}), 0);
}

}  // namespace
