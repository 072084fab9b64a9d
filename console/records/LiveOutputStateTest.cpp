/*
 * Exercises the live output block through its free functions: scaling a level layer, binding the
 * merge sources, switching the edited layer, and resetting or freeing the state. The tests start
 * from a freshly constructed and initialised block, so the values set by InitLiveOutputState are
 * the starting point of every expectation. Levels are written straight into a layer's source
 * bytes, then a function is called and the output bytes, flags or pointers are read back. It all
 * runs on one thread, so the sharing between threads is not exercised.
 */
#include "console/records/LiveOutputState.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The block is about 100 KB, so it lives on the heap rather than inside the fixture. GoogleTest
// builds a new fixture for each test, so no levels or flags carry over, and a failed ASSERT in
// SetUp skips the test body.
struct LiveOutputStateTest : ::testing::Test {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    void SetUp() override { ASSERT_EQ(InitLiveOutputState(*state), 1); }
};

// The value is wider than a byte so that rows can pass numbers outside 0..255. The low byte is
// taken first and clamped second: 306 becomes 50, which turns 200 into 100, while -1 becomes 255
// and then 100 percent.
struct RoundingCase {
    const char* name;
    uint8_t source;
    int32_t value;
    uint8_t expected;
};

// source x percent / 100 + 0.5, truncated, computed in double.
const RoundingCase ROUNDING_CASES[] = {
    {"one at fifty rounds half up", 1, 50, 1},
    {"one at forty-nine drops to zero", 1, 49, 0},
    {"zero stays zero at full", 0, 100, 0},
    {"full at full is full", 255, 100, 255},
    {"full at zero is zero", 255, 0, 0},
    {"full at one percent", 255, 1, 3},  // 2.55 + 0.5
    {"full at fifty", 255, 50, 128},     // 127.5 + 0.5
    {"three at fifty", 3, 50, 2},        // 1.5 + 0.5
    {"five at ten", 5, 10, 1},           // 0.5 + 0.5
    {"nine at five", 9, 5, 0},           // 0.45 + 0.5
    {"only the low byte counts", 200, 256 + 50, 100},
    {"percent above full stops at full", 200, 150, 200},
    {"low byte above full stops at full", 255, 255, 255},
    {"negative value takes its low byte", 100, -1, 100},
};

}  // namespace

TEST_F(LiveOutputStateTest, ScalingRoundsHalfUpAndTruncatesAtTheEdges)
{
    // Submaster layers are scaled after initialisation; on an unscaled layer the call would leave
    // the output alone and the rows would fail.
    LevelLayer& layer = state->subMasterLayers[0];
    for (const RoundingCase& row : ROUNDING_CASES) {
        SCOPED_TRACE(row.name);
        layer.source[7] = row.source;
        ScaleLevelLayer(layer, row.value);
        EXPECT_EQ(layer.output[7], row.expected);
    }
}

TEST_F(LiveOutputStateTest, PercentAboveFullIsClampedAndNeverWrapsTheOutput)
{
    LevelLayer& layer = state->independentLayers[3];
    // The ramp runs through 0..255 twice, covering every byte value. Without the clamp, 200
    // percent would take 128 to 256, which no longer fits a byte.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        layer.source[ch] = static_cast<uint8_t>(ch & 0xFF);
    ScaleLevelLayer(layer, 200);
    EXPECT_EQ(layer.percent, 100.0);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        ASSERT_EQ(layer.output[ch], layer.source[ch]) << ch;
}

TEST_F(LiveOutputStateTest, ScalingAnUnscaledLayerChangesNothing)
{
    LevelLayer& layer = state->currentCueLayer;
    ASSERT_EQ(layer.scaled, 0);
    layer.source[0] = 200;
    // 9 and 33.0 are markers that a rescale would overwrite: 200 at 50 percent gives 100.
    layer.output[0] = 9;
    layer.percent = 33.0;
    ScaleLevelLayer(layer, 50);
    EXPECT_EQ(layer.percent, 33.0);
    EXPECT_EQ(layer.output[0], 9);
}

TEST_F(LiveOutputStateTest, InitLeavesGrandMasterFullTransportIdleAndStageEdited)
{
    EXPECT_EQ(state->grandMasterPercent.load(), 100);
    EXPECT_EQ(state->grandMasterLayer.percent, 100.0);
    EXPECT_EQ(state->transportState.load(), TRANSPORT_IDLE);
    EXPECT_EQ(state->editTarget.load(), EDIT_TARGET_STAGE);
    EXPECT_EQ(state->editLayer.load(), &state->currentCueLayer);
    EXPECT_EQ(state->fadeTableSize, 4096);
    EXPECT_EQ(state->highestSelected, -1);
}

