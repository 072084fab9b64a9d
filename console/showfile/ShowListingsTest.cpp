/*
 * Checks show listings at two levels. The ShowListings tests build a small show with MakeGala, ask
 * ListingLines, ListingEntries and the formatting functions for text, and compare it with literal
 * lines. The PdfListings tests send the same show through PrintShowListing with writer calls
 * looked up in a loaded library, then read the files back with command-line tools and compare
 * them, page by page, with what ListingLines returns. A fixed clock makes the dates predictable,
 * and each test works on its own show, so it may damage records and counts at will.
 */
#include "console/showfile/ShowListings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "engines/common/TestFolders.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;

// The fields run year, month, weekday, day, hour, minute, second, millisecond: 1, 21 is a Monday
// the 21st. The expected texts "Monday 21 December 2026" and "12/21/26" depend on that order.
constexpr SystemTime LISTING_NOW{2026, 12, 1, 21, 13, 5, 42, 0};

// A plain function, so that its address can serve as the clock of the listing context. Titles
// printed through the context then equal ListingTitleLine called with LISTING_NOW.
SystemTime FixedNow()
{
    return LISTING_NOW;
}

// "Gala": cue 2 "Scene" (fade-in 75, wait 650), cue 3 with every channel at 128 and a macro-range
// link; group 1 "Front" with channel 5 a member at 0 and channel 7 at 255, group 2 unnamed; effect 1
// "Chase" Up-Down, Soft, speed 12 over channels 1 and 10; output 5 unpatched; setup level 70 %, MIDI
// transmit and receive, solo on the crossfade.
std::unique_ptr<ShowObject> MakeGala()
{
    auto show = MakeEmptyShow();
    SetText(show->identity.showName, "Gala");
    // Cues are filled from index 1, because the record at index 0 does not appear in the listings.
    // A selection index i therefore means cues[i + 1].
    CueRecord* cues = show->cues.load();
    cues[1] = CueRecord{};
    cues[1].number = 2;
    SetText(cues[1].text, "Scene");
    cues[1].defaultInTime = 75;
    cues[1].wait = 650;
    cues[2] = CueRecord{};
    cues[2].number = 3;
    std::fill(std::begin(cues[2].levels), std::end(cues[2].levels), 128);
    cues[2].link = 400000;
    // The count includes the record at index 0, which is why the info listing reports two cues and
    // not three.
    show->cueCount.store(3);
    show->groups[0] = GroupRecord{};
    SetText(show->groups[0].name, "Front");
    // Channel tables are zero-based: members[4] is channel 5. Its level stays 0, yet the group
    // listing must show it at full, unlike a cue channel at 0.
    show->groups[0].members[4] = 1;
    show->groups[0].members[6] = 1;
    show->groups[0].levels[6] = 255;
    show->groups[0].levels[8] = 200;  // not a member
    show->groups[1] = GroupRecord{};
    show->groups[1].members[0] = 1;
    show->groups[1].levels[0] = 128;
    show->groupCount = 2;
    EffectRecord& effect = show->effects[0];
    effect = EffectRecord{};
    SetText(effect.name, "Chase");
    effect.mode = EFFECT_ORDER_UP_DOWN | EFFECT_MODE_SOFT;
    effect.speed = 12;
    effect.stepCount = 2;
    effect.channelCount = 2;
    // channels holds zero-based channel numbers, while the second index of stepLevels is a
    // position in channels and not a channel. stepLevels[1][1] is thus channel 10 in step 2.
    effect.channels[0] = 0;
    effect.channels[1] = 9;
    effect.stepLevels[0][0] = 255;
    effect.stepLevels[1][1] = 128;
    show->effectCount.store(1);
    // patch[4] is output 5; with channel 0 it prints as 000->005.
    show->patch[4].channel = 0;
    // 179 x 100 / 255 is 70.2, which the setup listing prints as 70%.
    show->setup.defaultLevel = 179;
    show->setup.midiMode = 3;
    show->setup.soloOnXout = 1;
    return show;
}

