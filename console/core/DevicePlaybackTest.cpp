/*
 * Builds small shows in memory, installs them and checks the live records, output flags, channel
 * marks and parked states that result. Each test fills records through the fixture's Device, may
 * change them by hand, and then calls Install; a second Install on the same fixture stands for a
 * changed show.
 */
#include "console/core/DevicePlayback.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The vectors start zeroed, so a channel not given a device has channel 0 and counts as empty.
struct InstallFixture {
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    std::vector<ShowDeviceRecord> show = std::vector<ShowDeviceRecord>(MAX_SHOW_DEVICES);
    std::vector<uint8_t> parkLevels = std::vector<uint8_t>(DEVICE_OUTPUTS);
    std::vector<int32_t> devicesState = std::vector<int32_t>(DEVICE_OUTPUTS);

    InstallFixture()
    {
        InitConsoleStore(*store);
        InitLiveOutputState(*state);
    }
    // Takes the console channel counted from 1 and gives the parameters addresses 10, 11, 12 and
    // so on. The returned record can still be changed until Install copies it.
    ShowDeviceRecord& Device(int channel, uint16_t universe, std::initializer_list<std::pair<uint8_t, uint32_t>> kinds)
    {
        ShowDeviceRecord& record = show[channel - 1];
        record.channel = channel;
        record.universe = universe;
        record.paletteChoice = 3;
        uint16_t address = 10;
        for (const auto& [kind, flags] : kinds) {
            // The count grows with each parameter, so a second call for the same channel would
            // append.
            const int i = record.deviceTemplate.parameterCount++;
            record.deviceTemplate.parameters[i].kind = kind;
            record.deviceTemplate.parameters[i].flags = flags;
            record.addresses[i] = address++;
        }
        return record;
    }
    void Install() { InstallShowDevices(*store, *state, show.data(), parkLevels.data(), devicesState.data()); }
};

TEST(DevicePlayback, InstalledDeviceFindsItsDimmerPanAndTilt)
{
    InstallFixture f;
    f.Device(3, 1,
             {{20, 0},
              {PARAM_KIND_PAN, DEVPARAM_16BIT_COARSE},
              {PARAM_KIND_PAN_FINE, DEVPARAM_16BIT_FINE},
              {PARAM_KIND_TILT, 0},
              {PARAM_KIND_DIMMER, 0},
              {PARAM_KIND_DIMMER_FINE, 0}});
    f.Install();
    const LiveDeviceRecord& live = f.store->devices[2];
    EXPECT_EQ(live.channel, 3);
    EXPECT_EQ(live.universe, 1);
    EXPECT_EQ(live.paletteChoice, 3);
    EXPECT_EQ(live.parameterCount, 6);
    // Pan is the second parameter, so its address is 10 + 1; tilt is the fourth (13) and the
    // dimmer the fifth (14).
    EXPECT_EQ(live.panAddress, 11);
    EXPECT_EQ(live.tiltAddress, 13);
    EXPECT_EQ(live.dimmerAddress, 14);
    EXPECT_EQ(live.hasDimmerFine, 1);
    EXPECT_EQ(live.hasPanFine, 1);
    EXPECT_EQ(live.subFunctionChoice[0], -1);
    // The editor rows skip the fine byte of the pan pair.
    EXPECT_EQ(live.shownParameters[0], 0);
    EXPECT_EQ(live.shownParameters[1], 1);
    EXPECT_EQ(live.shownParameters[2], 3);
    EXPECT_EQ(live.shownParameters[3], 4);
    // Outputs of universe 1 start at index 512, so pan's coarse byte at address 11 has its flags
    // at 523.
    EXPECT_EQ(f.store->deviceOutputFlags[512 + 11], static_cast<int32_t>(DEVPARAM_16BIT_COARSE));
    EXPECT_EQ(f.store->deviceOutputFlags[512 + 12], static_cast<int32_t>(DEVPARAM_16BIT_FINE));
    // Flags are indexed from 0: index 2 is channel 3, and index 3 is the empty channel 4.
    EXPECT_TRUE(LoadChannelFlags(*f.state, 2) & CHF_DEVICE);
    EXPECT_FALSE(LoadChannelFlags(*f.state, 3) & CHF_DEVICE);
}

TEST(DevicePlayback, DeviceWithoutParametersHasNoAddresses)
{
    InstallFixture f;
    f.Device(1, 0, {});
    f.Install();
    const LiveDeviceRecord& live = f.store->devices[0];
    EXPECT_EQ(live.dimmerAddress, -1);
    EXPECT_EQ(live.panAddress, -1);
    EXPECT_EQ(live.shownParameters[0], -1);
}

TEST(DevicePlayback, ParkedOutputMarksItsDevice)
{
    InstallFixture f;
    f.Device(1, 0, {{20, 0}, {21, 0}});
    f.Device(2, 0, {{20, 0}});
    // Both devices would start at address 10; moving device 2 to 40 keeps the parked output out of
    // its reach.
    f.show[1].addresses[0] = 40;
    f.devicesState[11] = DEVSTATE_PARKED;  // the second parameter of device 1
    f.parkLevels[11] = 77;
    f.Install();
    EXPECT_TRUE(f.store->devices[0].flags & DEVSTATE_PARKED);
    EXPECT_FALSE(f.store->devices[1].flags & DEVSTATE_PARKED);
    EXPECT_EQ(f.store->deviceParkLevels[11], 77);
    EXPECT_EQ(f.store->devicesState[11].load(), DEVSTATE_PARKED);
}

TEST(DevicePlayback, RemovedDeviceClearsItsChannelMark)
{
    InstallFixture f;
    f.Device(7, 0, {{20, 0}});
    f.Install();
    EXPECT_TRUE(LoadChannelFlags(*f.state, 6) & CHF_DEVICE);
    // An empty record has channel 0, which makes the second install clear the mark and the
    // output's flags.
    f.show[6] = ShowDeviceRecord{};
    f.Install();
    EXPECT_FALSE(LoadChannelFlags(*f.state, 6) & CHF_DEVICE);
    EXPECT_EQ(f.store->deviceOutputFlags[10], 0);
}

TEST(DevicePlayback, DamagedRecordInstallsWithoutWritingOutsideTheTables)
{
    InstallFixture f;
    // The snap flag is non-zero, so a flag written to a wrong place inside the table would show in
    // the check below.
    ShowDeviceRecord& record = f.Device(1, 9, {{PARAM_KIND_PAN, DEVPARAM_SNAP}});
    record.deviceTemplate.parameterCount = 255;  // beyond the 64 parameters a record holds
    record.addresses[0] = 0xFFFF;
    f.Install();
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        EXPECT_EQ(f.store->deviceOutputFlags[k], 0) << k;
}

}  // namespace
