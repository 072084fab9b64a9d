// The macro language's parser: keywords, arguments, numbers in the width of their fields, the
// GOTO and NEXT times by mode and the time texts.
#include "console/masters/MacroLanguage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two times differ from each other, from 0 and from the cut's 1, so a result shows which of
// them was chosen.
SetupShow Setup()
{
    SetupShow setup{};
    setup.gotoTime = 37;
    setup.defaultCrossfadeTime = 52;
    return setup;
}

// Parser and command start uninitialised on purpose of the check: ParseMacroLine has to set both
// itself. The command holds no pointer into the parser, so it can be returned after the parser is
// gone.
MacroCommand Parse(const std::string& line)
{
    MacroParser parser;
    MacroCommand command;
    ParseMacroLine(parser, line.c_str(), command, Setup());
    return command;
}

TEST(MacroLanguage, KeywordsAreFoundWithoutRegardToCase)
{
    // "GOO" and "G" show that a keyword matches as a whole word, not by its beginning; the empty
    // and blank lines take the path where no keyword is found.
    const struct {
        const char* line;
        uint8_t code;
    } cases[] = {
        {"GO", MACRO_GO},
        {"go", MACRO_GO},
        {"Go", MACRO_GO},
        {" GO", MACRO_GO},  // "# GO": the blank only separates
        {"\tgo extra words", MACRO_GO},
        {"pause", MACRO_PAUSE},
        {"BACK", MACRO_BACK},
        {"GOAOCUE", MACRO_GOAOCUE},
        {"taptp", MACRO_TAPTP},
        {"NextTimed 1 2", MACRO_NEXTTIMED},
        {"SubPageLoad 1", MACRO_SUBPAGELOAD},
        {"", MACRO_KEYWORD_NONE},
        {"   ", MACRO_KEYWORD_NONE},
        {"GOO", MACRO_KEYWORD_NONE},
        {"G", MACRO_KEYWORD_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.line).keyword, c.code) << '"' << c.line << '"';
}

TEST(MacroLanguage, GotoAndNextTakeTheirTimeFromTheMode)
{
    // Mode 7 is kept in timeMode but timed like mode 0. "GOTO" alone returns before the time is
    // set and leaves 0, while "GOTO x" has a word, reads it as cue 0 and still gets the 37.
    const struct {
        const char* line;
        float cue;
        uint8_t mode;
        uint16_t time;
    } cases[] = {
        {"GOTO 12.5", 12.5f, 0, 37},  {"GOTO 12.5 0", 12.5f, 0, 37}, {"GOTO 12.5 1", 12.5f, 1, 52},
        {"GOTO 12.5 2", 12.5f, 2, 1}, {"GOTO 12.5 7", 12.5f, 7, 37}, {"NEXT 3 1", 3.0f, 1, 52},
        {"GOTO 7.5 2 9", 7.5f, 2, 1}, {"GOTO", 0.0f, 0, 0},          {"GOTO x", 0.0f, 0, 37},
    };
    for (const auto& c : cases) {
        const MacroCommand command = Parse(c.line);
        EXPECT_FLOAT_EQ(command.cueNumber, c.cue) << c.line;
        EXPECT_EQ(command.timeMode, c.mode) << c.line;
        EXPECT_EQ(command.time, c.time) << c.line;
    }
}

