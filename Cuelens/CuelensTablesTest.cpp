// The viewer's tables as the reader fills them from files written here, and the texts its lists
// show of them.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "Cuelens/CuelensTables.h"
#include "platform/PlatformTestSupport.h"

namespace cuelens {
namespace {

// The document is static, so what one test loads is still in it when the next begins, and a test
// depends on each load clearing what the previous one reached. SetUp sets ready on the shared
// document because the callbacks change nothing while it is false, as the last test here checks.
class CuelensTablesTest : public ::testing::Test {
protected:
    void SetUp() override { doc.ready = true; }
    void TearDown() override
    {
        for (const std::string& path : written)
            unlink(path.c_str());
    }
    // Written in binary mode so that the line ends in body reach the reader unchanged. The path is
    // kept for TearDown; a test that loads twice reuses the name, so the second file replaces the
    // first and the path is merely listed twice.
    std::string Write(const char* name, const std::string& body)
    {
        const std::string path = platform::test::ScratchFolder() + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        written.push_back(path);
        return path;
    }
    LoadResult Load(const std::string& body, int dialect = ASCII_DIALECT_STANDARD)
    {
        return LoadCueDocument(doc, Write("show.asc", body), dialect);
    }
    // Looks for the message number as the list prints it, four digits between two blanks and a
    // dash: 100 is sought as "  0100 - ", so digits in the line number or the message text do not
    // match by accident.
    bool Listed(int code) const
    {
        char tag[16];
        std::snprintf(tag, sizeof tag, "  %04d - ", code);
        for (const std::string& line : doc.messages)
            if (line.find(tag) != std::string::npos)
                return true;
        return false;
    }

