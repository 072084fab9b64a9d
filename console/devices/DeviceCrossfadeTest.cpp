/*
 * Checks the device-cue fade by running it tick by tick on an in-memory store and comparing output
 * levels, fade tables, counters and the transport state. DeviceFixture owns the store, an outgoing
 * cue, an incoming cue and a setup; a test fills these, loads them into the store, has
 * PrepareDeviceCrossfade work out the steps, then calls StepDeviceCrossfade once per tick until it
 * returns 0. The order matters, since the steps depend on the levels and times just loaded.
 * Table-driven suites repeat one check over rows of numbers, while single tests cover parking,
 * snapping, recording and damaged patch data.
 */
#include "console/devices/DeviceCrossfade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "console/devices/DeviceOperations.h"

namespace {

struct Parameter {
    uint8_t kind;
    uint32_t flags;
    uint16_t address;
    uint8_t home = 0;
};

struct DeviceFixture {
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<DeviceCueRecord> from = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<DeviceCueRecord> to = std::make_unique<DeviceCueRecord>();
    SetupShow setup{};

    DeviceFixture() { InitConsoleStore(*store); }

    // Puts a device straight into the store, as an installed show would.
    void AddDevice(int channel, uint16_t universe, std::initializer_list<Parameter> parameters)
    {
        // Channels count from 1 and the table from 0, so channel 5 lands in devices[4].
        LiveDeviceRecord& device = store->devices[channel - 1];
        device.channel = channel;
        device.universe = universe;
        int i = 0;
        for (const Parameter& p : parameters) {
            device.parameters[i].kind = p.kind;
            device.parameters[i].flags = p.flags;
            device.parameters[i].homeValue = p.home;
            device.addresses[i] = p.address;
            ++i;
        }
        device.parameterCount = static_cast<uint8_t>(i);
    }
    void Load()
    {
        LoadDeviceCrossfadeOwnTimes(*store, from.get(), to.get(), setup);
        PrepareDeviceCrossfade(*store);
    }
    uint8_t Level(int k) const { return store->currentLevels.levels[k]; }
    // Marks the output only. The level frame takes the park level when a loader next runs, so
    // tests park an output before the load that should see it.
    void Park(int k, uint8_t level)
    {
        store->devicesState[k].store(DEVSTATE_PARKED);
        store->deviceParkLevels[k] = level;
    }
};

constexpr uint32_t COARSE = DEVPARAM_16BIT_COARSE;
constexpr uint32_t FINE = DEVPARAM_16BIT_FINE;

struct WideRow {
    const char* name;
    uint16_t from, to;
    int16_t time;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the row type's
// namespace; without it a failing row is printed as raw bytes.
void PrintTo(const WideRow& row, std::ostream* os)
{
    *os << row.name << std::hex << " (0x" << row.from << " to 0x" << row.to << std::dec << " in " << row.time << ")";
}

class SixteenBitParameter : public testing::TestWithParam<WideRow> {};

TEST_P(SixteenBitParameter, FadesAsOneValueOnCoarseAndFine)
{
    const WideRow& row = GetParam();
    DeviceFixture f;
    f.AddDevice(1, 0, {{PARAM_KIND_PAN, COARSE, 10}, {PARAM_KIND_PAN_FINE, FINE, 11}});
    f.from->levels[10] = row.from >> 8, f.from->levels[11] = row.from & 0xFF;
    f.to->levels[10] = row.to >> 8, f.to->levels[11] = row.to & 0xFF;
    f.from->outTime = row.time;
    f.to->inTime = row.time;
    f.Load();
    const double step = (static_cast<double>(row.to) - row.from) / row.time;
    for (int tick = 1; tick <= row.time; ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        const int running = StepDeviceCrossfade(*f.store);
        // The two bytes must move as one number, rounded to the nearest. For 0x00F0 to 0x0130 in 4
        // the step is 16, so tick 1 gives 256: coarse goes from 0 to 1 as fine wraps from 0xF0 to
        // 0x00. The last tick is held to the exact target, free of any rounding in the step.
        const int value = tick < row.time ? static_cast<int>(row.from + tick * step + 0.5) : row.to;
        EXPECT_EQ(f.Level(10), value >> 8) << "coarse";
        EXPECT_EQ(f.Level(11), value & 0xFF) << "fine";
        EXPECT_EQ(running, tick < row.time ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SixteenBitParameter,
                         testing::Values(WideRow{"PassesCoarseTwoFineZero", 0x0100, 0x0300, 2},
                                         WideRow{"FineCarriesIntoCoarse", 0x00F0, 0x0130, 4},
                                         WideRow{"Falling", 0xFF00, 0x1234, 7},
                                         WideRow{"ZeroTimeJumps", 0x0000, 0xABCD, 0}),
                         [](const testing::TestParamInfo<WideRow>& info) { return std::string(info.param.name); });

// Universe 1, address 0 is output 512, so the output just before it belongs to universe 0 and
// can't be this fine byte's coarse partner. With no partner its fade step is 0, and it stays at 0
// although the cue asks for 200 in 2 ticks.
TEST(DeviceCrossfade, FineByteAtAddressZeroDoesNotMove)
{
    DeviceFixture f;
    f.AddDevice(1, 1, {{PARAM_KIND_PAN_FINE, FINE, 0}});
    f.to->levels[512] = 200;
    f.to->inTime = 2;
    f.Load();
    EXPECT_EQ(f.store->deviceFadeStep[512], 0);
    StepDeviceCrossfade(*f.store);
    StepDeviceCrossfade(*f.store);
    EXPECT_EQ(f.Level(512), 0);
}

TEST(DeviceCrossfade, SnapParameterJumpsWhenItsDelayHasRunOut)
{
    DeviceFixture f;
    f.AddDevice(1, 0, {{20, DEVPARAM_SNAP, 5}, {21, 0, 6}});
    f.to->levels[5] = 200;
    f.to->levels[6] = 200;
    f.to->inTime = 100;
    // Output 5 waits through ticks 1 to 3 and jumps straight to 200 on tick 4. Output 6 has no
    // delay and climbs by 200 / 100 = 2 a tick, which makes 8 after the same four ticks.
    f.to->inDelays[5] = 3;
    f.Load();
    for (int tick = 1; tick <= 3; ++tick) {
        StepDeviceCrossfade(*f.store);
        EXPECT_EQ(f.Level(5), 0) << "tick " << tick;
    }
    StepDeviceCrossfade(*f.store);
    EXPECT_EQ(f.Level(5), 200) << "snap";
    EXPECT_EQ(f.Level(6), 8) << "a fade parameter moves in steps";
}

// The cues ask output 7 to go from 0 to 255 in 3 ticks, but parking overrides both ends when the
// fade is loaded, so it starts, runs and finishes at 33.
TEST(DeviceCrossfade, ParkedOutputKeepsItsParkLevelThroughTheFade)
{
    DeviceFixture f;
    f.AddDevice(1, 0, {{20, 0, 7}});
    f.Park(7, 33);
    f.from->levels[7] = 0;
    f.to->levels[7] = 255;
    f.to->inTime = 3;
    f.Load();
    EXPECT_EQ(f.Level(7), 33) << "loaded as its park level";
    while (StepDeviceCrossfade(*f.store))
        EXPECT_EQ(f.Level(7), 33);
    EXPECT_EQ(f.Level(7), 33);
}

TEST(DeviceCrossfade, IdenticalCuesStillLastTheComputedLength)
{
    DeviceFixture f;
    f.from->levels[3] = f.to->levels[3] = 90;
    f.from->outTime = 4;
    f.from->outDelay = 2;
    f.to->inTime = 3;
    f.Load();
    // The outgoing half needs 2 + 4 = 6 ticks and the incoming half 0 + 3 = 3; the longer one sets
    // the length, even though no level changes.
    EXPECT_EQ(f.store->deviceFadeLength.load(), 6);
    // Starts at 1 to count the final tick, whose return of 0 ends the loop before the increment.
    int ticks = 1;
    while (StepDeviceCrossfade(*f.store))
        ++ticks;
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(f.Level(3), 90);
}

TEST(DeviceCrossfade, WaitHoldsTheFadeUnlessTimeWaitIsDisabled)
{
    DeviceFixture f;
    f.to->waitTime = 2;
    f.to->levels[0] = 100;
    f.Load();
    EXPECT_EQ(f.store->waitLeft, 2);
    // The option is read when the cues are loaded, so it takes a second Load to bring the wait
    // from 2 to 0.
    f.setup.options = SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    f.Load();
    EXPECT_EQ(f.store->waitLeft, 0);
}

// A time of 0 in a cue's per-output table means the output has none of its own. Output 4 keeps its
// 7, while output 5 takes the goto time of 25 for both halves and no delay.
TEST(DeviceCrossfade, GotoTimeServesOnlyOutputsWithoutTimesOfTheirOwn)
{
    DeviceFixture f;
    f.setup.gotoTime = 25;
    f.to->inTimes[4] = 7;
    LoadDeviceCrossfadeGotoTime(*f.store, f.from.get(), f.to.get(), f.setup);
    EXPECT_EQ(f.store->inTimes[4], 7);
    EXPECT_EQ(f.store->inTimes[5], 25);
    EXPECT_EQ(f.store->outTimes[5], 25);
    EXPECT_EQ(f.store->inDelays[5], 0);
}

// Output 9 stands at 120 and needs 80 more in 4 ticks, so the first tick brings it to 140.
// Starting again from the outgoing cue's 0 would give 50.
TEST(DeviceCrossfade, RetargetContinuesFromWhereTheOutputsStand)
{
    DeviceFixture f;
    f.store->currentLevels.levels[9] = 120;
    f.from->levels[9] = 0;
    f.to->levels[9] = 200;
    f.to->inTime = 4;
    RetargetDeviceCrossfadeOwnTimes(*f.store, f.from.get(), f.to.get(), f.setup);
    PrepareDeviceCrossfade(*f.store);
    StepDeviceCrossfade(*f.store);
    EXPECT_EQ(f.Level(9), 140);
}

// The fade runs from the present 100 to the active cue's 0 in the show's back time of 2, so 50 a
// tick. The cue passed as next supplies no target here.
TEST(DeviceCrossfade, ReverseHeadsBackToTheActiveCue)
{
    DeviceFixture f;
    f.setup.defaultBackTime = 2;
    f.store->currentLevels.levels[9] = 100;  // half way to the next cue
    f.from->levels[9] = 0;                   // the active cue
    f.to->levels[9] = 200;
    ReverseDeviceCrossfade(*f.store, f.from.get(), f.to.get(), f.setup);
    PrepareDeviceCrossfade(*f.store);
    StepDeviceCrossfade(*f.store);
    EXPECT_EQ(f.Level(9), 50);
    EXPECT_EQ(StepDeviceCrossfade(*f.store), 0);
    EXPECT_EQ(f.Level(9), 0);
}

TEST(DeviceCrossfade, MissingIncomingCueLeavesEveryTargetAtZero)
{
    DeviceFixture f;
    // A leftover from an earlier load; the loader has to clear it even when it gets no incoming
    // cue.
    f.store->incomingLevels.levels[0] = 99;
    LoadDeviceCrossfadeOwnTimes(*f.store, f.from.get(), nullptr, f.setup);
    EXPECT_EQ(f.store->incomingLevels.levels[0], 0);
}

// The flags are replaced, not combined: channel 2 is handled after channel 1, and its fade flag
// takes the place of the snap flag on output 40.
TEST(DeviceCrossfade, TwoDevicesOnOneOutputTakeTheLaterChannelsFlags)
{
    DeviceFixture f;
    f.AddDevice(1, 0, {{20, DEVPARAM_SNAP, 40}});
    f.AddDevice(2, 0, {{20, DEVPARAM_FADE, 40}});
    BuildDeviceOutputFlags(*f.store);
    EXPECT_EQ(f.store->deviceOutputFlags[40], static_cast<int32_t>(DEVPARAM_FADE));
}

TEST(DeviceCrossfade, AddressesOutsideTheTwoUniversesAreNeverWritten)
{
    DeviceFixture f;
    // A non-zero flag and a home value of 200 make a stray write visible in the sweep over the
    // outputs below.
    f.AddDevice(1, 7, {{20, DEVPARAM_SNAP, 3, 200}});     // universe 7 from a damaged show
    f.AddDevice(2, 1, {{20, DEVPARAM_SNAP, 9000, 200}});  // address past the universe
    f.store->devices[2] = f.store->devices[1];
    f.store->devices[2].channel = 3;
    f.store->devices[2].parameterCount = 250;  // more parameters than a record holds
    BuildDeviceOutputFlags(*f.store);
    WriteAllDevicesHome(*f.store);
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        EXPECT_EQ(f.store->deviceOutputFlags[k], 0) << k;
        EXPECT_EQ(f.Level(k), 0) << k;
    }
}

// The six loaders of the device-cue transport, each against the same pair of cues and the same
// store, so that what distinguishes them shows: whether the outputs restart from the outgoing
// cue, which time an output without its own takes, which cue the outputs head for, and whether
// the move-in-black marks are copied.
struct LoaderRow {
    const char* name;
    void (*load)(ConsoleStore&, const DeviceCueRecord*, const DeviceCueRecord*, const SetupShow&);
    bool restarts;                                     // the frame takes the outgoing levels
    int16_t outTime, outDelay, inTime, inDelay, wait;  // what outputs without their own take
    bool copiesMoveInBlack;
    uint8_t target;          // output 9 heads for it
    uint8_t afterFirstTick;  // output 9
};

// Unary plus turns uint8_t into int; otherwise the stream would write the levels as characters.
void PrintTo(const LoaderRow& row, std::ostream* os)
{
    *os << row.name << " (heads for " << +row.target << ", " << +row.afterFirstTick << " after one tick)";
}

class DeviceLoaders : public testing::TestWithParam<LoaderRow> {};

TEST_P(DeviceLoaders, FillTheTablesEachItsOwnWay)
{
    const LoaderRow& row = GetParam();
    DeviceFixture f;
    // The times set here all differ, so a matching expectation shows which source it came from.
    // The default of 7 should turn up in no row, because the cues carry times of their own.
    f.setup.defaultCrossfadeTime = 7;
    f.setup.gotoTime = 8;
    f.setup.defaultBackTime = 9;
    f.from->levels[9] = 10, f.to->levels[9] = 200;
    f.from->outTime = 3, f.from->outDelay = 2;
    f.to->inTime = 5, f.to->inDelay = 4, f.to->waitTime = 6;
    f.from->outTimes[1] = 11, f.from->outDelays[1] = 12;  // an output's own times always win
    f.to->inTimes[1] = 13, f.to->inDelays[1] = 14;
    f.from->moveInBlack[0] = 1, f.to->moveInBlack[1] = 1;
    f.from->levels[20] = 100, f.to->levels[20] = 250;
    f.Park(20, 33);
    f.store->currentLevels.levels[9] = 120;  // where a running fade has brought output 9
    f.store->currentLevels.levels[20] = 33;
    // Loaders that restart the frame also reset its save area, while retargeting keeps the 77
    // along with the levels.
    f.store->currentLevels.saveArea[0] = 77;
    // Neither cue marks index 5, so a loader that copies the marks leaves 0 there and one that
    // doesn't leaves 0x55.
    f.store->incomingMoveInBlack[5] = 0x55, f.store->outgoingMoveInBlack[5] = 0x55;

    row.load(*f.store, f.from.get(), f.to.get(), f.setup);
    ConsoleStore& s = *f.store;
    EXPECT_EQ(s.outgoingDeviceCue.load(), f.from.get());
    EXPECT_EQ(f.Level(9), row.restarts ? 10 : 120);
    EXPECT_EQ(s.currentLevels.saveArea[0], row.restarts ? 0 : 77);
    EXPECT_EQ(f.Level(20), 33) << "parked";
    EXPECT_EQ(s.incomingLevels.levels[9], row.target);
    EXPECT_EQ(s.incomingLevels.levels[20], 33) << "parked";

    EXPECT_EQ(s.outTimeLeft, row.outTime);
    EXPECT_EQ(s.outDelayLeft, row.outDelay);
    EXPECT_EQ(s.inTimeLeft, row.inTime);
    EXPECT_EQ(s.inDelayLeft, row.inDelay);
    EXPECT_EQ(s.waitLeft, row.wait);
    // Output 9 has no times of its own and takes the row's; output 1 has all four and must keep
    // them under each loader.
    EXPECT_EQ(s.outTimes[9], row.outTime);
    EXPECT_EQ(s.outDelays[9], row.outDelay);
    EXPECT_EQ(s.inTimes[9], row.inTime);
    EXPECT_EQ(s.inDelays[9], row.inDelay);
    EXPECT_EQ(s.outTimes[1], 11);
    EXPECT_EQ(s.outDelays[1], 12);
    EXPECT_EQ(s.inTimes[1], 13);
    EXPECT_EQ(s.inDelays[1], 14);

    EXPECT_EQ(s.outgoingMoveInBlack[0], row.copiesMoveInBlack ? 1 : 0);
    EXPECT_EQ(s.outgoingMoveInBlack[5], row.copiesMoveInBlack ? 0 : 0x55);
    EXPECT_EQ(s.incomingMoveInBlack[1], row.copiesMoveInBlack ? 1 : 0);
    EXPECT_EQ(s.incomingMoveInBlack[5], row.copiesMoveInBlack ? 0 : 0x55);
    EXPECT_EQ(s.transportState.load(), DEVCUE_IDLE) << "only the cue-list loader starts a move in black";

    // The first tick shows both the starting level and the rate: a restart leaves from 10, a
    // retarget from 120, and the result is rounded to the nearest level. The empty loop then runs
    // the fade out, and each loader has to end exactly on its target.
    PrepareDeviceCrossfade(s);
    StepDeviceCrossfade(s);
    EXPECT_EQ(f.Level(9), row.afterFirstTick);
    while (StepDeviceCrossfade(s)) {
    }
    EXPECT_EQ(f.Level(9), row.target);
    EXPECT_EQ(f.Level(20), 33);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceLoaders,
    testing::Values(
        // A wait of 6 holds the first tick of the own-times loaders.
        LoaderRow{"OwnTimes", LoadDeviceCrossfadeOwnTimes, true, 3, 2, 5, 4, 6, true, 200, 10},
        LoaderRow{"OwnTimesRetarget", RetargetDeviceCrossfadeOwnTimes, false, 3, 2, 5, 4, 6, true, 200, 120},
        // 10 -> 200 in 8: 33.75 after one tick.
        LoaderRow{"GotoTime", LoadDeviceCrossfadeGotoTime, true, 8, 0, 8, 0, 0, true, 200, 34},
        // 120 -> 200 in 8.
        LoaderRow{"GotoTimeRetarget", RetargetDeviceCrossfadeGotoTime, false, 8, 0, 8, 0, 0, true, 200, 130},
        // 10 -> 200 in 9: 31.1 after one tick.
        LoaderRow{"Back", LoadDeviceCrossfadeBack, true, 9, 0, 9, 0, 0, false, 200, 31},
        // 120 back to the active cue's 10 in 9: 107.8 after one tick.
        LoaderRow{"Reverse", ReverseDeviceCrossfade, false, 9, 0, 9, 0, 0, false, 10, 108}),
    [](const testing::TestParamInfo<LoaderRow>& info) { return std::string(info.param.name); });

TEST(DeviceCrossfade, RecordedCueReplacesOnlyTheIncomingHalf)
{
    DeviceFixture f;
    f.setup.defaultCrossfadeTime = 7;
    f.from->levels[3] = 50;
    f.from->outTime = 6, f.from->outDelay = 2;
    f.to->levels[4] = 70;
    f.to->inTimes[4] = 9;
    f.Load();
    auto recorded = std::make_unique<DeviceCueRecord>();
    recorded->levels[5] = 120;
    recorded->levels[8] = 200;
    recorded->inDelay = 3;
    recorded->inDelays[6] = 4;
    recorded->waitTime = 5;
    recorded->moveInBlack[2] = 1;
    // Parked after the first load, so the 33 expected as the target of output 8 can only come from
    // LoadIncomingDeviceCue.
    f.Park(8, 33);
    LoadIncomingDeviceCue(*f.store, recorded.get(), f.setup);

    ConsoleStore& s = *f.store;
    EXPECT_EQ(s.outgoingDeviceCue.load(), f.from.get()) << "the outgoing half stays";
    EXPECT_EQ(f.Level(3), 50);
    EXPECT_EQ(s.outTimes[3], 6);
    EXPECT_EQ(s.outDelays[3], 2);
    EXPECT_EQ(s.outTimeLeft, 6);
    EXPECT_EQ(s.outDelayLeft, 2);

    // Output 4 had level 70 and time 9 in the first incoming cue; both must give way, the time to
    // the default of 7.
    EXPECT_EQ(s.incomingLevels.levels[4], 0) << "the former incoming cue is gone";
    EXPECT_EQ(s.incomingLevels.levels[5], 120);
    EXPECT_EQ(s.incomingLevels.levels[8], 33) << "parked";
    EXPECT_EQ(s.inTimes[4], 7) << "no time of its own: the show's default";
    EXPECT_EQ(s.inTimes[5], 7);
    EXPECT_EQ(s.inDelays[5], 3);
    EXPECT_EQ(s.inDelays[6], 4);
    EXPECT_EQ(s.inTimeLeft, 7);
    EXPECT_EQ(s.inDelayLeft, 3);
    EXPECT_EQ(s.waitLeft, 5);
    EXPECT_EQ(s.incomingMoveInBlack[2], 1);
    EXPECT_EQ(s.transportState.load(), DEVCUE_IDLE) << "recording starts no move in black";

    f.setup.options = SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    LoadIncomingDeviceCue(s, recorded.get(), f.setup);
    EXPECT_EQ(s.waitLeft, 0);
    LoadIncomingDeviceCue(s, nullptr, f.setup);
    EXPECT_EQ(s.incomingLevels.levels[5], 0) << "no cue: every target 0";
    EXPECT_EQ(f.Level(3), 50);
}

struct MoveInBlackRow {
    const char* name;
    int16_t delay, time;
    int ticksToEnd;
    uint8_t panAtEnd;
};

void PrintTo(const MoveInBlackRow& row, std::ostream* os)
{
    *os << row.name << " (delay " << row.delay << ", time " << row.time << ")";
}

class MoveInBlack : public testing::TestWithParam<MoveInBlackRow> {};

TEST_P(MoveInBlack, MovesTheMarkedDeviceButBothItsDimmers)
{
    const MoveInBlackRow& row = GetParam();
    DeviceFixture f;
    f.AddDevice(5, 0, {{PARAM_KIND_DIMMER, 0, 100}, {PARAM_KIND_PAN, 0, 101}, {PARAM_KIND_DIMMER_FINE, 0, 102}});
    f.setup.moveInBlackDelay = row.delay;
    f.setup.moveInBlackTime = row.time;
    f.from->levels[100] = 0, f.from->levels[101] = 10, f.from->levels[102] = 0;
    f.to->levels[100] = 255, f.to->levels[101] = 110, f.to->levels[102] = 200;
    f.to->moveInBlack[4] = 1;
    // With a marked device in the incoming cue this loader starts a separate fade at once; its
    // mask lets pan through and leaves both dimmer bytes out.
    LoadDeviceCueCrossfade(*f.store, f.from.get(), f.to.get(), f.setup);
    EXPECT_EQ(f.store->transportState.load(), DEVCUE_MIB_FADE);
    EXPECT_EQ(f.store->moveInBlackFade.outputMask[100], 0) << "the dimmer stays dark";
    EXPECT_EQ(f.store->moveInBlackFade.outputMask[102], 0) << "the dimmer fine stays dark";
    EXPECT_EQ(f.store->moveInBlackFade.outputMask[101], 1);
    int ticks = 0;
    // Delay 2 and time 4 give 2 waiting ticks and 4 steps, so 6 calls return false and the seventh
    // reports the end with pan at 110. With time 0 the call after the 3 waiting ticks ends it, and
    // pan keeps the outgoing 10.
    while (!RunMoveInBlackTick(*f.store))
        ++ticks;
    EXPECT_EQ(ticks, row.ticksToEnd);
    EXPECT_EQ(f.Level(101), row.panAtEnd);
    EXPECT_EQ(f.Level(100), 0);
    EXPECT_EQ(f.Level(102), 0);
    EXPECT_EQ(f.store->transportState.load(), DEVCUE_IDLE);
    EXPECT_EQ(f.store->previousTransportState.load(), DEVCUE_MIB_FADE);
}

INSTANTIATE_TEST_SUITE_P(Rows, MoveInBlack,
                         testing::Values(MoveInBlackRow{"DelayThenSteps", 2, 4, 6, 110},
                                         MoveInBlackRow{"ZeroTimeEndsAfterTheDelayWithoutWriting", 3, 0, 3, 10}),
                         [](const testing::TestParamInfo<MoveInBlackRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(DeviceOperations, HomeFrameHoldsHomeValuesAndZeroElsewhere)
{
    DeviceFixture f;
    f.AddDevice(1, 0, {{PARAM_KIND_PAN, 0, 2, 128}, {PARAM_KIND_TILT, 0, 3, 64}});
    f.store->currentLevels.levels[50] = 9;
    // Holds no defined values before the call, so the 0 expected at output 50 has to be written by
    // the function. The store keeps its own 9 there, because only the device's outputs are homed
    // in it.
    uint8_t frame[DEVICE_OUTPUTS];
    BuildDeviceHomeFrame(*f.store, frame);
    EXPECT_EQ(frame[2], 128);
    EXPECT_EQ(frame[3], 64);
    EXPECT_EQ(frame[50], 0);
    EXPECT_EQ(f.Level(2), 128) << "the device frame is homed too";
    EXPECT_EQ(f.Level(50), 9);
}

TEST(DeviceOperations, DimmerAddressAndPanTiltHomes)
{
    DeviceFixture f;
    f.AddDevice(1, 0,
                {{PARAM_KIND_PAN, 0, 0, 0x11},
                 {PARAM_KIND_PAN_FINE, 0, 1, 0x22},
                 {PARAM_KIND_DIMMER, 0, 2},
                 {PARAM_KIND_DIMMER_FINE, 0, 3},
                 {PARAM_KIND_TILT, 0, 4, 0x33}});
    f.AddDevice(2, 0, {{PARAM_KIND_DIMMER_FINE, 0, 9}});
    int is16 = -1;
    // The second argument is a zero-based device index. The first device has a Dimmer at 2 and a
    // Dimmer Fine as well, so the flag becomes 1.
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 0, &is16), 2);
    EXPECT_EQ(is16, 1);
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 1, &is16), -1) << "only a Dimmer Fine";
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 2, &is16), -1) << "no device";
    // Pan home fills the lowest byte, pan fine the next and tilt the third: 0x11, 0x22 and 0x33
    // give 0x00332211. The device has no further pan or tilt parameter, so the top byte is 0.
    EXPECT_EQ(GetDevicePanTiltHome(*f.store, 0), 0x00332211);
    EXPECT_EQ(GetDevicePanTiltHome(*f.store, 2), 0);
}

}  // namespace