// Drops the bold or regular weight of each line, for the tests that compare only the texts.
std::vector<std::string> TextsOf(const std::vector<ListingLine>& lines)
{
    std::vector<std::string> texts;
    for (const ListingLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The nine-entry lines of a cue with every channel at 50 %.
std::vector<std::string> HalfLevelLines()
{
    std::vector<std::string> lines;
    // Two blanks open each line and each entry takes eight characters, so a full line of nine is 2
    // + 9 x 8 = 74 characters long.
    std::string line = "  ";
    for (int channel = 1; channel <= CONSOLE_CHANNELS; ++channel) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "%3d/50  ", channel);
        line += entry;
        // The second condition closes a last line of fewer than nine entries, which would
        // otherwise be lost.
        if (channel % 9 == 0 || channel == CONSOLE_CHANNELS) {
            lines.push_back(line);
            line = "  ";
        }
    }
    return lines;
}

// GoogleTest constructs a new fixture for each test, so changes to m_show never reach another
// test.
class ShowListings : public ::testing::Test {
protected:
    // Child processes inherit the environment, so the tools started by the PDF tests run in the C
    // locale whatever the user's language is.
    void SetUp() override { setenv("LC_ALL", "C", 1); }
    std::unique_ptr<ShowObject> m_show = MakeGala();
};

TEST(ShowListingTexts, PrintTimesAndNumbers)
{
    // Times are in tenths of a second: below 600 they print as seconds with one decimal, from 600
    // as minutes and seconds, so 650 (65 seconds) is 1:05. Zero prints nothing. Only the low 16
    // bits count: 65541 - 65536 = 5, hence "0.5".
    const struct {
        uint32_t tenths;
        const char* text;
    } times[] = {{0, ""}, {5, "0.5"}, {599, "59.9"}, {600, "1:00"}, {650, "1:05"}, {65541, "0.5"}};
    for (const auto& row : times) {
        SCOPED_TRACE(row.tenths);
        EXPECT_EQ(FormatPrintTime(row.tenths), row.text);
    }
    // A number is cut to four characters, so 12345 becomes 1234 and 400000 becomes 4000, while a
    // link keeps all its digits. Zero gives an empty text in both forms.
    const struct {
        float value;
        const char* number;
        const char* link;
    } numbers[] = {{0, "", ""},
                   {12, "12", "12"},
                   {12.5F, "12.5", "12.5"},
                   {1234, "1234", "1234"},
                   {12345, "1234", "12345"},
                   {10001, "1000", "10001"},
                   {400000, "4000", "400000"}};
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(FormatPrintNumber(row.value), row.number);
        EXPECT_EQ(FormatPrintLink(row.value), row.link);
    }
}

TEST_F(ShowListings, CueLinesCarryNumberTextTimesLinkAndPackedChannels)
{
    // Cue 2 has no channel above zero, so the blank line that ends it directly follows the bold
    // Channels heading and is bold too. Cue 3 ends in regular channel lines, and so does its blank
    // line.
    const std::vector<int32_t> both{0, 1};
    const std::vector<ListingLine> lines = ListingLines(*m_show, LISTING_CUES, both);
    std::vector<ListingLine> expected{{"CUE : 2    TEXT : Scene", LISTING_BOLD},
                                      {"Tin/7.5  Tout/  TDin/  TDout/  TWait/1:05  Link/", LISTING_REGULAR},
                                      {"Channels", LISTING_BOLD},
                                      {"", LISTING_BOLD},
                                      {"CUE : 3    TEXT : ", LISTING_BOLD},
                                      {"Tin/  Tout/  TDin/  TDout/  TWait/  Link/400000", LISTING_REGULAR},
                                      {"Channels", LISTING_BOLD}};
    for (const std::string& text : HalfLevelLines())
        expected.push_back({text, LISTING_REGULAR});
    expected.push_back({"", LISTING_REGULAR});
    EXPECT_EQ(lines, expected);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[7].text.substr(0, 10), "    1/50  ");
    EXPECT_EQ(lines[7].text.size(), 74u);
}

TEST_F(ShowListings, ChannelLinesLeaveOutChannelsAtZeroPercent)
{
    // Record 2 is the one that selection index 1 reaches. Levels print as level x 100 / 255: 1
    // gives 0.39 and is left out, 3 gives 1.17 and prints as 01, and 255 gives 100, which prints
    // as FF to two characters like the rest.
    CueRecord& cue = m_show->cues.load()[2];
    std::fill(std::begin(cue.levels), std::end(cue.levels), 0);
    cue.levels[0] = 1;    // 0 %
    cue.levels[1] = 255;  // 100 %
    cue.levels[2] = 3;    // 1 %
    const std::vector<int32_t> selection{1};
    const std::vector<std::string> texts = TextsOf(ListingLines(*m_show, LISTING_CUES, selection));
    // Heading, times, Channels, a single channel line and the closing blank line. The assertion
    // also guards the access to texts[3].
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3], "    2/FF    3/01  ");
}

