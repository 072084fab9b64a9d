/*
 * Runs short keypad texts through a RemoteCommandState and checks the result code and the state
 * each sequence leaves, then checks which addresses count as being in a subnet. RunTexts feeds one
 * state with the texts in order, because a later text can build on the channel, master or result
 * an earlier one left there. Marked turns the selection array into one string, so a table row can
 * compare the whole selection at once. The subnet tests use the text form and the integer form of
 * IsSameSubnet.
 */
#include "console/setup/RemoteCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Clear is called because "no last channel" is -1; a 0 in lastChannel would mean channel 1.
RemoteCommandState Fresh()
{
    RemoteCommandState state;
    state.Clear();
    return state;
}

// Runs the texts in order, storing each result as the last one as the console does, and gives
// the last result.
int32_t RunTexts(RemoteCommandState& state, std::initializer_list<const char*> texts)
{
    int32_t result = 0;
    for (const char* text : texts) {
        result = state.ParseRemoteChannelCommand(text);
        // The parser does not store its result here, so the caller has to. The rows below show the
        // order mattering: after M3, "@75" gives 161, and a further "@20" gives 121.
        state.lastResult = result;
    }
    return result;
}

// Lists the marked channels in ascending order and counted from 1: selection[11] prints as "12",
// and an empty selection gives "".
std::string Marked(const RemoteCommandState& state)
{
    std::string marked;
    for (int channel = 0; channel < REMOTE_CHANNELS; ++channel)
        if (state.selection[channel] != 0)
            marked += (marked.empty() ? "" : ",") + std::to_string(channel + 1);
    return marked;
}

TEST(RemoteCommandTest, ClearLeavesNoLastChannel)
{
    RemoteCommandState state;
    // Filling the state with a nonzero pattern first makes a field that Clear leaves untouched
    // show up in the checks.
    std::memset(&state, 0x5A, sizeof state);
    state.Clear();
    EXPECT_EQ(state.lastChannel, -1);
    EXPECT_EQ(state.lastResult, 0);
    EXPECT_EQ(state.chosenMaster, 0);
    EXPECT_EQ(state.levelPercent, 0);
    EXPECT_EQ(Marked(state), "");
}

TEST(RemoteCommandTest, KeypadTextsGiveTheirResultAndState)
{
    struct Row {
        std::initializer_list<const char*> texts;
        int32_t result;
        const char* marked;
        int32_t lastChannel;
        int32_t master;
        int32_t level;
    };
    // lastChannel counts from 0, so ".12" expects 11. A channel out of range still gives 128 but
    // marks nothing, while a text that is no command gives 0. "/20" after ".12" marks 12 to 20,
    // and "/1" after ".5" runs downwards. 4294967308 is 2^32 + 12, so a number cut to 32 bits
    // would wrongly mark channel 12; 4294967299 and 4294967297 test the same for 3 and 1.
    const Row rows[] = {
        {{".12"}, 128, "12", 11, 0, 0},
        {{"12."}, 128, "12", 11, 0, 0},
        {{".12\n"}, 128, "12", 11, 0, 0},
        {{".1", ".512"}, 128, "1,512", 511, 0, 0},
        {{".513"}, 128, "", -1, 0, 0},
        {{".0"}, 128, "", -1, 0, 0},
        {{".x"}, 128, "", -1, 0, 0},
        {{".4294967308"}, 128, "", -1, 0, 0},
        {{".99999999999999999999999"}, 128, "", -1, 0, 0},
        {{".12", "-12"}, 128, "", 11, 0, 0},
        {{".12", ".13", "-12"}, 128, "13", 11, 0, 0},
        {{".12", "/20"}, 128, "12,13,14,15,16,17,18,19,20", 19, 0, 0},
        {{".5", "/1"}, 128, "1,2,3,4,5", 0, 0, 0},
        {{"/5"}, 128, "", -1, 0, 0},
        {{".5", "/5"}, 128, "5", 4, 0, 0},
        {{".5", "/513"}, 128, "5", 4, 0, 0},
        {{"@50"}, 123, "", -1, 0, 50},
        {{".3", "@50"}, 121, "3", 2, 0, 50},
        {{"@150"}, 123, "", -1, 0, 100},
        {{"@-3"}, 123, "", -1, 0, 3},
        {{"M3"}, 163, "", -1, 3, 0},
        {{"m16"}, 163, "", -1, 16, 0},
        {{"M3", "@75"}, 161, "", -1, 3, 75},
        {{"M3", "@75", "@20"}, 121, "", -1, 3, 20},
        {{"I2", "@40"}, 162, "", -1, 2, 40},
        {{"i8"}, 164, "", -1, 8, 0},
        {{"M3", "M17"}, 0, "", -1, 3, 0},
        {{"M0"}, 0, "", -1, 0, 0},
        {{"I9"}, 0, "", -1, 0, 0},
        {{"M4294967299"}, 0, "", -1, 0, 0},
        {{"I4294967297"}, 0, "", -1, 0, 0},
        {{"123"}, 0, "", -1, 0, 0},
        {{"."}, 0, "", -1, 0, 0},
        {{"@"}, 0, "", -1, 0, 0},
        {{""}, 0, "", -1, 0, 0},
        {{"x12"}, 0, "", -1, 0, 0},
        {{" .12"}, 0, "", -1, 0, 0},
    };
    for (const Row& row : rows) {
        RemoteCommandState state = Fresh();
        const int32_t result = RunTexts(state, row.texts);
        // The brackets keep an empty text visible in a failure message, as "[]".
        std::string label;
        for (const char* text : row.texts)
            label += std::string("[") + text + "]";
        EXPECT_EQ(result, row.result) << label;
        EXPECT_EQ(Marked(state), row.marked) << label;
        EXPECT_EQ(state.lastChannel, row.lastChannel) << label;
        EXPECT_EQ(state.chosenMaster, row.master) << label;
        EXPECT_EQ(state.levelPercent, row.level) << label;
    }
}