namespace {

// A device cue's times are unsigned tenths too (up to 35990 from the time popup): its own time and
// the show's default alike fade a pan for that many ticks, and the counter the views show counts
// down from the time to 0.
class LongDeviceTimes : public testing::TestWithParam<int> {};

TEST_P(LongDeviceTimes, ADeviceCuesTimeOrTheShowsDefaultFadesThatManyTicks)
{
    // The values lie on both sides of 32767; read as a signed 16-bit number, 35990 would turn into
    // -29546.
    const uint16_t tenths = static_cast<uint16_t>(GetParam());
    for (const bool fromDefault : {false, true}) {
        SCOPED_TRACE(fromDefault ? "the show's default" : "the device cue's own time");
        DeviceFixture f;
        f.AddDevice(1, 0, {{PARAM_KIND_PAN, 0, 10}});
        f.to->levels[10] = 200;
        if (fromDefault)
            f.setup.defaultCrossfadeTime = tenths;
        else
            f.to->inTime = tenths;
        f.Load();
        EXPECT_EQ(f.store->inTimeLeft, tenths);
        int ticks = 0;
        int firstWrongCount = -1;
        int running = 1;
        while (running && ticks <= 70000) {
            running = StepDeviceCrossfade(*f.store);
            ++ticks;
            // Keeps only the first tick whose counter is off, so one mistake doesn't print
            // thousands of failures. The subtraction is done in int, which lets it drop to -1 for
            // a time of 0 before max lifts it to 0.
            if (firstWrongCount < 0 && f.store->inTimeLeft != std::max(0, tenths - ticks))
                firstWrongCount = ticks;
            if (ticks == tenths / 2 && tenths >= 2) {
                EXPECT_NEAR(f.Level(10), 100, 1) << "halfway";
            }
        }
        // A time of 0 still takes one call, which puts the output on its target and returns 0.
        EXPECT_EQ(ticks, std::max<int>(tenths, 1)) << "the fade's length in ticks";
        EXPECT_EQ(firstWrongCount, -1) << "the counter left the time at tick " << firstWrongCount;
        EXPECT_EQ(f.Level(10), 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Tenths, LongDeviceTimes, testing::Values(0, 1, 300, 32767, 32768, 35990),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
