/*
 * Checks the edits made to a show's cue lists, the rule that computes a new channel level, and the
 * marks that tell which channels a show uses. The fixture owns an empty show; SetCues writes the
 * same numbers into the cue table and the device cue table, with out times derived from the slot
 * index, so a test can tell which slot a value came from. The usage tests extend that fixture with
 * a console store and a mark array. Several tests put damaged counts or addresses into the records
 * and expect a neutral answer. The rule tests need no show and call their functions directly.
 */
#include "console/showfile/CueEditOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;

class CueEditOps : public ::testing::Test {
protected:
    // Fills slot i of both tables with the same number but different times: cue slot 2 gets 102
    // and 202, device slot 2 gets 302 and 402. No value occurs twice, so a time found elsewhere
    // after an edit names its source. Slots behind the list are left alone, and so is the modified
    // mark.
    void SetCues(std::initializer_list<float> numbers)
    {
        int i = 0;
        for (float number : numbers) {
            CueRecord& cue = m_show->cues.load()[i];
            std::memset(&cue, 0, sizeof cue);
            cue.number = number;
            cue.defaultOutTime = static_cast<uint16_t>(100 + i);
            cue.defaultOutDelay = static_cast<uint16_t>(200 + i);
            DeviceCueRecord& device = m_show->deviceCues.load()[i];
            std::memset(&device, 0, sizeof device);
            device.number = number;
            device.outTime = static_cast<uint16_t>(300 + i);
            device.outDelay = static_cast<uint16_t>(400 + i);
            ++i;
        }
        m_show->cueCount.store(i);
        m_show->deviceCueCount.store(i);
    }
    std::vector<float> CueNumbers() const
    {
        std::vector<float> numbers;
        for (int i = 0; i < m_show->cueCount.load(); ++i)
            numbers.push_back(m_show->cues.load()[i].number);
        return numbers;
    }

    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(CueEditOps, NumberTextIsEmptyForCueZeroOutOfRangeNumbersAndIndexes)
{
    // Index 5 is one past the five cues. 12.34 shows how the text is cut to one decimal, "12.3",
    // while 10000 and -2 are stored cues whose numbers have no text.
    SetCues({0, 1, 12.34F, 10000, -2});
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 0), "");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 1), "1.0");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 2), "12.3");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 3), "");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 4), "");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, 5), "");
    EXPECT_STREQ(FormatCueNumberAt(*m_show, -1), "");
}

TEST_F(CueEditOps, ExactNumberFindsTheCueThatSharesItsShortText)
{
    // Both 12.3 and 12.34 read "12.3" on screen, so the search has to compare the stored numbers.
    // Cue zero sits at index 0 and still gives -1, the same answer as the missing cue 7, because
    // it is not editable.
    SetCues({0, 12.3F, 12.34F});
    EXPECT_EQ(FindEditableCueByNumber(*m_show, 12.34F), 2);
    EXPECT_EQ(FindEditableCueByNumber(*m_show, 12.3F), 1);
    EXPECT_EQ(FindEditableCueByNumber(*m_show, 0), -1);
    EXPECT_EQ(FindEditableCueByNumber(*m_show, 7), -1);
}

TEST_F(CueEditOps, DeletionHandsTheOutTimesBackAndZeroesTheFreedSlot)
{
    SetCues({0, 1, 2, 3});
    // Removing index 2 moves cue 3 down to slot 2, and the times of the removed cue, 102 and 202,
    // go to the cue before it in slot 1. Slot 3, which held cue 3, must read 0 afterwards so no
    // stale record stays behind the list.
    ASSERT_EQ(DeleteCueAt(*m_show, 2), 1);
    EXPECT_EQ(CueNumbers(), (std::vector<float>{0, 1, 3}));
    EXPECT_EQ(m_show->cues.load()[1].defaultOutTime, 102);
    EXPECT_EQ(m_show->cues.load()[1].defaultOutDelay, 202);
    EXPECT_EQ(m_show->cues.load()[3].number, 0.0F);
    EXPECT_EQ(m_show->modified.load(), 1);
    // The device table still has its four records here, since deleting a cue leaves it alone.
    // Taking out index 1 hands its out time 301 to slot 0 and moves device cue 2 into slot 1.
    ASSERT_EQ(DeleteDeviceCueAt(*m_show, 1), 1);
    EXPECT_EQ(m_show->deviceCueCount.load(), 3);
    EXPECT_EQ(m_show->deviceCues.load()[0].outTime, 301);
    EXPECT_EQ(m_show->deviceCues.load()[1].number, 2.0F);
}

