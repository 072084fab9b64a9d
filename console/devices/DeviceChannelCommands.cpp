/*
 * Parks, copies, pastes and homes the devices of a console store, and reads device rows as 8-bit
 * or 16-bit values. Functions that take a channel look it up through DeviceOnChannel, so an index
 * out of range or an empty channel ends with nothing written. From the device,
 * DeviceParameterOutput turns a row into an index in the frame, and a negative result means the
 * row has no byte there. The parked bit stands both on each output and on the device; the device's
 * own bit decides whether a park, a release or a change of marks goes ahead.
 */
#include "console/devices/DeviceChannelCommands.h"

#include <cstring>
#include <strings.h>

#include "console/devices/DeviceOperations.h"
#include "console/records/LiveOutputState.h"
#include "console/records/RecordZero.h"
#include "console/records/ShowObject.h"

namespace {

// 1,024 outputs at 512 to a universe make 2, so universe numbers 0 and 1 are valid.
constexpr int UNIVERSES = DEVICE_OUTPUTS / UNIVERSE_OUTPUTS;

// A name field of a record read from a show: at most its size, terminated or not.
bool SameName(const char (&a)[32], const char (&b)[32])
{
    // The 33rd byte stays zero, which ends a name that fills all 32 bytes. The comparison stops at
    // the first zero, so leftovers behind a shorter name don't count.
    char left[33] = {}, right[33] = {};
    std::memcpy(left, a, sizeof a);
    std::memcpy(right, b, sizeof b);
    return strcasecmp(left, right) == 0;
}

}  // namespace

const LiveDeviceRecord* DeviceOnChannel(const ConsoleStore& store, int channel)
{
    // The range tests must come before the array read. A stored channel number of 0 marks an empty
    // slot: the index counts from 0, the stored number from 1.
    if (channel < 0 || channel >= CONSOLE_CHANNELS || store.devices[channel].channel == 0)
        return nullptr;
    return &store.devices[channel];
}

bool IsDeviceParked(const ConsoleStore& store, int channel)
{
    const LiveDeviceRecord* device = DeviceOnChannel(store, channel);
    return device != nullptr && (device->flags & DEVSTATE_PARKED) != 0;
}

bool ParkDevice(ConsoleStore& store, int channel)
{
    const LiveDeviceRecord* found = DeviceOnChannel(store, channel);
    // Refusing a second park keeps the levels taken by the first one; running the loop again would
    // replace them with whatever the frame holds by then.
    if (found == nullptr || (found->flags & DEVSTATE_PARKED) != 0)
        return false;
    LiveDeviceRecord& device = store.devices[channel];
    const int count = DeviceParameterCount(device);
    for (int k = 0; k < count; ++k) {
        const int output = DeviceParameterOutput(device, k);
        if (output < 0)
            continue;
        // The level is stored before the bit is set, so the bit never stands for a level not yet
        // taken. ReleaseDevice goes the other way round: bit first, then level.
        store.deviceParkLevels[output] = store.currentLevels.levels[output];
        store.devicesState[output].fetch_or(DEVSTATE_PARKED);
    }
    device.flags |= DEVSTATE_PARKED;
    return true;
}

bool ReleaseDevice(ConsoleStore& store, int channel)
{
    const LiveDeviceRecord* found = DeviceOnChannel(store, channel);
    if (found == nullptr || (found->flags & DEVSTATE_PARKED) == 0)
        return false;
    LiveDeviceRecord& device = store.devices[channel];
    const int count = DeviceParameterCount(device);
    for (int k = 0; k < count; ++k) {
        const int output = DeviceParameterOutput(device, k);
        if (output < 0)
            continue;
        // Only the parked bit is masked out; other state bits of the output stay as they are.
        store.devicesState[output].fetch_and(~DEVSTATE_PARKED);
        store.deviceParkLevels[output] = 0;
    }
    device.flags &= ~DEVSTATE_PARKED;
    return true;
}

int ApplyParkMarks(std::atomic<int32_t>* channelFlags, const ConsoleStore& store, bool park)
{
    if (channelFlags == nullptr)
        return 0;
    int changed = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const int32_t value = channelFlags[ch].load();
        // Both bits must be set: a channel that is selected but holds no device, or holds one that
        // is not selected, is passed over.
        if ((value & (CHF_SELECTED | CHF_DEVICE)) != (CHF_SELECTED | CHF_DEVICE))
            continue;
        const bool marked = (value & CHF_SNAP_MARK) != 0;
        const bool parked = IsDeviceParked(store, ch);
        // Each direction makes one kind of change. A park pass never removes a stale mark, and a
        // release pass never adds a missing one.
        if (park && !marked && parked) {
            channelFlags[ch].fetch_or(CHF_SNAP_MARK);
            ++changed;
        } else if (!park && marked && !parked) {
            channelFlags[ch].fetch_and(~CHF_SNAP_MARK);
            ++changed;
        }
    }
    return changed;
}

