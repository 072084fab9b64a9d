/*
 * Checks the direction rule, the command checks and the table operations against a small show held
 * in memory. The fixture gives every test the same three cues, and the tests work mainly on cue 2
 * with cue 1 before it, where channel levels rise, fall or stay. Selections are written as live
 * channel flags and go through the analysis, while operations take masks built by a helper.
 * Results are read straight from the cue records, so the in times in cue 2 and the out times in
 * cue 1 can both be compared.
 */
#include "console/showfile/TimeGroupOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;

using Mask = uint8_t[CONSOLE_CHANNELS];

class TimeGroupOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cues 0, 1, 2: channels 1-4 rise from cue 1 to cue 2, channel 5 falls, channel 6 stays.
        for (int i = 0; i < 3; ++i) {
            // Zeroed records have no groups and level 0 on all channels, so channels 7 and up are
            // equal in each cue and count as neither rising nor falling.
            std::memset(&Cue(i), 0, sizeof(CueRecord));
            Cue(i).number = static_cast<float>(i);
        }
        // The lookups refuse indexes at or above this count, so cue 3 is the first one outside the
        // list.
        m_show->cueCount.store(3);
        for (int c = 0; c < 4; ++c) {
            Cue(1).levels[c] = 100;
            Cue(2).levels[c] = 255;
        }
        Cue(1).levels[4] = 200;
        Cue(2).levels[4] = 50;
        Cue(1).levels[5] = Cue(2).levels[5] = 80;
        ASSERT_EQ(InitLiveOutputState(*m_live), 1);
    }
    CueRecord& Cue(int i) { return m_show->cues.load()[i]; }
    // Channels are given from 1 and stored from 0, so a list may hold 1 to CONSOLE_CHANNELS. The
    // array reference keeps sizeof at the full mask, where a plain array parameter would decay to
    // a pointer.
    static void MaskOf(std::initializer_list<int> channels, Mask& mask)
    {
        std::memset(mask, 0, sizeof mask);
        for (int ch : channels)
            mask[ch - 1] = 1;
    }
    static TimeGroup Group(const char* name, uint16_t inTime, uint16_t inDelay, uint16_t outTime, uint16_t outDelay)
    {
        TimeGroup group{};
        std::strncpy(group.name, name, sizeof group.name - 1);
        group.inTime = inTime;
        group.inDelay = inDelay;
        group.outTime = outTime;
        group.outDelay = outDelay;
        return group;
    }
    // Adds to cue 2 with cue 1 as the previous one and only an in time set. The operation does not
    // look at directions, so a test may also group channels whose levels do not rise.
    int Add(const char* name, std::initializer_list<int> channels, uint16_t inTime = 10)
    {
        Mask mask;
        MaskOf(channels, mask);
        return AddTimeGroup(*m_show, 2, 1, Group(name, inTime, 0, 0, 0), mask);
    }
    // Flags are cleared on all channels first, so nothing carries over from the case before. The
    // bits are then or-ed in, which lets channel 9 be both selected and a device.
    void Select(std::initializer_list<int> channels, std::initializer_list<int> devices = {})
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            m_live->channelFlags[c].store(0);
        for (int ch : channels)
            m_live->channelFlags[ch - 1].fetch_or(CHF_SELECTED);
        for (int ch : devices)
            m_live->channelFlags[ch - 1].fetch_or(CHF_DEVICE);
    }
    // Widens the stored numbers of cue 2 to int so a row can be compared with a plain list; entry
    // 0 is channel 1.
    std::vector<int> GroupNumbers(int last) const
    {
        std::vector<int> numbers;
        for (int c = 0; c < last; ++c)
            numbers.push_back(m_show->cues.load()[2].timeGroupOf[c]);
        return numbers;
    }

    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
    std::unique_ptr<LiveOutputState> m_live = std::make_unique<LiveOutputState>();
};

