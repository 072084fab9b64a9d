/*
 * Checks and carries out changes to a show's devices, keeping the show's records, its patch, its
 * device cues and the live store in step. The small helpers work out addresses and judge a record
 * without changing the show. Setting or deleting a device runs under the playback guard: the
 * show's record and patch change first, then the live record and the output flags, and last the
 * home frame is recorded as device cue zero and the crossfade reloaded from it. Without a store
 * the live steps fall away and only the show changes.
 */
#include "console/setup/DeviceAddressing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/DevicePlayback.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/devices/DeviceOperations.h"

namespace {

constexpr double SCALE_FACTORS[] = {1.0, 1.125, 1.25, 1.375};
constexpr int EDITED_OUTPUTS = UNIVERSE_OUTPUTS;  // the patch entries of outputs 1..512

bool ValidChannelIndex(int channelIndex)
{
    return channelIndex >= 0 && channelIndex < CONSOLE_CHANNELS;
}

// False when the text fills all N bytes with no terminating zero, in which case string functions
// would read past the array.
template <size_t N> bool TextEnded(const char (&text)[N])
{
    return std::memchr(text, 0, N) != nullptr;
}

// Every patch entry of the channel loses it (device or dimmer).
void UnpatchChannel(PatchEntry* patch, int channel)
{
    for (int i = 0; i < EDITED_OUTPUTS; ++i) {
        if (patch[i].channel == channel) {
            patch[i].channel = 0;
            patch[i].flags = 0;
        }
    }
}

// Does nothing without a store or while the show has no device cue table.
void ReloadDeviceCrossfade(const PatchTargets& targets)
{
    if (!targets.store)
        return;
    ShowObject& show = *targets.show;
    if (!show.deviceCues.load(std::memory_order_relaxed))
        return;
    LoadDeviceCueCrossfade(*targets.store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
}

// Built from the live device records, so these must be up to date first. Without a store the
// recorded frame is all zeros.
void StoreHomeFrameAsCueZero(const PatchTargets& targets)
{
    uint8_t frame[DEVICE_OUTPUTS] = {};
    if (targets.store)
        BuildDeviceHomeFrame(*targets.store, frame);
    RecordDeviceCueZero(*targets.show, frame);
}

void SetLiveDeviceMark(const PatchTargets& targets, int channelIndex, bool device)
{
    if (!targets.live)
        return;
    if (device)
        SetChannelFlagBits(*targets.live, channelIndex, CHF_DEVICE);
    else
        ClearChannelFlagBits(*targets.live, channelIndex, CHF_DEVICE);
}

// The park state of the device's outputs goes with it.
void UnparkDeviceOutputs(ConsoleStore& store, LiveDeviceRecord& live, const ShowDeviceRecord& work)
{
    // The count comes from work but the outputs come from the live record, so this has to run
    // before the live slot is cleared.
    const int count = ShowDeviceParameterCount(work);
    for (int k = 0; k < count; ++k) {
        const int output = DeviceParameterOutput(live, k);
        if (output < 0)
            continue;
        // An atomic and-mask drops the parked bit alone and leaves the output's other state bits
        // as they are.
        store.devicesState[output].fetch_and(~DEVSTATE_PARKED, std::memory_order_relaxed);
        store.deviceParkLevels[output] = 0;
    }
    live.flags &= ~DEVSTATE_PARKED;
}

}  // namespace

PatchChangeAccess::PatchChangeAccess(PlaybackGuard* guard) : m_guard(guard)
{
    // A thread that already holds the guard does not enter again. m_entered remembers which case
    // it was, so a nested access does not release the outer one's hold.
    if (m_guard && !PlaybackGuard::HeldByThisThread()) {
        m_guard->EnterTransport();
        m_entered = true;
    }
}

PatchChangeAccess::~PatchChangeAccess()
{
    if (m_entered)
        m_guard->LeaveTransport();
}

double DialogScaleFactor(int screenSizeClass)
{
    // Classes outside 0..3 take the nearest end: class 7 scales by 1.375.
    return SCALE_FACTORS[std::clamp(screenSizeClass, 0, 3)];
}

int ScaleDialogWidth(int units, int screenSizeClass)
{
    // Rounds halves up: 100 units at class 1 give 112.5, which becomes 113.
    return static_cast<int>(std::floor(units * DialogScaleFactor(screenSizeClass) + 0.5));
}

int MaxDeviceStartAddress(int parameterCount)
{
    // The highest 1-based start that keeps the last parameter within the universe: 16 parameters
    // may start at 497 and end on 512.
    return UNIVERSE_OUTPUTS + 1 - parameterCount;
}

int ShowDeviceParameterCount(const ShowDeviceRecord& device)
{
    // Capped so that loops over the count stay inside the addresses array, even for a record with
    // a larger count.
    return std::min<int>(device.deviceTemplate.parameterCount, DEVICE_MAX_PARAMETERS);
}

// Index into the outputs of both universes, or -1 when the parameter, universe or address is out
// of range. Address 0 in universe 1 gives 512.
int ShowDeviceOutput(const ShowDeviceRecord& device, int parameter)
{
    if (parameter < 0 || parameter >= DEVICE_MAX_PARAMETERS || device.universe > 1 ||
        device.addresses[parameter] >= UNIVERSE_OUTPUTS)
        return -1;
    return device.universe * UNIVERSE_OUTPUTS + device.addresses[parameter];
}

// start is 1-based and the stored addresses are 0-based: start 10 with 3 parameters stores 9, 10
// and 11. The end is not checked here, so start must not exceed MaxDeviceStartAddress.
void SetConsecutiveDeviceAddresses(ShowDeviceRecord& work, int start, int parameterCount)
{
    const int count = std::clamp(parameterCount, 0, DEVICE_MAX_PARAMETERS);
    for (int k = 0; k < count; ++k)
        work.addresses[k] = static_cast<uint16_t>(start - 1 + k);
}

// Compares the addresses with each other before looking at the patch. An address beyond the edited
// outputs is also answered as SameAddress, with channel 0.
DeviceSetCheck CheckDeviceSet(const PatchEntry* patch, const ShowDeviceRecord& work, int parameterCount)
{
    const int count = std::clamp(parameterCount, 0, DEVICE_MAX_PARAMETERS);
    for (int k = 0; k < count; ++k) {
        for (int m = k + 1; m < count; ++m) {
            if (work.addresses[k] == work.addresses[m])
                return {DeviceSetRefusal::SameAddress, 0};
        }
    }
    for (int k = 0; k < count; ++k) {
        const int address = work.addresses[k];
        if (address >= EDITED_OUTPUTS)
            return {DeviceSetRefusal::SameAddress, 0};
        const PatchEntry& entry = patch[address];
        // Only outputs held by a device refuse the set, and the holder's channel is returned. A
        // dimmer's output passes, and ApplyDeviceSet then takes it over.
        if (entry.flags == PATCH_FLAG_DEVICE && entry.channel > 0)
            return {DeviceSetRefusal::HeldByDevice, entry.channel};
    }
    return {};
}

// Copies the template into work but leaves work's addresses alone; those are set separately.
void FillDeviceFromTemplate(ShowDeviceRecord& work, int channelIndex, const DeviceTemplateRecord& chosen,
                            uint16_t universe)
{
    DeviceTemplateRecord& target = work.deviceTemplate;
    work.channel = channelIndex + 1;
    std::memcpy(target.manufacturer, chosen.manufacturer, sizeof target.manufacturer);
    // The last byte is forced to zero, so a name that fills the field is cut by one character
    // instead of running on.
    target.manufacturer[sizeof target.manufacturer - 1] = 0;
    std::memcpy(target.model, chosen.model, sizeof target.model);
    target.model[sizeof target.model - 1] = 0;
    target.parameterCount = std::min<uint8_t>(chosen.parameterCount, DEVICE_MAX_PARAMETERS);
    for (int k = 0; k < target.parameterCount; ++k)
        target.parameters[k] = chosen.parameters[k];
    work.universe = universe;
}

bool DeviceRecordIsSound(const ShowDeviceRecord& device, int index)
{
    // Channel 0 is an empty slot; otherwise slot 4 must hold channel 5.
    if (device.channel != 0 && device.channel != index + 1)
        return false;
    const DeviceTemplateRecord& t = device.deviceTemplate;
    // Comes before the loop below, which relies on the count to stay inside the arrays.
    if (t.parameterCount > DEVICE_MAX_PARAMETERS || device.universe > 1)
        return false;
    if (!TextEnded(t.manufacturer) || !TextEnded(t.model))
        return false;
    for (int k = 0; k < t.parameterCount; ++k) {
        if (device.addresses[k] >= UNIVERSE_OUTPUTS || !TextEnded(t.parameters[k].name))
            return false;
        for (const auto& name : t.parameters[k].subFunctionNames) {
            if (!TextEnded(name))
                return false;
        }
    }
    return true;
}

// Finds the outputs through the show's own device record, so it must run before that record is
// zeroed. Returns 0 for a bad index or a show without devices, and 1 otherwise, even when there
// are no cues.
int RemoveDeviceFromDeviceCues(ShowObject& show, int channelIndex)
{
    if (!ValidChannelIndex(channelIndex) || !show.devices)
        return 0;
    const ShowDeviceRecord& device = show.devices[channelIndex];
    DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_relaxed);
    const int cueCount = cues ? show.deviceCueCount.load(std::memory_order_relaxed) : 0;
    const int count = ShowDeviceParameterCount(device);
    for (int cue = 0; cue < cueCount; ++cue) {
        for (int k = 0; k < count; ++k) {
            const int output = ShowDeviceOutput(device, k);
            if (output >= 0)
                cues[cue].levels[output] = 0;
        }
    }
    return 1;
}