TEST_F(ShowListings, GroupMembersAtZeroPrintFullAndAnUnnamedGroupOnlyItsNumber)
{
    // Groups have no offset: selection index 0 is groups[0], printed as GROUP : 1. Channel 9 has a
    // level of 200 but is no member, so it must not appear, and channel 5 prints FF although its
    // stored level is 0.
    const std::vector<int32_t> both{0, 1};
    const std::vector<ListingLine> expected{{"GROUP : 1    TEXT : Front", LISTING_BOLD},
                                            {"Channels", LISTING_BOLD},
                                            {"    5/FF    7/FF  ", LISTING_REGULAR},
                                            {"", LISTING_REGULAR},
                                            {"GROUP : 2", LISTING_BOLD},
                                            {"Channels", LISTING_BOLD},
                                            {"    1/50  ", LISTING_REGULAR},
                                            {"", LISTING_REGULAR}};
    EXPECT_EQ(ListingLines(*m_show, LISTING_GROUPS, both), expected);
}

TEST_F(ShowListings, EffectLinesNameModeTypeSpeedAndEachStep)
{
    // Each step lists just its channels above zero: channel 1 in step 1 and channel 10 in step 2,
    // although both belong to the effect.
    const std::vector<int32_t> first{0};
    const std::vector<ListingLine> expected{{"EFFECT : 1    TEXT : Chase", LISTING_BOLD},
                                            {"  Mode : Up-Down    Type : Soft    Speed : 12", LISTING_REGULAR},
                                            {"  STEP : 1", LISTING_REGULAR},
                                            {"      1/FF  ", LISTING_REGULAR},
                                            {"  STEP : 2", LISTING_REGULAR},
                                            {"     10/50  ", LISTING_REGULAR},
                                            {"", LISTING_REGULAR}};
    EXPECT_EQ(ListingLines(*m_show, LISTING_EFFECTS, first), expected);
}

TEST_F(ShowListings, SubPageLinesListSixteenSlotsOfTheChosenPage)
{
    // Like cues, pages are offset by one: selection index 0 reads subMasterPages[1]. slots[2]
    // prints as SUB : 3 and levels[99] as channel 100.
    SubMasterSlot& slot = m_show->subMasterPages[1].slots[2];
    SetText(slot.name, "Blue");
    slot.fadeInTicks = 30;
    slot.fadeOutTicks = 650;
    slot.levels[99] = 255;
    const std::vector<int32_t> mainPage{0};
    const std::vector<std::string> texts = TextsOf(ListingLines(*m_show, LISTING_SUB_PAGES, mainPage));
    // One page heading, fifteen empty slots of four lines, one slot of five because it has a
    // channel line, and one closing line: 67 in all.
    ASSERT_EQ(texts.size(), 1u + 15 * 4 + 5 + 1);
    EXPECT_EQ(texts[0], "SUBS PAGE : 1    TEXT : SubMPage Main");
    EXPECT_EQ(texts[1], "  SUB : 1");
    EXPECT_EQ(texts[2], "  Tin/     Tout/ ");
    EXPECT_EQ(texts[9], "  SUB : 3    TEXT : Blue");
    EXPECT_EQ(texts[10], "  Tin/ 3.0    Tout/ 1:05");
    EXPECT_EQ(texts[11], "  Channels :");
    EXPECT_EQ(texts[12], "    100/FF  ");
    EXPECT_EQ(texts[13], "");
}

