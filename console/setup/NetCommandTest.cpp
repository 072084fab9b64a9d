/*
 * Checks the command parser on texts held in memory, with no socket or network service. The time
 * and keyword functions are tested directly; whole commands go through the Parse helper, which
 * gives the code and fields to compare. Accepted and refused commands stand in separate tables, so
 * a new case is usually one more row. The last test covers the length limits and the end of the
 * text at a NUL.
 */
#include "console/setup/NetCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Passes the string's own size rather than a C string, so NULs inside the command reach the
// parser. The lower-cased text is thrown away; only the result and args are checked.
bool Parse(const std::string& command, NetCmdArgs& args)
{
    char text[NET_COMMAND_BUFFER_BYTES];
    return ParseNetCommand(reinterpret_cast<const uint8_t*>(command.data()), command.size(), text, args);
}

TEST(NetCommandTimeTest, ReadsSecondsTenthsAndMinutesAndRefusesTheRest)
{
    struct Row {
        const char* text;
        bool valid;
        uint16_t tenths;
    };
    // The pairs show where the reading changes: "130" is 1 minute 30 but "130.5" is 130 seconds
    // and refused, and "0005" passes while twelve digits exceed the seven allowed.
    const Row rows[] = {
        {"5", true, 50},    {"12.5", true, 125},        {".5", true, 5},
        {"130", true, 900}, {"5959", true, 35990},      {"12.57", true, 125},
        {" 7 ", true, 70},  {"12.5.9", true, 125},      {"0", true, 0},
        {"0005", true, 50}, {"130.5", false, 0},        {"75", false, 0},
        {"1:30", false, 0}, {"12345678", false, 0},     {"6000", false, 0},
        {"", false, 0},     {"   ", false, 0},          {"5a", false, 0},
        {"-5", false, 0},   {"000000000005", false, 0}, {"99999999999999", false, 0},
    };
    for (const Row& row : rows) {
        // 0xBEEF is 48879, above the largest valid time of 35990, so it can't be mistaken for a
        // result. A refused text must leave it untouched.
        uint16_t tenths = 0xBEEF;
        EXPECT_EQ(ParseNetCommandTime(row.text, std::strlen(row.text), tenths), row.valid) << row.text;
        EXPECT_EQ(tenths, row.valid ? row.tenths : 0xBEEF) << row.text;
    }
}

TEST(NetCommandKeywordTest, WordsIgnoreCaseAndArgumentsAreMarked)
{
    EXPECT_EQ(LookupNetCmdKeyword("PlayBack", 8), NETCMD_PLAYBACK);
    // Written as a number because the submaster and independent clic codes depend on these exact
    // bits.
    EXPECT_EQ(LookupNetCmdKeyword("clic", 4), 0x4FFB8u);
    EXPECT_EQ(LookupNetCmdKeyword("level+", 6), 0x60000u);
    // Same length as "level+", so only the comparison of the last character can tell them apart.
    EXPECT_EQ(LookupNetCmdKeyword("levelx", 6), 0u);
    EXPECT_EQ(LookupNetCmdKeyword("brevantor", 9), 0u);
    // The first character alone decides: "9x" is marked as an argument although it is no clean
    // number.
    for (const char* argument : {"%5", "@1", "0", "9x", ".5"})
        EXPECT_EQ(LookupNetCmdKeyword(argument, std::strlen(argument)), NET_CMD_ARGUMENT) << argument;
}

