/*
 * Tests the submaster page commands without a window: FakeStrips stands for the 16 strips and the
 * page header and counts the calls that leave no other trace. The fixture builds a small page
 * table in which each page carries its own index as a level, so a test can tell from one byte
 * which page reached the strips or the table. The tests then run a command and check the table,
 * the current index, the modified flag and the fake together, including that a refused command
 * changes none of what they look at.
 */
#include "console/showfile/SubMasterPages.h"

#include <gtest/gtest.h>

#include <string>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;

// Sixteen strips that are just their slots, and a header that is just its name and state.
class FakeStrips : public SubPageTarget {
public:
    void LoadSlot(int strip, const SubMasterSlot& slot) override { strips[strip] = slot; }
    void SaveSlot(int strip, SubMasterSlot& slot) override { slot = strips[strip]; }
    void ClearAllStrips() override
    {
        for (SubMasterSlot& slot : strips)
            slot = SubMasterSlot{};
        // Counted, because emptied strips alone would not show whether this call or a load of an
        // empty page did it.
        ++clears;
    }
    void ShowPage(std::string_view shown, uint8_t shownState) override
    {
        name = std::string(shown);
        state = shownState;
    }
    void SetPageState(uint8_t shownState) override { state = shownState; }
    void FlashStored() override { ++flashes; }

    SubMasterSlot strips[SUBMASTER_STRIPS]{};
    std::string name;
    // Starts as edited, so a test that finds SUBPAGE_STORED knows a command has set it.
    uint8_t state = SUBPAGE_EDITED;
    int flashes = 0;
    int clears = 0;
};

class SubMasterPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Posted messages are recorded instead of sent, and the address of m_window merely serves
        // as a window handle that is not null. Recording is switched off again in TearDown because
        // it is not tied to this object.
        console_test::StartRecordingPosts();
        m_show->notifyWindow.store(&m_window);
    }
    void TearDown() override { console_test::StopRecordingPosts(); }

    // Page 0 unnamed, then the named pages; strip 0 of page i holds level i on channel 1.
    void MakePages(std::initializer_list<const char*> names, int current)
    {
        // Starting from a count of 0 lets one test call this repeatedly. MakePages({"SubMPage
        // Main", "A", "B"}, 1) gives pages 0 to 3, with "B" at 3.
        m_show->subMasterPageCount = 0;
        AddPage("");
        for (const char* name : names)
            AddPage(name);
        m_show->setup.currentSubMasterPage = current;
        // Reset after the pages are built, so a test sees only the marks and posts of the command
        // it runs.
        m_show->modified.store(0);
        console_test::g_posted.clear();
    }
    void AddPage(const char* name)
    {
        SubMasterPage page{};
        SetText(page.name, name);
        // The count before the add is the index the page will get. The cast wraps above 255, so in
        // a full table this level no longer identifies a page.
        page.slots[0].levels[0] = static_cast<uint8_t>(m_show->subMasterPageCount);
        ASSERT_EQ(AddSubMasterPage(*m_show, page), 1);
    }
    std::string NameOf(int index) const { return m_show->subMasterPages[index].name; }
    int Current() const { return m_show->setup.currentSubMasterPage; }

    int m_window = 0;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
    FakeStrips m_strips;
};

// The two functions work on plain numbers, so no show or fixture is needed.
TEST(SubMasterPageCycle, ButtonsStepThroughPagesOneOnwardAndReachPageZeroOnlyAlone)
{
    struct Row {
        int current, count, previous, next;
    } rows[] = {
        {3, 4, 2, 1},    // ">>" from the last gives page 1
        {1, 4, 3, 2},    // "<<" from page 1 gives the last
        {0, 4, 3, 1},    // page 0 is left, never reached
        {0, 1, 0, -1},   // page 0 alone: "<<" gives it, ">>" nothing
        {-1, 4, 3, 0},   // no current page
        {2, 0, -1, -1},  // no page at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "current " << row.current << " of " << row.count);
        EXPECT_EQ(PreviousSubMasterPage(row.current, row.count), row.previous);
        EXPECT_EQ(NextSubMasterPage(row.current, row.count), row.next);
    }
}

