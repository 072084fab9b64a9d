/*
 * Checks the selection rule, the page arithmetic, the save and restore pairs of both modes, and
 * the conversion of a layer to a group. The fixture makes a scaled submaster the edit layer, and
 * its tests compare byte snapshots taken before a save with the state after the restore. Rescaling
 * afterwards shows that the source levels came back too, not just the visible output.
 */
#include "console/maindialog/ChannelEditing.h"
#include "console/maindialog/testsupport/EditLayerTestSupport.h"
#include "console/screen/ChannelGridRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(ChannelEligibility, EachTargetSelectsOnlyTheChannelsItMayEdit)
{
    // Each row pairs a flag set with an edit target. Independent channels are refused by the
    // stage, a submaster and capture, but accepted by an independent target; a parked channel is
    // the reverse for stage and independent. Devices are accepted by stage and blind only among
    // the targets listed.
    const struct {
        int32_t flags;
        int target;
        bool eligible;
    } rows[] = {
        {0, EDIT_TARGET_STAGE, true},
        {CHF_INDEPENDENT, EDIT_TARGET_STAGE, false},
        {CHF_INDEPENDENT, 5, false},
        {CHF_INDEPENDENT, EDIT_TARGET_CAPTURE, false},
        {CHF_INDEPENDENT, EDIT_TARGET_INDEPENDENT_FIRST, true},
        {CHF_PARKED, EDIT_TARGET_STAGE, true},
        {CHF_PARKED, EDIT_TARGET_INDEPENDENT_LAST, false},
        {CHF_DEVICE, EDIT_TARGET_STAGE, true},
        {CHF_DEVICE, EDIT_TARGET_BLIND, true},
        {CHF_DEVICE, 5, false},
        {CHF_DEVICE, EDIT_TARGET_CAPTURE, false},
        {CHF_DEVICE, EDIT_TARGET_INDEPENDENT_FIRST, false},
        {CHF_SELECTED | CHF_TOUCHED, 1, true},
    };
    for (const auto& row : rows) {
        // Names the failing row, since every row shares one expectation.
        SCOPED_TRACE(::testing::Message() << "flags " << row.flags << " target " << row.target);
        EXPECT_EQ(IsChannelSelectable(row.flags, row.target), row.eligible);
    }
}

TEST(ChannelPage, AChannelOutsideThePageShownBringsItsOwnPage)
{
    // Channels 127 and 128 sit on either side of a page edge: the first stays on page 0, the
    // second moves to 128. Channel 511 gives 511 / 128 = 3, so page 384.
    const struct {
        int channel, pageStart, expected;
    } rows[] = {{300, 0, 256}, {5, 0, 0}, {127, 0, 0}, {128, 0, 128}, {130, 128, 128}, {0, 384, 0}, {511, 0, 384}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(PageStartShowing(row.channel, row.pageStart), row.expected);
    }
}

// The live state with submaster 3 (edit target 3) scaled at 50 %, channels 1-6 with levels, and the
// stage's flags a mix of selected, touched, device and parked.
class LevelSaveTest : public ::testing::Test {
protected:
    // The target is chosen first so that the submaster is the edit layer the saves will find. The
    // scaled flag is set before scaling, and the effect layer gets a level and a percent so that
    // emptying it can be seen.
    void SetUp() override
    {
        InitLiveOutputState(live);
        SelectLiveEditTarget(live, 3, 0);
        LevelLayer& sub = Sub();
        sub.scaled = 1;
        const uint8_t levels[] = {255, 128, 1, 2, 254, 253};
        for (int c = 0; c < 6; ++c)
            sub.source[c] = levels[c];
        ScaleLevelLayer(sub, 50);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            live.channelFlags[c].store((c % 3 == 0 ? CHF_TOUCHED : 0) | (c == 8 ? CHF_DEVICE : 0) |
                                       (c == 2 ? CHF_PARKED : 0));
        live.effectLayer.source[4] = 99;
        live.effectLayer.percent = 30.0;
    }
    // Submaster layers are indexed from zero, so edit target 3 is element 2.
    LevelLayer& Sub() { return live.subMasterLayers[2]; }
    std::vector<int32_t> Flags() const
    {
        // The flags are atomics and can't be copied as an array, so each is loaded into a plain
        // vector that can be compared.
        std::vector<int32_t> flags;
        for (const auto& f : live.channelFlags)
            flags.push_back(f.load());
        return flags;
    }
    void ClearEditLayer() { maindialog::test::ClearEditLayerAsTheGridDoes(live); }
    // Takes a copy, so a snapshot stays as it was when the layer changes.
    static std::vector<uint8_t> Bytes(const uint8_t* levels) { return {levels, levels + CONSOLE_CHANNELS}; }

    LiveOutputState live;
    LevelSave save;
};