void ClearShowDevices(ShowObject& show)
{
    if (show.devices)
        ZeroShowTable(show.devices, sizeof(ShowDeviceRecord) * MAX_SHOW_DEVICES);
    // The count is the full table size, not 0: the slots remain, emptied.
    show.deviceCount = MAX_SHOW_DEVICES;
    MarkShowModified(show);
}

// Does not check the addresses itself; CheckDeviceSet is the place where clashes are found.
void ApplyDeviceSet(const PatchTargets& targets, int channelIndex, const ShowDeviceRecord& work)
{
    if (!ValidChannelIndex(channelIndex))
        return;
    ShowObject& show = *targets.show;
    {
        PatchChangeAccess access(targets.guard);
        show.devices[channelIndex] = work;
        MarkShowModified(show);
        const int channel = channelIndex + 1;
        // The channel's old entries go first, otherwise outputs the device no longer uses would
        // stay patched to it.
        UnpatchChannel(show.patch, channel);
        const int count = ShowDeviceParameterCount(work);
        for (int k = 0; k < count; ++k) {
            if (work.addresses[k] >= EDITED_OUTPUTS)
                continue;
            PatchEntry& entry = show.patch[work.addresses[k]];
            entry.channel = static_cast<int16_t>(channel);
            entry.flags = PATCH_FLAG_DEVICE;
        }
        if (targets.store) {
            LiveDeviceRecord& live = targets.store->devices[channelIndex];
            // The live record is installed before the flags and the home frame, since both are
            // built from the store.
            InstallDeviceTemplate(live, show.devices[channelIndex]);
            BuildDeviceOutputFlags(*targets.store);
            SetLiveDeviceMark(targets, channelIndex, live.channel != 0);
        }
        StoreHomeFrameAsCueZero(targets);
        ReloadDeviceCrossfade(targets);
    }
    MarkShowModified(show);
}

