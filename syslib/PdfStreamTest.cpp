/*
 * Prints listings through the exported PDFSTREAM functions into scratch directories and checks the
 * files with pdfinfo, pdftotext and pdffonts, which must be in /usr/bin. Print drives the whole
 * call order for most tests, while PageCount, WordsOfPage and FindNumber turn the tools' output
 * into values to compare. The functions share one state in the process, so a test has to leave no
 * document behind for the next. Positions are compared from the top edge, although the writer
 * counts from the bottom.
 */
#include "syslib/Panelkit.h"
#include "syslib/SystemFoldersTestSupport.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using panelkit::test::ReadFile;
using panelkit::test::ScratchTree;
using platform::test::RunCapturing;

// Null header and footer are passed on as they are. The default flags give a centred page number
// in the footer and no header.
struct Listing {
    std::vector<std::string> lines;
    int flags = 0x20A;
    const char* header = nullptr;
    const char* footer = nullptr;
    std::vector<int> styles;  // per line; 0 when missing
};

// Prints a listing the way the console does, in its calling order; false at the first failure.
bool Print(const Listing& listing, const fs::path& file)
{
    // The && chain stops at the first step that fails, and later steps are then skipped through
    // ok.
    bool ok = PDFSTREAM_Initialize() == 1 && PDFSTREAM_CreateNewDoc() == 1 &&
              PDFSTREAM_BeginWrite(listing.header, listing.footer, listing.flags) == 1;
    for (std::size_t i = 0; ok && i < listing.lines.size(); ++i)
        ok = PDFSTREAM_WriteLine(listing.lines[i].c_str(), i < listing.styles.size() ? listing.styles[i] : 0) == 1;
    ok = ok && PDFSTREAM_EndWrite() == 1 && PDFSTREAM_SetAttributes("Régie", "Brevantor", "Cues", nullptr) == 1 &&
         PDFSTREAM_SetTimeAttributes() == 1 && PDFSTREAM_SaveToFile(file.c_str()) == 1;
    // Runs after a failure too, so the next listing starts from an empty state.
    PDFSTREAM_DestroyNewDoc();
    PDFSTREAM_Release();
    return ok;
}

Listing Lines(int count, int flags = 0x20A)
{
    Listing listing;
    listing.flags = flags;
    for (int i = 1; i <= count; ++i)
        listing.lines.push_back("Cue " + std::to_string(i));
    return listing;
}

