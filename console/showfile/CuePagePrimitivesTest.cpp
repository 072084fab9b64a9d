/*
 * Checks how cues and submaster pages are put into a show, and what the rest of the program is
 * told about it. The fixture points the show's notify window at a member of its own and records
 * posted messages, so a test can compare the table, the modified mark and the message after one
 * call. Lists are set up by writing the records directly, which leaves mark and message untouched
 * until the tested function runs. Refused calls are expected to leave all three as they were.
 */
#include "console/showfile/CuePagePrimitives.h"

#include <limits>
#include <gtest/gtest.h>

#include <vector>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;
using console_test::g_posted;

class CuePagePrimitives : public ::testing::Test {
protected:
    // Posts go into the global g_posted while recording is on, so TearDown has to switch it off
    // again for the tests that follow.
    void SetUp() override
    {
        console_test::StartRecordingPosts();
        m_show->notifyWindow.store(&m_window);
    }
    void TearDown() override { console_test::StopRecordingPosts(); }

    // Writes zeroed records with the given numbers in the given order, sorted or not, since
    // InsertCue itself would sort them in and mark the show. It can be called again to start a new
    // list; slots behind the new count keep their old content.
    void SetCueNumbers(const std::vector<float>& numbers)
    {
        int i = 0;
        for (float number : numbers) {
            CueRecord& cue = m_show->cues.load()[i++];
            std::memset(&cue, 0, sizeof cue);
            cue.number = number;
        }
        m_show->cueCount.store(i);
    }

    std::vector<float> CueNumbers() const
    {
        std::vector<float> numbers;
        for (int i = 0; i < m_show->cueCount.load(); ++i)
            numbers.push_back(m_show->cues.load()[i].number);
        return numbers;
    }

    static CueRecord Cue(float number, const char* text)
    {
        CueRecord cue{};
        cue.number = number;
        SetText(cue.text, text);
        return cue;
    }

    static SubMasterPage Page(const char* name)
    {
        SubMasterPage page{};
        SetText(page.name, name);
        return page;
    }

    // True for exactly one recorded message with the right window, command and parameters. A
    // function that reports the same change twice fails here just as one that stays silent.
    bool ToldTheShowChanged() const
    {
        return g_posted.size() == 1 && g_posted[0].window == &m_window && g_posted[0].message == WM_CONSOLE_COMMAND &&
               g_posted[0].wParam == CONSOLE_CMD_DATA_CHANGED && g_posted[0].lParam == 1;
    }