TEST_F(SubMasterPages, LoadPutsThePageIntoTheStripsAndMakesItCurrent)
{
    MakePages({"SubMPage Main", "A", "B"}, 1);
    m_strips.state = SUBPAGE_EDITED;
    ASSERT_TRUE(LoadSubMasterPageInto(*m_show, 3, m_strips));
    // Level 3 is the mark of page 3, so the right slots have reached the strips.
    EXPECT_EQ(m_strips.strips[0].levels[0], 3);
    EXPECT_EQ(m_strips.name, "B");
    EXPECT_EQ(m_strips.state, SUBPAGE_STORED);
    EXPECT_EQ(Current(), 3);
    // With 4 pages, 4 is the first index outside the table. Both refusals must leave page 3
    // current.
    EXPECT_FALSE(LoadSubMasterPageInto(*m_show, 4, m_strips));
    EXPECT_FALSE(LoadSubMasterPageInto(*m_show, -1, m_strips));
    EXPECT_EQ(Current(), 3);
}

TEST_F(SubMasterPages, StoreWritesTheStripsIntoTheCurrentPageUnderItsName)
{
    MakePages({"SubMPage Main", "A"}, 2);
    m_strips.strips[5].levels[7] = 200;
    // The extra 0x18 must not reach the table. The fake hands the state over unchanged and
    // PageFromStrips does not filter it, so the bits come off in ReplaceSubMasterPage.
    m_strips.strips[5].state = SUBSTATE_TOGGLE | 0x18;
    ASSERT_TRUE(StoreStripsToCurrentPage(*m_show, m_strips, true));
    const SubMasterPage& page = m_show->subMasterPages[2];
    EXPECT_STREQ(page.name, "A");
    EXPECT_EQ(page.slots[5].levels[7], 200);
    EXPECT_EQ(page.slots[5].state, SUBSTATE_TOGGLE);
    EXPECT_EQ(m_strips.flashes, 1);
    EXPECT_EQ(m_strips.state, SUBPAGE_STORED);
    // StoreStripsToCurrentPage does not mark the show itself; the mark comes with the replaced
    // page.
    EXPECT_EQ(m_show->modified.load(), 1);

    // Only 3 pages exist, so 7 is no valid current page. The flash count below stays at 1, showing
    // that a refused store gives no sign of success.
    m_show->setup.currentSubMasterPage = 7;
    EXPECT_FALSE(StoreStripsToCurrentPage(*m_show, m_strips, true));
    EXPECT_EQ(m_strips.flashes, 1);
}

TEST_F(SubMasterPages, ShowSaveAddsTheFirstFreeNumberedPageOnlyWithOnePage)
{
    MakePages({}, 0);
    // Takes the first automatic name, so the search has to go on to 002.
    SetText(m_show->subMasterPages[0].name, "SubMPage_001");
    m_strips.strips[0].levels[0] = 77;
    ASSERT_TRUE(AddSubMasterPageFromStrips(*m_show, m_strips));
    EXPECT_EQ(m_show->subMasterPageCount, 2);
    EXPECT_EQ(NameOf(1), "SubMPage_002");
    EXPECT_EQ(m_show->subMasterPages[1].slots[0].levels[0], 77);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(m_strips.name, "SubMPage_002");
    // A show save stores silently, for the added page as for the later store into it.
    EXPECT_EQ(m_strips.flashes, 0);

    // With two pages the save stores into the current one instead.
    EXPECT_FALSE(AddSubMasterPageFromStrips(*m_show, m_strips));
    m_strips.strips[0].levels[0] = 78;
    ASSERT_TRUE(SaveStripsToCurrentPage(*m_show, m_strips));
    EXPECT_EQ(m_show->subMasterPages[1].slots[0].levels[0], 78);
    EXPECT_EQ(m_strips.flashes, 0);
}

