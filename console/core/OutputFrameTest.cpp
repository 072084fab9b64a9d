/*
 * Runs the output stage on a fresh state and checks what reaches the outputs, the kept channel
 * levels and the sink. A test builds a FrameFixture, writes sources, flags, switches or patch
 * entries straight into it, calls Frame() and reads the result; the merge tests call the merge
 * functions directly. The setters take indexes from 0, while Out and Channel take console numbers
 * from 1. The fixture patches one to one at full maximum on curve 0, so a level set on a channel
 * comes out unchanged. Channel levels stay in the state between frames, which some tests rely on.
 */
#include "console/core/OutputFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "console/records/DeviceRecords.h"

namespace {

// Curve 0 is linear; curves 1..4 map a level L to min(255, L + 10 x n) and 0 to 50, so that a
// test can tell which curve an output went through and that level 0 never reaches a curve.
void BuildTestCurves(DimmerCurveTable* curves)
{
    for (int n = 0; n < DIMMER_CURVE_COUNT; ++n) {
        // The cap keeps high levels from wrapping: 250 on curve 3 gives 255, where 280 cut to a
        // byte would be 24.
        for (int level = 0; level < 256; ++level)
            curves[n].levels[level] = static_cast<uint8_t>(n == 0 ? level : std::min(255, level + 10 * n));
        if (n > 0)
            curves[n].levels[0] = 50;
    }
}

// The sink member points to this object's own frame and address, so a TestSink must stay where it
// was built: a copy would still point to the first one.
struct TestSink {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    int frames = 0;
    OutputFrameSink sink{frame, [](void* self) { ++static_cast<TestSink*>(self)->frames; }, this};
};

// State, tables and sink are tied together by address (the state points to the patch and the
// curves, overrideBlock to overrides), so a fixture is used in place and not copied.
struct FrameFixture {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    DimmerCurveTable curves[DIMMER_CURVE_COUNT];
    uint8_t deviceFrame[DEVICE_OUTPUTS] = {};
    // Rows in the order the overlay reads them: mover levels, mover mask, second levels, second
    // mask.
    uint8_t overrides[4][DEVICE_OUTPUTS] = {};
    uint8_t* overrideBlock[4] = {overrides[0], overrides[1], overrides[2], overrides[3]};
    TestSink sink;

    // Declared after the sink it is attached to, so it is destroyed first.
    FrameHandoff handoff;

    FrameFixture()
    {
        InitLiveOutputState(*state);
        // Output i + 1 takes channel i + 1. Such a channel is never later than its output, so its
        // new level shows in the same frame.
        for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
            patch[i] = PatchEntry{static_cast<int16_t>(i + 1), 255, 0, 0};
        BuildTestCurves(curves);
        // The state gets the vector's own storage: entries may be edited in place between frames,
        // but the vector must not be resized.
        state->patchTable.store(patch.data());
        state->curveTable.store(curves);
        handoff.Attach(&sink.sink);
    }

