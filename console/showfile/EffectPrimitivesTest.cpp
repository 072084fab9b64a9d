/*
 * Checks the effect primitives on an empty show held in memory, with posted messages recorded so
 * that a test can see whether a change was announced. Tests fill the effect table through
 * AddEffect, set submaster slots by hand, run one primitive, and then compare records, slots and
 * the modified mark. The last test covers the page primitives instead, which must strip the same
 * unstored state bits that renumbering clears.
 */
#include "console/showfile/EffectPrimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;
using console_test::g_posted;

// Each test gets its own show from MakeEmptyShow. The address of m_window serves as the notify
// window; the tests here never use its value.
class EffectPrimitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        console_test::StartRecordingPosts();
        m_show->notifyWindow.store(&m_window);
    }
    void TearDown() override { console_test::StopRecordingPosts(); }

    static EffectRecord Effect(const char* name)
    {
        EffectRecord effect{};
        SetText(effect.name, name);
        effect.stepCount = 1;
        effect.speed = 100;
        return effect;
    }
    void AddFive()
    {
        for (const char* name : {"One", "Two", "Three", "Four", "Five"}) {
            int added = 0;
            ASSERT_EQ(AddEffect(*m_show, Effect(name), added), 1);
        }
    }
    SubMasterSlot& Slot(int page, int strip) { return m_show->subMasterPages[page].slots[strip]; }
    // Gives the slot a level, a preset and a fade time that differ from a new strip's, so a test
    // can tell an emptied slot from one that was only renumbered.
    void NameEffect(int page, int strip, int effect, uint32_t extraState = 0)
    {
        SubMasterSlot& slot = Slot(page, strip);
        SetText(slot.name, "Fx");
        slot.state = SUBSTATE_EFFECT | extraState;
        slot.contentNumber = static_cast<uint16_t>(effect);
        slot.levels[7] = 99;
        slot.presetLevel = 40;
        slot.fadeInTicks = 5;
    }

    int m_window = 0;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(EffectPrimitives, AddingAppendsUntilTheTableIsFullAndLeavesTheMarkToTheCaller)
{
    int added = -1;
    EXPECT_EQ(AddEffect(*m_show, Effect("Chase"), added), 1);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m_show->effectCount.load(), 1);
    EXPECT_STREQ(m_show->effects[0].name, "Chase");
    // AddEffect leaves the mark and the message to its caller, so neither may have appeared after
    // a successful add.
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_TRUE(g_posted.empty());

    // Raising the count alone is enough, since AddEffect judges a full table by the count and not
    // by what the records hold.
    m_show->effectCount.store(MAX_EFFECTS);
    EXPECT_EQ(AddEffect(*m_show, Effect("Late"), added), 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(m_show->effectCount.load(), MAX_EFFECTS);
}

TEST_F(EffectPrimitives, NamesCompareCaseSensitively)
{
    AddFive();
    EXPECT_EQ(FindEffectByName(*m_show, "Three"), 2);
    EXPECT_EQ(FindEffectByName(*m_show, "three"), -1);
    EXPECT_EQ(FindEffectByName(*m_show, "Six"), -1);
}

TEST_F(EffectPrimitives, ReplacingNeedsAnEffectThere)
{
    AddFive();
    // Five effects occupy 0 to 4, so index 5 is the first one refused, and the refusal must not
    // mark the show.
    EXPECT_EQ(ReplaceEffect(*m_show, 5, Effect("X")), 0);
    EXPECT_EQ(m_show->modified.load(), 0);
    EXPECT_EQ(ReplaceEffect(*m_show, 1, Effect("X")), 1);
    EXPECT_STREQ(m_show->effects[1].name, "X");
    EXPECT_EQ(m_show->modified.load(), 1);
}

