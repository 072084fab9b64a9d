/*
 * Checks the 289-byte profile record from several sides: where fields sit in its byte image, how
 * names are cut, how coded bytes turn into rates, lengths and sources and back, and how the
 * profile page shows a record and writes it back. The last tests cut a record out of a node's
 * reply and decide whether that reply confirms an activation. Records start zeroed and are filled
 * by hand or by Named and Awkward, while Reply builds raw packets. The page round trips call
 * ShowProfileValues first, then hand its result, edited or not, to ReadProfileValues with the
 * slot.
 */
#include "fleetscope/records/DatagateProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fleetscope {
namespace {

DatagateProfile Named(const char* name)
{
    DatagateProfile p;
    SetProfileName(p, name);
    return p;
}

// ---- Layout -------------------------------------------------------------------------------------

TEST(DatagateProfileLayout, EveryFieldLandsAtItsByteLittleEndian)
{
    // Fields in the first and last array elements are set, so a wrong element size shows as a
    // shifted last element. Values such as 0x0201 have two different bytes, so a swapped order
    // shows too.
    DatagateProfile p;
    p.routes[0].inputA = 0x11;
    p.routes[7].inputStart.Set(0x0201);
    p.routes[7].outputStart.Set(0x0403);
    p.routes[7].length.Set(0x0605);
    p.routes[7].opType = 3;
    p.ports[0].portType = 1;
    p.ports[7].breakCode = 0x21;
    p.ports[7].refreshCode = 0x22;
    p.ports[7].channels.Set(0x0200);
    p.streams[0].protocol = 2;
    p.streams[7].universe = 0x33;
    p.streams[7].reserved = 0x44;
    p.flags = 0x81;
    const DatagateProfileBytes b = BytesOfDatagateProfile(p);

    // Routes take 10 bytes from 16 on, ports 13 from 96, streams 11 from 200, and the flags follow
    // at 288. Route 7 thus starts at 16 + 7 * 10 = 86.
    const struct {
        std::size_t at;
        uint8_t value;
    } expected[] = {
        {16, 0x11},                                   // route 0 input A
        {16 + 70 + 3, 3},                             // route 7 operation
        {16 + 70 + 4, 0x01},  {16 + 70 + 5, 0x02},    // route 7 input start, low byte first
        {16 + 70 + 6, 0x03},  {16 + 70 + 7, 0x04},    // output start
        {16 + 70 + 8, 0x05},  {16 + 70 + 9, 0x06},    // length
        {96 + 8, 1},                                  // port 0 type
        {96 + 91 + 9, 0x21},  {96 + 91 + 10, 0x22},   // port 7 break and refresh codes
        {96 + 91 + 11, 0x00}, {96 + 91 + 12, 0x02},   // port 7 channels 512
        {200 + 8, 2},                                 // stream 0 protocol
        {200 + 77 + 9, 0x33}, {200 + 77 + 10, 0x44},  // stream 7 universe, reserved
        {288, 0x81},                                  // flags
    };
    // Counts the table's non-zero values, 16 of its 17 entries, as the low byte of 512 is 0.
    std::size_t nonZero = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(b[e.at], e.value) << "byte " << e.at;
        nonZero += e.value != 0;
    }
    // Counts the non-zero bytes of the whole image. A stray write raises this count but not the
    // one above.
    std::size_t set = 0;
    for (uint8_t byte : b)
        set += byte != 0;
    EXPECT_EQ(set, nonZero) << "a field wrote outside its bytes";

    EXPECT_TRUE(SameBytes(DatagateProfileFromBytes(b), p));
    EXPECT_EQ(DatagateProfileFromBytes(b).ports[7].channels.Value(), 512);
}

TEST(DatagateProfileLayout, NewSlotsAreAllZero)
{
    // Other tests lean on this: they set the fields they need and take the rest as zero.
    const DatagateProfileBytes b = BytesOfDatagateProfile(DatagateProfile{});
    for (uint8_t byte : b)
        ASSERT_EQ(byte, 0);
}

// ---- Names --------------------------------------------------------------------------------------