bool CopyDevice(ConsoleStore& store, int channel)
{
    const LiveDeviceRecord* device = DeviceOnChannel(store, channel);
    if (device == nullptr)
        return false;
    DeviceClipboardRecord& clip = store.deviceClipboard;
    // Clearing the record also clears its valid mark, which is set again only after the last value
    // is in. Values behind the new count are left at zero.
    ZeroRecord(clip);
    std::memcpy(clip.manufacturer, device->manufacturer, sizeof clip.manufacturer);
    std::memcpy(clip.model, device->model, sizeof clip.model);
    const int count = DeviceParameterCount(*device);
    clip.count = static_cast<uint8_t>(count);
    for (int k = 0; k < count; ++k) {
        const int output = DeviceParameterOutput(*device, k);
        // A row without an output still takes its place, as 0, so that value k belongs to row k
        // when pasting.
        clip.values[k] = output >= 0 ? store.currentLevels.levels[output] : 0;
    }
    clip.valid = 1;
    return true;
}

bool ClipboardFitsDevice(const ConsoleStore& store, int channel)
{
    const LiveDeviceRecord* device = DeviceOnChannel(store, channel);
    const DeviceClipboardRecord& clip = store.deviceClipboard;
    // The order matters: the device is tested before it is read, and the count is held to the size
    // of the value array, which PasteDevice relies on when it loops up to clip.count.
    return device != nullptr && clip.valid == 1 && clip.count <= DEVICE_MAX_PARAMETERS &&
           clip.count == DeviceParameterCount(*device) && SameName(clip.manufacturer, device->manufacturer) &&
           SameName(clip.model, device->model);
}

bool PasteDevice(ConsoleStore& store, int channel)
{
    if (!ClipboardFitsDevice(store, channel))
        return false;
    const LiveDeviceRecord& device = store.devices[channel];
    const DeviceClipboardRecord& clip = store.deviceClipboard;
    for (int k = 0; k < clip.count; ++k) {
        const int output = DeviceParameterOutput(device, k);
        if (output >= 0)
            store.currentLevels.levels[output] = clip.values[k];
    }
    return true;
}

void CopyAllDevices(ConsoleStore& store)
{
    std::memcpy(store.deviceFrameCopy, store.currentLevels.levels, DEVICE_OUTPUTS);
    store.deviceFrameCopyValid = 1;
}

bool PasteAllDevices(ConsoleStore& store)
{
    if (store.deviceFrameCopyValid != 1)
        return false;
    std::memcpy(store.currentLevels.levels, store.deviceFrameCopy, DEVICE_OUTPUTS);
    return true;
}

int HomeSelectedDevicesInCues(ShowObject& show, const ConsoleStore& store, const int32_t* flags)
{
    DeviceCueRecord* cues = show.deviceCues.load();
    // The count includes device cue 0, which the loop leaves out: a count of 3 homes cues 1 and 2,
    // and a count of 0 or 1 homes none.
    const int cueCount = show.deviceCueCount.load();
    if (cues == nullptr || flags == nullptr)
        return 0;
    int changed = 0;
    for (int cue = 1; cue < cueCount; ++cue) {
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
            const LiveDeviceRecord* device = DeviceOnChannel(store, ch);
            if (device == nullptr || !(flags[ch] & CHF_SELECTED))
                continue;
            const int count = DeviceParameterCount(*device);
            for (int k = 0; k < count; ++k) {
                const int output = DeviceParameterOutput(*device, k);
                // Coarse and fine halves are separate rows here, each with its own home byte and
                // output, so a 16-bit pair needs no step of its own.
                if (output >= 0)
                    cues[cue].levels[output] = device->parameters[k].homeValue;
            }
        }
        MarkShowModified(show);
        ++changed;
    }
    return changed;
}

bool IsSixteenBitPair(const LiveDeviceRecord& device, int parameter)
{
    const int count = DeviceParameterCount(device);
    // The test against count keeps the look at the next row inside the device, so the last row is
    // never a pair. Asked about the fine half itself, the answer is normally no, as the pair
    // starts one row earlier.
    return parameter >= 0 && parameter + 1 < count && (device.parameters[parameter].flags & DEVPARAM_16BIT_COARSE) &&
           (device.parameters[parameter + 1].flags & DEVPARAM_16BIT_FINE);
}

