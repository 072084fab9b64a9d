// Fuzz target of the device submaster snap runs: the first 136 bytes stand as a device submaster
// entry read from a show file, the rest as the panel's operations (apply, press, release, clear,
// flash / toggle) and 100 ms steps in between, driven the way the snap clock drives a run. A
// damaged snap copy never reaches the snap override; a sound one writes only its own outputs,
// and nothing stays flagged once the panel is cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/devices/DeviceSubMasters.h"
#include "console/devices/SnapTables.h"

namespace {

ConsoleStore& Store()
{
    static std::unique_ptr<ConsoleStore> store = [] {
        auto made = std::make_unique<ConsoleStore>();
        InitConsoleStore(*made);
        return made;
    }();
    return *store;
}

// Every flagged output is one of the snap's, and none is flagged for a damaged copy.
void CheckOverride(const ConsoleStore& store, const DeviceSubMasterEntry& entry, bool sound)
{
    for (int i = 0; i < DEVICE_OUTPUTS; ++i) {
        if (!store.secondOverrideMask[i])
            continue;
        if (!sound)
            std::abort();
        bool own = false;
        for (int s = 0; s < entry.snap.count; ++s)
            own |= entry.snap.universe * UNIVERSE_OUTPUTS + entry.snap.addresses[s] == i;
        if (!own)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < sizeof(DeviceSubMasterEntry))
        return 0;
    DeviceSubMasterEntry entry;
    std::memcpy(&entry, data, sizeof entry);
    // Short times keep a run's steps within the script.
    entry.snap.delay %= 16;
    entry.snap.sustain %= 16;
    const bool sound = entry.kind == DEVSUB_SNAP && SnapRecordIsSound(entry.snap);

    ConsoleStore& store = Store();
    std::memset(store.secondOverrideMask, 0, sizeof store.secondOverrideMask);
    std::memset(store.secondOverrideLevels, 0, sizeof store.secondOverrideLevels);

    DeviceSnapRun run(0);
    bool armed = run.Apply(entry) && run.Start();
    if (!sound && (!run.Empty() || armed))
        std::abort();
    for (std::size_t i = sizeof entry; i < size && i < sizeof entry + 512; ++i) {
        switch (data[i] % 8) {
        case 0:
            armed = run.Start();
            break;
        case 1:
            armed = run.Release();
            break;
        case 2:
            if (run.Lit())
                ReleaseSnapOverride(store, run.Entry().snap);
            run.Clear();
            armed = false;
            break;
        case 3:
            run.SetToggle(data[i] & 0x80);
            break;
        case 4:
            armed = run.Apply(entry) && run.Start();
            break;
        default:
            if (armed)
                armed = run.Tick(store);
            break;
        }
        CheckOverride(store, entry, sound);
        const DeviceSnapHeader header = run.Header();
        if (header.level > 100 || header.countdown > 10)
            std::abort();
    }
    if (run.Lit())
        ReleaseSnapOverride(store, run.Entry().snap);
    run.Clear();
    for (int i = 0; i < DEVICE_OUTPUTS; ++i)
        if (store.secondOverrideMask[i])
            std::abort();
    return 0;
}
