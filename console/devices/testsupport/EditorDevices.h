#pragma once
// The devices of the device channel editor's tests, laid into a store: "Acme < PAR" on channels 1
// and 3 (outputs 1-5 and 21-25: Dimmer, Red, Green, Blue, Amber), a Spot on 2 and 7 (outputs 11-16
// and 31-36: a 16-bit Pan and Tilt with homes 128, 0, 100, 0, a Gobo with "Open" 0 and "Star" 40,
// a Dimmer), an 8-bit Wash on 4 in the second universe and a device with two Pans on 8. Channel 5
// holds no device. Test-only.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "console/records/ConsoleStore.h"

namespace devchantest {

inline constexpr uint8_t KIND_RED = 4;
inline constexpr uint8_t KIND_GREEN = 6;
inline constexpr uint8_t KIND_BLUE = 8;
inline constexpr uint8_t KIND_AMBER = 12;
inline constexpr uint8_t KIND_GOBO = 60;

struct Param {
    const char* name;
    uint8_t kind;
    uint32_t flags = 0;
    uint8_t home = 0;
    uint8_t low = 0;
    uint8_t high = 255;
};

// channel 1-based; parameters on consecutive addresses from firstAddress (0-based).
inline LiveDeviceRecord& LayDevice(ConsoleStore& store, int channel, const char* maker, const char* model,
                                   uint16_t universe, int firstAddress, std::initializer_list<Param> params)
{
    LiveDeviceRecord& device = store.devices[channel - 1];
    std::memset(static_cast<void*>(&device), 0, sizeof device);
    device.channel = channel;
    device.universe = universe;
    std::snprintf(device.manufacturer, sizeof device.manufacturer, "%s", maker);
    std::snprintf(device.model, sizeof device.model, "%s", model);
    int k = 0;
    for (const Param& p : params) {
        DeviceParameterRecord& record = device.parameters[k];
        record.kind = p.kind;
        std::snprintf(record.name, sizeof record.name, "%s", p.name);
        record.flags = p.flags;
        record.homeValue = p.home;
        record.minValue = p.low;
        record.maxValue = p.high;
        device.addresses[k] = static_cast<uint16_t>(firstAddress + k);
        ++k;
    }
    device.parameterCount = static_cast<uint8_t>(k);
    for (int j = 0; j < DEVICE_MAX_PARAMETERS; ++j)
        device.subFunctionChoice[j] = -1;
    for (int r = 0; r < 4; ++r)
        device.shownParameters[r] = r < k ? r : -1;
    device.paletteChoice = 0;
    device.dimmerAddress = -1;
    device.panAddress = -1;
    device.tiltAddress = -1;
    return device;
}

inline void LayPar(ConsoleStore& store, int channel, int firstAddress)
{
    LayDevice(store, channel, "Acme", "PAR", 0, firstAddress,
              {{"Dimmer", 2}, {"Red", KIND_RED}, {"Green", KIND_GREEN}, {"Blue", KIND_BLUE}, {"Amber", KIND_AMBER}});
    // Four rows: the fifth parameter is not shown at first.
}

inline void LaySpot(ConsoleStore& store, int channel, int firstAddress)
{
    LiveDeviceRecord& spot = LayDevice(store, channel, "Acme", "Spot", 0, firstAddress,
                                       {{"Pan", PARAM_KIND_PAN, DEVPARAM_16BIT_COARSE, 128},
                                        {"Pan Fine", PARAM_KIND_PAN_FINE, DEVPARAM_16BIT_FINE, 0},
                                        {"Tilt", PARAM_KIND_TILT, DEVPARAM_16BIT_COARSE, 100},
                                        {"Tilt Fine", PARAM_KIND_TILT_FINE, DEVPARAM_16BIT_FINE, 0},
                                        {"Gobo", KIND_GOBO},
                                        {"Dimmer", 2}});
    DeviceParameterRecord& gobo = spot.parameters[4];
    gobo.subFunctionCount = 2;
    gobo.subFunctionValues[0] = 0;
    gobo.subFunctionValues[1] = 40;
    std::snprintf(gobo.subFunctionNames[0], sizeof gobo.subFunctionNames[0], "Open");
    std::snprintf(gobo.subFunctionNames[1], sizeof gobo.subFunctionNames[1], "Star");
    // Rows: Pan, Tilt, Gobo, Dimmer.
    spot.shownParameters[0] = 0;
    spot.shownParameters[1] = 2;
    spot.shownParameters[2] = 4;
    spot.shownParameters[3] = 5;
}

inline void LayEditorDevices(ConsoleStore& store)
{
    LayPar(store, 1, 0);
    LaySpot(store, 2, 10);
    LayPar(store, 3, 20);
    LayDevice(store, 4, "Acme", "Wash", 1, 0, {{"Dimmer", 2}, {"Red", KIND_RED}});
    LaySpot(store, 7, 30);
    LayDevice(store, 8, "Acme", "Twin", 0, 40, {{"Pan", PARAM_KIND_PAN}, {"Pan", PARAM_KIND_PAN}});
}

}  // namespace devchantest
