/*
 * Outgoing datagrams are built with the Build functions and compared by size and by bytes at fixed
 * offsets, then replies made by hand are passed to the Decode functions and the filled record is
 * compared field by field. The first half takes its addresses from MAC and Target; the second half
 * starts from Reply, which lays out the common head of a reply, and SENDER, the address it seems
 * to come from. The tests share only constants, so their order does not matter. Offsets are
 * written out as numbers on purpose: a field that moves in the wire layout must fail here.
 */
#include "nodemanager/NodeProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace nodemanager {
namespace {

// Six different bytes, so a swapped or shifted copy fails a comparison. The last three also turn
// up as an address in the factory defaults test.
const MacAddress MAC = {0x00, 0x50, 0xC2, 0x11, 0x22, 0x33};

NodeTarget Target(uint8_t typeCode = 4)
{
    NodeTarget t;
    t.typeCode = typeCode;
    t.address = {10, 0, 0, 7};
    t.mac = MAC;
    return t;
}

// High byte first: the 319-byte datagate form has 0x01 0x2D here, 256 + 45 = 301, which is 319
// less the 18 bytes before the payload. The datagram must have at least 18 bytes, as nothing
// checks it.
int PayloadLength(const Datagram& p)
{
    return p[16] << 8 | p[17];
}

std::string Magic(const Datagram& p)
{
    return std::string(p.begin(), p.begin() + 4);
}

TEST(NodeProtocol, PollFormsCarryTheirKindProfileAndMac)
{
    // Whole datagrams are compared, so a stray extra byte fails as well as a wrong one. The
    // broadcast and host polls differ only in their fifth byte; the node poll goes on with the
    // profile index and the MAC.
    const Datagram broadcast = BuildBroadcastPoll();
    EXPECT_EQ(broadcast, (Datagram{'E', 'S', 'P', 'P', 1}));
    EXPECT_EQ(BuildHostPoll(), (Datagram{'E', 'S', 'P', 'P', 4}));
    const Datagram node = BuildNodePoll(9, MAC);
    EXPECT_EQ(node, (Datagram{'E', 'S', 'P', 'P', 2,  // node poll
                              7,                      // fixed
                              9,                      // profile index
                              0x00, 0x50, 0xC2, 0x11, 0x22, 0x33}));
}

TEST(NodeProtocol, ConfigurationFormsHaveTheirLengthsPayloadLengthsAndSections)
{
    NodeSettings settings;
    settings.name = "Stage left";
    settings.portDirection = 1;
    settings.protocol = 2;
    settings.universe = 3;
    settings.extendedSettings = {7, 1, 0};
    // The two copies differ in firmware alone, so 42 bytes with section 1 against 45 bytes with
    // section 5 can only come from the step between 23 and 24. The three bytes more are the
    // extended settings.
    NodeSettings old = settings;
    old.firmware = 23;
    NodeSettings newer = settings;
    newer.firmware = 24;
    // Zeros are enough here, since the table checks lengths and section bytes and not the copied
    // contents.
    std::array<uint8_t, MERGE_SETTINGS_LENGTH> merge{};
    std::array<uint8_t, DETOUR_SETTINGS_LENGTH> detour{};
    std::array<uint8_t, DATAGATE_PROFILE_LENGTH> profile{};
    std::array<uint8_t, WING_SETTINGS_LENGTH> wing{};
    // The total is the whole datagram with its 18 leading bytes, and the section is the expected
    // byte 18, the first of the payload. Plug-ins 2 and 3 expect the same size and section as the
    // merge and detour forms, while 4 and 0xFF carry a section byte and nothing after it.
    struct Row {
        const char* name;
        Datagram packet;
        std::size_t total;
        int section;
    } rows[] = {
        {"node settings, firmware 23", BuildNodeSettings(Target(), old), 42, 1},
        {"node settings, firmware 24", BuildNodeSettings(Target(), newer), 45, 5},
        {"factory defaults", BuildFactoryDefaults(MAC), 42, 1},
        {"refresh rate", BuildRefreshRate(Target(), 40), 20, 4},
        {"crossover merge", BuildMergeSettings(Target(), merge), 43, 2},
        {"dmx detour", BuildDetourSettings(Target(), detour), 27, 3},
        {"plug-in 2", BuildPluginSelection(Target(), 2), 43, 2},
        {"plug-in 3", BuildPluginSelection(Target(), 3), 27, 3},
        {"plug-in 4", BuildPluginSelection(Target(), 4), 19, 4},
        {"plug-ins off", BuildPluginSelection(Target(), 0xFF), 19, 0xFF},
        {"datagate store", BuildDatagateProfile(Target(5), PROFILE_MODE_STORE, "Gate", 3, profile), 319, 1},
        {"wing settings", BuildWingSettings(Target(6), 2, "Wing", wing), 131, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Magic(row.packet), "ESCP");
        EXPECT_EQ(row.packet.size(), row.total);
        // The length field must leave out the 18 bytes before the payload: 45 bytes in all give
        // 27, and the 19-byte forms give 1.
        EXPECT_EQ(PayloadLength(row.packet), static_cast<int>(row.total - 18));
        EXPECT_EQ(row.packet[18], row.section);
    }
}

TEST(NodeProtocol, NodeSettingsCarryTargetValuesAndACutName)
{
    NodeSettings s;
    s.name = "A name longer than nineteen";
    s.portDirection = 1;
    s.protocol = 2;
    s.universe = 3;
    s.firmware = 30;
    s.extendedSettings = {9, 1, 0};
    // Type code 11 replaces the default 4, to show that byte 5 comes from the target.
    const Datagram p = BuildNodeSettings(Target(11), s);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[5], 11);                                                            // type code
    EXPECT_EQ((Datagram{p.begin() + 6, p.begin() + 10}), (Datagram{10, 0, 0, 7}));  // address
    EXPECT_EQ((Datagram{p.begin() + 10, p.begin() + 16}), (Datagram(MAC.begin(), MAC.end())));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[19])), "A name longer than ");  // 19 + NUL
    // The name field runs from byte 19 to 38, twenty bytes, and its last one must stay zero even
    // when the name is cut. The string read from byte 19 above relies on that to end.
    EXPECT_EQ(p[38], 0);
    EXPECT_EQ(p[39], 1);
    EXPECT_EQ(p[40], 2);
    EXPECT_EQ(p[41], 3);
    // Firmware 30 is above 23, so the extended settings follow the universe byte and end the
    // datagram.
    EXPECT_EQ((Datagram{p.begin() + 42, p.end()}), (Datagram{9, 1, 0}));
}