    // Both steps are needed: the frame applies the stored percent only while the layer is marked
    // as scaled.
    void SetGrandMaster(uint8_t percent)
    {
        state->grandMasterPercent.store(percent);
        ScaleLevelLayer(state->grandMasterLayer, percent);
    }
    void SetCue(int c, uint8_t level) { state->currentCueLayer.source[c] = level; }
    // n counts from 0. The layer is scaled again after the write, at 100 percent, so the submaster
    // gives the level as written.
    void SetSubmaster(int n, int c, uint8_t level)
    {
        LevelLayer& layer = state->subMasterLayers[n];
        layer.source[c] = level;
        ScaleLevelLayer(layer, 100);
    }
    int Frame() { return ComputeOutputFrame(*state, deviceFrame, overrideBlock, handoff); }
    uint8_t Out(int output) const { return state->outputFrame[output - 1]; }
    uint8_t Channel(int channel) const { return state->channelLevels[channel - 1]; }
};

TEST(OutputFrame, NoShowLoadedComputesNothingAndTellsNoEngine)
{
    FrameFixture f;
    f.state->patchTable.store(nullptr);
    f.SetCue(0, 200);
    // The return value is 1 with or without a show, so the sink's count is the real proof that
    // nothing was handed on.
    EXPECT_EQ(f.Frame(), 1);
    EXPECT_EQ(f.sink.frames, 0);
    EXPECT_EQ(f.Out(1), 0);
}

TEST(OutputFrame, EveryFrameGoesToTheAttachedSink)
{
    FrameFixture f;
    f.SetCue(0, 200);
    // The first and the last output together show that the whole frame arrives.
    f.SetCue(511, 7);
    f.Frame();
    EXPECT_EQ(f.sink.frames, 1);
    EXPECT_EQ(f.sink.frame[0], 200);
    EXPECT_EQ(f.sink.frame[511], 7);
}

TEST(OutputFrame, ParkedChannelPassesTheGrandMasterRoundedHalfUp)
{
    // level x percent / 100, rounded half up: rows whose product ends in a half or above it tell
    // rounding from truncation, the row below a half tells it from rounding up.
    struct Row {
        uint8_t park;
        uint8_t percent;
        uint8_t expected;
    };
    // The stage computes (level x percent + 50) / 100 in integers: 201 at 50 gives 10,100 / 100 =
    // 101, and 255 at 33 gives 8,465 / 100 = 84.
    const Row rows[] = {
        {200, 50, 100},  // 100.0: exact
        {201, 50, 101},  // 100.5
        {255, 50, 128},  // 127.5
        {1, 50, 1},      // 0.5
        {254, 33, 84},   // 83.82
        {255, 33, 84},   // 84.15
        {255, 100, 255}, {255, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.park) + " at " + std::to_string(row.percent) + " %");
        FrameFixture f;
        f.SetGrandMaster(row.percent);
        f.state->parkLevels[0] = row.park;
        f.state->channelFlags[0].store(CHF_PARKED);
        f.SetCue(0, 255);  // the merge does not run for a parked channel
        f.Frame();
        EXPECT_EQ(f.Channel(1), row.expected);
        EXPECT_EQ(f.Out(1), row.expected);
    }
}

// Independent levels are put in after the grand master has scaled the rest, so 255 passes at 0
// percent while the cue on channel 5 becomes (255 x 0 + 50) / 100 = 0.
TEST(OutputFrame, IndependentChannelIgnoresTheGrandMaster)
{
    FrameFixture f;
    f.SetGrandMaster(0);
    f.state->channelFlags[3].store(CHF_INDEPENDENT);
    f.state->independentLayers[2].source[3] = 255;
    ScaleLevelLayer(f.state->independentLayers[2], 100);
    f.SetCue(4, 255);
    f.Frame();
    EXPECT_EQ(f.Channel(4), 255);
    EXPECT_EQ(f.Channel(5), 0) << "an ordinary channel at grand master 0 %";
}