TEST(DatagateProfileName, IsReadWithinItsSixteenBytes)
{
    DatagateProfile p;
    p.routes[0].inputA = 'X';  // the byte behind a full name
    // Sixteen characters fill the field, so no NUL can follow. A seventeenth byte would land at
    // offset 16, on the X.
    SetProfileName(p, "Sixteen chars!!!");
    EXPECT_EQ(p.routes[0].inputA, 'X') << "a 16-character name took a terminator";
    EXPECT_EQ(ProfileName(p), "Sixteen chars!!!");
    EXPECT_EQ(ProposedProfileFileName(p), "Sixteen chars!!!.bin");

    // Only the character that does not fit is dropped. The list numbers slots from 1, so index 9
    // shows as 10.
    SetProfileName(p, "Seventeen chars!!");
    EXPECT_EQ(ProfileName(p), "Seventeen chars!");
    EXPECT_EQ(ProfileListEntry(9, p), "10: Seventeen chars!");

    std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS> slots{};
    slots[10] = p;
    EXPECT_EQ(ActiveProfileLabel(10, slots), "Current Active Profile: [11] Seventeen chars!");
    EXPECT_EQ(ActiveProfileLabel(11, slots), "Current Active Profile: [0]  None");
    EXPECT_EQ(ActiveProfileLabel(255, slots), "Current Active Profile: [0]  None");
}

TEST(DatagateProfileName, AShorterNameEndsAtItsNulAndLeavesTheBytesBehind)
{
    DatagateProfile p = Named("Longer name here");
    // Writes three bytes, the two letters and a NUL. The 13 bytes from offset 3 on keep the longer
    // name's end, so a reader has to stop at the NUL.
    SetProfileName(p, "ab");
    EXPECT_EQ(ProfileName(p), "ab");
    EXPECT_EQ(std::string(p.name.data() + 3, 13), "ger name here");
}

TEST(DatagateProfileName, TheProposedFileNameDropsTheCharactersFileNamesCannotTake)
{
    // The second case mixes the refused characters into "quotes": apostrophe, backslash, double
    // quote, slash, question mark and angle brackets. Blanks stay, and an empty name leaves the
    // bare extension.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"a/b?", "ab.bin"},
        {"'q\\u\"o/t?e<s>", "quotes.bin"},
        {"Plain Name", "Plain Name.bin"},
        {"", ".bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedProfileFileName(Named(c.name)), c.file) << c.name;
}

TEST(DatagateOffline, TenOfflineProfilesAndADummyNode)
{
    // Address, backup server, active profile and MAC start with values unlike the defaults, so one
    // that was not reset would show.
    DatagateNodeInfo node;
    node.ipText = "10.209.0.7";
    node.backupServerText = "10.0.0.1";
    node.activeProfile = 4;
    node.mac = {1, 2, 3, 4, 5, 6};
    std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS> slots{};
    for (DatagateProfile& slot : slots)
        slot = Named("From the node");
    // Without a flag set beforehand, the flags check below would pass even if the byte were never
    // cleared.
    slots[3].flags = 0x80;
    SetOfflineDefaults(node, slots);

    EXPECT_EQ(node.ipText, "10.10.10.2");
    EXPECT_EQ(node.nameText, "Offline DG");
    EXPECT_EQ(node.mac, nodemanager::MacAddress{});
    EXPECT_EQ(node.activeProfile, 0);
    EXPECT_EQ(node.firmwareMajor, 0);
    EXPECT_EQ(node.firmwareMinor, 0);
    EXPECT_EQ(node.backupServerText, " ");
    for (std::size_t i = 0; i < 10; ++i) {
        const DatagateProfileBytes b = BytesOfDatagateProfile(slots[i]);
        EXPECT_EQ(ProfileName(slots[i]), "Offline") << i;
        // Labels are filled with blanks, not NULs. Port 1's label takes bytes 96 to 103, just
        // before its type at 104.
        EXPECT_EQ(std::string(b.begin() + 96, b.begin() + 104), "        ") << "port 1's label, slot " << i;
        EXPECT_EQ(std::string(b.begin() + 277, b.begin() + 285), "        ") << "stream 8's label, slot " << i;
        EXPECT_EQ(b[104], 0) << "port 1's type, slot " << i;
        EXPECT_EQ(b[16], 0) << "route 1, slot " << i;
        EXPECT_EQ(b[288], 0) << "flags, slot " << i;
    }
    EXPECT_EQ(ProfileName(slots[10]), "From the node") << "the eleventh slot is left alone";
    EXPECT_EQ(ProposedProfileFileName(slots[0]), "Offline.bin");
}

// ---- Coded bytes --------------------------------------------------------------------------------

TEST(DatagateCodecs, RefreshRatesAndCodes)
{
    // These pairs convert both ways without loss. The encoder returns an optional, and an empty
    // one compares unequal to any code, so the comparison also covers a refusal.
    const struct {
        unsigned rate;
        uint8_t code;
    } both[] = {{44, 1}, {40, 2}, {30, 6}, {25, 9}, {20, 14}, {10, 38}, {5, 87}, {2, 234}};
    for (const auto& c : both) {
        EXPECT_EQ(EncodeRefreshRate(c.rate), c.code) << c.rate;
        // The code is widened for the message because a uint8_t would print as a character.
        EXPECT_EQ(DecodeRefreshRate(c.code), c.rate) << unsigned{c.code};
    }
    // Code 0 can be read but not produced: 48 is among the rates refused below.
    EXPECT_EQ(DecodeRefreshRate(0), 48u);
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned code = 235; code <= 255; ++code)
        EXPECT_EQ(DecodeRefreshRate(static_cast<uint8_t>(code)), 1u) << code;
    // Rates without an exact code take a near one: 33 is stored as 4 and reads back as 34.
    EXPECT_EQ(EncodeRefreshRate(33), 4);
    EXPECT_EQ(DecodeRefreshRate(4), 34u);
    for (unsigned outside : {0u, 1u, 45u, 48u, 1000u})
        EXPECT_FALSE(EncodeRefreshRate(outside).has_value()) << outside;
}

