/*
 * Maps the parameters of installed devices to output indexes and fills the store's per-output
 * tables from them. The flag and home builders share one walk over the devices in channel order,
 * so where two devices share an output the later one's value stays. The lookups by channel index
 * read a single device record instead, and return a fixed fallback when the index is out of range
 * or the parameter is missing.
 */
#include "console/devices/DeviceOperations.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper bound for a record's universe: below it, and with an address below UNIVERSE_OUTPUTS, the
// computed output stays inside DEVICE_OUTPUTS.
constexpr int DEVICE_UNIVERSES = DEVICE_OUTPUTS / UNIVERSE_OUTPUTS;

bool DeviceActive(const LiveDeviceRecord& device)
{
    return device.channel != 0;
}

const LiveDeviceRecord* DeviceOnChannel(const ConsoleStore& store, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS)
        return nullptr;
    return &store.devices[channelIndex];
}

// Home value of the device's first parameter of kind, 0 when it has none.
uint8_t HomeOfKind(const LiveDeviceRecord& device, uint8_t kind)
{
    const int count = DeviceParameterCount(device);
    for (int i = 0; i < count; ++i) {
        if (device.parameters[i].kind == kind)
            return device.parameters[i].homeValue;
    }
    // A missing kind and a stored home of 0 look alike to the caller.
    return 0;
}

// Calls visit(output, parameter) for each parameter of an installed device that lands on an
// output of the console.
template <typename Visit> void ForEachPatchedParameter(const ConsoleStore& store, Visit visit)
{
    for (const LiveDeviceRecord& device : store.devices) {
        if (!DeviceActive(device))
            continue;
        const int count = DeviceParameterCount(device);
        for (int i = 0; i < count; ++i) {
            const int output = DeviceParameterOutput(device, i);
            // The visitors index their tables with output unchecked, so the -1 of an unusable
            // address has to stop here.
            if (output >= 0)
                visit(output, device.parameters[i]);
        }
    }
}

}  // namespace

int DeviceParameterCount(const LiveDeviceRecord& device)
{
    return std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS);
}

int DeviceParameterOutput(const LiveDeviceRecord& device, int parameter)
{
    const int universe = device.universe;
    const int address = device.addresses[parameter];
    // Universe and address are tested apart because their sum hides an overflow: universe 0 with
    // address 512 would land on the first output of universe 1. Universe 1 with address 10 gives
    // 522.
    if (universe >= DEVICE_UNIVERSES || address >= UNIVERSE_OUTPUTS)
        return -1;
    return universe * UNIVERSE_OUTPUTS + address;
}

DeviceOutputKind DeviceOutputKindOf(int32_t flags, int output)
{
    if (flags & DEVPARAM_SNAP)
        return DEVICE_OUTPUT_SNAP;
    if (flags & DEVPARAM_16BIT_COARSE)
        return DEVICE_OUTPUT_COARSE;
    // Output 512 is address 0 of the second universe; the byte before it, 511, belongs to the
    // first, so the fine flag is ignored there.
    if ((flags & DEVPARAM_16BIT_FINE) && output % UNIVERSE_OUTPUTS > 0)
        return DEVICE_OUTPUT_FINE;
    return DEVICE_OUTPUT_PLAIN;
}

void BuildDeviceOutputFlags(ConsoleStore& store)
{
    std::memset(store.deviceOutputFlags, 0, sizeof store.deviceOutputFlags);
    ForEachPatchedParameter(store, [&](int output, const DeviceParameterRecord& parameter) {
        store.deviceOutputFlags[output] = static_cast<int32_t>(parameter.flags);
    });
    // The kinds wait until the walk is over, since a later device may still replace an output's
    // flags.
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        store.deviceOutputKinds[k] = DeviceOutputKindOf(store.deviceOutputFlags[k], k);
}

void WriteAllDevicesHome(ConsoleStore& store)
{
    ForEachPatchedParameter(store, [&](int output, const DeviceParameterRecord& parameter) {
        store.currentLevels.levels[output] = parameter.homeValue;
    });
}

void BuildDeviceHomeFrame(ConsoleStore& store, uint8_t frame[DEVICE_OUTPUTS])
{
    WriteAllDevicesHome(store);
    std::memset(frame, 0, DEVICE_OUTPUTS);
    ForEachPatchedParameter(
        store, [&](int output, const DeviceParameterRecord& parameter) { frame[output] = parameter.homeValue; });
}

int FindDeviceDimmerAddress(const ConsoleStore& store, int channelIndex, int* is16)
{
    // Cleared ahead of the early returns, so a result of -1 comes with 0 here.
    if (is16)
        *is16 = 0;
    const LiveDeviceRecord* device = DeviceOnChannel(store, channelIndex);
    if (!device)
        return -1;
    const int count = DeviceParameterCount(*device);
    int dimmerParameters = 0;
    int firstDimmer = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t kind = device->parameters[i].kind;
        if (kind != PARAM_KIND_DIMMER && kind != PARAM_KIND_DIMMER_FINE)
            continue;
        ++dimmerParameters;
        if (kind == PARAM_KIND_DIMMER && firstDimmer < 0)
            firstDimmer = i;
    }
    if (firstDimmer < 0)
        return -1;
    if (is16)
        *is16 = dimmerParameters == 2 ? 1 : 0;
    return device->addresses[firstDimmer];
}

int GetDevicePanTiltHome(const ConsoleStore& store, int channelIndex)
{
    const LiveDeviceRecord* device = DeviceOnChannel(store, channelIndex);
    if (!device || DeviceParameterCount(*device) == 0)
        return 0;
    // Unsigned, because a Tilt Fine of 128 or more shifted by 24 does not fit a signed int. Pan
    // 127 and Tilt 127 alone give 8323199.
    const uint32_t packed = uint32_t{HomeOfKind(*device, PARAM_KIND_PAN)} |
                            uint32_t{HomeOfKind(*device, PARAM_KIND_PAN_FINE)} << 8 |
                            uint32_t{HomeOfKind(*device, PARAM_KIND_TILT)} << 16 |
                            uint32_t{HomeOfKind(*device, PARAM_KIND_TILT_FINE)} << 24;
    return static_cast<int>(packed);
}