// One patch entry for output 1, the level of console channel 10, and what output 1 must then show.
struct PatchRow {
    const char* name;
    int16_t patchedChannel;
    uint8_t maxLevel;
    uint8_t curve;
    uint8_t channelLevel;
    uint8_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PatchRow. The unary plus prints a uint8_t as a number and not as a character.
void PrintTo(const PatchRow& row, std::ostream* os)
{
    *os << row.name << " (channel " << row.patchedChannel << ", maximum " << +row.maxLevel << ", curve " << +row.curve
        << ", level " << +row.channelLevel << " gives " << +row.expected << ")";
}

class PatchedOutput : public testing::TestWithParam<PatchRow> {};

// The curve comes before the maximum: level 100 on curve 3 gives 130, which a maximum of 120 cuts
// to 120.
TEST_P(PatchedOutput, TakesItsChannelThroughCurveAndMaximum)
{
    const PatchRow& row = GetParam();
    FrameFixture f;
    f.patch[0] = PatchEntry{row.patchedChannel, row.maxLevel, row.curve, 0};
    f.SetCue(9, row.channelLevel);  // console channel 10
    f.Frame();
    f.Frame();  // a channel above the output is seen one tick late
    EXPECT_EQ(f.Out(1), row.expected);
}

// In the unpatched rows the channel less one, taken as unsigned, falls outside 0..511: 0 wraps to
// a huge number and 513 gives 512. The output's limit then becomes 0, which keeps it dark whatever
// level is looked up.
INSTANTIATE_TEST_SUITE_P(Rows, PatchedOutput,
                         testing::Values(PatchRow{"MaximumCapsFullLevel", 10, 128, 0, 255, 128},
                                         PatchRow{"MaximumCapsItsOwnLevel", 10, 128, 0, 128, 128},
                                         PatchRow{"BelowMaximumPassesUnchanged", 10, 128, 0, 127, 127},
                                         PatchRow{"CurveMapsTheLevel", 10, 255, 3, 100, 130},
                                         PatchRow{"CurveThenMaximum", 10, 120, 3, 100, 120},
                                         PatchRow{"LevelZeroGivesZeroOnCurveZero", 10, 255, 0, 0, 0},
                                         PatchRow{"LevelZeroGivesZeroOnCurveFour", 10, 255, 4, 0, 0},
                                         PatchRow{"CurveAboveFourCountsAsCurveZero", 10, 255, 9, 100, 100},
                                         PatchRow{"ChannelZeroIsUnpatched", 0, 255, 0, 200, 0},
                                         PatchRow{"NegativeChannelIsUnpatched", -3, 255, 0, 200, 0},
                                         PatchRow{"ChannelAbove512IsUnpatched", 513, 255, 0, 200, 0}),
                         [](const testing::TestParamInfo<PatchRow>& info) { return std::string(info.param.name); });

// A channel is later when its index is above the output's. Output 3 (index 2) reads channel 10
// (index 9) from the kept levels, still 0 in the first frame; output 12 (index 11) reads the new
// ones.
TEST(OutputFrame, OutputPatchedToALaterChannelLagsOneTick)
{
    FrameFixture f;
    f.patch[2] = PatchEntry{10, 255, 0, 0};   // output 3 -> channel 10: later in the loop
    f.patch[11] = PatchEntry{10, 255, 0, 0};  // output 12 -> channel 10: earlier in the loop
    f.SetCue(9, 180);
    f.Frame();
    EXPECT_EQ(f.Out(3), 0) << "channel 10 still holds the previous tick";
    EXPECT_EQ(f.Out(12), 180);
    EXPECT_EQ(f.Out(10), 180) << "one-to-one sees the same tick";
    f.Frame();
    EXPECT_EQ(f.Out(3), 180);
}

// The output pass keeps what it read of the patch and the curves between frames: an edit made in
// place between two frames, and curves taken away or given back, show at the next frame.
TEST(OutputFrame, PatchAndCurveEditsBetweenFramesShowAtTheNextFrame)
{
    // No call announces an edit: each frame compares the patch and the curves with its copies byte
    // by byte and rebuilds on a difference. The copies belong to the thread and not to the state,
    // so they also outlive a fixture.
    FrameFixture f;
    f.SetCue(9, 100);                         // channel 10
    f.SetCue(19, 60);                         // channel 20
    // Output 30 lies above both channel 10 and channel 20, so no step below is delayed by the
    // one-tick lag of later channels.
    f.patch[29] = PatchEntry{10, 255, 0, 0};  // output 30 -> channel 10
    f.Frame();
    EXPECT_EQ(f.Out(30), 100);

    f.patch[29].channel = 20;
    f.Frame();
    EXPECT_EQ(f.Out(30), 60) << "patched to another channel";

    // Curve 2 adds 20, so 60 becomes 80.
    f.patch[29].curve = 2;
    f.Frame();
    EXPECT_EQ(f.Out(30), 80) << "through another curve";

    f.curves[2].levels[60] = 7;
    f.Frame();
    EXPECT_EQ(f.Out(30), 7) << "the curve edited in place";

    f.patch[29].maxLevel = 5;
    f.Frame();
    EXPECT_EQ(f.Out(30), 5) << "under a new maximum";

    f.state->curveTable.store(nullptr);
    // The maximum of 5 has to go, or it would hide the straight level of 60. The entry still names
    // curve 2, which has no effect without a table.
    f.patch[29].maxLevel = 255;
    f.Frame();
    EXPECT_EQ(f.Out(30), 60) << "without curves every output is straight";

    // The same table as before, still holding the 7 written for level 60.
    f.state->curveTable.store(f.curves);
    f.Frame();
    EXPECT_EQ(f.Out(30), 7) << "the curves given back";

    f.SetCue(19, 0);
    f.curves[2].levels[0] = 90;
    f.Frame();
    EXPECT_EQ(f.Out(30), 0) << "level 0 stays dark whatever the curve holds for it";

    // The level goes back to 60 as well, so the darkness comes from the missing channel and not
    // from a level of 0.
    f.patch[29].channel = 0;
    f.SetCue(19, 60);
    f.Frame();
    EXPECT_EQ(f.Out(30), 0) << "unpatched";
}

struct SwitchRow {
    const char* name;
    bool overrideOn, xoutBlackout, blackout;
    uint8_t expected;
};

void PrintTo(const SwitchRow& row, std::ostream* os)
{
    *os << row.name << " (output 1 is " << +row.expected << ")";
}

class FramePrecedence : public testing::TestWithParam<SwitchRow> {};

// Output 1 carries a different value at every layer, lowest first: the patched channel 10,
// the output override 20, the device level 30, the mover 40, the second override 50, the
// XoutBO snapshot 60; during blackout the device frame passed in (30) is the whole frame.
TEST_P(FramePrecedence, TheHigherLayerWins)
{
    const SwitchRow& row = GetParam();
    FrameFixture f;
    f.SetCue(0, 10);
    // The layers are filled in alike for each row; only the three switches decide which one shows.
    f.state->outputOverrideOn.store(row.overrideOn);
    f.state->outputOverrideLevels[0] = 20;
    f.state->xoutBlackoutOn.store(row.xoutBlackout);
    f.state->xoutBlackoutSnapshot[0] = 60;
    f.state->blackoutOn.store(row.blackout);
    f.Frame();
    EXPECT_EQ(f.Out(1), row.expected);
}

// Blackout copies the device frame over everything, and the fixture leaves that frame at zero, so
// both blackout rows expect 0 even with 60 in the snapshot.
INSTANTIATE_TEST_SUITE_P(Rows, FramePrecedence,
                         testing::Values(SwitchRow{"PatchedLevel", false, false, false, 10},
                                         SwitchRow{"OutputOverride", true, false, false, 20},
                                         SwitchRow{"XoutBlackoutBeatsEverythingElse", true, true, false, 60},
                                         SwitchRow{"BlackoutBeatsXoutBlackout", true, true, true, 0},
                                         SwitchRow{"BlackoutAlone", false, false, true, 0}),
                         [](const testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

// Outputs 1 to 5 all start from a cue level of 10 and differ only in the layers above it. Output 4
// shows that the second override is laid after the mover, output 5 that a mover level counts only
// with its mask.
TEST(OutputFrame, DeviceMoverAndSecondOverrideLayOverThePatchedLevel)
{
    FrameFixture f;
    for (int c = 0; c < 5; ++c)
        f.SetCue(c, 10);
    f.deviceFrame[1] = 30;  // output 2: device
    f.deviceFrame[2] = 30;  // output 3: device, then mover
    f.overrides[0][2] = 40, f.overrides[1][2] = 1;
    f.overrides[0][3] = 40, f.overrides[1][3] = 1;  // output 4: mover, then second override
    f.overrides[2][3] = 50, f.overrides[3][3] = 1;
    f.overrides[0][4] = 40;                             // output 5: mover level without its mask
    f.overrides[0][600] = 99, f.overrides[1][600] = 1;  // second universe never reaches the frame
    f.Frame();
    EXPECT_EQ(f.Out(1), 10);
    EXPECT_EQ(f.Out(2), 30);
    EXPECT_EQ(f.Out(3), 40);
    EXPECT_EQ(f.Out(4), 50);
    EXPECT_EQ(f.Out(5), 10);
}

// The device layer has no mask, so 0 stands for no level and cannot darken an output here.
TEST(OutputFrame, DeviceLevelZeroLeavesTheDimmerLevel)
{
    FrameFixture f;
    f.SetCue(0, 77);
    f.deviceFrame[0] = 0;
    f.Frame();
    EXPECT_EQ(f.Out(1), 77);
}

// In blackout the device frame replaces the outputs instead of overlaying them, so here its zero
// does darken output 1. The channel levels are computed earlier in the frame and keep the cue's
// 200.
TEST(OutputFrame, BlackoutSendsOnlyTheDeviceFramePassedIn)
{
    FrameFixture f;
    f.SetCue(0, 200);
    f.SetCue(1, 200);
    f.deviceFrame[1] = 128;  // a device parameter's blackout value
    f.state->blackoutOn.store(1);
    f.Frame();
    EXPECT_EQ(f.Out(1), 0);
    EXPECT_EQ(f.Out(2), 128);
    EXPECT_EQ(f.Channel(1), 200) << "channel levels still follow the show";
}

struct MergeRow {
    const char* name;
    uint8_t submaster, cue, effect;
    uint8_t level;
    uint8_t submasterWon;
};

void PrintTo(const MergeRow& row, std::ostream* os)
{
    *os << row.name << " (submaster " << +row.submaster << ", cue " << +row.cue << ", effect " << +row.effect
        << " gives " << +row.level << ")";
}

class HighestTakesPrecedence : public testing::TestWithParam<MergeRow> {};

TEST_P(HighestTakesPrecedence, FlagSaysWhetherASubmasterGaveTheLevel)
{
    const MergeRow& row = GetParam();
    FrameFixture f;
    f.SetSubmaster(6, 0, row.submaster);
    f.SetCue(0, row.cue);
    f.state->effectLayer.source[0] = row.effect;
    // 9 is neither of the two flag values, so a flag left unwritten would fail the test.
    uint8_t won = 9;
    EXPECT_EQ(MergeChannelLevels(*f.state, 0, false, TRANSPORT_IDLE, &won), row.level);
    EXPECT_EQ(won, row.submasterWon);
    EXPECT_EQ(f.state->mergeFlag, row.submasterWon);
    EXPECT_EQ(f.state->mergeMaximum, row.level);
    EXPECT_EQ(f.state->activeSet, &f.state->idleSet);
}

// The cue and the effect are compared after the submasters and win ties: 120 against 120 clears
// the flag, and so does 0 against 0.
INSTANTIATE_TEST_SUITE_P(Rows, HighestTakesPrecedence,
                         testing::Values(MergeRow{"SubmasterAbove", 150, 100, 0, 150, 1},
                                         MergeRow{"CueAbove", 100, 150, 0, 150, 0},
                                         MergeRow{"EqualLevelsGoToTheCue", 120, 120, 0, 120, 0},
                                         MergeRow{"EffectAbove", 100, 50, 140, 140, 0},
                                         MergeRow{"AllZero", 0, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<MergeRow>& info) { return std::string(info.param.name); });

// The frame merges a block of channels at a time, MergeChannelLevels one channel; the two must
// agree on both the level and the flag.
TEST(OutputFrame, FrameMergeAgreesWithTheOneChannelMerge)
{
    FrameFixture f;
    // A fixed seed repeats the same levels on every run, so a failing channel can be looked at
    // again.
    uint32_t seed = 12345;
    // Takes the top byte, because the low bits of such a generator repeat after a short period.
    // The unsigned product wraps by design.
    auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24); };
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        for (int s = 0; s < SUBMASTER_STRIPS; ++s)
            f.SetSubmaster(s, c, next() & 0x7F);  // often below the cue, sometimes tied
        f.SetCue(c, next() & 0x7F);
        f.state->effectLayer.source[c] = (c % 3 == 0) ? next() & 0x7F : 0;
    }
    // Away from the stage the frame clears CHF_SUBMASTER_OWNED, and the flag could not be compared
    // with the merge.
    f.state->editTarget.store(EDIT_TARGET_STAGE);
    f.Frame();
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        SCOPED_TRACE(testing::Message() << "channel index " << c);
        uint8_t won = 0;
        // Nothing is parked, independent or scaled down here, so the frame's channel level is the
        // merged level itself.
        EXPECT_EQ(MergeChannelLevels(*f.state, c, false, TRANSPORT_IDLE, &won), f.Channel(c + 1));
        EXPECT_EQ(won == 1, (LoadChannelFlags(*f.state, c) & CHF_SUBMASTER_OWNED) != 0);
    }
}