TEST_F(EffectPrimitives, DeletingTheThirdOfFiveRenumbersTheStoredSlots)
{
    AddFive();
    const int pages = m_show->subMasterPageCount;
    ASSERT_GE(pages, 2);
    // Effect numbers here count from 0: the third effect is 2, and the fourth is 3 and must become
    // 2.
    NameEffect(0, 0, 2);                         // the deleted effect
    NameEffect(1, 5, 3, SUBSTATE_NEVER_STORED);  // the fourth, with bits no slot keeps
    NameEffect(1, 6, 1);                         // before it: unchanged
    SubMasterSlot& sequence = Slot(1, 7);        // a sequence with number 3: not an effect
    sequence.state = SUBSTATE_VSEQ;
    sequence.contentNumber = 3;
    // A page past the count is not the show's: it stays zero.
    const SubMasterPage zeroPage{};

    EXPECT_EQ(DeleteEffect(*m_show, 2), 1);
    EXPECT_EQ(m_show->effectCount.load(), 4);
    // "Four" has moved from 3 to 2 and "Five" from 4 to 3, which leaves record 4 to be zeroed.
    EXPECT_STREQ(m_show->effects[2].name, "Four");
    const EffectRecord zeroEffect{};
    EXPECT_EQ(std::memcmp(&m_show->effects[4], &zeroEffect, sizeof zeroEffect), 0);

    SubMasterSlot fresh{};
    ResetSubMasterSlot(fresh, 1);
    EXPECT_STREQ(fresh.name, "Sub 1");
    EXPECT_EQ(fresh.presetLevel, 100);
    // Comparing the whole slot proves that the level, preset and fade time set by NameEffect went
    // too, not just the name and number.
    EXPECT_EQ(std::memcmp(&Slot(0, 0), &fresh, sizeof fresh), 0);
    EXPECT_EQ(Slot(1, 5).contentNumber, 2);
    EXPECT_EQ(Slot(1, 5).state, static_cast<uint32_t>(SUBSTATE_EFFECT));
    // A renumbered slot keeps its other settings; only its number and the unstored state bits
    // change.
    EXPECT_EQ(Slot(1, 5).levels[7], 99);
    EXPECT_EQ(Slot(1, 6).contentNumber, 1);
    EXPECT_EQ(sequence.contentNumber, 3);
    EXPECT_EQ(std::memcmp(&m_show->subMasterPages[pages], &zeroPage, sizeof zeroPage), 0);
    EXPECT_EQ(m_show->modified.load(), 1);

    // Four effects remain after the deletion, so index 4, valid a moment ago, is now refused.
    EXPECT_EQ(DeleteEffect(*m_show, 4), 0);
    EXPECT_EQ(DeleteEffect(*m_show, -1), 0);
}

TEST_F(EffectPrimitives, RenumberingEmptiesAStripByItsNumberAndReachesEveryPage)
{
    AddFive();
    SubMasterPage page{};
    SetText(page.name, "Extra");
    ASSERT_EQ(AddSubMasterPage(*m_show, page), 1);
    // The added page is the last one inside the count, which shows that the walk does not stop
    // short of it.
    const int last = m_show->subMasterPageCount - 1;
    NameEffect(last, 15, 0);
    NameEffect(last, 14, 4);
    // Both slots are counted: the one naming effect 0 is emptied and the one naming 4 drops to 3.
    // Strip index 15 takes the name "Sub 16" because strip numbers start at 1.
    EXPECT_EQ(RenumberStoredEffectSlots(*m_show, 0), 2);
    EXPECT_STREQ(Slot(last, 15).name, "Sub 16");
    EXPECT_EQ(Slot(last, 15).state, 0u);
    EXPECT_EQ(Slot(last, 14).contentNumber, 3);
    EXPECT_EQ(RenumberStoredEffectSlots(*m_show, -1), 0);
}

TEST_F(EffectPrimitives, AStoredPageKeepsNoUnstoredStateBits)
{
    SubMasterPage page{};
    SetText(page.name, "Held");
    for (SubMasterSlot& slot : page.slots)
        slot.state = SUBSTATE_TOGGLE | SUBSTATE_NEVER_STORED;
    ASSERT_EQ(AddSubMasterPage(*m_show, page), 1);
    const int index = m_show->subMasterPageCount - 1;
    // The same page goes in by both routes, appended and copied over page 0, since either could
    // let the unstored bits through.
    ASSERT_EQ(ReplaceSubMasterPage(*m_show, 0, page), 1);
    for (int p : {0, index}) {
        for (const SubMasterSlot& slot : m_show->subMasterPages[p].slots)
            ASSERT_EQ(slot.state, static_cast<uint32_t>(SUBSTATE_TOGGLE)) << p;
    }
    // Replacing page 0 must leave its neighbour, page 1, as it was.
    EXPECT_STREQ(m_show->subMasterPages[1].name, SUBMASTER_PAGE_MAIN_NAME);
}

}  // namespace