TEST(RemoteCommandTest, OnlyTheFirstCharactersOfALongTextAreRead)
{
    // The channel's digits lie past the read part: the number token is missing.
    std::string text(REMOTE_COMMAND_MAX_TEXT, '.');
    text += "12";
    RemoteCommandState state = Fresh();
    EXPECT_EQ(state.ParseRemoteChannelCommand(text.c_str()), 0);
    EXPECT_EQ(Marked(state), "");
}

TEST(SubnetTest, AnAddressIsInTheSubnetButNotItsEnds)
{
    struct Row {
        const char* address;
        const char* local;
        const char* mask;
        bool same;
    };
    const Row rows[] = {
        {"192.168.1.20", "192.168.1.10", "255.255.255.0", true},
        {"192.168.1.10", "192.168.1.10", "255.255.255.0", true},
        {"192.168.1.0", "192.168.1.10", "255.255.255.0", false},
        {"192.168.1.255", "192.168.1.10", "255.255.255.0", false},
        {"192.168.2.20", "192.168.1.10", "255.255.255.0", false},
        {"10.1.200.7", "10.1.0.1", "255.255.0.0", true},
        {"10.2.0.7", "10.1.0.1", "255.255.0.0", false},
        {"192.168.1.256", "192.168.1.10", "255.255.255.0", false},
        {"192.168.1", "192.168.1.10", "255.255.255.0", false},
        {"192.168.1.20x", "192.168.1.10", "255.255.255.0", false},
        {"192.168.1.0020", "192.168.1.10", "255.255.255.0", false},
        {"", "192.168.1.10", "255.255.255.0", false},
        {"192.168.1.20", "", "255.255.255.0", false},
        {"192.168.1.20", "192.168.1.10", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsSameSubnet(row.address, row.local, row.mask), row.same)
            << row.address << " " << row.local << "/" << row.mask;
    EXPECT_FALSE(IsSameSubnet(nullptr, "192.168.1.10", "255.255.255.0"));
    EXPECT_TRUE(IsSameSubnet(0xC0A80114u, 0xC0A8010Au, 0xFFFFFF00u));
    EXPECT_FALSE(IsSameSubnet(0xC0A801FFu, 0xC0A8010Au, 0xFFFFFF00u));
}

}  // namespace
