// The entry field's number lists and the channels a show uses, without windows.
#include "console/views/layers/LayerChannelLists.h"

#include "console/records/LiveOutputState.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ListCase {
    const char* text;
    bool accepted;
    std::vector<LayerNumberRun> runs;
};

class NumberListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(NumberListTest, ReadsPartsAndRuns)
{
    std::vector<LayerNumberRun> runs{{9, 9}};
    EXPECT_EQ(ReadLayerNumberList(GetParam().text, runs), GetParam().accepted);
    EXPECT_EQ(runs, GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberListTest,
    ::testing::Values(ListCase{"1-12/20", true, {{1, 12}, {20, 20}}}, ListCase{"12-1", true, {{12, 1}}},
                      ListCase{"1,2", false, {}}, ListCase{"1 2", false, {}}, ListCase{"", true, {}},
                      ListCase{"5//7", true, {{5, 5}, {7, 7}}},
                      // A part with no number keeps the previous first number (0 at the start).
                      ListCase{"-", true, {{0, 0}}}, ListCase{"8/-", true, {{8, 8}, {8, 8}}},
                      ListCase{"-5", true, {{5, 5}}}, ListCase{"3-4-9", true, {{3, 4}}},
                      // Past 512 every number is invalid alike, however many digits it has.
                      ListCase{"1-999999999", true, {{1, LAYER_NUMBER_PAST}}},
                      ListCase{"99999999999999999999", true, {{LAYER_NUMBER_PAST, LAYER_NUMBER_PAST}}},
                      ListCase{"513", true, {{513, 513}}}, ListCase{"512", true, {{512, 512}}}));

// A show with one channel from each of the seven kinds of use, and levels that do not count.
class UsedChannelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        show = showfile_test::MakeEmptyShow();
        live = std::make_unique<LiveOutputState>();
    }
    std::unique_ptr<ShowObject> show;
    std::unique_ptr<LiveOutputState> live;
};

TEST_F(UsedChannelsTest, TakesEachOfTheSevenKindsAndNothingElse)
{
    SetChannelFlagBits(*live, 11, CHF_DEVICE);  // channel 12: a device
    show->cues.load()[0].levels[400] = 200;     // cue 0 does not count
    show->cueCount.store(2);
    show->cues.load()[1].levels[1] = 10;  // 2: a cue
    show->groups[0].members[2] = 0x1;     // 3: a group member
    show->groups[0].levels[300] = 90;     // a group's level alone does not count
    show->groupCount = 1;
    SubMasterSlot& slot = show->subMasterPages[1].slots[4];
    slot.levels[3] = 50;  // 4: a submaster slot
    SubMasterSlot& effectSlot = show->subMasterPages[1].slots[5];
    effectSlot.state = SUBSTATE_EFFECT;
    effectSlot.levels[450] = 50;  // an effect slot's levels do not count
    SubMasterSlot& seqSlot = show->subMasterPages[1].slots[6];
    seqSlot.state = SUBSTATE_VSEQ;
    seqSlot.levels[451] = 50;
    show->independents[7].levels[4] = 1;  // 5: an independent
    show->effects[0].channels[0] = 5;     // 6: an effect channel
    show->effects[0].channels[1] = 470;   // past its channel count: not one of its channels
    show->effects[0].channelCount = 1;
    show->effectCount.store(1);
    show->virtualSeqs[0].frameCount = 3;
    show->virtualSeqs[0].frames[2][6] = 1;    // 7: a recorded frame
    show->virtualSeqs[0].frames[3][480] = 1;  // past the frame count
    show->virtualSeqCount.store(1);

    const ChannelSet used = UsedShowChannels(*show, live.get());
    std::vector<int> channels;
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        if (used.test(i))
            channels.push_back(i);
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 5, 6, 11}));
    EXPECT_FALSE(UsedShowChannels(*show, nullptr).test(11));
}

// A damaged show's counts and channel numbers stay inside the tables.
TEST_F(UsedChannelsTest, DamagedCountsAreBounded)
{
    show->virtualSeqs[0].frameCount = 5000;
    show->virtualSeqs[1].frameCount = -3;
    show->virtualSeqCount.store(2);
    show->effects[0].channelCount = 200;
    for (uint16_t& channel : show->effects[0].channels)
        channel = 700;
    show->effectCount.store(9999);
    show->groupCount = -4;
    show->subMasterPageCount = 100000;
    const ChannelSet used = UsedShowChannels(*show, live.get());
    EXPECT_TRUE(used.none());
}

}  // namespace
