/*
 * Checks the device channel commands against a freshly laid store, with no window and no playback
 * running. The tests share one set of devices: PARs of five outputs at indexes 0 and 2, a 16-bit
 * Spot at index 1 whose outputs start at 10, and nothing at index 4. Channel arguments are indexes
 * from 0, while the remarks in the tests speak of console channels from 1. Most checks compare
 * frame bytes, park levels or flags before and after a command, so that unwanted writes show up as
 * well as missing ones.
 */
#include "console/devices/DeviceChannelCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "console/devices/testsupport/EditorDevices.h"
#include "console/devices/testsupport/SnapFixtures.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

using namespace devchantest;

namespace {

// Each test gets a new fixture object and with it a store of its own, so parked devices and
// clipboards do not carry over.
struct DeviceCommands : ::testing::Test {
    void SetUp() override
    {
        InitConsoleStore(*store);
        LayEditorDevices(*store);
        // The byte cast wraps, so output 40 holds 280 - 256 = 24. Any 256 outputs in a row hold
        // different values, which makes a byte copied from a neighbour's place visible.
        for (int i = 0; i < DEVICE_OUTPUTS; ++i)
            store->currentLevels.levels[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t* Frame() { return store->currentLevels.levels; }
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
};

TEST_F(DeviceCommands, ParkKeepsTheFrameAsParkLevelsOnTheShownDeviceOnlyAndReleaseUndoesIt)
{
    // Output 2 holds 14. Taken before parking, it shows that the park level is the earlier frame
    // byte; comparing with the frame afterwards would miss a park that changed both.
    const uint8_t before = Frame()[2];
    EXPECT_TRUE(ParkDevice(*store, 0));
    for (int output = 0; output < 5; ++output) {
        EXPECT_EQ(store->devicesState[output].load() & DEVSTATE_PARKED, DEVSTATE_PARKED) << output;
        EXPECT_EQ(store->deviceParkLevels[output], Frame()[output]) << output;
    }
    EXPECT_EQ(store->deviceParkLevels[2], before);
    // Channel 3's outputs, the same model: not parked.
    EXPECT_EQ(store->devicesState[20].load(), 0);
    EXPECT_TRUE(IsDeviceParked(*store, 0));
    EXPECT_FALSE(IsDeviceParked(*store, 2));
    // Twice: refused, nothing changes.
    EXPECT_FALSE(ParkDevice(*store, 0));
    EXPECT_TRUE(ReleaseDevice(*store, 0));
    EXPECT_FALSE(ReleaseDevice(*store, 0));
    for (int output = 0; output < 5; ++output) {
        // The whole state word is compared, not just the parked bit, so a release that left
        // another bit behind would fail.
        EXPECT_EQ(store->devicesState[output].load(), 0) << output;
        EXPECT_EQ(store->deviceParkLevels[output], 0) << output;
    }
    // No device, or a channel outside the console.
    for (int channel : {4, -1, 512, 100000}) {
        EXPECT_FALSE(ParkDevice(*store, channel)) << channel;
        EXPECT_FALSE(ReleaseDevice(*store, channel)) << channel;
    }
}

// Park parks only the shown device: the marks follow each selected device's own parked bit, so
// another selected device is neither marked "Parked" nor locked.
TEST_F(DeviceCommands, ParkMarksGoOnlyWhereTheDeviceIsParkedAndComeOffOnlyWhereItIsFree)
{
    std::atomic<int32_t> flags[CONSOLE_CHANNELS];
    for (auto& f : flags)
        f.store(0);
    // Three devices are selected but only index 0 gets parked, so a pass that marked by selection
    // alone would return 3 instead of 1.
    for (int ch : {0, 2, 6})
        flags[ch].store(CHF_SELECTED | CHF_DEVICE);
    flags[4].store(CHF_SELECTED);  // no device
    ParkDevice(*store, 0);
    EXPECT_EQ(ApplyParkMarks(flags, *store, true), 1);
    EXPECT_EQ(flags[0].load(), CHF_SELECTED | CHF_DEVICE | CHF_SNAP_MARK);
    EXPECT_EQ(flags[2].load(), CHF_SELECTED | CHF_DEVICE);
    EXPECT_EQ(flags[6].load(), CHF_SELECTED | CHF_DEVICE);
    EXPECT_EQ(flags[4].load(), CHF_SELECTED);
    // Channel 3 carries a stale mark while its device is free; channel 1 stays parked: a Release
    // of another device clears 3's mark and leaves 1's.
    flags[2].fetch_or(CHF_SNAP_MARK);
    EXPECT_EQ(ApplyParkMarks(flags, *store, false), 1);
    EXPECT_EQ(flags[0].load(), CHF_SELECTED | CHF_DEVICE | CHF_SNAP_MARK);
    EXPECT_EQ(flags[2].load(), CHF_SELECTED | CHF_DEVICE);
    // The device's own bit has to be cleared first, since the marks follow it: the same call left
    // this channel marked a moment ago.
    ReleaseDevice(*store, 0);
    EXPECT_EQ(ApplyParkMarks(flags, *store, false), 1);
    EXPECT_EQ(flags[0].load(), CHF_SELECTED | CHF_DEVICE);
    EXPECT_EQ(ApplyParkMarks(nullptr, *store, true), 0);
}

TEST_F(DeviceCommands, PasteTakesOnlyACopyOfTheSameModelAndCountLetterCaseAside)
{
    // A new store has no valid clipboard, so the paste is refused before any names are compared.
    EXPECT_FALSE(PasteDevice(*store, 2)) << "nothing copied";
    ASSERT_TRUE(CopyDevice(*store, 0));
    EXPECT_EQ(store->deviceClipboard.valid, 1);
    EXPECT_EQ(store->deviceClipboard.count, 5);
    EXPECT_STREQ(store->deviceClipboard.model, "PAR");
    // Channel 3's PAR spelled in other letters still takes it, at its own outputs.
    std::snprintf(store->devices[2].manufacturer, 32, "ACME");
    std::snprintf(store->devices[2].model, 32, "par");
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    EXPECT_TRUE(PasteDevice(*store, 2));
    // The values 0, 7, 14, 21 and 28 of outputs 0 to 4 must arrive at 20 to 24, where 140 and
    // upwards stood before.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Frame()[20 + k], before[k]) << k;
    // The Spot, a count of one less, no device: refused, the frame as it was.
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    store->devices[6].parameterCount = 5;
    store->devices[6].parameters[4].kind = 0;
    const int refused[] = {1, 4, 5, 600};
    for (int channel : refused)
        EXPECT_FALSE(PasteDevice(*store, channel)) << channel;
    std::snprintf(store->devices[2].model, 32, "PAR2");
    EXPECT_FALSE(PasteDevice(*store, 2));
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    // A damaged clipboard count is never trusted.
    std::snprintf(store->devices[2].model, 32, "PAR");
    // With the model name put back, only the count is left as a reason to refuse.
    store->deviceClipboard.count = 200;
    EXPECT_FALSE(PasteDevice(*store, 2));
}

TEST_F(DeviceCommands, PasteAllBringsBackBothUniversesExactly)
{
    EXPECT_FALSE(PasteAllDevices(*store));
    uint8_t copied[DEVICE_OUTPUTS];
    std::memcpy(copied, Frame(), DEVICE_OUTPUTS);
    CopyAllDevices(*store);
    // Every byte is overwritten with 9, so the paste has to restore both universes and not just
    // part of the frame.
    std::memset(Frame(), 9, DEVICE_OUTPUTS);
    EXPECT_TRUE(PasteAllDevices(*store));
    EXPECT_EQ(std::memcmp(copied, Frame(), DEVICE_OUTPUTS), 0);
}

TEST_F(DeviceCommands, HomeInCuesWritesTheSelectedDevicesFromTheSecondCueOn)
{
    snaptest::SnapWorld world;
    ShowObject& show = *world.show;
    DeviceCueRecord cue{};
    std::memset(cue.levels, 33, sizeof cue.levels);
    for (float number : {1.0f, 2.0f}) {
        // The two inserted cues follow device cue 0, which the show already has, hence the count
        // of 3 below.
        cue.number = number;
        ASSERT_GE(InsertDeviceCue(show, cue), 0);
    }
    ASSERT_EQ(show.deviceCueCount.load(), 3);
    // Cue 0 gets the same 33 by hand, so that the last check can tell whether homing touched it.
    std::memset(show.deviceCues.load()[0].levels, 33, DEVICE_OUTPUTS);
    int32_t flags[CONSOLE_CHANNELS] = {};
    flags[1] = CHF_SELECTED | CHF_DEVICE;  // the Spot on 2
    flags[4] = CHF_SELECTED;               // no device
    // Cleared after the inserts, so that a value other than 0 later on comes from the homing.
    show.modified.store(0);
    EXPECT_EQ(HomeSelectedDevicesInCues(show, *store, flags), 2);
    EXPECT_NE(show.modified.load(), 0);
    const DeviceCueRecord* cues = show.deviceCues.load();
    // One home byte for each of the Spot's six rows, at outputs 10 to 15. The zeros count too:
    // those levels held 33 before.
    const uint8_t homes[] = {128, 0, 100, 0, 0, 0};
    for (int c = 1; c < 3; ++c)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(cues[c].levels[10 + k], homes[k]) << c << " " << k;
    EXPECT_EQ(cues[1].levels[0], 33) << "an unselected device keeps its level";
    EXPECT_EQ(cues[0].levels[10], 33) << "device cue 0 is never changed";
}

TEST_F(DeviceCommands, RowsOfSixteenBitPairsReadBothBytes)
{
    const LiveDeviceRecord& spot = store->devices[1];
    // Row 0 is a coarse half followed by its fine half, row 1 is that fine half, and row 4 stands
    // alone.
    EXPECT_TRUE(IsSixteenBitPair(spot, 0));
    EXPECT_FALSE(IsSixteenBitPair(spot, 1));
    EXPECT_FALSE(IsSixteenBitPair(spot, 4));
    EXPECT_EQ(ParameterHomeValue(spot, 0), 128 * 256);
    EXPECT_EQ(ParameterHomeValue(spot, 2), 100 * 256);
    // Starting at -1 shows that the function writes both bounds itself.
    int low = -1, high = -1;
    ParameterRange(spot, 0, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 65535);
    ParameterRange(spot, 4, low, high);
    EXPECT_EQ(high, 255);
    // The frame pattern gives 70 and 77 here, so the expected value is 70 * 256 + 77 = 17997.
    EXPECT_EQ(ParameterFrameValue(spot, 0, Frame()), Frame()[10] * 256 + Frame()[11]);
    // A damaged address reads 0 instead of past the frame.
    LiveDeviceRecord damaged = spot;
    // The damage is done to a copy, so the Spot in the store still serves the next check.
    damaged.addresses[4] = 900;
    damaged.universe = 7;
    EXPECT_EQ(ParameterFrameValue(damaged, 4, Frame()), 0);
    // Rows run from 0 to 63 at most, so row 64 is outside any device and reads as 0.
    EXPECT_EQ(ParameterFrameValue(spot, 64, Frame()), 0);
}

TEST_F(DeviceCommands, TheMoveEditorNeedsExactlyOnePanAndOneTilt)
{
    const struct {
        const char* what;
        int channel;
        bool found;
        uint32_t flags;
    } rows[] = {
        {"the 16-bit Spot", 1, true, MOVE_CONTEXT_SINGLE | MOVE_CONTEXT_16BIT},
        {"a PAR has none", 0, false, 0},
        {"two Pans, no Tilt", 7, false, 0},
        {"no device", 4, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MoveEditorContext context;
        EXPECT_EQ(FindMoveEditorContext(*store, row.channel, context), row.found);
        // Rows without a result stop here, because the context holds nothing from the device then.
        if (!row.found)
            continue;
        EXPECT_EQ(context.flags, row.flags);
        // The context carries the console channel number, one more than the index 1 that was
        // passed in.
        EXPECT_EQ(context.channel, 2);
        EXPECT_EQ(context.panAddress, 10);
        EXPECT_EQ(context.tiltAddress, 12);
        EXPECT_EQ(context.panHome, 128);
        EXPECT_EQ(context.tiltHome, 100);
    }
    // An 8-bit pan and tilt: Single only.
    LayDevice(*store, 9, "Acme", "Scan", 1, 100, {{"Pan", PARAM_KIND_PAN}, {"Tilt", PARAM_KIND_TILT}});
    // The device was laid on console channel 9, so it is looked up at index 8. Without fine halves
    // the 16-bit flag must stay off.
    MoveEditorContext scan;
    ASSERT_TRUE(FindMoveEditorContext(*store, 8, scan));
    EXPECT_EQ(scan.flags, MOVE_CONTEXT_SINGLE);
    EXPECT_EQ(scan.panUniverse, 1);
}

}  // namespace