TEST_F(TimeGroupOps, DirectionRuleTakesOnlySelectionsThatAllRiseOrAllFall)
{
    struct Case {
        std::initializer_list<int> selected;
        std::initializer_list<int> devices;
        int32_t direction;
        int32_t count;
        bool device;
        const char* timeLabel;
    };
    // For channels 1 and 5 the rule counts n 2, up 1 and down 1, so neither total reaches n. For 1
    // and 9, with 9 a device, the count is 0 although two channels are selected.
    const Case cases[] = {
        {{1, 2, 3, 4}, {}, TIME_GROUP_IN, 4, false, "Tin : "},
        {{5}, {}, TIME_GROUP_OUT, 1, false, "Tout : "},
        {{1, 5}, {}, TIME_GROUP_MIXED, 2, false, "Time : "},
        {{1, 6}, {}, TIME_GROUP_MIXED, 2, false, "Time : "},  // an unchanged level spoils the set
        {{6}, {}, TIME_GROUP_MIXED, 1, false, "Time : "},
        {{}, {}, TIME_GROUP_MIXED, 0, false, "Time : "},
        {{1, 9}, {9}, TIME_GROUP_MIXED, 0, true, "Time : "},  // a selected device empties the mask
        {{1, 2}, {9}, TIME_GROUP_IN, 2, false, "Tin : "},     // an unselected device does not count
    };
    for (const Case& c : cases) {
        Select(c.selected, c.devices);
        TimeGroupSelection selection{};
        AnalyseTimeGroupSelection(*m_show, *m_live, 2, selection);
        const std::string at = "case with " + std::to_string(c.selected.size()) + " channels, first " +
                               std::to_string(c.selected.size() ? *c.selected.begin() : 0);
        EXPECT_EQ(selection.direction, c.direction) << at;
        EXPECT_EQ(selection.count, c.count) << at;
        EXPECT_EQ(selection.deviceSelected, c.device) << at;
        EXPECT_STREQ(TimeGroupTimeLabel(selection.direction), c.timeLabel) << at;
    }
    EXPECT_STREQ(TimeGroupDelayLabel(TIME_GROUP_IN), "Din : ");
    EXPECT_STREQ(TimeGroupDelayLabel(TIME_GROUP_OUT), "Dout : ");
    EXPECT_STREQ(TimeGroupDelayLabel(TIME_GROUP_MIXED), "Delay : ");
    // Cue 0 has no previous cue.
    Select({1});
    TimeGroupSelection selection{};
    AnalyseTimeGroupSelection(*m_show, *m_live, 0, selection);
    EXPECT_EQ(selection.direction, TIME_GROUP_MIXED);
}