    // Only the address matters: it serves as a window handle that no other show would have.
    int m_window = 0;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(CuePagePrimitives, InsertedCueGoesBehindEqualNumbersAndTheFirstEqualIndexIsReturned)
{
    // The new 5 goes behind the old one, to index 3, but the answer is 2, the first cue with that
    // number. A caller that wants the inserted record itself cannot rely on the returned index.
    SetCueNumbers({0, 2, 5, 7});
    EXPECT_EQ(InsertCue(*m_show, Cue(5, "new")), 2);
    EXPECT_EQ(CueNumbers(), (std::vector<float>{0, 2, 5, 5, 7}));
    EXPECT_STREQ(m_show->cues.load()[3].text, "new");
    EXPECT_EQ(m_show->modified.load(), 1);
    EXPECT_TRUE(ToldTheShowChanged());
}

TEST_F(CuePagePrimitives, InsertedCueTakesItsPlaceByNumber)
{
    struct Row {
        const char* name;
        float number;
        int expectedIndex;
    };
    // No listed cue has these numbers, so the answer is the place of the new cue: 3.5 comes after
    // 0 and 2 at index 2, 9 after all four at index 4, and 1.5 after cue zero at index 1.
    const Row rows[] = {{"BetweenTwo", 3.5f, 2}, {"AtTheEnd", 9, 4}, {"DecimalBeforeWhole", 1.5f, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from four cues again, as the row before left its own cue in the list.
        SetCueNumbers({0, 2, 5, 7});
        EXPECT_EQ(InsertCue(*m_show, Cue(row.number, "x")), row.expectedIndex);
        EXPECT_EQ(m_show->cues.load()[row.expectedIndex].number, row.number);
        EXPECT_EQ(m_show->cueCount.load(), 5);
    }
}

TEST_F(CuePagePrimitives, InsertedCueAnswersTheFirstEqualNumberEvenInADamagedList)
{
    // A list read from a damaged show need not be sorted, and a NaN number equals no cue.
    const struct {
        const char* name;
        std::vector<float> numbers;
        float number;
        int expected;
        // Where the new record lands, which differs from the answer when an equal number came
        // earlier. In {0, 3, 9, 3} the walk notes the 3 at index 1 and stops at 9, so the cue
        // lands at 2 and the answer is 1. In {0, 9, 3} it stops at 9 before it meets a 3, so both
        // are 1. No number is greater than NaN, so that cue goes to the end at 2, with the answer
        // -1.
        int placedAt;
    } rows[] = {
        {"an equal number after a greater one", {0, 9, 3}, 3, 1, 1},
        {"an equal number before a greater one", {0, 3, 9, 3}, 3, 1, 2},
        {"a NaN number", {0, 2}, std::numeric_limits<float>::quiet_NaN(), -1, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetCueNumbers(row.numbers);
        const int answer = InsertCue(*m_show, Cue(row.number, "x"));
        EXPECT_STREQ(m_show->cues.load()[row.placedAt].text, "x");
        // The answer is the first equal cue of the new list, walked whole.
        int first = -1;
        for (int i = 0; i < m_show->cueCount.load(); ++i)
            if (m_show->cues.load()[i].number == row.number) {
                // For the NaN row the comparison is false for every cue, the inserted one
                // included, so the -1 stays.
                first = i;
                break;
            }
        EXPECT_EQ(answer, first);
        EXPECT_EQ(answer, row.expected);
    }
}

TEST_F(CuePagePrimitives, InsertingACueOfTheListItselfCopiesItBeforeTheMove)
{
    SetCueNumbers({0, 2, 5});
    SetText(m_show->cues.load()[1].text, "two");
    // The argument refers to slot 1 of the table being changed. The copy goes behind its original,
    // to index 2, and the answer is the original at 1.
    EXPECT_EQ(InsertCue(*m_show, m_show->cues.load()[1]), 1);
    EXPECT_STREQ(m_show->cues.load()[2].text, "two");
}

TEST_F(CuePagePrimitives, AFullCueListRefusesTheCueAndKeepsItsModifiedMark)
{
    // Setting the count is enough, since the refusal comes before any record is read.
    m_show->cueCount.store(MAX_CUES);
    EXPECT_EQ(InsertCue(*m_show, Cue(10000, "x")), -1);
    EXPECT_EQ(m_show->cueCount.load(), MAX_CUES);
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(CuePagePrimitives, InsertingLeavesTheCurrentAndNextCueIndexesAlone)
{
    SetCueNumbers({0, 2});
    m_show->currentCue.store(1);
    m_show->nextCue.store(2);
    // Cue 1 goes in at index 1 and pushes cue 2 to index 2. The current index stays 1 and so now
    // points at the new cue; a caller that wants to stay on the old cue has to move the index
    // itself.
    InsertCue(*m_show, Cue(1, "x"));
    EXPECT_EQ(m_show->currentCue.load(), 1);
    EXPECT_EQ(m_show->nextCue.load(), 2);
}

TEST_F(CuePagePrimitives, OutTimesMoveOneCueBackAndTheLastKeepsItsOwn)
{
    SetCueNumbers({0, 1, 2});
    const int16_t outTimes[] = {0, 30, 50};
    const int16_t outDelays[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        m_show->cues.load()[i].defaultOutTime = outTimes[i];
        m_show->cues.load()[i].defaultOutDelay = outDelays[i];
    }
    // Each cue takes the values of the one behind it: 0, 30, 50 becomes 30, 50, 50. The loop runs
    // upwards, so a value is read before it is overwritten; downwards, the last one would spread
    // over the whole list.
    ShiftCueOutTimesBack(*m_show);
    std::vector<int16_t> times;
    std::vector<int16_t> delays;
    for (int i = 0; i < 3; ++i) {
        times.push_back(m_show->cues.load()[i].defaultOutTime);
        delays.push_back(m_show->cues.load()[i].defaultOutDelay);
    }
    EXPECT_EQ(times, (std::vector<int16_t>{30, 50, 50}));
    EXPECT_EQ(delays, (std::vector<int16_t>{2, 3, 3}));
    // The shift neither marks the show nor posts, so its caller has to report the change.
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(CuePagePrimitives, ShiftingOneCueChangesNothing)
{
    // With one cue the loop, which starts at index 1, has no turn.
    SetCueNumbers({0});
    m_show->cues.load()[0].defaultOutTime = 40;
    ShiftCueOutTimesBack(*m_show);
    EXPECT_EQ(m_show->cues.load()[0].defaultOutTime, 40);
}

TEST_F(CuePagePrimitives, PagesAreFoundByExactCaseSensitiveName)
{
    // An empty show already has pages 0 and 1, so these two land at 2 and 3. The search must give
    // the lower one, as equal names are allowed.
    ASSERT_EQ(AddSubMasterPage(*m_show, Page("Act 1")), 1);
    ASSERT_EQ(AddSubMasterPage(*m_show, Page("Act 1")), 1);
    EXPECT_EQ(FindSubMasterPageByName(*m_show, "SubMPage Main"), 1);
    EXPECT_EQ(FindSubMasterPageByName(*m_show, "Act 1"), 2);
    EXPECT_EQ(FindSubMasterPageByName(*m_show, "act 1"), -1);
    EXPECT_EQ(FindSubMasterPageByName(*m_show, "Act"), -1);
    EXPECT_EQ(FindSubMasterPageByName(*m_show, ""), 0);  // the unnamed page 0
}

TEST_F(CuePagePrimitives, TheFiveHundredTwelfthPageIsTheLast)
{
    // Raises the count without filling the pages between, so that the next page takes the last
    // slot.
    m_show->subMasterPageCount = MAX_SUBMASTER_PAGES - 1;
    EXPECT_EQ(AddSubMasterPage(*m_show, Page("Last")), 1);
    EXPECT_EQ(m_show->subMasterPageCount, MAX_SUBMASTER_PAGES);
    EXPECT_STREQ(m_show->subMasterPages[MAX_SUBMASTER_PAGES - 1].name, "Last");
    // The successful call left a message and a mark; both are cleared so that the checks below
    // judge the refused call alone.
    g_posted.clear();
    m_show->modified.store(0);
    EXPECT_EQ(AddSubMasterPage(*m_show, Page("One more")), 0);
    EXPECT_EQ(m_show->subMasterPageCount, MAX_SUBMASTER_PAGES);
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(CuePagePrimitives, AddingAPageLeavesTheCurrentPageAlone)
{
    const int current = m_show->setup.currentSubMasterPage;
    AddSubMasterPage(*m_show, Page("Act 2"));
    EXPECT_EQ(m_show->setup.currentSubMasterPage, current);
    EXPECT_TRUE(ToldTheShowChanged());
}

TEST_F(CuePagePrimitives, ReplacingAPageInsideTheCountCopiesItWhole)
{
    SubMasterPage page = Page("Replaced");
    // A level deep inside a slot shows that the whole record is copied and not just its name.
    page.slots[3].levels[10] = 200;
    EXPECT_EQ(ReplaceSubMasterPage(*m_show, 1, page), 1);
    EXPECT_STREQ(m_show->subMasterPages[1].name, "Replaced");
    EXPECT_EQ(m_show->subMasterPages[1].slots[3].levels[10], 200);
    EXPECT_TRUE(ToldTheShowChanged());
}

TEST_F(CuePagePrimitives, ReplacingOutsideTheCountChangesNothing)
{
    // The empty show has two pages, so 2 is the first index past the count though still inside the
    // table, while MAX_SUBMASTER_PAGES lies outside the table as well.
    for (int index : {-1, 2, MAX_SUBMASTER_PAGES}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ReplaceSubMasterPage(*m_show, index, Page("x")), 0);
    }
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_TRUE(g_posted.empty());
    EXPECT_STREQ(m_show->subMasterPages[1].name, "SubMPage Main");
}

}  // namespace
