// The export of a small fixture show in each dialect through the template library itself, read
// back line by line; and the failures, which must leave an earlier file as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "console/showfile/ascii/AsciiExport.h"
#include "console/showfile/testsupport/FullShow.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "cuetext/Cueforge.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "cuetext/ascii/testsupport/AsciiTrace.h"

namespace {

// Cues 0, 1, 2 and 2.5; two groups; page 1 of empty slots, page 2 with a named slot; channel 12 on
// output 3 at half.
void FillFixture(ShowObject& show)
{
    // Only records 1 to 3 are cleared; cue 0 stays as the empty show made it. The clearing matters
    // when this runs again on a show that was filled to capacity, as old levels and names would
    // otherwise remain.
    CueRecord* cues = show.cues.load();
    for (int i = 1; i < 4; ++i)
        std::memset(&cues[i], 0, sizeof cues[i]);
    cues[1].number = 1;
    // Index 2 is channel 3, expected in the file as "CHAN 3/HFF".
    cues[1].levels[2] = 255;
    // These out times are expected in the record of cue 2, as "DOWN 3 1", because the export takes
    // them from the cue before.
    cues[1].defaultOutTime = 30;
    cues[1].defaultOutDelay = 10;
    cues[2].number = 2;
    // A level on every channel makes the export break the CHAN lines many times.
    std::memset(cues[2].levels, 0x80, sizeof cues[2].levels);
    cues[2].defaultInTime = 5;
    cues[2].defaultInDelay = 900;
    // One hour, to reach the form with hours, "1:00:00".
    cues[2].wait = 36000;
    cues[3].number = 2.5f;
    show.cueCount.store(4);
    std::memset(show.groups, 0, 2 * sizeof(GroupRecord));
    std::strcpy(show.groups[0].name, "Front");
    show.groups[0].levels[0] = 10;
    std::strcpy(show.groups[1].name, "Back");
    show.groupCount = 2;
    std::memset(&show.subMasterPages[1], 0, 2 * sizeof(SubMasterPage));
    std::strcpy(show.subMasterPages[2].slots[0].name, "Sub A");
    show.subMasterPages[2].slots[0].levels[4] = 0xFF;
    show.subMasterPageCount = 3;
    show.patch[2].channel = 12;
    show.patch[2].maxLevel = 128;
}

class AsciiExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_show = showfile_test::MakeEmptyShow();
        FillFixture(*m_show);
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the X's in place, which is why the pattern is a modifiable string. A
        // folder for each test lets Entries show exactly what the export left there.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/brevantor-ascii-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Returns whatever is at the path afterwards, even when the export failed; the caller must
    // look at m_result as well. The same exporter serves every call of a test, so its reset
    // between exports is exercised too.
    std::string Export(int dialect, int options = ASCII_EXPORT_ALL, const char* name = "My Show 1")
    {
        const std::string path = Path();
        m_result = RunAsciiExport(m_exporter, m_show.get(), path.c_str(), name, dialect, options, m_calls);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Path() const { return (m_folder / "show.ASC").string(); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<ShowObject> m_show;
    std::filesystem::path m_folder;
    AsciiExporter m_exporter;
    CueforgeCalls m_calls = LinkedCueforge();
    int m_result = -1;
};

// Splits at CR LF and drops what follows the last one, so an unfinished line would be missing from
// the result.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The search moves on by one character after a hit, so overlapping occurrences count as well.
long Count(const std::string& text, const std::string& piece)
{
    long n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(FormatExportTime, WritesHoursMinutesSecondsAndTenths)
{
    const struct {
        uint16_t tenths;
        // The last case is the largest value the type holds. The others lie on and just beside the
        // steps: below a second, a full minute, a minute with tenths and a full hour.
        const char* text;
    } cases[] = {{0, "0"},        {5, "0.5"},    {15, "1.5"},        {600, "1:00"},
                 {605, "1:00.5"}, {900, "1:30"}, {36000, "1:00:00"}, {65535, "1:49:13.5"}};
    for (const auto& c : cases) {
        char buffer[32];
        EXPECT_STREQ(FormatExportTime(c.tenths, buffer), c.text) << c.tenths;
    }
}

TEST_F(AsciiExportTest, WritesEachDialectLineByLine)
{
    for (int dialect = 0; dialect <= 2; ++dialect) {
        const std::string text = Export(dialect);
        ASSERT_EQ(m_result, 1) << dialect;
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // Every line ends CR LF: no lone CR or LF.
        EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n")) << dialect;
        EXPECT_EQ(Count(text, "\r"), Count(text, "\r\n")) << dialect;
        EXPECT_EQ(m_exporter.lineCount, Count(text, "\r\n")) << dialect;
        EXPECT_EQ(text.rfind(CUEFORGE_HEADER_START, 0), 0u);
        const std::vector<std::string> lines = Lines(text);
        long chanLines = 0;
        for (const std::string& line : lines)
            if (line.rfind("CHAN", 0) == 0) {
                ++chanLines;
                // The writer starts a new line once 68 bytes are passed, and the longest entry has
                // 8, which gives 76.
                EXPECT_LE(line.size(), 76u) << line;
            }
        EXPECT_GE(chanLines, 9);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "CHAN 3/HFF"), lines.end()) << dialect;
        EXPECT_NE(text.find("CUE 2.0\r\n"), std::string::npos);
        EXPECT_NE(text.find("CUE 2.5\r\n"), std::string::npos);
        // Cue 0 is not exported; it only lends its out times to cue 1.
        EXPECT_EQ(text.find("CUE 0.0\r\n"), std::string::npos);
        // The first line comes from cue 1 and the second from cue 2: 30 and 10 tenths down, 5 and
        // 900 tenths up.
        EXPECT_NE(text.find("DOWN 3 1\r\nUP 0.5 1:30\r\n"), std::string::npos) << dialect;
        EXPECT_NE(text.find("1:00:00"), std::string::npos);
        // Output 3 carries channel 12 at level 128 of 255, which rounds to 50 percent.
        EXPECT_NE(text.find("PATCH 1 1<1@100 2<2@100 12<3@50 4<4@100\r\n"), std::string::npos) << dialect;
        EXPECT_EQ(text.substr(text.size() - 9), "ENDDATA\r\n");
        const std::size_t patchAt = text.find("PATCH 1 ");
        const std::size_t cuesAt = text.find("CUE 1.0");
        ASSERT_NE(patchAt, std::string::npos);
        ASSERT_NE(cuesAt, std::string::npos);
        // The place of the patch relative to the submasters differs by dialect, but the cues come
        // before it in all three.
        EXPECT_LT(cuesAt, patchAt);
    }
}

// What the independent reader (ascii_export_check.py) prints of the file, or its fault.
std::string CheckedAlone(const std::string& path)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    // Without the variable this text is returned and cannot match what the test expects, so a
    // missing setup shows as a failure rather than a silent pass.
    if (source == nullptr)
        return "no BREVANTOR_SOURCE";
    const std::string command =
        std::string("python3 '") + source + "/console/showfile/ascii/ascii_export_check.py' '" + path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        // A reader that ends with an error may have printed the right lines before it; the added
        // word makes the comparison fail all the same.
        if (pclose(pipe) != 0)
            out += "(failed)";
    }
    return out;
}