TEST_F(TimeGroupOps, CommandChecksStopAtTheFirstRefusalWithThePagesTexts)
{
    // Channels 1 and 2 now carry number 1 and channel 3 carries 2, which leaves channel 4 as the
    // rising one still free. The checks only read the show, so all the cases below start from this
    // state.
    ASSERT_EQ(Add("A", {1, 2}), 1);
    ASSERT_EQ(Add("B", {3}), 1);
    struct Case {
        std::initializer_list<int> selected;
        int listSelection;  // -1 Add, else Modify of that group
        const char* name;
        int32_t time;
        int32_t delay;
        TimeGroupRefusal refusal;
        const char* text;  // null: a control flashes
    };
    const char* const directions =
        "Pas de circuits s\xE9lectionn\xE9s valides, ou\ncircuits avec diff\xE9rentes directions.";
    const char* const nameUsed = "Ce nom est d\xE9j\xE0 utilis\xE9.\nEntrez un nouveau nom.";
    const char* const taken = "Erreur de cr\xE9"
                              "ation.\nUn/des circuit(s) d\xE9j\xE0 utilis\xE9s dans un TimeGroup.";
    // Some rows break two rules, which fixes the order. Channels 1 and 5 are mixed and 1 is
    // already grouped, yet the direction is reported; list index 2 is past the two groups and name
    // A is in use, yet the list selection is reported. In a Modify of index 0, channel 1 passes
    // and channel 3, numbered 2, is taken.
    const Case cases[] = {
        {{4}, -1, "C", 5, 0, TIME_GROUP_ACCEPTED, nullptr},
        {{4}, -1, "a", 5, 0, TIME_GROUP_ACCEPTED, nullptr},  // names compare byte for byte
        {{4}, -1, "C", 0, 5, TIME_GROUP_ACCEPTED, nullptr},  // a delay alone is a group
        {{1, 5}, -1, "C", 5, 0, TIME_GROUP_BAD_SELECTION, directions},
        {{}, -1, "C", 5, 0, TIME_GROUP_BAD_SELECTION, directions},
        {{4}, -1, "", 5, 0, TIME_GROUP_BAD_NAME, nullptr},
        {{4}, -1, "0123456789012345678901234", 5, 0, TIME_GROUP_BAD_NAME, nullptr},  // 25 characters
        {{4}, -1, "A", 5, 0, TIME_GROUP_NAME_USED, nameUsed},
        {{4}, -1, "C", 35991, 0, TIME_GROUP_BAD_TIME, nullptr},
        {{4}, -1, "C", -1, 0, TIME_GROUP_BAD_TIME, nullptr},
        {{4}, -1, "C", 5, 36000, TIME_GROUP_BAD_DELAY, nullptr},
        {{4}, -1, "C", 0, 0, TIME_GROUP_NO_TIMES, nullptr},
        {{2, 4}, -1, "C", 5, 0, TIME_GROUP_CHANNEL_TAKEN, taken},
        {{1, 4}, 0, "A", 5, 0, TIME_GROUP_ACCEPTED, nullptr},  // Modify keeps its own name and channels
        {{1, 4}, 0, "B", 5, 0, TIME_GROUP_NAME_USED, nameUsed},
        {{3, 4}, 0, "A", 5, 0, TIME_GROUP_CHANNEL_TAKEN, taken},
        {{4}, 2, "A", 5, 0, TIME_GROUP_NO_LIST_SELECTION, nullptr},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        TimeGroupSelection selection{};
        AnalyseTimeGroupSelection(*m_show, *m_live, 2, selection);
        TimeGroup group{};
        const TimeGroupRefusal refusal =
            CheckTimeGroupCommand(*m_show, 2, c.listSelection, selection, c.name, c.time, c.delay, group);
        const std::string at = std::string("name \"") + c.name + "\" group " + std::to_string(c.listSelection) +
                               " time " + std::to_string(c.time) + " delay " + std::to_string(c.delay);
        EXPECT_EQ(refusal, c.refusal) << at;
        if (c.text == nullptr)
            EXPECT_EQ(TimeGroupWarningText(refusal), nullptr) << at;
        else
            EXPECT_STREQ(TimeGroupWarningText(refusal), c.text) << at;
        if (refusal == TIME_GROUP_ACCEPTED) {
            EXPECT_STREQ(group.name, c.name) << at;
            EXPECT_EQ(group.inTime, c.time) << at;
            EXPECT_EQ(group.inDelay, c.delay) << at;
            // Neither value can be negative, so a sum of 0 means both are 0.
            EXPECT_EQ(group.outTime + group.outDelay, 0) << at;
        }
    }
    // A falling selection fills the out pair; a cue without a previous one refuses at once.
    Select({5});
    TimeGroupSelection selection{};
    AnalyseTimeGroupSelection(*m_show, *m_live, 2, selection);
    TimeGroup group{};
    // Channel 5 goes from 200 to 50, so the same time and delay arguments land in the out pair.
    ASSERT_EQ(CheckTimeGroupCommand(*m_show, 2, -1, selection, "Down", 30, 7, group), TIME_GROUP_ACCEPTED);
    EXPECT_EQ(group.outTime, 30);
    EXPECT_EQ(group.outDelay, 7);
    EXPECT_EQ(group.inTime + group.inDelay, 0);
    // The selection still says falling from cue 2, so the refusal can only come from the cue
    // number, which is tested first.
    EXPECT_EQ(CheckTimeGroupCommand(*m_show, 0, -1, selection, "Down", 30, 7, group), TIME_GROUP_NO_CUE_PAIR);
    EXPECT_STREQ(TimeGroupWarningText(TIME_GROUP_NO_CUE_PAIR), "\nChannel Times impossibles ici.");
    EXPECT_STREQ(TimeGroupWarningText(TIME_GROUP_DEVICE_SELECTED), "\nChannelTime indisponible pou les devices.");
    EXPECT_EQ(TimeGroupWarningText(TIME_GROUP_OPERATION_REFUSED), nullptr);
}