TEST(NodeProtocol, FactoryDefaultsTakeTheTypedMacAndItsLastBytesAsAddress)
{
    // There is no NodeTarget here: the type code, address, name and port values must all come from
    // the function itself, with only the MAC given.
    const Datagram p = BuildFactoryDefaults(MAC);
    EXPECT_EQ(p[5], 11);
    // The address is 10 followed by the last three MAC bytes, so 00:50:C2:11:22:33 gives
    // 10.17.34.51.
    EXPECT_EQ((Datagram{p.begin() + 6, p.begin() + 10}), (Datagram{10, 0x11, 0x22, 0x33}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[19])), "ODE Factory");
    EXPECT_EQ(p[39], 1);
    EXPECT_EQ(p[40], 1);
    EXPECT_EQ(p[41], 0);
}

TEST(NodeProtocol, DatagateProfileCarriesNameOrBackupServerAddress)
{
    std::array<uint8_t, DATAGATE_PROFILE_LENGTH> profile{};
    // Only the first and last profile bytes are marked. The profile starts at byte 30, so index
    // 288 must land on 30 + 288 = 318, the last byte of the 319.
    profile[0] = 0xAA;
    profile[288] = 0xBB;
    const Datagram store = BuildDatagateProfile(Target(5), PROFILE_MODE_STORE, "Gate twelve long", 4, profile);
    // Ten bytes are taken by range and not as a C string: a full name has no terminator and the
    // next byte is already the 4 checked below.
    EXPECT_EQ(std::string(store.begin() + 19, store.begin() + 29), "Gate twelv");
    EXPECT_EQ(store[29], 4);
    EXPECT_EQ(store[30], 0xAA);
    EXPECT_EQ(store[318], 0xBB);
    // In this mode the same text argument is read as an address. Its four bytes go where the name
    // would be, and the other six bytes of the field must be zero.
    const Datagram backup = BuildDatagateProfile(Target(5), PROFILE_MODE_BACKUP_SERVER, "192.168.0.250", 0, profile);
    EXPECT_EQ(backup[18], 2);
    EXPECT_EQ((Datagram{backup.begin() + 19, backup.begin() + 29}), (Datagram{192, 168, 0, 250, 0, 0, 0, 0, 0, 0}));
}