    static CuelensDocument doc;
    std::vector<std::string> written;
};

CuelensDocument CuelensTablesTest::doc;

// Cue 12 keeps its channels in the cue itself, while cue 12.5 has them under PART 2, so both
// places for levels are covered. Channel 2 has a hexadecimal level, H80, beside the percentages of
// the others.
const char* SHOW = "IDENT 3:0\nMANUFACTURER Kelmarin\nCONSOLE Brevantor\n"
                   "CUE 12\nUP 3\nDOWN 1:01.5\nCHAN 1/100 2/H80\n"
                   "CUE 12.5\nTEXT Second\nPART 2\nUP 2\nCHAN 7/100\n"
                   "GROUP 4\nTEXT Front\nCHAN 3/50\n"
                   "$MASTPAGEITEM 2 5\nCHAN 9/100\n"
                   "PATCH 1 1 12 100\nENDDATA\n";

TEST_F(CuelensTablesTest, ListsEachKindOfAShow)
{
    ASSERT_EQ(Load(SHOW, ASCII_DIALECT_AVAB_CONGO), LOAD_DONE);
    EXPECT_EQ(doc.cueCount, 2);
    EXPECT_EQ(doc.groupCount, 1);
    EXPECT_EQ(doc.submasterCount, 1);
    EXPECT_EQ(doc.patchCount, 1);
    EXPECT_STREQ(doc.manufacturer, "Kelmarin");
    const std::vector<std::string> first = ObjectRow(doc, KIND_CUES, 0);
    // Empty texts stand for fields the show does not give. UP 3 lands in the third column and DOWN
    // 1:01.5 in the fifth; the text is the last, empty here and "Second" for the next cue.
    EXPECT_EQ(first, (std::vector<std::string>{"12", "", "3", "", "1:01.5", "", "", ""}));
    EXPECT_EQ(ObjectRow(doc, KIND_CUES, 1)[0], "12.5");
    EXPECT_EQ(ObjectRow(doc, KIND_CUES, 1)[7], "Second");
    EXPECT_EQ(PartCount(doc, KIND_CUES, 0), 0);
    ASSERT_EQ(PartCount(doc, KIND_CUES, 1), 1);
    EXPECT_EQ(PartRow(doc, KIND_CUES, 1, 0), (std::vector<std::string>{"2", "", "2", "", ""}));
    // Part index 0 is the first part listed, although its number is 2; index -1 in the lines below
    // asks for the levels of the cue itself.
    EXPECT_EQ(LevelItems(doc, KIND_CUES, 1, 0, false), (std::vector<std::string>{"7\n255"}));
    // The last argument chooses percent. H80 is 128, shown as 50 because 128 * 100 / 255 is about
    // 50.2, while 100 percent in the file is held as 255.
    EXPECT_EQ(LevelItems(doc, KIND_CUES, 0, -1, true), (std::vector<std::string>{"1\n100", "2\n50"}));
    EXPECT_EQ(LevelItems(doc, KIND_CUES, 0, -1, false), (std::vector<std::string>{"1\n255", "2\n128"}));
    EXPECT_EQ(ObjectRow(doc, KIND_GROUPS, 0)[0], "4");
    EXPECT_EQ(ObjectRow(doc, KIND_SUBMASTERS, 0)[0], "2 - 5");
    // A patch level stays on the 0 to 255 scale even when percent is asked for.
    EXPECT_EQ(LevelItems(doc, KIND_PATCH, 0, -1, true), (std::vector<std::string>{"1\n12 @ 255"}));
    EXPECT_EQ(doc.usedChannels, 5);  // 1, 2, 3, 7 and 9
    EXPECT_TRUE(doc.messages.back().find("1000 - I -  Data stream successfully processed") != std::string::npos);
}

TEST_F(CuelensTablesTest, ReadsTheSubmasterNumberFirstOutsideCongo)
{
    // SUB gives 5 and then 2, yet the row reads "2 - 5", the same text that $MASTPAGEITEM 2 5
    // gives in the first test. With a single number the row has no dash.
    ASSERT_EQ(Load("IDENT 3:0\nSUB 5 2\nENDDATA\n"), LOAD_DONE);
    EXPECT_EQ(ObjectRow(doc, KIND_SUBMASTERS, 0)[0], "2 - 5");
    ASSERT_EQ(Load("IDENT 3:0\nSUB 7\nENDDATA\n"), LOAD_DONE);
    EXPECT_EQ(ObjectRow(doc, KIND_SUBMASTERS, 0)[0], "7");
}

TEST_F(CuelensTablesTest, ClearsWhatTheLastLoadReached)
{
    ASSERT_EQ(Load(SHOW), LOAD_DONE);
    // One cue replaces two, so the second slot, which held cue 12.5 with its part, must read as
    // zero again. Checking cueCount alone would not show levels left behind for a later, longer
    // show.
    ASSERT_EQ(Load("IDENT 3:0\nCUE 3\nENDDATA\n"), LOAD_DONE);
    EXPECT_EQ(doc.cueCount, 1);
    EXPECT_TRUE(LevelItems(doc, KIND_CUES, 0, -1, false).empty());
    EXPECT_EQ(doc.tables.CueAt(1).number, 0.0f);
    EXPECT_EQ(doc.tables.CueAt(1).partCount, 0);
    EXPECT_EQ(doc.tables.CueAt(1).parts[0].entries[0].level, 0);
    EXPECT_EQ(doc.usedChannels, 0);
    // A part written with no part before it (no reader does so) is cleared all the same.
    ViewerCallbacks().cuePartChannel(&doc, 2, 9, 0, 5, 200, 0);
    ASSERT_EQ(Load("IDENT 3:0\nCUE 3\nENDDATA\n"), LOAD_DONE);
    EXPECT_EQ(doc.tables.CueAt(2).parts[9].entries[0].level, 0);
}

TEST_F(CuelensTablesTest, KeepsWhatWasReadWithoutEnddata)
{
    EXPECT_EQ(Load("IDENT 3:0\nCUE 1\nCHAN 1/100\n"), LOAD_PROCESS_FAILED);
    EXPECT_EQ(doc.cueCount, 1);
    EXPECT_TRUE(Listed(100));
    EXPECT_EQ(doc.messages.back(), "(000004)  0100 - E -  Data stream terminated without ENDDATA");
}

TEST_F(CuelensTablesTest, RefusesFilesOutsideTheLoadersSizes)
{
    EXPECT_EQ(Load(""), LOAD_READ_FAILED);
    std::string big = "IDENT 3:0\n";
    // The resize counts the IDENT line too, so the file is exactly 16000000 bytes long and is
    // already refused.
    big.resize(16000000, '!');
    EXPECT_EQ(Load(big), LOAD_READ_FAILED);
    EXPECT_EQ(LoadCueDocument(doc, "/nonexistent/show.asc", 0), LOAD_READ_FAILED);
}

// Indexes no honest file gives: each is dropped and listed, and nothing is written outside the
// tables (the AddressSanitizer build tells).
TEST_F(CuelensTablesTest, DropsAndListsHostileIndexes)
{
    // Channel 5000 is tried in a cue, a group and a submaster, then one cue gets seventeen parts
    // and 600 channel entries. The load must still end as done, since a dropped index does not
    // stop the reading.
    std::string text = "IDENT 3:0\nCUE 1\nCHAN 5000/50\nGROUP 1\nCHAN 5000/50\nSUB 1\nCHAN 5000/50\nCUE 2\n";
    for (int part = 1; part <= 17; ++part)
        text += "PART " + std::to_string(part) + "\n";
    for (int entry = 1; entry <= 600; ++entry)
        text += "CHAN " + std::to_string(entry) + "/50\n";
    text += "ENDDATA\n";
    ASSERT_EQ(Load(text), LOAD_DONE);
    EXPECT_TRUE(Listed(201));
    EXPECT_TRUE(Listed(24));
    EXPECT_TRUE(Listed(11));
    EXPECT_EQ(PartCount(doc, KIND_CUES, 1), 15);

    // Straight through the callbacks, as a reader gone wrong would call them.
    const AsciiCueReaderCallbacks c = ViewerCallbacks();
    // Emptied so that the count below covers the direct calls alone. There are ten of them and
    // eight lines, so at least two calls leave no message.
    doc.messages.clear();
    c.cueChannel(&doc, 0, 4096, 10, 0);
    c.cueChannel(&doc, 0, -1, 10, 0);
    c.cuePartField(&doc, 0, 16, 3, 0, ASCII_FIELD_CUE_PART);
    c.cuePartChannel(&doc, 0, 0, 512, 1, 10, 0);
    c.groupPartChannel(&doc, 0, 16, 0, 1, 10, 0);
    c.cuePartChannel(&doc, 0, 0, 0, 4097, 10, 0);
    c.cuePartField(&doc, 0, 99, 0, 0, ASCII_FIELD_CUE_PART_COUNT);
    c.cueField(&doc, VIEWER_CUES, 1, 0, nullptr, ASCII_FIELD_CUE_BEGIN);
    c.submasterChannel(&doc, VIEWER_SUBMASTERS, 0, 10, 0);
    c.patchEntry(&doc, VIEWER_PATCH_ENTRIES, 1, 1, 1, 6);
    EXPECT_EQ(doc.messages.size(), 8u);
    // The count of 99 passed above is cut to the highest one allowed instead of being stored.
    EXPECT_EQ(doc.tables.CueAt(0).partCount, VIEWER_PARTS - 1);
}

TEST(CuelensTexts, FormatsTimesNumbersAndGroups)
{
    // Times are in tenths of a second: 615 is 61.5 seconds, so "1:01.5", and 36000 is 3600
    // seconds, so "1:00:00". A zero tenth is left out, and a time of zero gives an empty text.
    const struct {
        int tenths;
        const char* text;
    } TIMES[] = {{0, ""}, {5, "0.5"}, {30, "3"}, {615, "1:01.5"}, {36000, "1:00:00"}, {36005, "1:00:00.5"}};
    for (const auto& t : TIMES)
        EXPECT_EQ(FormatAsciiTime(t.tenths), t.text) << t.tenths;
    // Zero gives an empty text, as for times. The largest number loses its fraction by cutting,
    // not rounding, which would give 123457.
    const struct {
        float number;
        const char* text;
    } NUMBERS[] = {{0, ""}, {12, "12"}, {12.5f, "12.5"}, {8191.9f, "8191.9"}, {123456.7f, "123456"}};
    for (const auto& n : NUMBERS)
        EXPECT_EQ(FormatCueNumber(n.number), n.text) << n.number;
    EXPECT_EQ(GroupDigits(1234567), "1'234'567");
    EXPECT_EQ(GroupDigits(123), "123");
    // The sign must not count as a digit, or six digits would get a separator right after the
    // minus.
    EXPECT_EQ(GroupDigits(-123456), "-123'456");
    EXPECT_EQ(GroupDigits(0), "0");
    EXPECT_EQ(FormatLevel(255, true), "100");
    EXPECT_EQ(FormatLevel(128, true), "50");
    // Line indexes start at 0, so 41 is printed as 42. A number without a message, such as 5,
    // gives an empty line.
    EXPECT_EQ(FormatMessageLine(41, 201), "(000042)  0201 - W -  Channel out of range");
    EXPECT_EQ(FormatMessageLine(0, 5), "");
}

TEST(CuelensTexts, DoesNothingBeforeTheDialogExists)
{
    // A document of its own, because the fixture's is already marked ready. No load has run on it,
    // so its tables are mapped by hand before a callback is tried and a cue is read back.
    static CuelensDocument idle;
    ASSERT_TRUE(idle.tables.Map());
    const AsciiCueReaderCallbacks c = ViewerCallbacks();
    c.cueField(&idle, 0, 5, 0, nullptr, ASCII_FIELD_CUE_BEGIN);
    EXPECT_EQ(c.message(&idle, 201), 0);
    EXPECT_EQ(idle.tables.CueAt(0).number, 0.0f);
    EXPECT_TRUE(idle.messages.empty());
}

}  // namespace
}  // namespace cuelens