TEST(DatagateCodecs, BreakLengthsAndCodes)
{
    // Codes step by 4 microseconds from 36, so 13 means 36 + 4 * 13 = 88.
    const struct {
        unsigned microseconds;
        uint8_t code;
    } both[] = {{36, 0}, {88, 13}, {100, 16}, {1000, 241}};
    for (const auto& c : both) {
        EXPECT_EQ(EncodeBreakLength(c.microseconds), c.code) << c.microseconds;
        EXPECT_EQ(DecodeBreakLength(c.code), c.microseconds) << unsigned{c.code};
    }
    // A length between two steps goes down: (999 - 36) / 4 is 240.75, stored as 240 and read back
    // as 996.
    EXPECT_EQ(EncodeBreakLength(999), 240);
    EXPECT_EQ(DecodeBreakLength(240), 996u);
    EXPECT_EQ(EncodeBreakLength(99), 15);
    EXPECT_EQ(DecodeBreakLength(15), 96u);
    for (unsigned outside : {0u, 35u, 1001u, 4000u})
        EXPECT_FALSE(EncodeBreakLength(outside).has_value()) << outside;
}

TEST(DatagateCodecs, RouteSources)
{
    // Position 0 is no source, 1 to 8 are 0x00 to 0x07, and 9 to 16 are 0x80 to 0x87, so 12 would
    // be 0x83. A zeroed byte therefore means position 1, not an empty choice.
    const struct {
        int position;
        uint8_t code;
    } both[] = {{0, 0xFF}, {1, 0x00}, {8, 0x07}, {9, 0x80}, {16, 0x87}};
    for (const auto& c : both) {
        EXPECT_EQ(EncodeRouteSource(c.position), c.code) << c.position;
        EXPECT_EQ(DecodeRouteSource(c.code), c.position) << unsigned{c.code};
    }
    for (int position = 0; position < ROUTE_SOURCE_POSITIONS; ++position)
        EXPECT_EQ(DecodeRouteSource(*EncodeRouteSource(position)), position);
    // No list entry for these: nothing selected, never another entry.
    for (unsigned code : {0x08u, 0x10u, 0x7Fu, 0x88u, 0xFEu})
        EXPECT_EQ(DecodeRouteSource(static_cast<uint8_t>(code)), -1) << code;
    // The decoder gives -1 for an unlisted code. Encoding it yields nothing, so a row without a
    // selection has no byte to store.
    for (int position : {-1, 17, 200})
        EXPECT_FALSE(EncodeRouteSource(position).has_value()) << position;
}

// ---- The profile page's values ------------------------------------------------------------------