TEST_F(ShowListings, PatchLinesPackFourOutputsALine)
{
    // The patch is listed whole, so the empty selection leaves nothing out.
    const std::vector<ListingLine> lines = ListingLines(*m_show, LISTING_PATCH, {});
    // Two heading lines, 128 rows of four outputs (512 outputs) and a closing blank line.
    ASSERT_EQ(lines.size(), 2u + 128 + 1);
    EXPECT_EQ(lines[0], (ListingLine{"    Channel->Dimmer@MaxLevel(Curve)", LISTING_BOLD}));
    EXPECT_EQ(lines[1], (ListingLine{"", LISTING_BOLD}));
    EXPECT_EQ(lines[2].text, "  001->001@FF(Lin)  002->002@FF(Lin)  003->003@FF(Lin)  004->004@FF(Lin)");
    // The second row starts at output 5, the one MakeGala left unpatched.
    EXPECT_EQ(lines[3].text.substr(0, 18), "  000->005@FF(Lin)");
}

TEST_F(ShowListings, SetupAndInfoLines)
{
    EXPECT_EQ(TextsOf(ListingLines(*m_show, LISTING_SETUP, {})),
              (std::vector<std::string>{"Default Level : 70%", "Default +/- Level : 5%", "Default XFade time : 3.0",
                                        "Default Back time : 2.0", "Solo on Xout : YES", "Record Cue Locked : NO",
                                        "Midi Mode : Transmit/Receive", ""}));
    SetText(m_show->identity.versionText, "2035.1");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the letter e would become part of \xE9.
    SetText(m_show->identity.comment, "Tourn\xE9"
                                      "e");
    m_show->identity.created = LISTING_NOW;
    // An all-zero time prints as an empty text after its label. The stamping below sets the last
    // access but leaves this field alone, as the expected "Modified" line shows.
    m_show->identity.lastModified = SystemTime{};
    StampListingTimes(*m_show, LISTING_NOW);
    EXPECT_EQ(TextsOf(ListingLines(*m_show, LISTING_INFO, {})),
              (std::vector<std::string>{"Version : 2035.1", "Created     : Monday 21 December 2026  @  13:05",
                                        "Modified    : ", "Last access : Monday 21 December 2026  @  13:05",
                                        "Cues       : 2", "Groups     : 2", "Subs Pages : 1", "Effects    : 1",
                                        "Comment    : Tourn\xE9"
                                        "e",
                                        ""}));
}

TEST_F(ShowListings, DamagedCountsAndSelectionsReadOnlyInsideTheTables)
{
    // Counts come from the show and may be out of range in either direction: one beyond the
    // capacity must not widen the reading, and a negative one must list nothing.
    m_show->cueCount.store(MAX_CUES + 50);
    m_show->groupCount = -3;
    // Indexes below zero, just inside, at and far beyond the capacity. Since index i stands for
    // record i + 1, MAX_CUES - 1 already points one past the last cue record.
    const std::vector<int32_t> wild{-1, 2, MAX_CUES - 1, MAX_CUES, 1 << 30};
    EXPECT_NO_FATAL_FAILURE(ListingLines(*m_show, LISTING_CUES, wild));
    EXPECT_TRUE(ListingLines(*m_show, LISTING_GROUPS, wild).empty());
    // A part number outside the known parts gives an empty listing, whatever the selection.
    EXPECT_TRUE(ListingLines(*m_show, 9, wild).empty());
    // Both effect counts exceed their tables. The expected size below is the two heading lines,
    // one line for each of EFFECT_MAX_STEPS steps, the two channel lines and the closing blank
    // line.
    m_show->effects[0].stepCount = 255;
    m_show->effects[0].channelCount = 255;
    const std::vector<int32_t> first{0};
    // Thirty-two steps, two of them with levels.
    EXPECT_EQ(ListingLines(*m_show, LISTING_EFFECTS, first).size(), 2u + EFFECT_MAX_STEPS + 2 + 1);
}