TEST_F(AsciiExportTest, ReadsTheSameInAnIndependentReader)
{
    for (int dialect = 0; dialect <= 2; ++dialect) {
        Export(dialect);
        ASSERT_EQ(m_result, 1);
        // Compares the reader's line count with the exporter's own. Cue 2.5 has no level, so its
        // list after "levels " is empty and the space remains.
        EXPECT_EQ(CheckedAlone(Path()), "lines " + std::to_string(m_exporter.lineCount) +
                                            "\ncue 1.0 channels 1 levels 255\n"
                                            "cue 2.0 channels 512 levels 128\ncue 2.5 channels 0 levels \n")
            << dialect;
    }
}

TEST_F(AsciiExportTest, WritesEachDialectsOwnSections)
{
    std::string standard = Export(0);
    // Page 1 has only empty slots: the record is there for each of them, without a CHAN line. The
    // space behind each 0 is left by the place filled with an empty text.
    for (int k = 1; k <= 16; ++k)
        EXPECT_NE(standard.find("SUB " + std::to_string(k) + " 1\r\nDOWN 0 \r\nTEXT \r\nUP 0 \r\n\r\n"),
                  std::string::npos)
            << k;
    EXPECT_NE(standard.find("SUB 1 2\r\nDOWN 0 \r\nTEXT Sub A\r\nUP 0 \r\nCHAN 5/HFF\r\n\r\n"), std::string::npos);
    // The second group has no level, so its name is followed directly by the blank line.
    EXPECT_NE(standard.find("GROUP 1\r\nTEXT Front\r\nCHAN 1/HA\r\n\r\nGROUP 2\r\nTEXT Back\r\n\r\n"),
              std::string::npos);
    EXPECT_LT(standard.find("SUB 1 1"), standard.find("PATCH 1 "));
    EXPECT_EQ(standard.find("$"), std::string::npos);

    const std::string presto = Export(1);
    // Presto is the dialect that writes the submasters after the patch.
    EXPECT_GT(presto.find("$MASTCONT 1 1 0 0 0 0 100 ON"), presto.find("PATCH 1 "));
    EXPECT_NE(presto.find("$$WAIT 1:00:00\r\n"), std::string::npos);

    const std::string congo = Export(2);
    // The folder part has lost the spaces of the name, the file part has kept them.
    EXPECT_EQ(Count(congo, "E:\\MyShow1\\My Show 1.ASC"), 3);
    // The item line follows its page line at once, which shows that the one section was divided at
    // its line break.
    EXPECT_NE(congo.find("$MASTPAGE 2 0 0 0 \r\n$MASTPAGEITEM 2 1 2 "), std::string::npos);
    EXPECT_LT(congo.find("$MASTPAGE 1"), congo.find("PATCH 1 "));
    // Codes are the dialect times 100 plus the section: 212, 215 and 216 are written once, 202
    // ends each cue and 206 each group.
    for (int section : {212, 215, 216, 202, 206}) {
        const std::string body(CFRG_AVABCONGO_GetTextBody(section),
                               static_cast<std::size_t>(CFRG_AVABCONGO_GetTextSize(section)));
        EXPECT_NE(congo.find(body), std::string::npos) << section;
    }
}