TEST_F(CueEditOps, DeletionOutsideTheTableChangesNothing)
{
    SetCues({0, 1});
    m_show->modified.store(0);
    // With two cues, 2 is the first index past the end.
    for (int index : {-1, 2, 100})
        EXPECT_EQ(DeleteCueAt(*m_show, index), 0) << index;
    // Lowering the count leaves the second device record in memory, so the refusal of index 1 has
    // to come from the count.
    m_show->deviceCueCount.store(1);
    EXPECT_EQ(DeleteDeviceCueAt(*m_show, 1), 0);
    // Index 1 would be valid here, but a count above the table size makes the whole list unusable:
    // moving that many records would run past the table.
    m_show->cueCount.store(MAX_CUES + 5);  // damaged count
    EXPECT_EQ(DeleteCueAt(*m_show, 1), 0);
    EXPECT_EQ(m_show->modified.load(), 0);
}

// v is the value of the rule and c the level the channel has now. The condition tests c, and when
// it fails c comes back unchanged: with v 128 and LEVEL_IF_LOWER, 200 stays 200 but 10 becomes
// 128. Subtracting takes v from c, so 60 with v 50 gives 10. Results are held to 0..255: 100 + 200
// gives 255, and 50 - 100 gives 0.
TEST(CueEditRules, LevelRuleTable)
{
    struct Row {
        int v, c, condition, operation, expected;
    } rows[] = {
        {200, 100, LEVEL_IF_ALWAYS, LEVEL_OP_ADD, 255},   {100, 50, LEVEL_IF_ALWAYS, LEVEL_OP_SUBTRACT, 0},
        {128, 200, LEVEL_IF_LOWER, LEVEL_OP_SET, 200},    {128, 10, LEVEL_IF_LOWER, LEVEL_OP_SET, 128},
        {20, 0, LEVEL_IF_ZERO, LEVEL_OP_ADD, 20},         {20, 5, LEVEL_IF_ZERO, LEVEL_OP_ADD, 5},
        {20, 5, LEVEL_IF_ABOVE_ZERO, LEVEL_OP_ADD, 25},   {20, 0, LEVEL_IF_ABOVE_ZERO, LEVEL_OP_ADD, 0},
        {50, 60, LEVEL_IF_HIGHER, LEVEL_OP_SUBTRACT, 10}, {50, 40, LEVEL_IF_HIGHER, LEVEL_OP_SUBTRACT, 40},
        {235, 20, LEVEL_IF_ALWAYS, LEVEL_OP_ADD, 255},    {7, 7, LEVEL_IF_ALWAYS, LEVEL_OP_SUBTRACT, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ApplyLevelRule(row.v, row.c, row.condition, row.operation), row.expected)
            << row.v << " " << row.c << " " << row.condition << " " << row.operation;
}

TEST(CueEditRules, LevelFieldSaturatesInsteadOfWrapping)
{
    EXPECT_EQ(ReadLevelFieldValue("50"), 50U);
    EXPECT_EQ(ReadLevelFieldValue("  101"), 101U);
    // 4294967346 is 2^32 + 50. Arithmetic that wraps at 32 bits would turn it into a plausible
    // level of 50, so the expected answer is the largest 32-bit value instead.
    EXPECT_EQ(ReadLevelFieldValue("4294967346"), 4294967295U);
    EXPECT_EQ(ReadLevelFieldValue("99999999999999999999999"), 4294967295U);
    EXPECT_EQ(ReadLevelFieldValue("abc"), 0U);
    EXPECT_EQ(ReadLevelFieldValue(""), 0U);
}

TEST(CueEditRules, RowMarks)
{
    auto cue = std::make_unique<CueRecord>();
    std::memset(cue.get(), 0, sizeof *cue);
    EXPECT_STREQ(CueActionsMark(*cue), " ");
    EXPECT_STREQ(CueChannelTimeMark(*cue), "");
    cue->netMessageCount = 1;
    EXPECT_STREQ(CueActionsMark(*cue), "A");
    cue->timeGroupCount = 2;
    cue->timeGroups[0].outDelay = 3;
    EXPECT_STREQ(CueChannelTimeMark(*cue), "O");
    cue->timeGroups[1].inTime = 3;
    EXPECT_STREQ(CueChannelTimeMark(*cue), "IO");
    cue->timeGroups[0].outDelay = 0;
    EXPECT_STREQ(CueChannelTimeMark(*cue), "I");
    cue->timeGroupCount = 255;  // damaged: read no further than the table
    EXPECT_STREQ(CueChannelTimeMark(*cue), "I");
    // The value counts tenths of a second. 599 is 59.9 seconds; 605 is 60.5 seconds, which
    // switches to minutes and drops the half second. Zero gives five blanks, the width of the
    // other texts.
    char text[CUE_TIME_TEXT_SIZE];
    EXPECT_STREQ(TimeCellText(605, text), " 1:00");
    EXPECT_STREQ(TimeCellText(599, text), " 59.9");
    EXPECT_STREQ(TimeCellText(0, text), "     ");
}

// Reuses the show and SetCues of the base fixture for the functions that also need a console
// store.
class CueEditUsage : public CueEditOps {
protected:
    std::unique_ptr<ConsoleStore> m_store = std::make_unique<ConsoleStore>();
    uint8_t m_marks[CONSOLE_CHANNELS]{};
};

TEST_F(CueEditUsage, DeviceFrameReadsTheDimmerAndItsFineByte)
{
    // Device index 8 belongs to channel 9, so the index is the channel less one. The frame place
    // is universe * 512 + address: universe 1 and address 4 give 516, and the fine byte follows at
    // 517.
    LiveDeviceRecord& device = m_store->devices[8];
    device.channel = 9;
    device.universe = 1;
    device.dimmerAddress = 4;
    device.hasDimmerFine = 1;
    auto cue = std::make_unique<DeviceCueRecord>();
    std::memset(cue.get(), 0, sizeof *cue);
    cue->levels[512 + 4] = 0x10;
    cue->levels[512 + 5] = 0x01;
    LoadDeviceCueFrame(*m_store, cue.get());
    EXPECT_EQ(DeviceChannelCueOutput(*m_store, 8), 0x11);
    // The device fields change after the frame was loaded and the answers follow, so the output
    // function reads the device record at each call.
    device.hasDimmerFine = 0;
    EXPECT_EQ(DeviceChannelCueOutput(*m_store, 8), 0x10);
    device.dimmerAddress = -1;
    EXPECT_EQ(DeviceChannelCueOutput(*m_store, 8), 0);
    device.dimmerAddress = 70000;  // damaged
    EXPECT_EQ(DeviceChannelCueOutput(*m_store, 8), 0);
    EXPECT_EQ(DeviceChannelCueOutput(*m_store, 512), 0);
    LoadDeviceCueFrame(*m_store, nullptr);  // nothing
}

TEST_F(CueEditUsage, EachEntryMarksItsOwnKindOnly)
{
    // Each source lights a channel of its own: cue 1 channel 0, the group 39, the submaster 40,
    // the effect 41, the independent 42 and the sequence 43. A wrong mark therefore names the
    // source that leaked.
    SetCues({0, 1});
    m_show->cues.load()[1].levels[0] = 10;
    m_show->groupCount = 1;
    m_show->groups[0].members[39] = 1;
    m_show->subMasterPageCount = 1;
    m_show->subMasterPages[0].slots[0].levels[40] = 5;
    m_show->subMasterPages[0].slots[1].levels[44] = 5;
    // A slot in effect state does not count as a user of channel 44, although it holds a level
    // there.
    m_show->subMasterPages[0].slots[1].state = SUBSTATE_EFFECT;
    m_show->independents[0].levels[42] = 5;
    m_show->effectCount.store(1);
    m_show->effects[0].stepCount = 1;
    m_show->effects[0].channelCount = 1;
    m_show->effects[0].channels[0] = 41;
    m_show->effects[0].stepLevels[0][0] = 9;
    m_show->virtualSeqCount.store(1);
    m_show->virtualSeqs[0].frameCount = 1;
    m_show->virtualSeqs[0].frames[0][43] = 3;
    struct Row {
        int entry, channel;
        bool used;
    } rows[] = {
        {USAGE_ENTRY_ALL, 39, true},        {USAGE_ENTRY_GROUPS, 39, true},  {USAGE_ENTRY_CUES, 39, false},
        {USAGE_ENTRY_SUBMASTERS, 40, true}, {USAGE_ENTRY_EFFECTS, 41, true}, {USAGE_ENTRY_INDEPENDENTS, 42, true},
        {USAGE_ENTRY_SEQUENCES, 43, true},  {USAGE_ENTRY_ALL, 44, false},    {USAGE_ENTRY_SUBMASTERS, 44, false},
        {USAGE_ENTRY_CUES, 0, true},        {USAGE_ENTRY_GROUPS, 0, false},  {USAGE_ENTRY_EFFECTS, 40, false},
    };
    for (const Row& row : rows) {
        // The rows share one mark array. Channel 39 is marked by the groups row and must be
        // unmarked in the cues row after it, so a call may not keep marks from the one before.
        ComputeUsageMarks(*m_show, *m_store, row.entry, m_marks);
        EXPECT_EQ(m_marks[row.channel] != 0, row.used) << USAGE_ENTRY_NAMES[row.entry] << " " << row.channel;
    }
    // The six are channels 0, 39, 40, 41, 42 and 43; channel 44 stays out.
    EXPECT_EQ(ComputeUsageMarks(*m_show, *m_store, USAGE_ENTRY_ALL, m_marks), 6);
}

TEST_F(CueEditUsage, DamagedCountsAreClampedAndBadChannelsSkipped)
{
    // The records hold no usable level: the one effect level that is set belongs to channel 4000,
    // which lies outside the console. The right answer is therefore 0, and the counts must neither
    // lead the loops out of the tables nor, when negative, be taken as large.
    SetCues({0});
    m_show->effectCount.store(1);
    m_show->effects[0].stepCount = 200;
    m_show->effects[0].channelCount = 200;
    m_show->effects[0].channels[0] = 4000;
    m_show->effects[0].stepLevels[0][0] = 9;
    m_show->virtualSeqCount.store(1000);
    m_show->virtualSeqs[0].frameCount = 999999;
    m_show->groupCount = 100000;
    m_show->subMasterPageCount = -4;
    EXPECT_EQ(ComputeUsageMarks(*m_show, *m_store, USAGE_ENTRY_ALL, m_marks), 0);
}

}  // namespace