TEST_F(ShowListings, TablesOfArbitraryBytesListWithoutReadingOutsideThem)
{
    // Texts without their ends, counts at capacity, any level, time, link, mode and patch value.
    FillPattern(m_show->cues.load(), sizeof(CueRecord) * MAX_CUES, 11);
    FillPattern(m_show->groups, sizeof(GroupRecord) * MAX_GROUPS, 12);
    FillPattern(m_show->effects, sizeof(EffectRecord) * MAX_EFFECTS, 13);
    FillPattern(m_show->subMasterPages, sizeof(SubMasterPage) * MAX_SUBMASTER_PAGES, 14);
    FillPattern(m_show->patch, sizeof(PatchEntry) * PATCH_ENTRY_COUNT, 15);
    FillPattern(&m_show->setup, sizeof m_show->setup, 16);
    FillPattern(&m_show->identity, sizeof m_show->identity, 17);
    // The counts are set to capacity so that the filled records are really read; with the small
    // counts of MakeGala most of them would be skipped.
    m_show->cueCount.store(MAX_CUES);
    m_show->groupCount = MAX_GROUPS;
    m_show->effectCount.store(MAX_EFFECTS);
    m_show->subMasterPageCount = MAX_SUBMASTER_PAGES;
    // One selection serves all parts. It covers every cue index and ends with one that lies past
    // the last cue record.
    std::vector<int32_t> every(MAX_CUES);
    std::iota(every.begin(), every.end(), 0);
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part) {
        SCOPED_TRACE(ListingPartInfo(part)->entry);
        const std::vector<ListingLine> lines = ListingLines(*m_show, part, every);
        EXPECT_FALSE(lines.empty());
        // A std::string can hold NUL characters, so this catches a fixed field copied with the
        // bytes after its terminator.
        for (const ListingLine& line : lines)
            EXPECT_EQ(line.text.find('\0'), std::string::npos);
    }
}

TEST_F(ShowListings, TitleLineIsCutToEightyCharacters)
{
    EXPECT_EQ(ListingTitleLine(LISTING_CUES, "Gala", LISTING_NOW), "Gala  -  Cues Listing : 12/21/26  @  13:05");
    // The title is the name, a separator, the part's title and the date. With 63 characters of
    // name, 17 remain before the limit of 80, and the cut falls just after the L of Listing.
    const std::string longName(63, 'N');
    const std::string title = ListingTitleLine(LISTING_SUB_PAGES, longName.c_str(), LISTING_NOW);
    EXPECT_EQ(title.size(), 80u);
    EXPECT_EQ(title.substr(63, 17), "  -  SubMasters L");
}

TEST_F(ShowListings, TheDialogListsCuesFromOneAndPagesFromOne)
{
    // The entries follow the order of the selection indexes: entry 0 is cue 2, the record at index
    // 1. An unnamed group still has an entry, a single blank, so that positions and indexes stay
    // in step.
    EXPECT_EQ(ListingEntries(*m_show, LISTING_CUES), (std::vector<std::string>{"2.0    Scene", "3.0    "}));
    EXPECT_EQ(ListingEntries(*m_show, LISTING_GROUPS), (std::vector<std::string>{" Front", " "}));
    EXPECT_EQ(ListingEntries(*m_show, LISTING_EFFECTS), (std::vector<std::string>{" Chase"}));
    EXPECT_EQ(ListingEntries(*m_show, LISTING_SUB_PAGES), (std::vector<std::string>{" SubMPage Main"}));
    // The patch is not chosen entry by entry, so it offers no entries.
    EXPECT_TRUE(ListingEntries(*m_show, LISTING_PATCH).empty());
}