TEST(NodeProtocol, WingSettingsNameIsTenBytesUnterminatedWhenFull)
{
    std::array<uint8_t, WING_SETTINGS_LENGTH> settings{};
    // The settings start at byte 30, right after the ten name bytes, so index 100 lands on byte
    // 130, the last of the 131.
    settings[100] = 0x5A;
    const Datagram p = BuildWingSettings(Target(6), 3, "0123456789AB", settings);
    EXPECT_EQ(p[19], 3);
    EXPECT_EQ(std::string(p.begin() + 20, p.begin() + 30), "0123456789");
    EXPECT_EQ(p[130], 0x5A);
}

TEST(NodeProtocol, AddressFromTextTakesFourPiecesAndZeroForBadOnes)
{
    // A piece without a usable number becomes 0 but keeps its place, so "..7." puts 7 third.
    // Missing pieces are 0 and a fifth is ignored. Too large a number keeps its low eight bits,
    // 300 - 256 = 44, while a negative one gives 0 and does not wrap.
    struct Row {
        const char* text;
        std::array<uint8_t, 4> expected;
    } rows[] = {
        {"192.168.1.20", {192, 168, 1, 20}}, {"10.0.0", {10, 0, 0, 0}},
        {"10.x.0.9", {10, 0, 0, 9}},         {"", {0, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},         {"..7.", {0, 0, 7, 0}},
        {"300.1.1.1", {44, 1, 1, 1}},        {"-1.2.3.4", {0, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(AddressBytesFromText(row.text), row.expected);
    }
}

TEST(NodeProtocol, FirmwareBlocksCountKindsAndLittleEndianNumbers)
{
    // Each byte equals its index, so the position of the data shows in the block: it starts at
    // byte 15 with 0 and ends at byte 270 with 255.
    uint8_t data[256];
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<uint8_t>(i);
    // The arguments are the block's index and the number of blocks: 0 marks the first, 2 the last
    // and 1 those between.
    EXPECT_EQ(FirmwareBlockKind(0, 3), 0);
    EXPECT_EQ(FirmwareBlockKind(1, 3), 1);
    EXPECT_EQ(FirmwareBlockKind(2, 3), 2);
    EXPECT_EQ(FirmwareBlockKind(0, 1), 0);  // a one-block image starts, it does not end

    // Block number 258 needs both of its bytes, so a wrong byte order or a lost high byte shows; a
    // number below 256 would hide the latter.
    const Datagram block = BuildFirmwareBlock(17, MAC, 1, 258, data, false);
    ASSERT_EQ(block.size(), 271u);
    EXPECT_EQ(Magic(block), "ESFP");
    EXPECT_EQ(block[5], 17);
    EXPECT_EQ((Datagram{block.begin() + 6, block.begin() + 12}), (Datagram(MAC.begin(), MAC.end())));
    EXPECT_EQ(block[12], 1);
    EXPECT_EQ(block[13], 2);  // 258 = 0x0102, low byte first
    EXPECT_EQ(block[14], 1);
    EXPECT_EQ(block[15], 0);
    EXPECT_EQ(block[270], 255);

    // With the last argument true, the given type code and MAC are not sent: byte 5 is 4 although
    // 17 was passed, and the MAC bytes are zero.
    const Datagram recovery = BuildFirmwareBlock(17, MAC, 0, 0, data, true);
    EXPECT_EQ(recovery[5], 4);
    // Round brackets make six zero bytes here; braces would make a datagram of the two bytes 6 and
    // 0.
    EXPECT_EQ((Datagram{recovery.begin() + 6, recovery.begin() + 12}), Datagram(6, 0));

    EXPECT_EQ(BuildFirmwareRequest(MAC, 19), (Datagram{'E', 'S', 'F', 'F', 0x00, 0x50, 0xC2, 0x11, 0x22, 0x33, 0, 19}));
    EXPECT_EQ(BuildReset(MAC), (Datagram{'E', 'S', 'Z', 'Z', 0x00, 0x50, 0xC2, 0x11, 0x22, 0x33}));
}

TEST(NodeProtocol, ArtDmxHeaderIsArtNetVersion14WithBigEndianLength)
{
    uint8_t levels[512] = {};
    // Marking the first and last levels pins both ends of the data: 18 header bytes and 512 levels
    // make 530, so the last level is byte 529.
    levels[0] = 255;
    levels[511] = 1;
    const Datagram p = BuildArtDmx(5, levels);
    ASSERT_EQ(p.size(), 530u);
    EXPECT_EQ((Datagram{p.begin(), p.begin() + 18}), (Datagram{'A', 'r', 't', '-', 'N', 'e', 't', 0,  // id
                                                               0x00, 0x50,     // OpDmx, low byte first
                                                               0, 14,          // protocol version
                                                               0,              // sequence
                                                               0,              // physical
                                                               5, 0,           // sub-universe, net
                                                               0x02, 0x00}));  // 512, high byte first
    EXPECT_EQ(p[18], 255);
    EXPECT_EQ(p[529], 1);
}

// ---- Replies ----

Datagram Reply(uint16_t type, std::size_t length, uint8_t byte12 = 1)
{
    // Bytes not set below stay zero, and each part is written only as far as the length reaches,
    // so a short reply can be made without writing past its end.
    Datagram r(length, 0);
    const char magic[] = "ESPR";
    for (std::size_t i = 0; i < 4 && i < length; ++i)
        r[i] = static_cast<uint8_t>(magic[i]);
    for (std::size_t i = 0; i < 6 && 4 + i < length; ++i)
        r[4 + i] = MAC[i];
    // The type goes in high byte first, and only when both of its bytes fit.
    if (length > 11) {
        r[10] = static_cast<uint8_t>(type >> 8);
        r[11] = static_cast<uint8_t>(type);
    }
    if (length > 12)
        r[12] = byte12;
    return r;
}

// The first octet sits in the lowest byte of the number: 0x0A is the 10 and 0x07 at the top is the
// 7.
const NodeAddress SENDER = MakeNodeAddress(0x0700000A, 3333);  // 10.0.0.7

TEST(NodeProtocol, ReplyLengthsAreExactForFixedFamiliesAndAnyForOdeAndWing)
{
    // For type 5 the right length hangs on byte 12: with 16 it is 316 or 320, with 2 it is 317.
    // Type 0x0104 has the low byte of an accepted type, so it is refused only if the high byte is
    // looked at too.
    struct Row {
        uint16_t type;
        std::size_t length;
        uint8_t byte12;
        bool accepted;
    } rows[] = {
        {3, 36, 1, false},  {3, 37, 1, true},    {3, 38, 1, false},      {13, 36, 1, false}, {13, 37, 1, true},
        {13, 38, 1, false}, {25, 37, 1, true},   {10, 29, 1, true},      {10, 37, 1, false}, {22, 29, 1, true},
        {4, 14, 1, true},   {11, 320, 1, true},  {6, 29, 1, true},       {9, 200, 1, true},  {5, 316, 16, true},
        {5, 320, 16, true}, {5, 317, 16, false}, {5, 316, 2, false},     {5, 317, 2, true},  {16, 37, 1, false},
        {2, 37, 1, false},  {26, 37, 1, false},  {0x0104, 60, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type) + ", " + std::to_string(row.length) + " bytes");
        const Datagram r = Reply(row.type, row.length, row.byte12);
        NodeDeviceRecord record;
        EXPECT_EQ(DecodePollReply(r.data(), r.size(), SENDER, record), row.accepted);
    }
}

TEST(NodeProtocol, OdeReplyShorterThanItsFieldsReadsZerosPastItsEnd)
{
    // Sixty bytes end at index 59, so only the first merge byte is inside the reply and everything
    // after it has to be read as zero.
    Datagram r = Reply(4, 60, 30);
    r[13] = 2;  // crossover merge
    r[26] = 40;
    const std::string name = "Truss ODE";
    std::copy(name.begin(), name.end(), r.begin() + 27);
    r[47] = 1;
    r[48] = 2;
    r[49] = 3;
    r[59] = 0x77;  // the first merge byte, the last one received
    NodeDeviceRecord record;
    ASSERT_TRUE(DecodePollReply(r.data(), r.size(), SENDER, record));
    EXPECT_EQ(record.familyName, "Zedu RUV Arurovuz");
    EXPECT_EQ(record.name, "Truss ODE");
    EXPECT_EQ(record.firmware, 30);
    EXPECT_EQ(record.activePlugin, 2);
    EXPECT_EQ(record.refreshRate, 40);
    EXPECT_EQ(record.portDirection, 1);
    EXPECT_EQ(record.protocol, 2);
    EXPECT_EQ(record.universe, 3);
    EXPECT_EQ(record.mergeSettings[0], 0x77);
    EXPECT_EQ(record.mergeSettings[1], 0);
    // Firmware 30 is new enough for extended settings, but their bytes lie past the end of this
    // reply, so they are zeros and the reply is still accepted.
    EXPECT_EQ(record.extendedSettings, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(record.peerAddress.text, "10.0.0.7");
    EXPECT_EQ(record.nodeAddress.text, "10.0.0.7");
    EXPECT_EQ(record.mac, MAC);
}

TEST(NodeProtocol, OdePluginSettingsOnlyFromFirmware15AndExtendedAbove23)
{
    // The rows sit on both sides of the two limits, 14 and 15 for plug-in settings, 23 and 24 for
    // extended ones. Plug-in 255 selects neither merge nor detour, yet the extended settings are
    // still read.
    struct Row {
        uint8_t firmware, plugin;
        bool merge, detour, extended;
    } rows[] = {
        {14, 2, false, false, false}, {15, 2, true, false, false}, {15, 3, false, true, false},
        {23, 4, false, false, false}, {24, 3, false, true, true},  {24, 255, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("firmware " + std::to_string(row.firmware) + ", plug-in " + std::to_string(row.plugin));
        Datagram r = Reply(11, 100, row.firmware);
        r[13] = row.plugin;
        for (std::size_t i = 59; i < 86; ++i)
            r[i] = 0xEE;
        // A fresh record for each row, so that bytes filled by an earlier row cannot pass for this
        // one's.
        NodeDeviceRecord record;
        ASSERT_TRUE(DecodePollReply(r.data(), r.size(), SENDER, record));
        // The last element of each array is looked at, so a copy that stops early fails too.
        EXPECT_EQ(record.mergeSettings[23] == 0xEE, row.merge);
        EXPECT_EQ(record.detourSettings[7] == 0xEE, row.detour);
        EXPECT_EQ(record.extendedSettings[2] == 0xEE, row.extended);
    }
}

TEST(NodeProtocol, DatagateLayoutsAndTheAddressOfThe320ByteForm)
{
    Datagram with = Reply(5, 320, 16);
    with[13] = 7;  // minor
    with[14] = 3;  // major
    const std::string name = "Gate One";
    std::copy(name.begin(), name.end(), with.begin() + 15);
    with[26] = 4;
    with[27] = 0xAB;
    // The profile starts at byte 27 in this form, so its last byte is 27 + 288 = 315 and the
    // address takes the four bytes after it.
    with[315] = 0xCD;
    with[316] = 192;
    with[317] = 168;
    with[318] = 1;
    with[319] = 20;
    NodeDeviceRecord record;
    ASSERT_TRUE(DecodePollReply(with.data(), with.size(), SENDER, record));
    EXPECT_EQ(record.name, "Gate One");
    EXPECT_EQ(record.firmware, 16);
    EXPECT_EQ(record.firmwareMinor, 7);
    EXPECT_EQ(record.firmwareMajor, 3);
    EXPECT_EQ(record.portDirection, 4);
    EXPECT_EQ(record.datagateProfile[0], 0xAB);
    EXPECT_EQ(record.datagateProfile[288], 0xCD);
    EXPECT_EQ(record.nodeAddress.text, "192.168.1.20");
    EXPECT_EQ(record.peerAddress.text, "10.0.0.7");

    // In the 317-byte form the name starts one byte earlier and the port direction and profile one
    // byte later, with the profile ending at 28 + 288 = 316.
    Datagram older = Reply(5, 317, 9);
    std::copy(name.begin(), name.end(), older.begin() + 14);
    older[27] = 2;
    older[28] = 0x11;
    older[316] = 0x22;
    // The record still holds the first reply's values, so the last check also shows that the node
    // address goes back to the sender's when a reply carries none.
    ASSERT_TRUE(DecodePollReply(older.data(), older.size(), SENDER, record));
    EXPECT_EQ(record.firmware, 9);
    // Byte 13 is 0 and byte 14 is already the name's first letter, so the 2 and 1 cannot be read
    // from where the longer form keeps them.
    EXPECT_EQ(record.firmwareMajor, 2);
    EXPECT_EQ(record.firmwareMinor, 1);
    EXPECT_EQ(record.portDirection, 2);
    EXPECT_EQ(record.datagateProfile[0], 0x11);
    EXPECT_EQ(record.datagateProfile[288], 0x22);
    EXPECT_EQ(record.nodeAddress.text, "10.0.0.7");
}

TEST(NodeProtocol, NamesAreReadWithinTheirFieldsAsPlainText)
{
    // Type 3: byte 23 becomes a blank, so a name broken there reads on.
    Datagram r3 = Reply(3, 37);
    // The X is the tenth letter and lands on byte 14 + 9 = 23, the one zeroed below. Without the
    // blank put there, the name would end at "ETHERGATE".
    const std::string name = "ETHERGATEXPLUS";
    std::copy(name.begin(), name.end(), r3.begin() + 14);
    r3[23] = 0;
    NodeDeviceRecord record;
    ASSERT_TRUE(DecodePollReply(r3.data(), r3.size(), SENDER, record));
    EXPECT_EQ(record.name, "ETHERGATE PLUS");

    // A long-name family whose name fills its field stops at byte 36, control bytes shown plainly.
    Datagram r13 = Reply(17, 37);
    for (std::size_t i = 14; i < 37; ++i)
        r13[i] = 'N';
    r13[15] = '\n';
    r13[16] = 0x1B;
    ASSERT_TRUE(DecodePollReply(r13.data(), r13.size(), SENDER, record));
    // The field has 37 - 14 = 23 characters: one N, two question marks for the control bytes and
    // twenty more N.
    EXPECT_EQ(record.name, "N??" + std::string(20, 'N'));
    EXPECT_EQ(record.protocol, 4);  // byte 13 is 0

    // A Wing's name ends before its universe byte.
    Datagram wing = Reply(7, 129);
    // Bytes 14 to 27 are filled without a terminator. The name must stop by itself after eleven
    // characters, at byte 24, since byte 25 is the universe.
    for (std::size_t i = 14; i < 28; ++i)
        wing[i] = 'W';
    ASSERT_TRUE(DecodePollReply(wing.data(), wing.size(), SENDER, record));
    EXPECT_EQ(record.name, std::string(11, 'W'));
    EXPECT_EQ(record.universe, 'W');
    EXPECT_EQ(record.familyName, "Darudeza Zudi");
}

// Each field of a Wing's reply from its own byte: the bytes around them all differ, so a field read
// from its neighbour shows.
TEST(NodeProtocol, EveryWingFamilyReadsEachFieldFromItsOwnByte)
{
    const struct {
        uint16_t type;
        const char* family;
    } rows[] = {{6, "Wing"}, {7, "Darudeza Zudi"}, {8, "Shortcut Wing"}, {9, "Program Wing"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.family);
        Datagram r = Reply(row.type, 129, 31);
        r[13] = 42;
        const std::string name = "Deck 2";
        std::copy(name.begin(), name.end(), r.begin() + 14);
        r[25] = 53;
        // The values in bytes 26 and 28 are expected in no field; they are there to show up if a
        // neighbour is read one byte off.
        r[26] = 64;
        r[27] = 75;
        r[28] = 86;
        NodeDeviceRecord record;
        ASSERT_TRUE(DecodePollReply(r.data(), r.size(), SENDER, record));
        EXPECT_EQ(record.familyName, row.family);
        EXPECT_EQ(int(record.typeCode), row.type);
        EXPECT_EQ(record.name, name);
        // The casts make gtest print numbers, as a byte-wide field would otherwise be printed as a
        // character.
        EXPECT_EQ(int(record.firmware), 31);
        EXPECT_EQ(int(record.activePlugin), 42);
        EXPECT_EQ(int(record.universe), 53);
        EXPECT_EQ(int(record.portDirection), 75);
        EXPECT_EQ(record.mac, MAC);
        EXPECT_EQ(record.nodeAddress.text, "10.0.0.7");
    }
}

TEST(NodeProtocol, FirmwareAndRecoveryRepliesHaveExactLengths)
{
    FirmwareReply fw;
    // The block number comes low byte first: 0x02 + 0x01 * 256 = 258.
    Datagram ack = {'E', 'S', 'F', 'A', 0x00, 0x50, 0xC2, 0x11, 0x22, 0x33, 0x02, 0x01};
    ASSERT_TRUE(DecodeFirmwareReply(ack.data(), ack.size(), fw));
    EXPECT_EQ(fw.blockNumber, 258);
    EXPECT_EQ(fw.mac, MAC);
    // One byte too many must be refused here, and one too few for the recovery reply below,
    // although the rest is unchanged.
    ack.push_back(0);
    EXPECT_FALSE(DecodeFirmwareReply(ack.data(), ack.size(), fw));

    RecoveryReply rec;
    Datagram esfr = {'E', 'S', 'F', 'R', 0x00, 0x50, 0xC2, 0x11, 0x22, 0x33, 0, 18, 0, 2};
    ASSERT_TRUE(DecodeRecoveryReply(esfr.data(), esfr.size(), rec));
    EXPECT_EQ(rec.typeCode, 18);
    EXPECT_EQ(rec.state, 2);
    esfr.pop_back();
    EXPECT_FALSE(DecodeRecoveryReply(esfr.data(), esfr.size(), rec));
}

}  // namespace
}  // namespace nodemanager