namespace {

// The channel loop gives what the rule gives, channel by channel, for every condition and
// operation; unselected and device channels keep their level.
TEST(CueEditRules, ChannelLoopMatchesTheRuleOfEachChannel)
{
    uint8_t marks[CONSOLE_CHANNELS];
    uint8_t start[CONSOLE_CHANNELS];
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        // Multiples of 5 are tested first, so channel 35 is unselected although 7 divides it too.
        // Channel 7 gets 0x81, selected with the extra bit, and channel 1 gets plain 0x01.
        marks[c] = c % 5 == 0 ? 0 : c % 7 == 0 ? 0x81 : 0x01;
        // 37 is odd, so 256 consecutive channels run through all 256 levels, which brings both
        // ends and the values around each v into the comparison.
        start[c] = static_cast<uint8_t>((c * 37) % 256);
    }
    // The loops run from the first to the last constant of each kind; one added beyond these ends
    // is not covered until the bounds are changed.
    for (int condition = LEVEL_IF_ALWAYS; condition <= LEVEL_IF_HIGHER; ++condition)
        for (int operation = LEVEL_OP_SET; operation <= LEVEL_OP_SUBTRACT; ++operation)
            for (int v : {0, 20, 128, 255}) {
                uint8_t levels[CONSOLE_CHANNELS];
                // The function changes the levels in place, so each combination starts from a
                // fresh copy.
                std::memcpy(levels, start, sizeof levels);
                ApplyLevelRuleToLevels(levels, marks, v, condition, operation);
                for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
                    // Just the mark value 0x01 takes the rule; 0x00 and 0x81 must both leave the
                    // start level.
                    const int expected =
                        marks[c] == 0x01 ? ApplyLevelRule(v, start[c], condition, operation) : start[c];
                    ASSERT_EQ(levels[c], expected) << condition << " " << operation << " " << v << " " << c;
                }
            }
}

}  // namespace