// The listings through Panelkit's own PDF writer, loaded as the console loads it, and the files
// read back with poppler and qpdf.
class PdfListings : public ShowListings {
protected:
    // Runs once before the first test of the suite. RTLD_NOW resolves the library's symbols while
    // loading, so an incomplete library fails here and not in the middle of a listing. The lambda
    // needs no capture because s_library is static.
    static void SetUpTestSuite()
    {
        const std::string path = BuiltLibraryFolder() + "/libPanelkit.so";
        s_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s_library)
            FindPdfWriterCalls([](const char* name) { return dlsym(s_library, name); }, s_calls);
    }
    // The base SetUp must be called by hand, since this one hides it. A failed assertion here
    // makes GoogleTest skip the test body, so no test runs without a writer.
    void SetUp() override
    {
        ShowListings::SetUp();
        ASSERT_NE(s_library, nullptr) << dlerror();
        ASSERT_NE(s_calls.writeLine, nullptr);
        // The context gets its own copy of the calls, so a test can clear one of them without
        // disturbing the tests after it.
        m_context.writer = s_calls;
        m_context.now = FixedNow;
        m_folder = fs::path(m_tree.Root()) / "pdf";
        fs::create_directories(m_folder);
    }
    static bool HasTool(const char* tool)
    {
        // The shell's own lookup: command -v ends with 0 only when the tool is found.
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }
    // The command's standard output; its exit status in status.
    static std::string Run(const std::string& command, int* status = nullptr)
    {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return out;
        char buffer[4096];
        // Reads until fread returns 0. Appending by count keeps any NUL byte in the output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int result = pclose(pipe);
        if (status)
            *status = result;
        return out;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        // getline gives no extra empty line for a final newline, so "a\n" is one line.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The pages as a reader lays them out at the writer's pitch (Courier at 10 points, 6 points a
    // character): the page number, the last line of each page, apart; the left margin's four
    // columns and the blanks at the ends of lines gone, and the empty lines that only fill a page
    // below its last line.
    struct PrintedPage {
        std::vector<std::string> lines;
        std::string number;
        std::size_t numberColumn = 0;
    };
    static std::vector<PrintedPage> PrintedPages(const std::string& path)
    {
        std::vector<PrintedPage> pages;
        // pdftotext ends each page with a form feed, on which the loop below splits; text after
        // the last one would not count as a page.
        std::string text = Run("pdftotext -layout -fixed 6 '" + path + "' -");
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
            PrintedPage page;
            for (std::string line : Lines(text.substr(start, end - start))) {
                // For a line of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so
                // the whole line is erased. The next statement limits the margin to the line's
                // length because substr throws when it starts past the end.
                line.erase(line.find_last_not_of(' ') + 1);
                page.lines.push_back(line.substr(std::min<std::size_t>(4, line.size())));
            }
            while (!page.lines.empty() && page.lines.back().empty())
                page.lines.pop_back();
            // With the filler gone, the last line left is the page number. Its column is measured
            // after the margin was removed. The empty lines between it and the text go next.
            if (!page.lines.empty()) {
                page.numberColumn = page.lines.back().find_first_not_of(' ');
                page.number = page.lines.back().substr(std::min(page.numberColumn, page.lines.back().size()));
                page.lines.pop_back();
                while (!page.lines.empty() && page.lines.back().empty())
                    page.lines.pop_back();
            }
            // A page without text is kept, so that the number of pages still matches the document.
            pages.push_back(page);
        }
        return pages;
    }
    // The listing's lines as a page holds them: 65 a page, blanks at the ends and empty lines below
    // the last line of a page gone.
    static std::vector<std::vector<std::string>> ExpectedPages(std::vector<std::string> lines)
    {
        constexpr std::size_t LINES_PER_PAGE = 65;
        std::vector<std::vector<std::string>> pages;
        // The patch listing shows the split: title, blank line and 131 lines make 133, so pages of
        // 65, 65 and 3 lines. The last of those three is blank and is dropped, leaving two.
        for (std::size_t first = 0; first < lines.size(); first += LINES_PER_PAGE) {
            std::vector<std::string> page(lines.begin() + first,
                                          lines.begin() + std::min(lines.size(), first + LINES_PER_PAGE));
            for (std::string& line : page)
                line.erase(line.find_last_not_of(' ') + 1);
            while (!page.empty() && page.back().empty())
                page.pop_back();
            pages.push_back(page);
        }
        return pages;
    }
    std::string PdfPath(int part) const
    {
        // The suffix comes from the part table; for cues the file is Gala_PRINT_Cues.pdf.
        return (m_folder / (std::string("Gala") + ListingPartInfo(part)->suffix)).string();
    }
    // Returns what PrintShowListing returns: 1 when the file was written, 0 when not. The request
    // points into path, which must outlive the call.
    int Print(int part, const std::vector<int32_t>& selection, const std::string& path)
    {
        ShowListingRequest request{"Gala", path.c_str(), selection};
        return PrintShowListing(m_context, *m_show, part, request);
    }
    std::string Info(const std::string& path, const char* field)
    {
        for (const std::string& line : Lines(Run("pdfinfo '" + path + "' 2>/dev/null")))
            if (line.rfind(std::string(field) + ":", 0) == 0)
                return line.substr(line.find_first_not_of(' ', std::strlen(field) + 1));
        return {};
    }

    // Loaded once for the whole suite and not closed, so the function pointers in s_calls stay
    // valid for every test.
    static inline void* s_library = nullptr;
    static inline PdfWriterCalls s_calls;
    TempFolderTree m_tree;
    fs::path m_folder;
    PdfListingContext m_context;
};

