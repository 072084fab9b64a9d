/*
 * Copies a show's device records into the live store and derives from each copy what would
 * otherwise be searched for: the dimmer, pan and tilt addresses and the parameters of the editor
 * rows. The install runs in a fixed order: live records and channel marks, then the output flags
 * over all devices, then park levels and states, and last each device's parked mark, which needs
 * both the live records and the states.
 */
#include "console/core/DevicePlayback.h"

#include <algorithm>
#include <cstring>

#include "console/devices/DeviceOperations.h"

namespace {

constexpr int SHOWN_PARAMETER_ROWS = 4;

// The first parameter of the kind wins. -1 means none, since 0 counts as an address.
int FirstAddressOfKind(const LiveDeviceRecord& live, uint8_t kind)
{
    const int count = DeviceParameterCount(live);
    for (int i = 0; i < count; ++i) {
        if (live.parameters[i].kind == kind)
            return live.addresses[i];
    }
    return -1;
}

bool HasKind(const LiveDeviceRecord& live, uint8_t kind)
{
    return FirstAddressOfKind(live, kind) >= 0;
}

// The fine byte of a 16-bit pair follows its coarse byte; the editor rows show the pair once.
bool IsFineOfPair(const LiveDeviceRecord& live, int i)
{
    return i > 0 && (live.parameters[i].flags & DEVPARAM_16BIT_FINE) &&
           (live.parameters[i - 1].flags & DEVPARAM_16BIT_COARSE);
}

// Example: six parameters, only the third flagged as a fine byte after its coarse one, give
// withoutFine 5 and rows 4, so the rows hold parameters 0, 1, 3 and 4.
void ChooseShownParameters(LiveDeviceRecord& live)
{
    // Unused rows stay -1, because 0 is the index of a real parameter.
    std::fill(std::begin(live.shownParameters), std::end(live.shownParameters), -1);
    const int count = DeviceParameterCount(live);
    int withoutFine = 0;
    for (int i = 0; i < count; ++i) {
        if (!(live.parameters[i].flags & DEVPARAM_16BIT_FINE))
            ++withoutFine;
    }
    const int rows = std::min(SHOWN_PARAMETER_ROWS, withoutFine);
    int row = 0;
    for (int i = 0; i < count && row < rows; ++i) {
        if (!IsFineOfPair(live, i))
            live.shownParameters[row++] = i;
    }
}

bool AnyOutputParked(const ConsoleStore& store, const LiveDeviceRecord& device)
{
    const int count = DeviceParameterCount(device);
    for (int i = 0; i < count; ++i) {
        const int output = DeviceParameterOutput(device, i);
        // A parameter without an output (negative) is skipped before the table is indexed. Only
        // the parked bit is tested.
        if (output >= 0 && (store.devicesState[output].load(std::memory_order_relaxed) & DEVSTATE_PARKED))
            return true;
    }
    return false;
}

}  // namespace

void InstallDeviceTemplate(LiveDeviceRecord& live, const ShowDeviceRecord& show)
{
    const DeviceTemplateRecord& source = show.deviceTemplate;
    live.channel = show.channel;
    std::memcpy(live.manufacturer, source.manufacturer, sizeof live.manufacturer);
    std::memcpy(live.model, source.model, sizeof live.model);
    live.parameterCount = source.parameterCount;
    std::memcpy(live.parameters, source.parameters, sizeof live.parameters);
    live.universe = show.universe;
    live.paletteChoice = show.paletteChoice;
    std::memcpy(live.addresses, show.addresses, sizeof live.addresses);

    // The searches read the live record, so they must follow the copies of parameters, count and
    // addresses above.
    live.dimmerAddress = FirstAddressOfKind(live, PARAM_KIND_DIMMER);
    live.hasDimmerFine = HasKind(live, PARAM_KIND_DIMMER_FINE) ? 1 : 0;
    live.panAddress = FirstAddressOfKind(live, PARAM_KIND_PAN);
    live.tiltAddress = FirstAddressOfKind(live, PARAM_KIND_TILT);
    live.hasPanFine = HasKind(live, PARAM_KIND_PAN_FINE) ? 1 : 0;
    std::fill(std::begin(live.subFunctionChoice), std::end(live.subFunctionChoice), -1);
    ChooseShownParameters(live);
    // This also drops the parked mark; InstallShowDevices sets it again once the states are in.
    live.flags = 0;
}

void InstallShowDevices(ConsoleStore& store, LiveOutputState& state, const ShowDeviceRecord* devices,
                        const uint8_t* deviceParkLevels, const int32_t* devicesState)
{
    // Channels without a device are installed too, so a device that was removed loses its old
    // record and mark.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        LiveDeviceRecord& live = store.devices[c];
        InstallDeviceTemplate(live, devices[c]);
        if (live.channel != 0)
            SetChannelFlagBits(state, c, CHF_DEVICE);
        else
            ClearChannelFlagBits(state, c, CHF_DEVICE);
    }
    // Once for all devices: the later console channel wins a shared output either way.
    BuildDeviceOutputFlags(store);

    std::memcpy(store.deviceParkLevels, deviceParkLevels, DEVICE_OUTPUTS);
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        store.devicesState[k].store(devicesState[k], std::memory_order_relaxed);

    for (LiveDeviceRecord& device : store.devices) {
        // Such a record keeps the flags of 0 it got from InstallDeviceTemplate.
        if (device.channel == 0 || DeviceParameterCount(device) == 0)
            continue;
        if (AnyOutputParked(store, device))
            device.flags |= DEVSTATE_PARKED;
        else
            device.flags &= ~DEVSTATE_PARKED;
    }
}