TEST_F(AsciiExportTest, WritesOnlyTheCueListHeaderForCueZeroAlone)
{
    // One record means cue 0 alone. The groups header still follows, though only the cues were
    // asked for.
    m_show->cueCount.store(1);
    const std::string text = Export(0, ASCII_EXPORT_CUES);
    EXPECT_EQ(m_result, 1);
    EXPECT_NE(text.find("! Cues\r\n\r\nCLEAR CUES\r\n\r\n! Groups"), std::string::npos);
    EXPECT_EQ(text.find("\r\nCUE "), std::string::npos);
}

TEST_F(AsciiExportTest, ReadsTheStandardExportBackAsWritten)
{
    const std::string text = Export(0);
    ASSERT_EQ(m_result, 1);
    asciitrace::Recorder recorder;
    int result = 0;
    asciitrace::Parse(text, ASCII_DIALECT_STANDARD, recorder, result);
    EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA);
    const std::string trace = recorder.Joined();
    // The reader counts cues from 0, so the exported cue 1 is its cue 0. Its down times are 0
    // because they come from the show's cue 0.
    EXPECT_NE(trace.find("cue 0 1 0 - 10|cue 0 0 0 - 11|cue 0 0 0 - 111"), std::string::npos) << trace;
    EXPECT_NE(trace.find("cue 1 2 0 - 10|cue 1 0 30 - 11|cue 1 0 10 - 111|cue 1 0 5 - 15|cue 1 0 900 - 151"),
              std::string::npos);
    EXPECT_NE(trace.find("cue 2 2.5 0 - 10"), std::string::npos);
    // Channels are counted from 0 as well: index 2 is channel 3.
    EXPECT_NE(trace.find("cuechan 0 2 255 161"), std::string::npos);
    for (int channel = 0; channel < 512; ++channel)
        EXPECT_NE(trace.find("cuechan 1 " + std::to_string(channel) + " 128 161"), std::string::npos) << channel;
    // Level 128 went out as 50 percent; 50 percent of 255 is 127.5, and the expected level is 128
    // again.
    EXPECT_NE(trace.find("patch 3 12 3 128 6"), std::string::npos);
    EXPECT_NE(trace.find("group 0 0 [Front] 21"), std::string::npos);
    EXPECT_NE(trace.find("sub 16 1 0 0 - 30|bound 4|sub 16 0 2 0 - 31"), std::string::npos);
    // The wait of 36000 tenths is above the format's longest time, so it is read as invalid.
    EXPECT_NE(trace.find("msg 241"), std::string::npos);
}