TEST(NetCommandParseTest, CommandsGiveTheirCodeAndFields)
{
    struct Row {
        const char* text;
        uint32_t code;
        int field;  // the value the row checks, by its code
    };
    // Besides plain commands, the rows cover doubled slashes, an unknown word that is skipped, and
    // the rounding of levels: %50 is 128 and %1 is 3. Times are expected in tenths, so wait/50
    // gives 500.
    const Row rows[] = {
        {"/brevantor/playback/go", NETCODE_GO, 0},
        {"/BREVANTOR/Playback/Go", NETCODE_GO, 0},
        {"/brevantor//playback///go/", NETCODE_GO, 0},
        {"/brevantor/playback/pleasego/go", NETCODE_GO, 0},
        {"/brevantor/submaster/3/volume/75", NETCODE_SUB_VOLUME, 75},
        {"/brevantor/grandmaster/volume/100", NETCODE_GM_VOLUME, 100},
        {"/brevantor/submaster/16/clic", NETCODE_SUB_CLIC, 16},
        {"/brevantor/independent/8/clic", NETCODE_INDEP_CLIC, 8},
        {"/brevantor/channel/12/level/%50", NETCODE_CHANNEL_LEVEL, 128},
        {"/brevantor/channel/12/level/%100", NETCODE_CHANNEL_LEVEL, 255},
        {"/brevantor/channel/12/level/%1", NETCODE_CHANNEL_LEVEL, 3},
        {"/brevantor/channel/12/level/@200", NETCODE_CHANNEL_LEVEL, 200},
        {"/brevantor/channel/512/level/@0", NETCODE_CHANNEL_LEVEL, 0},
        {"/brevantor/runmacro/64", NETCODE_RUNMACRO, 64},
        {"/brevantor/wait/50", NETCODE_WAIT, 500},
        {"/brevantor/playback/goto/12.5/time/30", NETCODE_GOTO_TIMED, 300},
        {"/brevantor/playback/next/1/time/.5", NETCODE_NEXT_TIMED, 5},
        {"/brevantor/playback/goto/12.5", NETCODE_GOTO, 0},
        {"/brevantor/channel/7/level+", NETCODE_LEVEL_UP, 7},
    };
    for (const Row& row : rows) {
        NetCmdArgs args;
        // An assertion, because after a refusal args is empty and the checks below would only
        // repeat the failure.
        ASSERT_TRUE(Parse(row.text, args)) << row.text;
        EXPECT_EQ(args.code, row.code) << row.text;
        // Each code fills its own field, so the expected code chooses which one to compare. Codes
        // without a case here have only their code checked.
        switch (row.code) {
        case NETCODE_SUB_VOLUME:
        case NETCODE_GM_VOLUME:
            if (row.field != 0) {
                EXPECT_EQ(args.volume, row.field) << row.text;
            }
            break;
        case NETCODE_SUB_CLIC:
        case NETCODE_INDEP_CLIC:
            EXPECT_EQ(args.index, row.field) << row.text;
            break;
        case NETCODE_CHANNEL_LEVEL:
            EXPECT_EQ(args.level, row.field) << row.text;
            break;
        case NETCODE_RUNMACRO:
            EXPECT_EQ(args.macroNumber, row.field) << row.text;
            break;
        case NETCODE_WAIT:
        case NETCODE_GOTO_TIMED:
        case NETCODE_NEXT_TIMED:
            EXPECT_EQ(args.timeTenths, row.field) << row.text;
            break;
        case NETCODE_LEVEL_UP:
            EXPECT_EQ(args.channel, row.field) << row.text;
            break;
        default:
            break;
        }
    }
    NetCmdArgs args;
    // The cue number is a float and does not fit the table's int field, so it is checked apart.
    ASSERT_TRUE(Parse("/brevantor/playback/goto/12.5/time/30", args));
    EXPECT_FLOAT_EQ(args.cueNumber, 12.5f);
}

TEST(NetCommandParseTest, RefusalsDropTheWholeCommand)
{
    // Each text breaks one rule. 4294967308 would be channel 12 if it wrapped. In
    // volume/100/grandmaster the number comes while the code is still 0xA00, which takes no
    // argument, so the order of the words matters.
    const char* refused[] = {
        "",
        "/playback/go",
        "brevantor/playback/go",
        "/brevantorx/playback/go",
        "/x/brevantor/playback/go",
        "/brevantor/submaster/17/on",
        "/brevantor/submaster/0/on",
        "/brevantor/independent/9/on",
        "/brevantor/grandmaster/volume/101",
        "/brevantor/runmacro/0",
        "/brevantor/runmacro/65",
        "/brevantor/channel/513/level/@1",
        "/brevantor/channel/4294967308/level/@9",
        "/brevantor/channel/99999999999999999999999/level/@9",
        "/brevantor/channel/12/level/50",
        "/brevantor/channel/12/level/%150",
        "/brevantor/channel/12/level/@300",
        "/brevantor/channel/12/level/@256",
        "/brevantor/channel/12/level/%",
        "/brevantor/channel/12/level/%x",
        "/brevantor/wait/130.5",
        "/brevantor/wait/75",
        "/brevantor/wait/1:30",
        "/brevantor/wait/12345678",
        "/brevantor/playback/goto/0/time/3",
        "/brevantor/playback/goto/10000/time/3",
        "/brevantor/playback/go/5",
        "/brevantor/5/playback/go",
        "/brevantor/volume/100/grandmaster",
    };
    for (const char* text : refused) {
        NetCmdArgs args;
        EXPECT_FALSE(Parse(text, args)) << text;
        // Many rows are refused after some words were already gathered, so this shows that the
        // code is wiped and not just left unused.
        EXPECT_EQ(args.code, 0u) << text;
    }
}

TEST(NetCommandParseTest, TheTextEndsAtItsFirstNulAndIsAtMost160Characters)
{
    std::string go = "/brevantor/playback/go";
    // Extra slashes make only empty elements, so the text grows to the limit without changing the
    // command.
    std::string padded = go + std::string(160 - go.size(), '/');
    ASSERT_EQ(padded.size(), 160u);
    NetCmdArgs args;
    EXPECT_TRUE(Parse(padded, args));
    EXPECT_EQ(args.code, NETCODE_GO);
    // One more slash makes 161 characters, the first length refused.
    EXPECT_FALSE(Parse(padded + "/", args));
    // An OSC packet: the address, its padding and type tags after the NUL are not read.
    std::string packet = go + std::string(2, '\0') + ",i" + std::string(2, '\0') + std::string(4, '\x7f');
    EXPECT_TRUE(Parse(packet, args));
    EXPECT_EQ(args.code, NETCODE_GO);
    // A NUL inside the 160 characters ends a longer text in time.
    EXPECT_TRUE(Parse(go + std::string(1, '\0') + std::string(200, 'x'), args));
    // 257 bytes are one more than the buffer holds, so the length check refuses them before any
    // byte is copied.
    EXPECT_FALSE(Parse(std::string(257, '/'), args));
    char text[NET_COMMAND_BUFFER_BYTES];
    EXPECT_FALSE(ParseNetCommand(nullptr, 0, text, args));
}

}  // namespace