// work must be a copy, not the show's own record: that record is zeroed before work's parameter
// count is read for unparking.
int ApplyDeviceDelete(const PatchTargets& targets, int channelIndex, const ShowDeviceRecord& work,
                      const std::function<void(int)>& markClear)
{
    ShowObject& show = *targets.show;
    // One turn of the tick's guard over the whole removal, the main dialog's mark clear included
    // (it runs on this thread): no tick sees the device gone from the patch but still live.
    PatchChangeAccess access(targets.guard);
    // Comes first because it needs the record intact; on failure nothing has been changed yet.
    if (!RemoveDeviceFromDeviceCues(show, channelIndex))
        return 0;
    std::memset(&show.devices[channelIndex], 0, sizeof(ShowDeviceRecord));
    MarkShowModified(show);
    UnpatchChannel(show.patch, channelIndex + 1);
    if (targets.store)
        UnparkDeviceOutputs(*targets.store, targets.store->devices[channelIndex], work);
    // Called with the guard held and the live record still in place.
    if (markClear)
        markClear(channelIndex);
    ReloadDeviceCrossfade(targets);
    if (targets.store) {
        // Cleared only after unparking, which reads the outputs from this record.
        ClearDeviceSlot(targets.store->devices[channelIndex]);
        BuildDeviceOutputFlags(*targets.store);
        SetLiveDeviceMark(targets, channelIndex, false);
    }
    StoreHomeFrameAsCueZero(targets);
    // Loaded a second time, so the crossfade picks up the cue zero just recorded without the
    // device.
    ReloadDeviceCrossfade(targets);
    return 1;
}

// Empties the device records of the show and the store; the patch entries and device cues are not
// touched here.
void ClearAllDevices(const PatchTargets& targets)
{
    PatchChangeAccess access(targets.guard);
    ClearShowDevices(*targets.show);
    if (!targets.store)
        return;
    for (LiveDeviceRecord& live : targets.store->devices)
        ClearDeviceSlot(live);
    // Rebuilt once, after the last slot is cleared.
    BuildDeviceOutputFlags(*targets.store);
}
