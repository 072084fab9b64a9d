/*
 * Checks the preset curves at chosen inputs, their monotonic rise, the range fields, and the
 * handling of preset numbers outside the list. One test carries a generated curve further, through
 * the patch and curve tables into ComputeOutputFrame, and reads the levels back from the output
 * frame.
 */
#include <gtest/gtest.h>

#include "console/setup/UserCurvePresets.h"

#include <memory>
#include <vector>

#include "console/core/FrameHandoff.h"
#include "console/core/OutputFrame.h"
#include "console/records/DeviceRecords.h"
#include "console/records/DimmerCurves.h"
#include "console/records/LiveOutputState.h"

namespace {

// Each pair in inputOutput is an input index and the level expected there.
struct Golden {
    int preset;
    int min;
    int max;
    std::vector<std::pair<int, int>> inputOutput;
};

TEST(UserCurvePresets, GoldenPoints)
{
    // Worked points: Linear from 10 to 200 gives 10 + 190/255 = 10.75 at input 1, stored as 11.
    // Log at 127 is 255 minus the rounded Exp value at 128, 255 - 16 = 239. OldFluo is passed a
    // max of 0 to show that the generator replaces it with 255: the last level is 69 + 186 *
    // 0.9939 = 253.86, stored as 254.
    const Golden cases[] = {
        {USER_CURVE_LINEAR, 0, 255, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
        {USER_CURVE_LINEAR, 10, 200, {{0, 10}, {1, 11}, {255, 200}}},
        {USER_CURVE_PAR120V, 0, 128, {{0, 0}, {255, 127}}},
        {USER_CURVE_SQUARE_LAW, 0, 255, {{0, 0}, {16, 1}, {32, 4}, {254, 252}, {255, 255}}},
        {USER_CURVE_INV_SQUARE_LAW, 0, 255, {{0, 0}, {255, 255}, {239, 254}}},
        {USER_CURVE_SINE_UP, 0, 255, {{0, 0}, {255, 255}}},
        {USER_CURVE_SINE_DOWN, 0, 255, {{0, 0}, {255, 253}}},
        {USER_CURVE_EXP, 0, 255, {{0, 0}, {128, 16}}},
        {USER_CURVE_LOG, 0, 255, {{255, 255}, {127, 239}, {0, 4}}},
        {USER_CURVE_ASINE, 0, 255, {{0, 0}, {255, 255}}},
        {USER_CURVE_ATAN, 0, 255, {{0, 0}, {128, 128}}},
        {USER_CURVE_OLD_FLUO, 69, 0, {{0, 69}, {255, 254}}},
    };
    for (const Golden& g : cases) {
        DimmerCurveTable curve{};
        GenerateUserCurve(g.preset, g.min, g.max, curve);
        for (auto [in, out] : g.inputOutput)
            EXPECT_EQ(curve.levels[in], out) << USER_CURVE_PRESET_NAMES[g.preset] << " input " << in;
    }
}

// Equal neighbours pass, since Exp starts with a run of zeros. A level that wrapped past 255 would
// show up here as a drop.
TEST(UserCurvePresets, EveryPresetRisesFromMinToMax)
{
    for (int preset = 0; preset < USER_CURVE_PRESETS; ++preset) {
        const UserCurveRange range = UserCurvePresetRange(preset);
        DimmerCurveTable curve{};
        GenerateUserCurve(preset, range.min, range.max, curve);
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(curve.levels[i], curve.levels[i - 1]) << USER_CURVE_PRESET_NAMES[preset] << " at " << i;
    }
}

TEST(UserCurvePresets, RangeFieldsOfEachPreset)
{
    // Linear and ATan stand for the presets that reach the function's final return.
    struct Case {
        int preset;
        UserCurveRange range;
    } cases[] = {
        {USER_CURVE_LINEAR, {0, 255, true, true}},       {USER_CURVE_ATAN, {0, 255, true, true}},
        {USER_CURVE_PAR120V, {0, 128, false, false}},    {USER_CURVE_OLD_FLUO, {69, 255, true, false}},
        {USER_CURVE_SQUARE_LAW, {0, 255, false, false}}, {USER_CURVE_INV_SQUARE_LAW, {0, 255, false, false}},
    };
    for (const Case& c : cases) {
        const UserCurveRange r = UserCurvePresetRange(c.preset);
        EXPECT_EQ(r.min, c.range.min);
        EXPECT_EQ(r.max, c.range.max);
        EXPECT_EQ(r.minEditable, c.range.minEditable);
        EXPECT_EQ(r.maxEditable, c.range.maxEditable);
    }
}

// The user curve as the output stage applies it: level 0 stays dark whatever the curve says.
TEST(UserCurvePresets, ALinearTenToTwoHundredUserCurveReachesTheFrame)
{
    auto state = std::make_unique<LiveOutputState>();
    InitLiveOutputState(*state);
    std::vector<PatchEntry> patch(PATCH_ENTRY_COUNT);
    // The 4 matches curves[4], the slot that receives the user curve below.
    for (int i = 0; i < 3; ++i)
        patch[i] = PatchEntry{static_cast<int16_t>(i + 1), 255, 4, 0};
    DimmerCurveTable curves[DIMMER_CURVE_COUNT];
    BuildFixedDimmerCurves(curves);
    // Written after the fixed curves are built, so whatever that call leaves in slot 4 is
    // replaced.
    GenerateUserCurve(USER_CURVE_LINEAR, 10, 200, curves[4]);
    state->patchTable.store(patch.data());
    state->curveTable.store(curves);
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    // The sink's callback does nothing; the levels are checked in state->outputFrame.
    OutputFrameSink sink{frame, [](void*) {}, nullptr};
    FrameHandoff handoff;
    handoff.Attach(&sink);
    uint8_t deviceFrame[DEVICE_OUTPUTS] = {};
    uint8_t overrides[4][DEVICE_OUTPUTS] = {};
    uint8_t* overrideBlock[4] = {overrides[0], overrides[1], overrides[2], overrides[3]};
    // Input 255 should give 200 and input 1 should give 11. Input 0 should give 0, although the
    // curve's own entry for it is 10.
    state->currentCueLayer.source[0] = 255;
    state->currentCueLayer.source[1] = 1;
    state->currentCueLayer.source[2] = 0;
    ComputeOutputFrame(*state, deviceFrame, overrideBlock, handoff);
    EXPECT_EQ(state->outputFrame[0], 200);
    EXPECT_EQ(state->outputFrame[1], 11);
    EXPECT_EQ(state->outputFrame[2], 0);
}

TEST(UserCurvePresets, UnknownPresetLeavesTheCurve)
{
    // The presets 11 and -1 lie just past either end of the list. The 9 at index 7 differs both
    // from the cleared table and from the 7 a full-range linear curve would put there.
    DimmerCurveTable curve{};
    curve.levels[7] = 9;
    GenerateUserCurve(11, 0, 255, curve);
    GenerateUserCurve(-1, 0, 255, curve);
    EXPECT_EQ(curve.levels[7], 9);
}

}  // namespace