TEST_F(TimeGroupOps, AddWritesAllFourTimesAndMarksTheShow)
{
    Cue(1).outTimes[0] = 77;  // a rising group's out values go back to the default
    Cue(1).outDelays[0] = 78;
    Cue(1).outTimes[9] = 99;  // outside the group: kept
    Mask mask;
    MaskOf({1, 2, 3, 4}, mask);
    // The flag is reset so that the 1 read afterwards can only come from this add.
    m_show->modified.store(0);
    ASSERT_EQ(AddTimeGroup(*m_show, 2, 1, Group("A", 50, 4, 0, 0), mask), 1);
    EXPECT_EQ(m_show->modified.load(), 1);
    EXPECT_EQ(Cue(2).timeGroupCount, 1);
    EXPECT_STREQ(Cue(2).timeGroups[0].name, "A");
    EXPECT_EQ(GroupNumbers(6), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Cue(2).inTimes[c], 50);
        EXPECT_EQ(Cue(2).inDelays[c], 4);
        EXPECT_EQ(Cue(1).outTimes[c], 0);
        EXPECT_EQ(Cue(1).outDelays[c], 0);
    }
    EXPECT_EQ(Cue(2).inTimes[4], 0);
    EXPECT_EQ(Cue(1).outTimes[9], 99);
    uint8_t members[CONSOLE_CHANNELS];
    ASSERT_TRUE(TimeGroupMembers(*m_show, 2, 0, members));
    EXPECT_EQ(std::vector<uint8_t>(members, members + 5), (std::vector<uint8_t>{1, 1, 1, 1, 0}));
    EXPECT_EQ(FindTimeGroupByName(*m_show, 2, "A"), 0);
    EXPECT_EQ(FindTimeGroupByName(*m_show, 2, "a"), -1);
}

TEST_F(TimeGroupOps, The129thGroupIsRefusedAndChangesNothing)
{
    // Group i takes channel i + 1, so no two groups want the same channel and the loop fills the
    // table to its last slot.
    for (int i = 0; i < CUE_TIME_GROUPS; ++i)
        ASSERT_EQ(Add(std::to_string(i).c_str(), {i + 1}), 1) << i;
    const CueRecord before = Cue(2);
    // The adds above set the flag, so it is cleared to show that the refused one leaves it alone.
    // Channel 200 is in no group, which leaves the full table as the only reason to refuse.
    m_show->modified.store(0);
    EXPECT_EQ(Add("full", {200}), 0);
    EXPECT_EQ(std::memcmp(&before, &Cue(2), sizeof before), 0);
    EXPECT_EQ(m_show->modified.load(), 0);
    // A damaged count above the table is full too.
    Cue(2).timeGroupCount = 255;
    // The add compares the raw 255 with the table size, while the count read below is capped to
    // 128.
    EXPECT_EQ(Add("full", {200}), 0);
    EXPECT_EQ(TimeGroupCountOf(*m_show, 2), CUE_TIME_GROUPS);
}

TEST_F(TimeGroupOps, SmallerModifyZeroesTheTimesOfTheChannelsThatLeave)
{
    Mask mask;
    MaskOf({1, 2, 3, 4}, mask);
    ASSERT_EQ(AddTimeGroup(*m_show, 2, 1, Group("A", 50, 4, 0, 0), mask), 1);
    MaskOf({2, 3}, mask);
    // Channels 1 and 4 leave while 2 and 3 stay, so one call covers both paths of the modify pass:
    // cleared only, and cleared then set again.
    ASSERT_EQ(ModifyTimeGroup(*m_show, 2, 1, 0, Group("A2", 20, 1, 0, 0), mask), 1);
    EXPECT_STREQ(Cue(2).timeGroups[0].name, "A2");
    EXPECT_EQ(Cue(2).timeGroupCount, 1);
    EXPECT_EQ(GroupNumbers(5), (std::vector<int>{0, 1, 1, 0, 0}));
    for (int c : {0, 3}) {
        EXPECT_EQ(Cue(2).inTimes[c], 0) << c;
        EXPECT_EQ(Cue(2).inDelays[c], 0) << c;
    }
    for (int c : {1, 2}) {
        EXPECT_EQ(Cue(2).inTimes[c], 20) << c;
        EXPECT_EQ(Cue(2).inDelays[c], 1) << c;
    }
}