TEST_F(PdfListings, EveryPartIsAValidPdfOfItsLines)
{
    // The tools are looked for first, so a machine without them skips the test instead of
    // reporting wrong PDFs.
    for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext"})
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed (qpdf, poppler-utils)";
    const std::vector<int32_t> all{0, 1};
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part) {
        SCOPED_TRACE(ListingPartInfo(part)->entry);
        const std::string path = PdfPath(part);
        // Printing a listing must not change whether the show counts as modified, not even the
        // info part, which writes times into the show.
        const bool modified = m_show->modified.load() != 0;
        ASSERT_EQ(Print(part, all, path), 1);
        EXPECT_EQ(m_show->modified.load() != 0, modified);
        EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(Info(path, "Title"), "Gala");
        EXPECT_EQ(Info(path, "Subject"), ListingPartInfo(part)->subject);
        EXPECT_EQ(Info(path, "Author"), "Kelmarin");
        EXPECT_EQ(Info(path, "Creator"), "Brevantor");
        const std::string fonts = Run("pdffonts '" + path + "'");
        // The trailing blank ends the font name, so that "Courier " is not satisfied by
        // Courier-Bold.
        for (const char* font : {"Courier ", "Courier-Bold ", "Courier-Oblique "})
            EXPECT_NE(fonts.find(font), std::string::npos) << font << " in\n" << fonts;
        EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;

        // Built after printing, because printing the info part stamps the access time and the
        // expected lines must hold the stamped value. The title and an empty line come first, and
        // only on the first page.
        std::vector<std::string> expected{ListingTitleLine(part, "Gala", LISTING_NOW), ""};
        for (const ListingLine& line : ListingLines(*m_show, part, all))
            expected.push_back(line.text);
        const std::vector<std::vector<std::string>> expectedPages = ExpectedPages(expected);
        const std::vector<PrintedPage> pages = PrintedPages(path);
        // An assertion, because the loop below indexes both vectors with the same page number.
        ASSERT_EQ(pages.size(), expectedPages.size());
        EXPECT_EQ(Info(path, "Pages"), std::to_string(pages.size()));
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_EQ(pages[p].lines, expectedPages[p]);
            EXPECT_EQ(pages[p].number, "- " + std::to_string(p + 1) + " -");
        }
    }
}

TEST_F(PdfListings, NoCueSelectedIsOnePageOfTheTitleAndItsNumber)
{
    if (!HasTool("pdftotext") || !HasTool("pdfinfo"))
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    const std::string path = PdfPath(LISTING_CUES);
    // An empty selection means no cue, not all cues, and still succeeds with a file.
    ASSERT_EQ(Print(LISTING_CUES, {}, path), 1);
    EXPECT_EQ(Info(path, "Pages"), "1");
    const std::vector<PrintedPage> pages = PrintedPages(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].lines, (std::vector<std::string>{"Gala  -  Cues Listing : 12/21/26  @  13:05"}));
    EXPECT_EQ(pages[0].number, "- 1 -");
    // Centred between the margins: (547.276 - 5 x 6) / 2 points, 43 columns, right of the margin.
    EXPECT_EQ(pages[0].numberColumn, 43u);
}

TEST_F(PdfListings, ALineOverEightyCharactersFailsAndKeepsAnEarlierFile)
{
    // Exactly 80 characters are accepted and 81 refused with code 2. The refused text is not cut
    // to fit, and the accepted one stands in the context's line.
    EXPECT_EQ(SetPdfLine(m_context, std::string(81, 'x').c_str()), 2);
    EXPECT_EQ(SetPdfLine(m_context, std::string(80, 'x').c_str()), 0);
    EXPECT_EQ(std::string(m_context.line), std::string(80, 'x'));

    const std::string path = PdfPath(LISTING_CUES);
    const std::vector<int32_t> both{0, 1};
    // Leaves a good file at the path, against which the failing listing is compared byte by byte.
    ASSERT_EQ(Print(LISTING_CUES, both, path), 1);
    const std::vector<uint8_t> earlier = ReadBytes(path);
    // A damaged link far beyond any cue, macro or sequence printed whole, behind the longest times.
    CueRecord& cue = m_show->cues.load()[2];
    // The labels and blanks of the times line take 41 characters and this link 39 digits, exactly
    // 80 together, so it takes the times set below to pass the limit.
    cue.link = 3.0e38F;
    cue.defaultInTime = cue.defaultInDelay = cue.wait = 65535;
    ASSERT_GT(ListingLines(*m_show, LISTING_CUES, both)[5].text.size(), 80u);
    EXPECT_EQ(Print(LISTING_CUES, both, path), 0);
    EXPECT_EQ(ReadBytes(path), earlier);
    const std::string other = (m_folder / "Other_PRINT_Cues.pdf").string();
    EXPECT_EQ(Print(LISTING_CUES, both, other), 0);
    EXPECT_FALSE(fs::exists(other));
    // The writer was reset: the next listing begins afresh.
    const std::vector<int32_t> scene{0};
    // Selects only cue 2, which was not damaged, so a failure here would come from state left
    // behind by the two failed listings.
    EXPECT_EQ(Print(LISTING_CUES, scene, other), 1);
}