TEST(OutputFrame, TransportAndFreezeChooseTheSourceSet)
{
    FrameFixture f;
    f.state->currentCueLayer.source[0] = 10;
    f.state->fadeOutputLayer.source[0] = 20;
    f.state->manualResult[0] = 30;
    f.state->freezeLayer.source[0] = 40;
    // Each source set holds its own level, so the result names the set. GO with the paused bit is
    // neither idle nor manual and stays with the fade's 20; the freeze row passes GO to show that
    // freeze is asked first.
    struct {
        bool freeze;
        int32_t transport;
        uint8_t level;
    } rows[] = {
        {false, TRANSPORT_IDLE, 10}, {false, TRANSPORT_GO, 20},        {false, TRANSPORT_GO | TRANSPORT_PAUSED, 20},
        {false, TRANSPORT_BACK, 20}, {false, TRANSPORT_MANUAL_XF, 30}, {true, TRANSPORT_GO, 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "transport " << row.transport << " freeze " << row.freeze);
        EXPECT_EQ(MergeChannelLevels(*f.state, 0, row.freeze, row.transport), row.level);
    }
}

TEST(OutputFrame, SubmasterOwnedFollowsTheMergeOnlyWhileTheStageIsEdited)
{
    FrameFixture f;
    f.SetSubmaster(0, 0, 200);
    f.SetCue(0, 100);
    f.SetCue(1, 100);
    f.state->editTarget.store(EDIT_TARGET_STAGE);
    f.Frame();
    EXPECT_TRUE(LoadChannelFlags(*f.state, 0) & CHF_SUBMASTER_OWNED);
    EXPECT_FALSE(LoadChannelFlags(*f.state, 1) & CHF_SUBMASTER_OWNED);
    // The submaster still gives the level of 200, but the next frame must take the flag away.
    f.state->editTarget.store(EDIT_TARGET_BLIND);
    f.Frame();
    EXPECT_FALSE(LoadChannelFlags(*f.state, 0) & CHF_SUBMASTER_OWNED);
}

// Bit n excludes the submaster with index n: without bit 3 the highest is 150, with it 100, and
// with all sixteen bits set only the cue's 50 is left.
TEST(OutputFrame, RecorderMergeSkipsExcludedSubmasters)
{
    FrameFixture f;
    f.SetCue(0, 50);
    f.SetSubmaster(0, 0, 100);
    f.SetSubmaster(3, 0, 150);
    f.state->effectLayer.source[0] = 255;  // no part in the recorder's merge
    EXPECT_EQ(MergeStageAndSubmasters(*f.state, 0, 0), 150);
    EXPECT_EQ(MergeStageAndSubmasters(*f.state, 0, 1u << 3), 100);
    EXPECT_EQ(MergeStageAndSubmasters(*f.state, 0, 0xFFFF), 50);
}

}  // namespace
