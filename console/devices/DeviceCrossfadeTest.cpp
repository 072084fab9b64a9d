#include "console/devices/DeviceCrossfade.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(f.store->deviceFadeLength.load(), 6);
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
    f.setup.options = SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    f.Load();
    EXPECT_EQ(f.store->waitLeft, 0);
}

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

TEST(DeviceCrossfade, ReverseHeadsBackToTheActiveCue)
{
    DeviceFixture f;
    f.setup.defaultBackTime = 2;
    f.store->currentLevels.levels[9] = 100;  // half way to the next cue
    f.from->levels[9] = 0;                  // the active cue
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
    f.store->incomingLevels.levels[0] = 99;
    LoadDeviceCrossfadeOwnTimes(*f.store, f.from.get(), nullptr, f.setup);
    EXPECT_EQ(f.store->incomingLevels.levels[0], 0);
}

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
    f.AddDevice(1, 7, {{20, DEVPARAM_SNAP, 3, 200}});      // universe 7 from a damaged show
    f.AddDevice(2, 1, {{20, DEVPARAM_SNAP, 9000, 200}});   // address past the universe
    f.store->devices[2] = f.store->devices[1];
    f.store->devices[2].channel = 3;
    f.store->devices[2].parameterCount = 250;              // more parameters than a record holds
    BuildDeviceOutputFlags(*f.store);
    WriteAllDevicesHome(*f.store);
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        EXPECT_EQ(f.store->deviceOutputFlags[k], 0) << k;
        EXPECT_EQ(f.Level(k), 0) << k;
    }
}

struct MoveInBlackRow {
    const char* name;
    int16_t delay, time;
    int ticksToEnd;
    uint8_t panAtEnd;
};

class MoveInBlack : public testing::TestWithParam<MoveInBlackRow> {};

TEST_P(MoveInBlack, MovesTheMarkedDeviceButItsDimmer)
{
    const MoveInBlackRow& row = GetParam();
    DeviceFixture f;
    f.AddDevice(5, 0, {{PARAM_KIND_DIMMER, 0, 100}, {PARAM_KIND_PAN, 0, 101}});
    f.setup.moveInBlackDelay = row.delay;
    f.setup.moveInBlackTime = row.time;
    f.from->levels[100] = 0, f.from->levels[101] = 10;
    f.to->levels[100] = 255, f.to->levels[101] = 110;
    f.to->moveInBlack[4] = 1;
    LoadDeviceCueCrossfade(*f.store, f.from.get(), f.to.get(), f.setup);
    EXPECT_EQ(f.store->transportState.load(), DEVCUE_MIB_FADE);
    EXPECT_EQ(f.store->moveInBlackFade.outputMask[100], 0) << "the dimmer stays dark";
    EXPECT_EQ(f.store->moveInBlackFade.outputMask[101], 1);
    int ticks = 0;
    while (!RunMoveInBlackTick(*f.store))
        ++ticks;
    EXPECT_EQ(ticks, row.ticksToEnd);
    EXPECT_EQ(f.Level(101), row.panAtEnd);
    EXPECT_EQ(f.Level(100), 0);
    EXPECT_EQ(f.store->transportState.load(), DEVCUE_IDLE);
    EXPECT_EQ(f.store->previousTransportState.load(), DEVCUE_MIB_FADE);
}

INSTANTIATE_TEST_SUITE_P(Rows, MoveInBlack,
                         testing::Values(MoveInBlackRow{"DelayThenSteps", 2, 4, 6, 110},
                                         MoveInBlackRow{"ZeroTimeEndsAfterTheDelayWithoutWriting", 3, 0, 3, 10}),
                         [](const testing::TestParamInfo<MoveInBlackRow>& info) { return std::string(info.param.name); });

TEST(DeviceOperations, HomeFrameHoldsHomeValuesAndZeroElsewhere)
{
    DeviceFixture f;
    f.AddDevice(1, 0, {{PARAM_KIND_PAN, 0, 2, 128}, {PARAM_KIND_TILT, 0, 3, 64}});
    f.store->currentLevels.levels[50] = 9;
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
    f.AddDevice(1, 0, {{PARAM_KIND_PAN, 0, 0, 0x11}, {PARAM_KIND_PAN_FINE, 0, 1, 0x22},
                       {PARAM_KIND_DIMMER, 0, 2}, {PARAM_KIND_DIMMER_FINE, 0, 3}, {PARAM_KIND_TILT, 0, 4, 0x33}});
    f.AddDevice(2, 0, {{PARAM_KIND_DIMMER_FINE, 0, 9}});
    int is16 = -1;
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 0, &is16), 2);
    EXPECT_EQ(is16, 1);
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 1, &is16), -1) << "only a Dimmer Fine";
    EXPECT_EQ(FindDeviceDimmerAddress(*f.store, 2, &is16), -1) << "no device";
    EXPECT_EQ(GetDevicePanTiltHome(*f.store, 0), 0x00332211);
    EXPECT_EQ(GetDevicePanTiltHome(*f.store, 2), 0);
}

}  // namespace