TEST(MacroLanguage, TimeTexts)
{
    // "1.25" gives 12 because digits after the tenths are dropped, not rounded. "1..5" fails on
    // the character after the first dot. "0000000000005" is cut to twelve zeros, which is more
    // than the 9 digits allowed.
    const struct {
        const char* text;
        uint16_t tenths;
    } cases[] = {
        {"5", 50},   {"1.5", 15},          {"2.5", 25},   {"02.5", 25}, {".5", 5},       {"130", 900},
        {"75", 0},   {"90.5", 0},          {"0", 0},      {"0.0", 0},   {"5959", 35990}, {"6000", 0},
        {" 5 ", 50}, {"1.", 10},           {"1.25", 12},  {"1a", 0},    {"-1", 0},       {"", 0},
        {"1..5", 0}, {"0000000000005", 0}, {"59.9", 599}, {"100", 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseMacroTime(c.text), c.tenths) << '"' << c.text << '"';
    EXPECT_EQ(ParseMacroTime(nullptr), 0);
}

TEST(MacroLanguage, TimedKeywordsReadTheirTimeText)
{
    EXPECT_EQ(Parse("GOTOTIMED 12 1.5").time, 15);
    EXPECT_FLOAT_EQ(Parse("GOTOTIMED 12 1.5").cueNumber, 12.0f);
    // A refused time text and a missing one both leave 0; the cue number is read either way.
    EXPECT_EQ(Parse("GOTOTIMED 12 75").time, 0);
    EXPECT_EQ(Parse("NEXTTIMED 4 130").time, 900);
    EXPECT_EQ(Parse("GOTOTIMED 4").time, 0);
}

TEST(MacroLanguage, NumbersKeepTheWidthOfTheirFields)
{
    // 259 is 0x103, so its low byte is 3.
    MacroCommand c = Parse("SUBMASTER 259 4 80");
    EXPECT_EQ(c.master, 3);
    EXPECT_EQ(c.action, 4);
    EXPECT_EQ(c.level, 80);
    c = Parse("INDEPMASTER 2 3");
    EXPECT_EQ(c.keyword, MACRO_INDEPMASTER);
    EXPECT_EQ(c.master, 2);
    EXPECT_EQ(c.action, 3);
    EXPECT_EQ(c.level, 0);
    // 70000 - 65536 = 4464, and -1 wraps to the largest 16-bit value.
    EXPECT_EQ(Parse("WAIT 70000").waitMs, 4464);
    EXPECT_EQ(Parse("WAIT 2000ms").waitMs, 2000);  // reading stops at the first other character
    EXPECT_EQ(Parse("WAIT -1").waitMs, 65535);
    EXPECT_EQ(Parse("WAIT x").waitMs, 0);
    EXPECT_EQ(Parse("GRANDMASTER 50").grandLevel, 50);
    // 257 keeps the low byte 1; the page below is 16 bits wide, so 65539 keeps 3.
    EXPECT_EQ(Parse("SENDNETCMD 257").oscIndex, 1);
    EXPECT_EQ(Parse("SUBPAGELOAD 65539").page, 3);
    // A missing word ends the line: the fields after it stay 0.
    c = Parse("SUBMASTER 3");
    EXPECT_EQ(c.master, 3);
    EXPECT_EQ(c.action, 0);
}

TEST(MacroLanguage, MidiStatusWords)
{
    const struct {
        const char* word;
        uint8_t status;
    } cases[] = {
        {"NOTEOFF", 0x80}, {"noteon", 0x90}, {"NoteOn", 0x90},   {"POLYPHK", 0xA0}, {"ctrlchg", 0xB0},
        {"PROGCHG", 0xC0}, {"CHANAT", 0xD0}, {"PITCHCHG", 0xE0}, {"system", 0xF0},  {"sysx", 0},
    };
    // The unknown "sysx" gives status 0 without ending the line, so both data bytes are expected
    // for it too.
    for (const auto& c : cases) {
        const MacroCommand command = Parse(std::string("SENDMIDIMSG ") + c.word + " 60 127");
        EXPECT_EQ(command.midiStatus, c.status) << c.word;
        EXPECT_EQ(command.midiData1, 60) << c.word;
        EXPECT_EQ(command.midiData2, 127) << c.word;
    }
}

TEST(MacroLanguage, ALineLongerThanTheParsersBufferIsCut)
{
    // "34" starts at offset 407, past the 259 characters the parser keeps, so the copy ends in
    // blanks and the 12 before them is whole.
    const std::string line = "WAIT 12" + std::string(400, ' ') + "34";
    EXPECT_EQ(Parse(line).waitMs, 12);
}

}  // namespace