// Gives -1 when pdfinfo prints no page count, as for a file it can't read, so a comparison with a
// real count fails.
int PageCount(const fs::path& file)
{
    const std::string info = RunCapturing({"/usr/bin/pdfinfo", file.string()}).out;
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// The words of one page (from 1) with their boxes, y counted down from the top edge.
std::vector<Word> WordsOfPage(const fs::path& file, int page)
{
    // The same number as first and last page limits the output to that page.
    const std::string html = RunCapturing({"/usr/bin/pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                           std::to_string(page), file.string(), "-"})
                                 .out;
    std::vector<Word> words;
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    // Groups 1 to 4 hold the box and group 5 the text, while Word wants the text first.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

// The page-number line "- n -" among words: its left edge, right edge and baseline region.
bool FindNumber(const std::vector<Word>& words, int n, Word& line)
{
    // pdftotext splits "- 1 -" at its blanks, so three neighbouring words must match. Writing i +
    // 2 < size, not i < size - 2, keeps the unsigned size from wrapping when there are fewer than
    // three words.
    for (std::size_t i = 0; i + 2 < words.size(); ++i)
        if (words[i].text == "-" && words[i + 1].text == std::to_string(n) && words[i + 2].text == "-") {
            // The left edge comes from the first dash, the right edge from the last, and the
            // height from the digits between them.
            line = {"- " + std::to_string(n) + " -", words[i].xMin, words[i + 1].yMin, words[i + 2].xMax,
                    words[i + 1].yMax};
            return true;
        }
    return false;
}

// Turns a baseline counted from the bottom into one counted from the top: 841.89 - 805.89 = 36.
constexpr double kPageHeight = 841.89;
// Midway between the left margin and the right edge, 297.638.
constexpr double kCentre = (24 + 571.276) / 2;

struct PageCase {
    int lines;
    int pages;
};

class PdfPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(PdfPages, SixtyFiveLinesFillAPage)
{
    ScratchTree scratch;
    const fs::path file = scratch / "listing.pdf";
    ASSERT_TRUE(Print(Lines(GetParam().lines), file));
    EXPECT_EQ(PageCount(file), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Counts, PdfPages,
                         ::testing::Values(PageCase{1, 1}, PageCase{65, 1}, PageCase{66, 2}, PageCase{130, 2},
                                           PageCase{131, 3}));

TEST(PdfStream, ConsoleListingsHaveACentredNumberedFooterOnEveryPageAndNoHeader)
{
    ScratchTree scratch;
    const fs::path file = scratch / "listing.pdf";
    // Two full pages, so both ways of printing a footer are covered: page 1 gets its footer when
    // page 2 opens, page 2 at PDFSTREAM_EndWrite.
    ASSERT_TRUE(Print(Lines(130), file));
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::vector<Word> words = WordsOfPage(file, page);
        Word footer;
        ASSERT_TRUE(FindNumber(words, page, footer));
        EXPECT_NEAR((footer.xMin + footer.xMax) / 2, kCentre, 1.0);
        // Baseline at y 12 from the bottom edge: the word box ends just below it.
        EXPECT_NEAR(footer.yMax, kPageHeight - 12, 3.5);
        // The first line of the page is the first word: nothing above it.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front().text, "Cue");
        // The first baseline is 841.89 less the margin of 24 and one step of 12. The tolerance
        // takes in the part of the box below the baseline.
        EXPECT_NEAR(words.front().yMax, kPageHeight - 805.89, 3.5);
    }
    const std::string layout = RunCapturing({"/usr/bin/pdftotext", "-layout", file.string(), "-"}).out;
    EXPECT_NE(layout.find("- 1 -"), std::string::npos);
    EXPECT_NE(layout.find("- 2 -"), std::string::npos);
}

TEST(PdfStream, AHeaderWithTheNumberStandsTwelvePointsBelowTheTopEdge)
{
    ScratchTree scratch;
    const fs::path file = scratch / "listing.pdf";
    ASSERT_TRUE(Print(Lines(131, PDF_PAGE_HEADER | PDF_PAGE_NUMBER | PDF_POS_RIGHT), file));
    const std::vector<Word> words = WordsOfPage(file, 3);
    Word header;
    ASSERT_TRUE(FindNumber(words, 3, header));
    EXPECT_NEAR(header.yMax, kPageHeight - 829.89, 3.5);
    EXPECT_NEAR(header.xMax, 571.276, 1.0);
}

TEST(PdfStream, TextsAreWindows1252AndTheFourCourierFacesAreUsed)
{
    ScratchTree scratch;
    const fs::path file = scratch / "listing.pdf";
    Listing listing;
    // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
    // the "c" of "cor" is one.
    listing.lines = {"D\xE9"
                     "cor d'\xE9t\xE9 \xE0 No\xEBl, \x9Cuvre",
                     "Bold", "Oblique", "BoldOblique"};
    listing.styles = {0, 1, 2, 3};
    // Without PDF_PAGE_NUMBER the header shows its own text.
    listing.flags = PDF_PAGE_HEADER | PDF_POS_LEFT;
    listing.header = "Fiche r\xE9gie";
    ASSERT_TRUE(Print(listing, file));
    const std::string text = RunCapturing({"/usr/bin/pdftotext", file.string(), "-"}).out;
    // The bytes went in as Windows-1252 and pdftotext gives UTF-8, so a match shows that the
    // encoding was recorded correctly.
    EXPECT_NE(text.find("Décor d'été à Noël, œuvre"), std::string::npos) << text;
    EXPECT_NE(text.find("Fiche régie"), std::string::npos) << text;
    const std::string fonts = RunCapturing({"/usr/bin/pdffonts", file.string()}).out;
    // The blank after each name keeps "Courier" from being found inside "Courier-Bold".
    for (const char* face : {"Courier ", "Courier-Bold ", "Courier-Oblique ", "Courier-BoldOblique "})
        EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
    const std::string info = RunCapturing({"/usr/bin/pdfinfo", file.string()}).out;
    EXPECT_NE(info.find("Creator:"), std::string::npos);
    EXPECT_NE(info.find("Title:"), std::string::npos);
    EXPECT_EQ(info.find("Subject:"), std::string::npos);  // a null text is left out
}

TEST(PdfStream, AStyleAboveThreeWritesNothing)
{
    ASSERT_EQ(PDFSTREAM_Initialize(), 1);
    ASSERT_EQ(PDFSTREAM_CreateNewDoc(), 1);
    ASSERT_EQ(PDFSTREAM_BeginWrite(nullptr, nullptr, 0x20A), 1);
    EXPECT_EQ(PDFSTREAM_WriteLine("Cue 1", 4), 0);
    EXPECT_EQ(PDFSTREAM_WriteLine("Cue 1", -1), 0);
    // The highest valid style still prints after the two refusals, on the same document.
    EXPECT_EQ(PDFSTREAM_WriteLine("Cue 1", 3), 1);
    PDFSTREAM_DestroyNewDoc();
    EXPECT_EQ(PDFSTREAM_Release(), 1);
}

// A listing without lines, with or without its header and footer, is a document of one empty A4
// page that a reader takes.
TEST(PdfStream, AnEndWithoutLinesGivesOneEmptyPageThatReadersTake)
{
    for (const int flags : {0x20A, 0}) {
        SCOPED_TRACE(flags);
        ScratchTree scratch;
        const fs::path file = scratch / "empty.pdf";
        Listing listing = Lines(0, flags);
        // A header text is given, yet the page must come out without words.
        listing.header = "Cues";
        ASSERT_TRUE(Print(listing, file));
        const auto info = RunCapturing({"/usr/bin/pdfinfo", file.string()});
        EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
        // pdfinfo reports damage on its error output, so an empty one matters besides the exit
        // code.
        EXPECT_EQ(info.err, "");
        EXPECT_EQ(PageCount(file), 1) << info.out;
        EXPECT_NE(info.out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.out;
        EXPECT_TRUE(WordsOfPage(file, 1).empty());
    }
}

TEST(PdfStream, WithoutADocumentTheDocumentStepsFail)
{
    // Drops whatever document an earlier test may have left open.
    PDFSTREAM_DestroyNewDoc();
    EXPECT_EQ(PDFSTREAM_SetAttributes("a", "b", "c", "d"), 0);
    EXPECT_EQ(PDFSTREAM_SetTimeAttributes(), 0);
    // The missing document is noticed before the path is used.
    EXPECT_EQ(PDFSTREAM_SaveToFile("/nonexistent/x.pdf"), 0);
    EXPECT_EQ(PDFSTREAM_WriteLine("x", 0), 0);
}

// A save cut short half-way (the file size limit stops it after 2,000 bytes) fails and leaves the
// PDF saved before byte for byte, with no other file beside it; the next save replaces it whole.
TEST(PdfStream, ASaveFailingMidWayKeepsTheEarlierFileWhole)
{
    ScratchTree scratch;
    const fs::path file = scratch / "cues.pdf";
    ASSERT_TRUE(Print(Lines(300), file));
    const std::string earlier = ReadFile(file);
    // The earlier file must be larger than the limit, so that a cut copy can't pass for it.
    ASSERT_GT(earlier.size(), 2000u);

    // The size limit applies to a whole process and a lowered hard limit can't normally be raised
    // again, so the failing save runs in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error,
        // which the save has to report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The code is inverted: 0 means that Print failed, as wanted. _exit skips destructors and
        // exit handlers, so the child doesn't run cleanup that belongs to the parent.
        _exit(Print(Lines(200), file) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    // Compared as a plain condition, so that a failure doesn't print two whole PDFs.
    EXPECT_TRUE(ReadFile(file) == earlier) << "the earlier PDF was changed";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.Root()))
        names.push_back(entry.path().filename().string());
    // One name only: no temporary file may remain after the failed save.
    EXPECT_EQ(names, std::vector<std::string>{"cues.pdf"});

    ASSERT_TRUE(Print(Lines(200), file));
    // Three pages take 195 lines and the last 5 need a fourth; the earlier listing of 300 lines
    // had five.
    EXPECT_EQ(PageCount(file), 4);
}

// The dates carry the zone's offset, "+" east of UTC.
class PdfDates : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    // Runs after a failed assertion as well, so the zone doesn't leak into other tests. It relies
    // on SetZone having been called: without that, m_had is false and TZ is removed.
    void TearDown() override
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void SetZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        m_old = old ? old : "";
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; localtime_r isn't required to do it.
        tzset();
    }

private:
    std::string m_old;
    // Tells a TZ that was unset from one that was empty, as m_old is empty in both cases.
    bool m_had = false;
};

TEST_P(PdfDates, TheOffsetOfTheZoneFollowsTheDates)
{
    // POSIX zone strings count hours west of UTC, so "IST-5:30" lies east and must appear as
    // +05'30.
    SetZone(GetParam().first);
    ScratchTree scratch;
    const fs::path file = scratch / "dated.pdf";
    ASSERT_TRUE(Print(Lines(1), file));
    const std::string bytes = ReadFile(file);
    std::smatch m;
    // Searches the raw file: 14 digits from year to seconds, then the offset up to the closing
    // bracket.
    ASSERT_TRUE(std::regex_search(bytes, m, std::regex("/CreationDate \\(D:\\d{14}([^)]*)\\)"))) << bytes;
    // Six characters cover sign, hours, quote and minutes, so a closing quote after the minutes
    // makes no difference.
    EXPECT_EQ(m[1].str().substr(0, 6), GetParam().second);
    EXPECT_NE(bytes.find("/ModDate (D:"), std::string::npos);
}

// Paris in winter is one hour east (the rule of the zone, pinned so that the test holds all year).
INSTANTIATE_TEST_SUITE_P(Zones, PdfDates,
                         ::testing::Values(std::pair{"UTC", "-00'00"}, std::pair{"CET-1", "+01'00"},
                                           std::pair{"EST5", "-05'00"}, std::pair{"IST-5:30", "+05'30"}));

}  // namespace
