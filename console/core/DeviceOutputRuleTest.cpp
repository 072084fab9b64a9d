// The per-output rule of the device layers, alone and through the output stage: each case is
// laid on its own output of one frame, so the frame and the rule are checked on the same table.
#include "console/core/DeviceOutputRule.h"

#include "console/core/OutputFrame.h"
#include "console/records/DeviceRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RuleCase {
    const char* what;
    uint8_t below, device, moverLevel, moverMask, secondLevel, secondMask;
    uint8_t want;
};

const RuleCase kCases[] = {
    {"nothing over the channel", 120, 0, 0, 0, 0, 0, 120},
    {"a device level replaces the channel", 120, 30, 0, 0, 0, 0, 30},
    {"a device level of 0 leaves the channel", 120, 0, 77, 0, 99, 0, 120},
    {"the mover over the device", 120, 30, 200, 1, 0, 0, 200},
    {"a mover writing 0 still wins", 120, 30, 0, 1, 0, 0, 0},
    {"a mover level without its mask is ignored", 120, 30, 200, 0, 0, 0, 30},
    {"the snap over the mover", 120, 30, 200, 1, 40, 1, 40},
    {"the snap over the device alone", 0, 30, 0, 0, 40, 0xFF, 40},
    {"a snap of 0 wins too", 120, 30, 200, 1, 0, 1, 0},
    {"any non-zero mask byte counts", 5, 0, 9, 0x80, 0, 0, 9},
};

TEST(DeviceOutputRule, SnapOverMoverOverDeviceFrame)
{
    for (const RuleCase& c : kCases)
        EXPECT_EQ(DeviceOutputLevel(c.below, c.device, c.moverLevel, c.moverMask, c.secondLevel, c.secondMask), c.want)
            << c.what;
}

// Output i + 1 carries case i; the channel below it comes from the cue through a linear patch.
TEST(DeviceOutputRule, TheOutputStageSendsWhatTheRuleGives)
{
    auto state = std::make_unique<LiveOutputState>();
    ASSERT_EQ(InitLiveOutputState(*state), 1);
    std::vector<PatchEntry> patch(PATCH_ENTRY_COUNT);
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
        patch[i] = PatchEntry{static_cast<int16_t>(i + 1), 255, 0, 0};
    std::vector<DimmerCurveTable> curves(DIMMER_CURVE_COUNT);
    for (DimmerCurveTable& curve : curves)
        for (int level = 0; level < 256; ++level)
            curve.levels[level] = static_cast<uint8_t>(level);
    state->patchTable.store(patch.data());
    state->curveTable.store(curves.data());
    std::vector<uint8_t> device(DEVICE_OUTPUTS), layers[4];
    for (auto& layer : layers)
        layer.assign(DEVICE_OUTPUTS, 0);
    uint8_t* block[4] = {layers[0].data(), layers[1].data(), layers[2].data(), layers[3].data()};
    int i = 0;
    for (const RuleCase& c : kCases) {
        state->currentCueLayer.source[i] = c.below;
        device[i] = c.device;
        layers[0][i] = c.moverLevel;
        layers[1][i] = c.moverMask;
        layers[2][i] = c.secondLevel;
        layers[3][i] = c.secondMask;
        ++i;
    }
    FrameHandoff noSink;
    ComputeOutputFrame(*state, device.data(), block, noSink);
    i = 0;
    for (const RuleCase& c : kCases)
        EXPECT_EQ(state->outputFrame[i++], c.want) << c.what;
    // Without device layers the channels go out as they are.
    ComputeOutputFrame(*state, nullptr, nullptr, noSink);
    i = 0;
    for (const RuleCase& c : kCases)
        EXPECT_EQ(state->outputFrame[i++], c.below) << c.what;
}

}  // namespace