TEST_F(SubMasterPages, FullTableRefusesNewPagesAndKeepsItsCount)
{
    MakePages({}, 0);
    // Page 0 and P1 to P511 fill all 512 places.
    for (int i = 1; i < MAX_SUBMASTER_PAGES; ++i)
        AddPage(("P" + std::to_string(i)).c_str());
    EXPECT_FALSE(AddNewSubMasterPage(*m_show, "new", m_strips));
    EXPECT_EQ(m_show->subMasterPageCount, MAX_SUBMASTER_PAGES);
    // Refused because more than one page exists, before any name is looked for.
    EXPECT_FALSE(AddSubMasterPageFromStrips(*m_show, m_strips));

    // The last page of the full table goes and nothing moves.
    const std::string before = NameOf(510);
    // The highest index a page can have: there is no page behind it to move, so the shift must
    // copy nothing and read nothing past the table.
    ASSERT_TRUE(DeleteSubMasterPage(*m_show, 511, m_strips));
    EXPECT_EQ(m_show->subMasterPageCount, 511);
    EXPECT_EQ(NameOf(510), before);
}

TEST_F(SubMasterPages, CopyPasteAndEraseRewriteTheCurrentPageAndMarkTheStripsEdited)
{
    MakePages({"SubMPage Main", "A", "B"}, 2);
    SubPageCopyBuffer buffer;
    // A new buffer has copied = 0, so the paste is refused although the current page is valid.
    EXPECT_FALSE(PasteIntoCurrentSubMasterPage(*m_show, buffer, m_strips));
    ASSERT_TRUE(CopyCurrentSubMasterPage(*m_show, buffer));
    EXPECT_EQ(buffer.copied, 1);

    // Page 3 is made current without a load, so the strips can get page 2's level only from the
    // paste.
    m_show->setup.currentSubMasterPage = 3;
    ASSERT_TRUE(PasteIntoCurrentSubMasterPage(*m_show, buffer, m_strips));
    EXPECT_EQ(m_show->subMasterPages[3].slots[0].levels[0], 2);
    // Copy and paste carry the slots alone; the target page keeps its name.
    EXPECT_STREQ(m_show->subMasterPages[3].name, "B");
    EXPECT_EQ(m_strips.strips[0].levels[0], 2);
    EXPECT_EQ(m_strips.state, SUBPAGE_EDITED);
    EXPECT_EQ(m_show->modified.load(), 1);

    ASSERT_TRUE(EraseCurrentSubMasterPage(*m_show, m_strips));
    EXPECT_EQ(m_show->subMasterPages[3].slots[0].levels[0], 0);
    EXPECT_EQ(m_strips.strips[0].levels[0], 0);

    // Without a current page, copy and erase refuse as well.
    m_show->setup.currentSubMasterPage = -1;
    EXPECT_FALSE(CopyCurrentSubMasterPage(*m_show, buffer));
    EXPECT_FALSE(EraseCurrentSubMasterPage(*m_show, m_strips));
}

TEST_F(SubMasterPages, RenameNamesTheCurrentPageAndFlashesTheHeader)
{
    MakePages({"SubMPage Main", "A"}, 2);
    ASSERT_TRUE(RenameCurrentSubMasterPage(*m_show, "Scene two is long", m_strips));
    // The name's 17 characters fit the field and must come back uncut.
    EXPECT_EQ(NameOf(2), "Scene two is long");
    EXPECT_EQ(m_strips.name, "Scene two is long");
    EXPECT_EQ(m_strips.flashes, 1);
    EXPECT_EQ(m_show->modified.load(), 1);
    m_show->setup.currentSubMasterPage = -1;
    EXPECT_FALSE(RenameCurrentSubMasterPage(*m_show, "x", m_strips));
}