// A submaster at 50 % kept its output through "Chk" but lost its source and percent, so the next
// fader move emptied it: the whole layer comes back, and a rescale finds its levels.
TEST_F(LevelSaveTest, CheckModeGivesBackAScaledLayerWholeAndALaterRescaleKeepsItsLevels)
{
    const std::vector<uint8_t> output = Bytes(Sub().output), source = Bytes(Sub().source);
    // Selected before the flag snapshot, so the test can see the bit cleared by the save and set
    // again by the restore.
    live.channelFlags[4].fetch_or(CHF_SELECTED);
    const std::vector<int32_t> flagsSelected = Flags();
    SaveForCheckMode(live, save);
    ClearEditLayer();
    EXPECT_EQ(live.channelFlags[4].load() & CHF_SELECTED, 0);
    EXPECT_EQ(live.effectLayer.source[4], 0);
    EXPECT_EQ(live.effectLayer.percent, 0.0);
    // The check lights one channel through the effect layer and the operator selects others.
    live.effectLayer.source[5] = 179;
    // Channel 7 was not selected before. The restore overwrites whole flag words, so both bits
    // must be gone afterwards.
    live.channelFlags[7].fetch_or(CHF_SELECTED | CHF_TOUCHED);
    RestoreFromCheckMode(live, save);
    EXPECT_EQ(Flags(), flagsSelected);
    EXPECT_EQ(Bytes(Sub().output), output);
    EXPECT_EQ(Bytes(Sub().source), source);
    EXPECT_EQ(Sub().percent, 50.0);
    EXPECT_EQ(live.effectLayer.source[5], 0);
    // Scaling again at the same percent must reproduce the output from the restored source. At 100
    // the output equals the source, so channel index 1 gives 128.
    ScaleLevelLayer(Sub(), 50);
    EXPECT_EQ(Bytes(Sub().output), output);
    ScaleLevelLayer(Sub(), 100);
    EXPECT_EQ(Sub().output[1], 128);
}

TEST_F(LevelSaveTest, BalKeepsOnlyTheSelectedAndTheDevicesAndGivesEverythingBack)
{
    live.channelFlags[0].fetch_or(CHF_SELECTED);
    live.channelFlags[1].fetch_or(CHF_SELECTED);
    Sub().source[8] = 77;  // a device channel
    // Brings the output in line with the added device level before the snapshots are taken.
    ScaleLevelLayer(Sub(), 50);
    const std::vector<uint8_t> output = Bytes(Sub().output), source = Bytes(Sub().source);
    const std::vector<int32_t> flags = Flags();
    SaveForBalMode(live, save);
    // Indexes 2 to 5 have levels but are neither selected nor devices, so both arrays lose them; 0
    // and 1 stay as selected, 8 as a device.
    for (int c = 2; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Sub().source[c], 0);
        EXPECT_EQ(Sub().output[c], 0);
    }
    EXPECT_EQ(Sub().source[0], 255);
    EXPECT_EQ(Sub().source[1], 128);
    EXPECT_EQ(Sub().source[8], 77);
    RestoreFromBalMode(live, save);
    EXPECT_EQ(Bytes(Sub().output), output);
    EXPECT_EQ(Bytes(Sub().source), source);
    // Balance mode leaves the flags alone in both directions.
    EXPECT_EQ(Flags(), flags);
    ScaleLevelLayer(Sub(), 50);
    EXPECT_EQ(Bytes(Sub().output), output);
}

TEST_F(LevelSaveTest, BalOnALayerThatIsNotScaledClearsAndGivesBackItsSourceLevels)
{
    SelectLiveEditTarget(live, EDIT_TARGET_STAGE, 0);
    LevelLayer& stage = live.currentCueLayer;
    // Unscaled, so the source array is what the layer contributes and what the save area must
    // hold.
    stage.scaled = 0;
    stage.source[3] = 40;
    stage.source[4] = 50;
    stage.output[3] = 11;  // not read while unscaled: left alone
    live.channelFlags[4].fetch_or(CHF_SELECTED);
    SaveForBalMode(live, save);
    EXPECT_EQ(stage.source[3], 0);
    EXPECT_EQ(stage.source[4], 50);
    EXPECT_EQ(stage.output[3], 11);
    // The save area received the level before the loop zeroed it in the layer.
    EXPECT_EQ(live.savedEditLevels[3], 40);
    RestoreFromBalMode(live, save);
    EXPECT_EQ(stage.source[3], 40);
}

TEST(StripGroup, AStripsLayerGivesItsLevelsAndAMemberForEachChannelWithOne)
{
    auto layer = std::make_unique<LevelLayer>();
    std::memset(layer.get(), 0, sizeof *layer);
    layer->source[2] = 9;
    layer->source[511] = 255;
    GroupRecord group;
    // Filled with a nonzero pattern, so the zeros expected below can only come from the function
    // clearing the record.
    std::memset(&group, 0x5A, sizeof group);
    GroupFromLayer(*layer, group);
    EXPECT_EQ(group.name[0], 0);
    EXPECT_EQ(group.levels[2], 9);
    EXPECT_EQ(group.members[2], 1);
    EXPECT_EQ(group.members[511], 1);
    EXPECT_EQ(group.members[3], 0);
    EXPECT_EQ(FirstLevelIndex(*layer), 2);
    // With both levels gone, the search runs off the end and returns the channel count.
    layer->source[2] = layer->source[511] = 0;
    EXPECT_EQ(FirstLevelIndex(*layer), CONSOLE_CHANNELS);
}

}  // namespace