int ParameterHomeValue(const LiveDeviceRecord& device, int parameter)
{
    if (parameter < 0 || parameter >= DeviceParameterCount(device))
        return 0;
    // With a coarse home of 128 and a fine home of 0 this gives 128 * 256 + 0 = 32768.
    if (IsSixteenBitPair(device, parameter))
        return device.parameters[parameter].homeValue * 256 + device.parameters[parameter + 1].homeValue;
    return device.parameters[parameter].homeValue;
}

void ParameterRange(const LiveDeviceRecord& device, int parameter, int& low, int& high)
{
    // Both results are set before the row is checked, so a row outside the device yields the range
    // 0 to 0.
    low = high = 0;
    if (parameter < 0 || parameter >= DeviceParameterCount(device))
        return;
    const DeviceParameterRecord& p = device.parameters[parameter];
    if (IsSixteenBitPair(device, parameter)) {
        const DeviceParameterRecord& fine = device.parameters[parameter + 1];
        // Minimums of 0 and 0 with maximums of 255 and 255 give 0 to 255 * 256 + 255 = 65535.
        low = p.minValue * 256 + fine.minValue;
        high = p.maxValue * 256 + fine.maxValue;
    } else {
        low = p.minValue;
        high = p.maxValue;
    }
    // A damaged record with its bounds the wrong way round has one value: its minimum.
    if (high < low)
        high = low;
}

int ParameterFrameValue(const LiveDeviceRecord& device, int parameter, const uint8_t* frame)
{
    if (frame == nullptr || parameter < 0 || parameter >= DeviceParameterCount(device))
        return 0;
    // The halves are looked up separately, so one without an output counts as 0 while the other
    // still adds its part. Bytes 70 and 77 read as 70 * 256 + 77 = 17997.
    const int coarse = DeviceParameterOutput(device, parameter);
    const int coarseByte = coarse >= 0 ? frame[coarse] : 0;
    if (!IsSixteenBitPair(device, parameter))
        return coarseByte;
    const int fine = DeviceParameterOutput(device, parameter + 1);
    return coarseByte * 256 + (fine >= 0 ? frame[fine] : 0);
}

bool FindMoveEditorContext(const ConsoleStore& store, int channel, MoveEditorContext& context)
{
    const LiveDeviceRecord* device = DeviceOnChannel(store, channel);
    if (device == nullptr)
        return false;
    // Filled apart from the caller's context, which is assigned only on success and so stays
    // untouched when the result is false.
    MoveEditorContext found;
    // Rows are recognised by kind, wherever they stand in the device. A repeated kind overwrites
    // the earlier values, but its counter then rejects the device or, for a fine half, withholds
    // the 16-bit flag.
    int pans = 0, tilts = 0, panFines = 0, tiltFines = 0;
    const int count = DeviceParameterCount(*device);
    for (int k = 0; k < count; ++k) {
        const DeviceParameterRecord& p = device->parameters[k];
        const uint16_t address = device->addresses[k];
        switch (p.kind) {
        case PARAM_KIND_PAN:
            ++pans;
            found.panAddress = address;
            found.panHome = p.homeValue;
            break;
        case PARAM_KIND_PAN_FINE:
            ++panFines;
            found.panFineHome = p.homeValue;
            break;
        case PARAM_KIND_TILT:
            ++tilts;
            found.tiltAddress = address;
            found.tiltHome = p.homeValue;
            break;
        case PARAM_KIND_TILT_FINE:
            ++tiltFines;
            found.tiltFineHome = p.homeValue;
            break;
        default:
            break;
        }
    }
    // Exactly one Pan and one Tilt, each within the device's universe: two Pans and no Tilt is no
    // pan/tilt device.
    if (pans != 1 || tilts != 1 || device->universe >= UNIVERSES || found.panAddress >= UNIVERSE_OUTPUTS ||
        found.tiltAddress >= UNIVERSE_OUTPUTS)
        return false;
    found.channel = device->channel;
    // Both fine halves are needed for 0x1 + 0x100 = 0x101; a device with only a Pan Fine is opened
    // as 0x1.
    found.flags = MOVE_CONTEXT_SINGLE | (panFines == 1 && tiltFines == 1 ? MOVE_CONTEXT_16BIT : 0);
    found.panUniverse = found.tiltUniverse = device->universe;
    context = found;
    return true;
}
