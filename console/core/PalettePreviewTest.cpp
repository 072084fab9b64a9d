// The palette preview: the device's own outputs saved, blacked out and restored, whatever the
// layout of its outputs and of its neighbours', and its writes taking turns with the running tick.
#include "console/core/PalettePreview.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "platform/Timer.h"

namespace {

void LayOut(LiveDeviceRecord& device, int channel, uint16_t universe, const std::vector<std::pair<uint8_t, int>>& p)
{
    device = LiveDeviceRecord{};
    device.channel = channel;
    device.universe = universe;
    device.parameterCount = static_cast<uint8_t>(p.size());
    for (size_t j = 0; j < p.size(); ++j) {
        device.parameters[j].kind = p[j].first;
        device.addresses[j] = static_cast<uint16_t>(p[j].second);
    }
}

class PalettePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<ConsoleStore>();
        frame = store->currentLevels.levels;
    }
    std::unique_ptr<ConsoleStore> store;
    PlaybackGuard guard;
    uint8_t* frame = nullptr;
};

// The fixture of the sheet's checks: a PAR at 1-5, a device with a gap at 21, 22, 30 and a PAR
// beside it at 23-27 (0-based addresses one lower).
TEST_F(PalettePreviewTest, ADeviceWithAGapDarkensOnlyItsOwnOutputsAndGetsThemBack)
{
    LayOut(store->devices[0], 1, 0, {{2, 0}, {4, 1}, {6, 2}, {8, 3}, {12, 4}});
    LayOut(store->devices[2], 3, 0, {{2, 20}, {4, 21}, {6, 29}});
    LayOut(store->devices[3], 4, 0, {{2, 22}, {4, 23}, {6, 24}, {8, 25}, {12, 26}});
    frame[1] = 77;
    frame[29] = 99;
    frame[22] = 55;
    frame[20] = 5;
    const std::vector<uint8_t> before(frame, frame + DEVICE_OUTPUTS);
    PalettePreview preview(*store, guard);

    ASSERT_TRUE(preview.ChooseDevice(2));
    EXPECT_EQ(frame[20], 0);
    EXPECT_EQ(frame[21], 0);
    EXPECT_EQ(frame[29], 0);
    EXPECT_EQ(frame[22], 55);  // the neighbour in the gap keeps its level
    preview.PreviewOne(4, 200, true);
    EXPECT_EQ(frame[20], 255);
    EXPECT_EQ(frame[21], 200);
    EXPECT_EQ(frame[22], 55);

    ASSERT_TRUE(preview.ChooseDevice(0));  // device 3 back, the PAR dark
    EXPECT_EQ(frame[29], 99);
    EXPECT_EQ(frame[20], 5);
    EXPECT_EQ(frame[1], 0);
    preview.GoBlind();
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + DEVICE_OUTPUTS), before);
    EXPECT_FALSE(preview.Live());
    EXPECT_EQ(preview.DeviceIndex(), 0);  // the last device stays remembered
    preview.PreviewOne(4, 1, true);       // Blind writes nothing
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + DEVICE_OUTPUTS), before);
}

TEST_F(PalettePreviewTest, IntensityOpensOnlyWhenAskedAndAChannelOutsideTheConsoleIsRefused)
{
    LayOut(store->devices[1], 2, 1, {{1, 10}, {2, 11}, {23, 12}, {4, 13}, {3, 14}});
    PalettePreview preview(*store, guard);
    ASSERT_TRUE(preview.ChooseDevice(1));
    preview.PreviewOne(2, 128, false);
    EXPECT_EQ(frame[512 + 10], 0);
    EXPECT_EQ(frame[512 + 11], 128);
    const uint8_t kinds[] = {23, 0, 4};
    const uint8_t values[] = {9, 50, 60};
    preview.PreviewPairs(kinds, values, 3, true);
    EXPECT_EQ(frame[512 + 10], 255);
    EXPECT_EQ(frame[512 + 11], 255);
    EXPECT_EQ(frame[512 + 14], 255);
    EXPECT_EQ(frame[512 + 12], 9);
    EXPECT_EQ(frame[512 + 13], 60);

    EXPECT_FALSE(preview.ChooseDevice(512));  // the device before goes back, nothing more is written
    EXPECT_TRUE(preview.Live());
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        ASSERT_EQ(frame[k], 0) << k;
    preview.PreviewOne(2, 1, true);
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        ASSERT_EQ(frame[k], 0) << k;
}