TEST_F(AsciiExportTest, LeavesAnEarlierFileAsItWasOnFailure)
{
    const std::string earlier = "an earlier file\r\n";
    const struct {
        const char* name;
        int dialect;
        bool fullShow;
        bool withoutCueListHeader;
        // The lines the exporter should report; -1 stands for a case where only a lower bound is
        // checked.
        int lines;
    } cases[] = {
        {"a show beyond the buffer", 0, true, false, -1},
        {"a library without the cue list header", 0, false, true, 8},
        {"a dialect beyond the three", 3, false, false, 0},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(Path(), std::ios::binary);
            out << earlier;
        }
        if (c.fullShow) {
            showfile_test::FillToCapacity(*m_show);
            for (int i = 0; i < MAX_CUES; ++i)
                std::memset(m_show->cues.load()[i].levels, 0x80, 512);
        } else {
            FillFixture(*m_show);
        }
        // Taken afresh for each case, because the second one replaces a call and the third must
        // not inherit it.
        m_calls = LinkedCueforge();
        if (c.withoutCueListHeader)
            m_calls.standardSize = [](int code) { return code == 3 ? 0 : CFRG_STANDARDASC_GetTextSize(code); };
        const std::string text = Export(c.dialect);
        EXPECT_EQ(m_result, 0) << c.name;
        EXPECT_EQ(text, earlier) << c.name;
        // The folder holds nothing but the earlier file, so no temporary file was left beside it.
        EXPECT_EQ(Entries(), std::vector<std::string>{"show.ASC"}) << c.name;
        if (c.lines >= 0)
            EXPECT_EQ(m_exporter.lineCount, c.lines) << c.name;
        else
            EXPECT_GT(m_exporter.lineCount, 10000) << c.name;
    }
}

TEST_F(AsciiExportTest, FailsInAFolderThatIsGone)
{
    const std::string path = (m_folder / "gone" / "show.ASC").string();
    EXPECT_EQ(RunAsciiExport(m_exporter, m_show.get(), path.c_str(), "x", 0, ASCII_EXPORT_ALL, m_calls), 0);
    // The text is complete before the write is tried, so the count is that of a whole export
    // although no file came of it.
    EXPECT_GT(m_exporter.lineCount, 100);
    EXPECT_EQ(RunAsciiExport(m_exporter, nullptr, Path().c_str(), "x", 0, ASCII_EXPORT_ALL, m_calls), 0);
    // A null show is refused after the count was cleared, so the number from the failed export
    // above does not remain.
    EXPECT_EQ(m_exporter.lineCount, 0);
}

TEST(CueforgeFromFolder, BindsTheSevenExportsOfTheBuiltLibrary)
{
    std::string error;
    // This has to come before the successful call: once the library is bound, the folder is
    // ignored and no error could be seen.
    EXPECT_EQ(CueforgeFromFolder("/nonexistent-folder", &error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos);
    const char* lib = std::getenv("BREVANTOR_LIB");
    ASSERT_NE(lib, nullptr);
    const CueforgeCalls* calls = CueforgeFromFolder(lib, &error);
    ASSERT_NE(calls, nullptr) << error;
    // Section 4 is the closing text, "ENDDATA" and its line break, 9 bytes.
    EXPECT_EQ(calls->standardSize(4), 9);
    // A folder that does not exist still gives the same pointer, as the binding is kept.
    EXPECT_EQ(CueforgeFromFolder("/nonexistent-folder"), calls);
}

}  // namespace