TEST_F(SubMasterPages, DeleteKeepsTheCurrentPageWhereItIs)
{
    // Each row deletes one of pages 1 to 3 from a table of four and says where the current index
    // ends up; a null name means that no page is current afterwards.
    struct Row {
        int deleted, current, currentAfter;
        const char* currentName;
    } rows[] = {
        {2, 3, 2, "B"},       // an earlier page: one lower, still "B"
        {3, 2, 2, "A"},       // a later page: unchanged
        {1, 0, 0, ""},        // page 0 stays page 0
        {2, 2, -1, nullptr},  // the current page itself: none current
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "delete " << row.deleted << " with " << row.current << " current");
        MakePages({"SubMPage Main", "A", "B"}, row.current);
        // A new fake for each row, as the clear count would otherwise carry over from the row
        // before.
        m_strips = FakeStrips{};
        // A level that no page holds: it stays when another page is deleted, which shows that the
        // strips were neither cleared nor loaded again.
        m_strips.strips[4].levels[0] = 9;
        ASSERT_TRUE(DeleteSubMasterPage(*m_show, row.deleted, m_strips));
        EXPECT_EQ(m_show->subMasterPageCount, 3);
        EXPECT_EQ(Current(), row.currentAfter);
        EXPECT_EQ(m_show->modified.load(), 1);
        if (row.currentName != nullptr) {
            EXPECT_EQ(NameOf(row.currentAfter), row.currentName);
            EXPECT_EQ(m_strips.clears, 0);
            EXPECT_EQ(m_strips.strips[4].levels[0], 9);
        } else {
            EXPECT_EQ(m_strips.clears, 1);
            EXPECT_EQ(m_strips.name, "");
            EXPECT_EQ(m_strips.state, SUBPAGE_EDITED);
            // A store now has no page to overwrite.
            EXPECT_FALSE(StoreStripsToCurrentPage(*m_show, m_strips, true));
        }
        // Whichever page went, the table shrank from 4 to 3, and the place freed at index 3 must
        // be zeroed, not left with a copy of the last page.
        EXPECT_EQ(m_show->subMasterPages[3].name[0], '\0');
    }
}

TEST_F(SubMasterPages, DeleteRefusesPageZeroAndIndexesOutsideTheTable)
{
    MakePages({"SubMPage Main", "A"}, 2);
    // Page 0, a negative index, the first index past the 3 pages, and one beyond the table's
    // capacity of 512.
    for (int index : {0, -1, 3, 600}) {
        EXPECT_FALSE(DeleteSubMasterPage(*m_show, index, m_strips));
        EXPECT_EQ(m_show->subMasterPageCount, 3);
        EXPECT_EQ(Current(), 2);
        EXPECT_EQ(m_show->modified.load(), 0);
    }
}

TEST_F(SubMasterPages, DeleteMovesCueActionsOfLaterPagesDownAndClearsThoseOfTheDeletedPage)
{
    MakePages({"SubMPage Main", "A", "B"}, 3);
    // The reference stays good through the delete, which edits the cues in place and moves only
    // pages.
    CueRecord& cue = m_show->cues.load()[0];
    m_show->cueCount.store(1);
    // Bits 0 to 2 switch on the three actions set below, one bit for each index.
    cue.autoSubMask = 0x7;
    cue.autoSubActions[0] = {3, 0x38, 1};  // "B": strip 3 slot 8, Load
    cue.autoSubActions[1] = {2, 0x00, 6};  // "A": the deleted page
    cue.autoSubActions[2] = {1, 0x11, 3};  // an earlier page
    ASSERT_TRUE(DeleteSubMasterPage(*m_show, 2, m_strips));
    EXPECT_EQ(cue.autoSubActions[0].page, 2);
    // Only the page number follows the shift; strip, slot and action stay as they were.
    EXPECT_EQ(cue.autoSubActions[0].stripSlot, 0x38);
    EXPECT_EQ(cue.autoSubActions[0].action, 1);
    EXPECT_EQ(cue.autoSubActions[1].page, 0);
    EXPECT_EQ(cue.autoSubActions[1].action, 0);
    EXPECT_EQ(cue.autoSubActions[2].page, 1);
    // Bit 1 went with the cleared action: 0x7 without 0x2 is 0x5. The other two actions keep their
    // places, so their bits still match.
    EXPECT_EQ(cue.autoSubMask, 0x5);
}

}  // namespace