// Over random layouts (gaps, shared and neighbouring outputs, outputs past the universe) and random
// choices: only the chosen device's outputs ever differ from the frame before, and Blind (or the
// preview's end) gives every byte back.
TEST_F(PalettePreviewTest, RandomLayoutsAndChoicesRestoreEveryByte)
{
    std::mt19937 random(20261220);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int devices = 1 + static_cast<int>(random() % 6);
        std::vector<int> channels;
        for (int d = 0; d < devices; ++d) {
            const int channel = static_cast<int>(random() % 16);
            std::vector<std::pair<uint8_t, int>> parameters(1 + random() % 16);
            int address = static_cast<int>(random() % 40);
            for (auto& [kind, at] : parameters) {
                kind = static_cast<uint8_t>(random() % 14);
                at = random() % 9 == 0 ? 500 + static_cast<int>(random() % 40) : address;
                address += static_cast<int>(random() % 4);  // 0: a shared output, >1: a gap
            }
            LayOut(store->devices[channel], channel + 1, static_cast<uint16_t>(random() % 2), parameters);
            channels.push_back(channel);
        }
        for (int k = 0; k < DEVICE_OUTPUTS; ++k)
            frame[k] = static_cast<uint8_t>(random());
        const std::vector<uint8_t> before(frame, frame + DEVICE_OUTPUTS);
        {
            PalettePreview preview(*store, guard);
            for (int step = 0; step < 12; ++step) {
                const int what = static_cast<int>(random() % 4);
                if (what == 0) {
                    preview.ChooseDevice(channels[random() % channels.size()]);
                } else if (what == 1) {
                    preview.GoBlind();
                } else {
                    uint8_t kinds[8], values[8];
                    for (int i = 0; i < 8; ++i) {
                        kinds[i] = static_cast<uint8_t>(random() % 14);
                        values[i] = static_cast<uint8_t>(random());
                    }
                    preview.PreviewPairs(kinds, values, 8, what == 3);
                }
                std::vector<bool> own(DEVICE_OUTPUTS, false);
                if (preview.Live() && preview.DeviceIndex() >= 0) {
                    const LiveDeviceRecord& d = store->devices[preview.DeviceIndex()];
                    for (int j = 0; j < d.parameterCount; ++j)
                        if (d.addresses[j] < UNIVERSE_OUTPUTS)
                            own[d.universe * UNIVERSE_OUTPUTS + d.addresses[j]] = true;
                }
                for (int k = 0; k < DEVICE_OUTPUTS; ++k)
                    if (!own[k])
                        ASSERT_EQ(frame[k], before[k]) << "step " << step << " output " << k;
            }
        }  // the preview's end restores as Blind does
        ASSERT_EQ(std::vector<uint8_t>(frame, frame + DEVICE_OUTPUTS), before);
        for (int c : channels)
            store->devices[c] = LiveDeviceRecord{};
    }
}

// A thousand preview sets and device choices against the running playback clock: every write takes
// its turn with the tick (the thread check runs this).
TEST(PalettePreviewTick, PreviewSetsTakeTurnsWithTheRunningTick)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    LayOut(console.Store().devices[0], 1, 0, {{2, 0}, {4, 1}, {6, 2}, {8, 3}, {12, 4}});
    LayOut(console.Store().devices[2], 3, 0, {{2, 20}, {4, 21}, {6, 29}});
    SetTickSpeedPosition(console.Clock().tickDivider, 0);
    ASSERT_TRUE(console.StartThreads());
    const uint64_t firstTick = console.Clock().ticksRun.load();
    {
        PalettePreview preview(console.Store(), console.Transport().Guard());
        uint8_t kinds[PALETTE_PREVIEW_PAIRS] = {2, 4, 6, 8, 12};
        uint8_t values[PALETTE_PREVIEW_PAIRS] = {};
        for (int i = 0; i < 1000; ++i) {
            if (i % 100 == 0)
                preview.ChooseDevice(i % 200 == 0 ? 0 : 2);
            for (int k = 0; k < 5; ++k)
                values[k] = static_cast<uint8_t>(i + k);
            preview.PreviewPairs(kinds, values, PALETTE_PREVIEW_PAIRS, i % 2 == 0);
            if (i % 50 == 0)
                console.PumpMessages(0);
        }
        // The ticks ran beside the writes.
        const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
        while (console.Clock().ticksRun.load() < firstTick + 3 && platform::MonotonicMicros() < deadline)
            console.PumpMessages(5);
    }
    console.StopThreads();
    EXPECT_GE(console.Clock().ticksRun.load(), firstTick + 3);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(console.Store().currentLevels.levels[k], 0) << k;
}

}  // namespace