TEST_F(LiveOutputStateTest, MergeSourcesAreBoundToScaledOutputsAndUnscaledSources)
{
    // These compare addresses, not levels. A scaled layer must be merged from its output, because
    // its source ignores the fader; an unscaled layer's output is not maintained, so its source is
    // used.
    EXPECT_EQ(state->idleSet.sources[0], state->subMasterLayers[0].output);
    EXPECT_EQ(state->idleSet.sources[LEVEL_SOURCE_CUE], state->currentCueLayer.source);
    EXPECT_EQ(state->fadingSet.sources[LEVEL_SOURCE_CUE], state->fadeOutputLayer.source);
    EXPECT_EQ(state->manualSet.sources[LEVEL_SOURCE_CUE], state->manualResult);
    EXPECT_EQ(state->freezeSet.sources[LEVEL_SOURCE_CUE], state->freezeLayer.source);
    EXPECT_EQ(state->freezeSet.sources[LEVEL_SOURCE_EFFECT], state->effectLayer.source);
    EXPECT_EQ(state->independentSources[7], state->independentLayers[7].output);
}

TEST_F(LiveOutputStateTest, EachEditTargetCodeEditsItsLayer)
{
    const struct {
        const char* name;
        int code;
        const LevelLayer* layer;
    } rows[] = {
        {"none", 0, nullptr},
        {"first submaster", 1, &state->subMasterLayers[0]},
        {"last submaster", 16, &state->subMasterLayers[15]},
        {"stage", 17, &state->currentCueLayer},
        {"blind stage edits the same layer", 18, &state->currentCueLayer},
        {"capture", 19, &state->captureLayer},
        {"first independent", 20, &state->independentLayers[0]},
        {"last independent", 27, &state->independentLayers[7]},
        {"past the last", 28, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SelectLiveEditTarget(*state, row.code, 0);
        EXPECT_EQ(state->editTarget.load(), row.code);
        EXPECT_EQ(state->editLayer.load(), row.layer);
    }
}

TEST_F(LiveOutputStateTest, CaptureWithCopyTakesTheEditedSubmasterLevels)
{
    SelectLiveEditTarget(*state, 5, 0);
    state->subMasterLayers[4].source[10] = 77;
    // The copy comes from the layer edited at the time of the call, so submaster code 5, index 4,
    // has to be selected first.
    SelectLiveEditTarget(*state, EDIT_TARGET_CAPTURE, 1);
    EXPECT_EQ(state->captureLayer.source[10], 77);
}

TEST_F(LiveOutputStateTest, CaptureWithoutCopyKeepsTheCaptureLevels)
{
    state->captureLayer.source[10] = 5;
    // The stage is being edited here, so an unwanted copy would show up as 99.
    state->currentCueLayer.source[10] = 99;
    SelectLiveEditTarget(*state, EDIT_TARGET_CAPTURE, 0);
    EXPECT_EQ(state->captureLayer.source[10], 5);
}

TEST_F(LiveOutputStateTest, LeavingTheStageDeselectsDeviceChannelsOnly)
{
    SetChannelFlagBits(*state, 0, CHF_SELECTED | CHF_DEVICE);
    SetChannelFlagBits(*state, 1, CHF_SELECTED);
    // Blind edits the same layer as the stage, so the selection survives this switch; only the
    // move to a submaster drops it, and only for channel 0.
    SelectLiveEditTarget(*state, EDIT_TARGET_BLIND, 0);
    EXPECT_TRUE(LoadChannelFlags(*state, 0) & CHF_SELECTED);
    SelectLiveEditTarget(*state, 3, 0);
    EXPECT_EQ(LoadChannelFlags(*state, 0), CHF_DEVICE);
    EXPECT_EQ(LoadChannelFlags(*state, 1), CHF_SELECTED);
}

TEST_F(LiveOutputStateTest, ResetForShowClearsLevelsButKeepsTheGrandMaster)
{
    // Only the atomic percent changes here; the layer still holds 100 until the reset carries the
    // 40 over.
    state->grandMasterPercent.store(40);
    state->subMasterLayers[2].source[3] = 100;
    state->subMasterLayers[2].percent = 50;
    state->transportState.store(TRANSPORT_GO | TRANSPORT_PAUSED);
    SetChannelFlagBits(*state, 9, CHF_PARKED);
    SelectLiveEditTarget(*state, 4, 0);

    ResetLiveStateForShow(*state);

    EXPECT_EQ(state->subMasterLayers[2].source[3], 0);
    EXPECT_EQ(state->subMasterLayers[2].scaled, 1);
    EXPECT_EQ(state->grandMasterLayer.percent, 40.0);
    EXPECT_EQ(state->transportState.load(), TRANSPORT_IDLE);
    EXPECT_EQ(LoadChannelFlags(*state, 9), 0);
    EXPECT_EQ(state->editTarget.load(), EDIT_TARGET_STAGE);
}

TEST_F(LiveOutputStateTest, FreeLeavesNothingEdited)
{
    FreeLiveOutputState(*state);
    EXPECT_EQ(state->editLayer.load(), nullptr);
    EXPECT_EQ(state->editTarget.load(), EDIT_TARGET_NONE);
}
