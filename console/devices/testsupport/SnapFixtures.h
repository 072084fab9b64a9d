#pragma once
// Small fixtures for the snap and device submaster tests: a store with three devices (a PAR with
// red and green, a spot with dimmer, pan, tilt and their fine bytes and a gobo wheel, a scanner
// with pan and tilt but no dimmer), an empty show with one move table, and snap records.
// Test-only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"

namespace snaptest {

inline constexpr uint8_t KIND_RED = 20;
inline constexpr uint8_t KIND_GREEN = 21;
inline constexpr uint8_t KIND_GOBO = 60;

inline ShowTableAreas& Areas()
{
    static ShowTableAreas areas{};
    if (!areas.snaps && !AllocateShowTableAreas(areas))
        std::abort();
    return areas;
}

inline char g_notifyTag = 0;

// channel 1-based; kinds and addresses (0-based) of consecutive parameters; homes alike.
inline void PlaceDevice(ConsoleStore& store, int channel, uint16_t universe, std::initializer_list<uint8_t> kinds,
                        int firstAddress, std::initializer_list<uint8_t> homes = {})
{
    LiveDeviceRecord& device = store.devices[channel - 1];
    device.channel = channel;
    device.universe = universe;
    std::snprintf(device.manufacturer, sizeof device.manufacturer, "Maker");
    std::snprintf(device.model, sizeof device.model, "Model %d", channel);
    int p = 0;
    for (uint8_t kind : kinds) {
        device.parameters[p].kind = kind;
        device.addresses[p] = uint16_t(firstAddress + p);
        ++p;
    }
    device.parameterCount = uint8_t(p);
    p = 0;
    for (uint8_t home : homes)
        device.parameters[p++].homeValue = home;
}

struct SnapWorld {
    SnapWorld()
    {
        InitConsoleStore(*store);
        InitShowObject(show.get());
        CreateEmptyShow(*show, Areas(), &g_notifyTag, "test");
        // PAR on channel 1 at outputs 1-4 (addresses 0-3): dimmer, red, green, blue.
        PlaceDevice(*store, 1, 0, {PARAM_KIND_DIMMER, KIND_RED, KIND_GREEN, 22}, 0);
        // Spot on 2 at outputs 11-18: dimmer, dimmer fine, pan, pan fine, tilt, tilt fine, gobo, focus.
        PlaceDevice(*store, 2, 0,
                    {PARAM_KIND_DIMMER, PARAM_KIND_DIMMER_FINE, PARAM_KIND_PAN, PARAM_KIND_PAN_FINE, PARAM_KIND_TILT,
                     PARAM_KIND_TILT_FINE, KIND_GOBO, 70},
                    10, {0, 0, 128, 7, 100, 9, 0, 0});
        // Scanner on 3: pan and tilt, no dimmer.
        PlaceDevice(*store, 3, 0, {PARAM_KIND_PAN, PARAM_KIND_TILT, KIND_GOBO}, 30);
        MoveTableRecord& move = show->moveTables[0];
        std::memset(&move, 0, sizeof move);
        move.channel = 2;
        std::snprintf(move.name, sizeof move.name, "Circle");
        move.time = 40;
        move.pointCount = 40;
        show->moveTableCount = 1;
        show->modified.store(0);
    }

    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();
};

struct SnapValue {
    uint8_t kind;
    uint16_t address;
    uint8_t value;
};

inline DeviceSnapRecord Snap(const char* name, int channel, std::initializer_list<SnapValue> values, uint16_t delay = 0,
                             uint16_t sustain = 0)
{
    DeviceSnapRecord record{};
    record.channel = channel;
    std::snprintf(record.name, sizeof record.name, "%s", name);
    for (const SnapValue& v : values) {
        record.kinds[record.count] = v.kind;
        record.addresses[record.count] = v.address;
        record.values[record.count] = v.value;
        ++record.count;
    }
    record.delay = delay;
    record.sustain = sustain;
    return record;
}

// "Flash": PAR red 255, green 128 (outputs 2 and 3).
inline DeviceSnapRecord FlashSnap(uint16_t delay = 0, uint16_t sustain = 0)
{
    return Snap("Flash", 1, {{KIND_RED, 1, 255}, {KIND_GREEN, 2, 128}}, delay, sustain);
}

inline DeviceSubMasterEntry SnapEntry(const DeviceSnapRecord& snap, int32_t flags)
{
    DeviceSubMasterEntry entry{};
    entry.kind = DEVSUB_SNAP;
    entry.flags = flags;
    entry.allowed = 1;
    entry.snap = snap;
    return entry;
}

}  // namespace snaptest