// A profile whose bytes the controls cannot all show.
DatagateProfile Awkward()
{
    // The trailing blanks are stored but not shown, so writing the shown name back would lose
    // them.
    DatagateProfile p = Named("Odd one  ");
    // Copies the eight label bytes without the literal's NUL, which would otherwise land in the
    // port type.
    std::memcpy(p.ports[0].label.data(), "Port A\x01\xFF", 8);
    // The s ends the hex escape because it is no hex digit; a letter from a to f there would
    // become part of the number.
    std::memcpy(p.streams[3].label.data(), "\xE9stream!", 8);
    p.streams[3].reserved = 0x5A;
    p.streams[4].protocol = 9;
    p.flags = 0xFE;
    p.routes[0].inputA = 0x10;
    p.routes[0].output = 0x88;
    p.routes[1].opType = ROUTE_OP_COPY;
    p.routes[1].inputB = 0x03;
    p.routes[2].opType = 7;
    p.routes[2].length.Set(600);
    p.ports[1].refreshCode = 0;
    p.ports[2].refreshCode = 200;
    // Codes 5 and 250 mean 56 and 1036 microseconds, which the control shows as 88 and 999.
    p.ports[3].breakCode = 5;
    p.ports[4].breakCode = 250;
    p.ports[5].portType = 9;
    p.ports[6].channels.Set(1000);
    return p;
}

TEST(DatagateProfileValues, AProfileReadBackUnchangedKeepsAllItsBytes)
{
    // Encoding the shown values blindly would change this record: break code 250 shows as 999,
    // which encodes as 240, and a length of 600 shows as 512. A control that was not edited must
    // leave its bytes alone.
    const DatagateProfile loaded = Awkward();
    DatagateProfile slot = loaded;
    ReadProfileValues(ShowProfileValues(slot), slot);
    const DatagateProfileBytes before = BytesOfDatagateProfile(loaded);
    const DatagateProfileBytes after = BytesOfDatagateProfile(slot);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
}

TEST(DatagateProfileValues, WhatTheControlsShow)
{
    const ProfilePageValues v = ShowProfileValues(Awkward());
    EXPECT_EQ(v.name, "Odd one");
    // The box follows the lowest flag bit alone: 0xFE has the other seven set and still shows
    // unticked.
    EXPECT_FALSE(v.forceUpdate);
    EXPECT_EQ(v.routes[0].inputA, -1);
    EXPECT_EQ(v.routes[0].output, -1);
    EXPECT_EQ(v.routes[1].inputB, 0) << "a copy shows no second source";
    EXPECT_EQ(v.routes[2].opType, -1);
    EXPECT_EQ(v.routes[2].length, 512);
    EXPECT_EQ(v.ports[1].refreshRate, 44) << "code 0 decodes to 48, past the control";
    EXPECT_EQ(v.ports[2].refreshRate, 2);
    EXPECT_EQ(v.ports[3].breakLength, 88);
    EXPECT_EQ(v.ports[4].breakLength, 999);
    EXPECT_EQ(v.ports[5].portType, -1);
    EXPECT_EQ(v.streams[4].protocol, -1);
}

TEST(DatagateProfileValues, ChangedControlsAreEncoded)
{
    DatagateProfile slot = Awkward();
    ProfilePageValues v = ShowProfileValues(slot);
    v.name = "a/b?";
    v.forceUpdate = true;
    v.ports[0].breakLength = 99;
    v.ports[0].refreshRate = 33;
    v.ports[1].refreshRate = 1;  // no code: the byte stays
    v.ports[3].breakLength = 500;
    v.routes[0].inputA = 1;   // DMX port 1
    v.routes[0].output = 16;  // stream 8
    v.routes[3].opType = ROUTE_OP_COPY;
    v.routes[3].inputB = 4;                   // what the list showed before the copy disabled it
    v.routes[1].opType = ROUTE_OP_MERGE_HTP;  // no longer a copy: Input B as the list shows it
    v.streams[4].protocol = STREAM_PROTOCOL_ESP;
    v.ports[6].channels = 12;
    // The slot holds 0x02 and the page position 4, which is code 0x03, so the expected empty
    // source can come from neither.
    slot.routes[3].inputB = 0x02;
    ReadProfileValues(v, slot);

    EXPECT_EQ(ProfileName(slot), "a/b?");
    // Ticking the box adds the lowest bit to 0xFE and keeps the others.
    EXPECT_EQ(slot.flags, 0xFF);
    EXPECT_EQ(slot.ports[0].breakCode, 15);
    EXPECT_EQ(DecodeBreakLength(slot.ports[0].breakCode), 96u);
    EXPECT_EQ(slot.ports[0].refreshCode, 4);
    EXPECT_EQ(DecodeRefreshRate(slot.ports[0].refreshCode), 34u);
    EXPECT_EQ(slot.ports[1].refreshCode, 0);
    // (500 - 36) / 4 = 116.
    EXPECT_EQ(slot.ports[3].breakCode, 116);
    EXPECT_EQ(slot.routes[0].inputA, 0x00);
    EXPECT_EQ(slot.routes[0].output, 0x87);
    EXPECT_EQ(slot.routes[3].opType, ROUTE_OP_COPY);
    EXPECT_EQ(slot.routes[3].inputB, ROUTE_SOURCE_NONE) << "a row made a copy stores no second source";
    EXPECT_EQ(slot.routes[1].opType, ROUTE_OP_MERGE_HTP);
    // The stored 0x03 stays while the row remains a copy. Once the operation changes, the shown
    // position 0 is written, which encodes as 0xFF.
    EXPECT_EQ(slot.routes[1].inputB, ROUTE_SOURCE_NONE);
    EXPECT_EQ(slot.streams[4].protocol, STREAM_PROTOCOL_ESP);
    EXPECT_EQ(slot.ports[6].channels.Value(), 12);
    EXPECT_EQ(slot.streams[3].reserved, 0x5A);
    EXPECT_EQ(std::memcmp(slot.ports[0].label.data(), "Port A\x01\xFF", 8), 0);
}