TEST_F(TimeGroupOps, DeletingTheFirstOfThreeRenumbersTheOthers)
{
    // Three different in times show which group a channel's times came from after the renumbering.
    ASSERT_EQ(Add("A", {1}, 11), 1);
    ASSERT_EQ(Add("B", {2, 3}, 22), 1);
    ASSERT_EQ(Add("C", {4}, 33), 1);
    ASSERT_EQ(DeleteTimeGroup(*m_show, 2, 1, 0), 1);
    EXPECT_EQ(Cue(2).timeGroupCount, 2);
    EXPECT_STREQ(Cue(2).timeGroups[0].name, "B");
    EXPECT_STREQ(Cue(2).timeGroups[1].name, "C");
    const TimeGroup zero{};
    // The shift pulled the empty slot 3 over slot 2, so no copy of C stays behind the shortened
    // count.
    EXPECT_EQ(std::memcmp(&Cue(2).timeGroups[2], &zero, sizeof zero), 0);
    EXPECT_EQ(GroupNumbers(4), (std::vector<int>{0, 1, 1, 2}));
    // Only the deleted group's channel loses its times; for the others a delete changes the number
    // and leaves the times in place.
    EXPECT_EQ(Cue(2).inTimes[0], 0);
    EXPECT_EQ(Cue(2).inTimes[1], 22);
    EXPECT_EQ(Cue(2).inTimes[3], 33);
}

TEST_F(TimeGroupOps, OperationsLookTheCuesUpAndRefuseWhatIsNotThere)
{
    Mask mask;
    MaskOf({1}, mask);
    const TimeGroup group = Group("A", 5, 0, 0, 0);
    struct Case {
        int k;
        int p;
    };
    // Cue 3 is one past the list, first as the cue and then as the previous one; after that come a
    // negative cue, a cue paired with itself, and cue 0 whose previous index is -1.
    for (const Case c : {Case{3, 2}, Case{2, 3}, Case{-1, 0}, Case{2, 2}, Case{0, -1}}) {
        EXPECT_EQ(AddTimeGroup(*m_show, c.k, c.p, group, mask), 0) << c.k << "," << c.p;
        EXPECT_EQ(ModifyTimeGroup(*m_show, c.k, c.p, 0, group, mask), 0) << c.k << "," << c.p;
        EXPECT_EQ(DeleteTimeGroup(*m_show, c.k, c.p, 0), 0) << c.k << "," << c.p;
    }
    ASSERT_EQ(AddTimeGroup(*m_show, 2, 1, group, mask), 1);
    EXPECT_EQ(ModifyTimeGroup(*m_show, 2, 1, 1, group, mask), 0);  // no group 1
    EXPECT_EQ(DeleteTimeGroup(*m_show, 2, 1, -1), 0);
    // A channel already in a group is refused by Add and by the Modify of another group.
    EXPECT_EQ(AddTimeGroup(*m_show, 2, 1, Group("B", 5, 0, 0, 0), mask), 0);
    // The cue list shrank after the edit was built: the call looks the cue up and refuses.
    TimeGroupEdit edit{};
    edit.kind = TIME_GROUP_EDIT_DELETE;
    edit.cue = 2;
    edit.group = 0;
    // Only the count changes and the records stay in place, so the same edit is refused with 2
    // cues and succeeds once the count is 3 again.
    m_show->cueCount.store(2);
    EXPECT_EQ(ApplyTimeGroupEdit(*m_show, edit), 0);
    m_show->cueCount.store(3);
    EXPECT_EQ(ApplyTimeGroupEdit(*m_show, edit), 1);
    edit.kind = 9;
    EXPECT_EQ(ApplyTimeGroupEdit(*m_show, edit), 0);
}

TEST_F(TimeGroupOps, StoredNamesAreCutAndZeroFilled)
{
    TimeGroup group{};
    std::memset(group.name, 'x', sizeof group.name);  // no terminator at all
    Mask mask;
    MaskOf({1}, mask);
    ASSERT_EQ(AddTimeGroup(*m_show, 2, 1, group, mask), 1);
    // Building a string from the stored name relies on its terminator: 26 bytes of x went in, 24
    // are kept and the two behind them are 0.
    EXPECT_EQ(std::string(Cue(2).timeGroups[0].name), std::string(TIME_GROUP_NAME_MAX, 'x'));
    EXPECT_EQ(Cue(2).timeGroups[0].name[24], 0);
    EXPECT_EQ(Cue(2).timeGroups[0].name[25], 0);
}

}  // namespace