TEST_F(PdfListings, AFailedSaveLeavesTheEarlierFileWhole)
{
    const std::string path = PdfPath(LISTING_CUES);
    const std::vector<int32_t> scene{0};
    ASSERT_EQ(Print(LISTING_CUES, scene, path), 1);
    const std::vector<uint8_t> earlier = ReadBytes(path);
    // Makes sure the limit of 1000 bytes really stops the next listing, which is longer than this
    // one because it adds a cue.
    ASSERT_GT(earlier.size(), 1000u);

    // Files of this process may not grow past 1000 bytes (root too): the new listing, far longer,
    // cannot be written.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error the writer can report.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<int32_t> both{0, 1};
    const int printed = Print(LISTING_CUES, both, path);
    // The result is only stored above and checked after the limit is lifted, because the limit
    // holds for every file of the process, including a report the test program may be writing.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(printed, 0);
    EXPECT_EQ(ReadBytes(path), earlier);
    std::vector<std::string> left;
    // Looks at the whole folder, so a partial or temporary file left by the failed save would be
    // found as well.
    for (const auto& entry : fs::directory_iterator(m_folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Gala_PRINT_Cues.pdf"});
}

TEST_F(PdfListings, AMissingFolderOrWriterGivesZeroAndNoFile)
{
    const std::string path = (m_folder / "gone" / "Gala_PRINT_Cues.pdf").string();
    // The parent folder does not exist and must not be created on the way: the listing fails and
    // leaves nothing behind.
    EXPECT_EQ(Print(LISTING_CUES, {}, path), 0);
    EXPECT_FALSE(fs::exists(path));
    // Clears one call in this test's copy of the table; a writer lacking it must be refused before
    // a file appears.
    m_context.writer.saveToFile = nullptr;
    EXPECT_EQ(Print(LISTING_CUES, {}, PdfPath(LISTING_CUES)), 0);
    EXPECT_FALSE(fs::exists(PdfPath(LISTING_CUES)));
    EXPECT_EQ(Print(7, {}, PdfPath(LISTING_CUES)), 0);
}

TEST_F(PdfListings, InfoStampsLastModifiedOnlyOnAModifiedShowAndKeepsTheFlag)
{
    const struct {
        const char* name;
        int32_t modified;
        bool stampsModified;
    } rows[] = {{"modified", 1, true}, {"unmodified", 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both times start in 2020, so a year of 2026 afterwards proves a stamp from the fixed
        // clock and 2020 proves that the field was left alone.
        m_show->identity.lastModified = SystemTime{2020, 1, 3, 1, 10, 0, 0, 0};
        m_show->identity.lastUsed = SystemTime{2020, 1, 3, 1, 10, 0, 0, 0};
        m_show->modified.store(row.modified);
        ASSERT_EQ(Print(LISTING_INFO, {}, PdfPath(LISTING_INFO)), 1);
        // The flag decides whether lastModified is stamped but keeps its value, so the show still
        // counts as unsaved after printing. lastUsed is stamped in both rows.
        EXPECT_EQ(m_show->modified.load(), row.modified);
        EXPECT_EQ(m_show->identity.lastUsed.year, 2026);
        EXPECT_EQ(m_show->identity.lastUsed.minute, 5);
        EXPECT_EQ(m_show->identity.lastModified.year, row.stampsModified ? 2026 : 2020);
    }
}

}  // namespace