// ---- Replies ------------------------------------------------------------------------------------

std::vector<uint8_t> Reply(std::size_t length, std::size_t numberAt, uint8_t number)
{
    // The MAC goes to bytes 4 to 9, then come the number and 289 record bytes. The length must be
    // at least numberAt + 290, which 317 with 27 and 316 with 26 meet exactly.
    std::vector<uint8_t> r(length, 0);
    for (std::size_t i = 0; i < 6; ++i)
        r[4 + i] = static_cast<uint8_t>(0xA0 + i);
    r[numberAt] = number;
    // Neighbouring bytes differ, so a record cut one byte early would begin with the profile
    // number and one cut a byte late with 8 instead of 1.
    for (std::size_t i = 0; i < 289; ++i)
        r[numberAt + 1 + i] = static_cast<uint8_t>(i * 7 + 1);
    return r;
}

TEST(DatagateProfileReplyLayout, TheLengthTellsWhereNumberAndRecordStand)
{
    // At 320 the number stands where it does at 316, with four more bytes behind the record, so
    // the offset cannot be counted back from the end.
    const struct {
        std::size_t length;
        std::size_t numberAt;
        bool activation;
    } layouts[] = {{317, 27, false}, {316, 26, true}, {320, 26, true}};
    for (const auto& l : layouts) {
        const std::vector<uint8_t> r = Reply(l.length, l.numberAt, 10);
        const std::optional<DatagateProfileReply> reply = ParseDatagateProfileReply(r.data(), r.size());
        ASSERT_TRUE(reply.has_value()) << l.length;
        EXPECT_EQ(reply->profileNumber, 10);
        EXPECT_EQ(reply->activationLayout, l.activation);
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(reply->mac, (nodemanager::MacAddress{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
        const DatagateProfileBytes b = BytesOfDatagateProfile(reply->record);
        EXPECT_EQ(b[0], 1);
        // 288 * 7 + 1 is 2017, or 225 in a byte.
        EXPECT_EQ(b[288], static_cast<uint8_t>(288 * 7 + 1));
    }
    // Lengths must match exactly: 318 and 319 lie between accepted ones and are still refused.
    for (std::size_t other :
         {std::size_t{0}, std::size_t{26}, std::size_t{315}, std::size_t{318}, std::size_t{319}, std::size_t{321}}) {
        const std::vector<uint8_t> r(other, 0);
        EXPECT_FALSE(ParseDatagateProfileReply(r.data(), r.size()).has_value()) << other;
    }
}

TEST(DatagateProfileReplyLayout, OnlyAnActivationLayoutCarryingTheProfileConfirmsIt)
{
    // Profile 4 is the one asked for. Layout and number must both fit, so the 317-byte reply fails
    // although it carries 4.
    const struct {
        std::size_t length;
        std::size_t numberAt;
        uint8_t carried;
        bool confirms;
    } cases[] = {
        {316, 26, 4, true},    {320, 26, 4, true},  {320, 26, 3, false},  // the node kept another profile
        {320, 26, 255, false}, {317, 27, 4, false},                       // that layout never answers one
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> r = Reply(c.length, c.numberAt, c.carried);
        const std::optional<DatagateProfileReply> reply = ParseDatagateProfileReply(r.data(), r.size());
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(ConfirmsActivation(*reply, 4), c.confirms) << c.length << " carrying " << unsigned{c.carried};
    }
}

}  // namespace
}  // namespace fleetscope
