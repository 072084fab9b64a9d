// The device output grid's readings without a window: which device and parameter an output
// names, and the page of levels and parked marks the grid takes from the store.
#include "console/views/devicecues/DeviceOutView.h"

#include "console/devices/testsupport/EditorDevices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Devices {
    Devices()
    {
        InitConsoleStore(*store);
        devchantest::LayEditorDevices(*store);
        // A device whose parameters jump: Dimmer at 200, Red at 205, Gobo at 201.
        LiveDeviceRecord& jumpy =
            devchantest::LayDevice(*store, 9, "Acme", "Jumpy", 0, 200, {{"Dimmer", 2}, {"Red", 4}, {"Gobo", 60}});
        jumpy.addresses[1] = 205;
        jumpy.addresses[2] = 201;
        // A device whose second parameter lies past the 64 from its first.
        LiveDeviceRecord& far = devchantest::LayDevice(*store, 10, "Acme", "Far", 0, 300, {{"A", 2}, {"B", 2}});
        far.addresses[1] = 400;
    }
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<ShowDeviceRecord> scratch = std::make_unique<ShowDeviceRecord>();
};

TEST(DeviceOutputInfo, NamesTheDeviceAndTheParameterAtItsDistance)
{
    struct Case {
        int universe, address;
        bool found;
        int channel;
        const char* model;
        const char* parameter;
    };
    const Case cases[] = {
        {0, 12, true, 2, "Spot", "Tilt"},   // the Spot's tilt, output 13
        {0, 0, true, 1, "PAR", "Dimmer"},   // the first output of the first device
        {1, 1, true, 4, "Wash", "Red"},     // the second universe
        {0, 99, false, 0, "", ""},          // output 100: no device
        {1, 12, false, 0, "", ""},          // the Spot's address in the other universe
        {0, 205, true, 9, "Jumpy", ""},     // index 5 from the first address: no such parameter
        {0, 201, true, 9, "Jumpy", "Red"},  // index 1 by distance, though the Gobo sends there
        {0, 400, false, 0, "", ""},         // past the first 64 of its device
        {0, 512, false, 0, "", ""},         // outside the universe
        {0, -1, false, 0, "", ""},
    };
    Devices d;
    for (const Case& c : cases) {
        DeviceOutputInfo info;
        ASSERT_EQ(FindDeviceOutputInfo(*d.store, c.universe, c.address, *d.scratch, info), c.found)
            << c.universe << ":" << c.address;
        if (!c.found)
            continue;
        EXPECT_EQ(info.channel, c.channel) << c.address;
        EXPECT_EQ(info.manufacturer, "Acme") << c.address;
        EXPECT_EQ(info.model, c.model) << c.address;
        EXPECT_EQ(info.parameter, c.parameter) << c.address;
    }
}

TEST(DeviceOutputInfo, TextsAreShownInUtf8)
{
    Devices d;
    devchantest::LayDevice(*d.store, 11, "Lumi\xE8re", "Caf\xE9", 0, 450, {{"Teinte \xE9t\xE9", 2}});
    DeviceOutputInfo info;
    ASSERT_TRUE(FindDeviceOutputInfo(*d.store, 0, 450, *d.scratch, info));
    EXPECT_EQ(info.manufacturer, "Lumi\xC3\xA8re");
    EXPECT_EQ(info.model, "Caf\xC3\xA9");
    EXPECT_EQ(info.parameter, "Teinte \xC3\xA9t\xC3\xA9");
}

TEST(DeviceOutputPageReading, TakesTheStagesLevelAndTheParkedMarks)
{
    Devices d;
    ConsoleStore& store = *d.store;
    uint8_t* frame = store.currentLevels.levels;
    const int second = UNIVERSE_OUTPUTS;  // the second universe's first output
    frame[64] = 10;                       // the device alone
    frame[65] = 10;                       // under a mover
    store.moverLevels[65] = 90;
    store.moverMask[65] = 1;
    frame[66] = 10;  // under a mover and a snap
    store.moverLevels[66] = 90;
    store.moverMask[66] = 1;
    store.secondOverrideLevels[66] = 40;
    store.secondOverrideMask[66] = 1;
    store.devicesState[67].store(DEVSTATE_PARKED);
    frame[second + 64] = 33;
    DeviceOutputPage page;
    ReadDeviceOutputPage(store, 0, 64, page);
    EXPECT_EQ(page.levels[0], 10);
    EXPECT_EQ(page.levels[1], 90);
    EXPECT_EQ(page.levels[2], 40);
    EXPECT_EQ(page.levels[3], 0);
    EXPECT_TRUE(page.parked[3]);
    EXPECT_FALSE(page.parked[2]);
    ReadDeviceOutputPage(store, 1, 64, page);
    EXPECT_EQ(page.levels[0], 33);
    EXPECT_EQ(page.levels[1], 0);
    EXPECT_FALSE(page.parked[3]);
}

TEST(DeviceOutputPageReading, PageButtonsGoRound)
{
    const int cases[][2] = {{0, 0}, {64, 64}, {100, 64}, {448, 448}, {512, 0}, {-64, 448}, {-1, 448}, {1000, 448}};
    for (const auto& c : cases)
        EXPECT_EQ(WrapDeviceGridAddress(c[0]), c[1]) << c[0];
}

}  // namespace
