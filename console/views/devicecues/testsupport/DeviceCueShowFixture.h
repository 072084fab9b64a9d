#pragma once
// The device-cue editor's fixture show: a PAR on channel 1 (dimmer and colours), Spots on 2 and 4
// (dimmer, 16-bit pan with home 128, 16-bit tilt, gobo), a Wash on 3 (8-bit pan and tilt, no
// dimmer); cues and device cues 1-3, the cues named "A" to "C" with times of their own, and the
// move "Circle" (4.0 s) on the Spot. Device cue 1 has one mover link, 2 and 3 none. Test-only.
#include "console/devices/testsupport/SnapFixtures.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"

#include <cstdio>
#include <cstring>

namespace devcueedittest {

inline constexpr uint8_t KIND_GOBO = 60;

inline void InstallDeviceCueShow(ConsoleStore& store, ShowObject& show)
{
    for (LiveDeviceRecord& device : store.devices)
        device.channel = 0;
    snaptest::PlaceDevice(store, 1, 0, {PARAM_KIND_DIMMER, snaptest::KIND_RED, snaptest::KIND_GREEN, 22}, 0);
    for (int channel : {2, 4})
        snaptest::PlaceDevice(
            store, channel, 0,
            {PARAM_KIND_DIMMER, PARAM_KIND_PAN, PARAM_KIND_PAN_FINE, PARAM_KIND_TILT, PARAM_KIND_TILT_FINE, KIND_GOBO},
            channel * 10, {0, 128, 0, 100, 0, 0});
    snaptest::PlaceDevice(store, 3, 0, {PARAM_KIND_PAN, PARAM_KIND_TILT, KIND_GOBO}, 30);

    CueRecord* cues = show.cues.load();
    DeviceCueRecord* deviceCues = show.deviceCues.load();
    for (int i = 0; i <= 3; ++i) {
        CueRecord& cue = cues[i];
        std::memset(&cue, 0, sizeof cue);
        cue.number = float(i);
        if (i > 0)
            std::snprintf(cue.text, sizeof cue.text, "%c", 'A' + i - 1);
        cue.wait = uint16_t(i * 5);
        cue.defaultInDelay = uint16_t(i * 2);
        cue.defaultInTime = uint16_t(i * 10);
        cue.defaultOutDelay = uint16_t(i * 3);
        cue.defaultOutTime = uint16_t(600 + i * 10);
        DeviceCueRecord& device = deviceCues[i];
        std::memset(&device, 0, sizeof device);
        device.number = float(i);
    }
    show.cueCount.store(4);
    show.deviceCueCount.store(4);
    std::snprintf(deviceCues[1].name, sizeof deviceCues[1].name, "Old one");
    DeviceCueMoverLink& link = deviceCues[1].moverLinks[0];
    link.channel = 2;
    link.moveIndex = 0;
    link.moveTime = 40;
    deviceCues[1].moverLinkCount = 1;

    MoveTableRecord& move = show.moveTables[0];
    std::memset(&move, 0, sizeof move);
    move.channel = 2;
    std::snprintf(move.name, sizeof move.name, "Circle");
    move.time = 40;
    move.pointCount = 40;
    show.moveTableCount = 1;
    show.setup.defaultCrossfadeTime = 50;
    show.modified.store(0);
}

// The fixture over a store and an empty show of their own.
struct DeviceCueWorld {
    DeviceCueWorld() { InstallDeviceCueShow(*world.store, *world.show); }
    snaptest::SnapWorld world;
    ConsoleStore& Store() { return *world.store; }
    ShowObject& Show() { return *world.show; }
};

}  // namespace devcueedittest
