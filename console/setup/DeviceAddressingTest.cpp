/*
 * Runs the dialog scaling, the Set check and the set, delete, clear and record checks on the small
 * show, store and live state that the fixture holds. SetDevice takes a channel and a start address
 * counted from 1, while the arrays checked afterwards are indexed from 0. Each test first sets
 * devices, then compares the patch, device cues, show records and store records with one another.
 * The last test runs a second thread as the tick, so there the guard decides what may be read
 * when.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "console/core/PlaybackGuard.h"
#include "console/setup/DeviceAddressing.h"
#include "console/setup/PatchTestFixture.h"

namespace {

using patch_test::MakeTemplate;
using patch_test::PatchFixture;

TEST(DialogScaleFactor, EachScreenClassAndHalvesRoundedUp)
{
    // The halves are the telling rows: 44 units in class 3 are 44 x 1.375 = 60.5 and give 61, and
    // 4 units in class 1 are 4.5 and give 5. Classes -1 and 9 fall to the nearest ends, 0 and 3,
    // so 8 units in class 9 give 11.
    struct Case {
        int sizeClass;
        int units;
        int width;
    } cases[] = {{0, 32, 32}, {1, 32, 36}, {2, 96, 120}, {3, 44, 61}, {3, 40, 55}, {1, 4, 5}, {-1, 40, 40}, {9, 8, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleDialogWidth(c.units, c.sizeClass), c.width) << c.sizeClass << " " << c.units;
}

TEST_F(PatchFixture, SetTakesOverTheChannelsDimmersAndMarksTheAddresses)
{
    // Channel 3 is index 2, and start 21 with 8 parameters takes entries 20 to 27.
    SetDevice(3, 21, 8);
    for (int a = 20; a < 28; ++a) {
        EXPECT_EQ(show.patch[a].channel, 3) << a;
        EXPECT_EQ(show.patch[a].flags, PATCH_FLAG_DEVICE) << a;
    }
    EXPECT_EQ(show.patch[2].channel, 0);  // the channel's own dimmer is unpatched
    EXPECT_EQ(show.patch[2].flags, 0u);
    EXPECT_EQ(store->devices[2].channel, 3);
    EXPECT_TRUE(LoadChannelFlags(*live, 2) & CHF_DEVICE);
    // The home level of parameter k is 100 + k here, so a shift by one address would show up as a
    // wrong level.
    for (int a = 20; a < 28; ++a)
        EXPECT_EQ(DeviceCue(0).levels[a], 100 + a - 20) << a;
    // The entry just below the device's first output must stay untouched.
    EXPECT_EQ(DeviceCue(0).levels[19], 0);
    EXPECT_EQ(show.modified.load(), 1);
}

TEST_F(PatchFixture, SetRefusals)
{
    // The device holds entries 10 to 17. Start 15 with 4 parameters gives 14 to 17 and collides;
    // start 19 gives 18 to 21, the first free entries after it.
    SetDevice(2, 11, 8);
    struct Case {
        const char* what;
        int start;
        int count;
        DeviceSetRefusal refusal;
        int heldBy;
    } cases[] = {
        {"two parameters on address 1", 0, 2, DeviceSetRefusal::SameAddress, 0},
        {"one parameter on address 1", 0, 1, DeviceSetRefusal::None, 0},
        {"over the Spot", 15, 4, DeviceSetRefusal::HeldByDevice, 2},
        {"beside the Spot", 19, 4, DeviceSetRefusal::None, 0},
    };
    for (const Case& c : cases) {
        ShowDeviceRecord work{};
        FillDeviceFromTemplate(work, 4, MakeTemplate("Par", c.count), 0);
        // Start 0 leaves the addresses of the zeroed record alone, so two parameters both lie on
        // address 0 and clash with each other, while a single one has nothing to clash with.
        if (c.start > 0)
            SetConsecutiveDeviceAddresses(work, c.start, c.count);
        const DeviceSetCheck check = CheckDeviceSet(show.patch, work, c.count);
        EXPECT_EQ(check.refusal, c.refusal) << c.what;
        EXPECT_EQ(check.heldBy, c.heldBy) << c.what;
    }
    // Set again on its own addresses names its own channel.
    const DeviceSetCheck again = CheckDeviceSet(show.patch, show.devices[1], 8);
    // The check makes no exception for the device's own channel: a record that is already patched
    // is refused by its own entries.
    EXPECT_EQ(again.refusal, DeviceSetRefusal::HeldByDevice);
    EXPECT_EQ(again.heldBy, 2);
    // 513 - 10 = 503: from there the tenth parameter lands on 512, the last address.
    EXPECT_EQ(MaxDeviceStartAddress(10), 503);
}

TEST_F(PatchFixture, DeleteClearsOnlyItsOutputsInEveryCueAndKeepsTheOtherHomes)
{
    SetDevice(1, 1, 4, "Par");
    SetDevice(2, 11, 8);
    // A second cue with every output at 77 shows both that the delete reaches cues other than cue
    // 0 and that it leaves foreign outputs alone.
    DeviceCueRecord cue{};
    cue.number = 1;
    std::memset(cue.levels, 77, sizeof cue.levels);
    ASSERT_GE(InsertDeviceCue(show, cue), 1);
    // Output 12 is the third parameter of the device on 10 to 17; its park state and level must go
    // with the device.
    store->devicesState[12].store(DEVSTATE_PARKED);
    store->deviceParkLevels[12] = 9;

    int marked = -1;
    const ShowDeviceRecord work = show.devices[1];
    ASSERT_EQ(ApplyDeviceDelete(targets, 1, work, [&](int c) { marked = c; }), 1);
    EXPECT_EQ(marked, 1);
    for (int a = 10; a < 18; ++a) {
        EXPECT_EQ(DeviceCue(0).levels[a], 0) << a;
        EXPECT_EQ(DeviceCue(1).levels[a], 0) << a;
        EXPECT_EQ(show.patch[a].channel, 0) << a;
    }
    // Output 9 lies directly below the removed device and keeps its 77.
    EXPECT_EQ(DeviceCue(1).levels[9], 77);
    EXPECT_EQ(DeviceCue(0).levels[0], 100);  // the PAR's home stays in cue 0
    EXPECT_EQ(show.devices[1].channel, 0);
    EXPECT_EQ(store->devices[1].channel, 0);
    EXPECT_EQ(store->devicesState[12].load(), 0);
    EXPECT_EQ(store->deviceParkLevels[12], 0);
    EXPECT_FALSE(LoadChannelFlags(*live, 1) & CHF_DEVICE);
}

TEST_F(PatchFixture, RemovalFromCuesRefusesAnIndexPastTheChannels)
{
    EXPECT_EQ(RemoveDeviceFromDeviceCues(show, 512), 0);
    EXPECT_EQ(RemoveDeviceFromDeviceCues(show, -1), 0);
    // The result 0 also means that nothing was changed, so a bad index ends the delete before any
    // patch entry or record is touched.
    EXPECT_EQ(ApplyDeviceDelete(targets, 512, ShowDeviceRecord{}, nullptr), 0);
}

// A record read from a show with an address past the universe writes nothing out of bounds.
TEST_F(PatchFixture, OutputsOutsideTheUniversesAreNeverWritten)
{
    SetDevice(2, 11, 2);
    // Only universes 0 and 1 exist, so universe 7 gives no output whatever the address is.
    show.devices[1].universe = 7;
    EXPECT_EQ(ShowDeviceOutput(show.devices[1], 0), -1);
    show.devices[1].universe = 1;
    show.devices[1].addresses[1] = 600;
    // Universe 1 starts at output 512, so address 10 becomes 522.
    EXPECT_EQ(ShowDeviceOutput(show.devices[1], 0), 512 + 10);
    EXPECT_EQ(ShowDeviceOutput(show.devices[1], 1), -1);
    DeviceCue(0).levels[522] = 5;
    // Parameter 1 has no valid output and is passed over; the removal still succeeds and clears
    // output 522 for parameter 0.
    EXPECT_EQ(RemoveDeviceFromDeviceCues(show, 1), 1);
    EXPECT_EQ(DeviceCue(0).levels[522], 0);
}

TEST_F(PatchFixture, RecordChecks)
{
    // Each row damages one field of a record that is otherwise sound for index 5, whose own
    // channel is 6.
    struct Case {
        const char* what;
        void (*damage)(ShowDeviceRecord&);
        bool sound;
    } cases[] = {
        {"empty", [](ShowDeviceRecord&) {}, true},
        {"its own channel", [](ShowDeviceRecord& d) { d.channel = 6; }, true},
        {"another channel", [](ShowDeviceRecord& d) { d.channel = 7; }, false},
        {"count 65", [](ShowDeviceRecord& d) { d.deviceTemplate.parameterCount = 65; }, false},
        {"universe 1", [](ShowDeviceRecord& d) { d.universe = 1; }, true},
        {"universe 7", [](ShowDeviceRecord& d) { d.universe = 7; }, false},
        {"address 512", [](ShowDeviceRecord& d) { d.addresses[0] = 512; }, false},
        {"model not ended", [](ShowDeviceRecord& d) { std::memset(d.deviceTemplate.model, 'x', 32); }, false},
        {"name not ended", [](ShowDeviceRecord& d) { std::memset(d.deviceTemplate.parameters[1].name, 'x', 27); },
         false},
    };
    for (const Case& c : cases) {
        ShowDeviceRecord d{};
        FillDeviceFromTemplate(d, 5, MakeTemplate("Spot", 2), 0);
        SetConsecutiveDeviceAddresses(d, 1, 2);
        // The empty row swaps in a zeroed record: channel 0 is accepted at every index, as an
        // unused slot.
        if (std::string(c.what) == "empty")
            d = ShowDeviceRecord{};
        c.damage(d);
        EXPECT_EQ(DeviceRecordIsSound(d, 5), c.sound) << c.what;
    }
}

TEST_F(PatchFixture, ClearAllDevicesEmptiesShowAndStoreAndKeepsTheCues)
{
    SetDevice(1, 1, 4, "Par");
    SetDevice(2, 11, 8);
    ClearAllDevices(targets);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(show.devices[c].channel, 0);
        EXPECT_EQ(store->devices[c].channel, 0);
    }
    EXPECT_EQ(show.deviceCount, MAX_SHOW_DEVICES);
    // Clearing the devices leaves the cue levels as they were, so the home level of output 0 is
    // still 100.
    EXPECT_EQ(DeviceCue(0).levels[0], 100);
}

// Sets and deletes take turns with the tick: a tick never sees a device without its patch entries.
TEST_F(PatchFixture, TheTickSeesADeviceWholeOrNotAtAll)
{
    PlaybackGuard guard;
    targets.guard = &guard;
    std::atomic<bool> stop{false};
    std::atomic<int> halfSeen{0};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (!stop.load()) {
            if (!guard.EnterTick())
                continue;
            // Both reads lie between EnterTick and LeaveTick; outside them a change could fall
            // between the record and the patch entries.
            const bool installed = store->devices[2].channel == 3;
            int marked = 0;
            for (int a = 20; a < 28; ++a)
                marked += show.patch[a].flags == PATCH_FLAG_DEVICE;
            // Either all eight entries carry the device flag or none does; a count of 1 to 7, or
            // one that disagrees with the record, is a half-installed device.
            if (marked != (installed ? 8 : 0))
                halfSeen.fetch_add(1);
            guard.LeaveTick();
            ticks.fetch_add(1);
        }
    });
    // At least 20 rounds, and on until two ticks have finished: if the thread were scheduled late,
    // the test could otherwise pass without having looked once.
    for (int round = 0; round < 20 || ticks.load() < 2; ++round) {
        SetDevice(3, 21, 8);
        ApplyDeviceDelete(targets, 2, show.devices[2], nullptr);
    }
    stop.store(true);
    tick.join();
    EXPECT_EQ(halfSeen.load(), 0);
}

}  // namespace
