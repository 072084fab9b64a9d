/*
 * Turns the choices made in the device submaster loader into an entry ready to be stored, or into
 * the reason why it cannot be built. Both builders zero the entry, run their checks, and fill it
 * only when the checks have passed, so a refused entry stays all zero. The move path goes from
 * console channel to channel index, then to the live device, its pan, tilt and dimmer addresses
 * and its home position. The refusal returned is that of the first failing check, so the order of
 * the checks decides which message the user reads.
 */
#include "console/devices/DeviceSubMLoaderRules.h"

#include <cstring>

#include "console/devices/DeviceOperations.h"
#include "console/devices/SnapTables.h"

namespace {

// Gives null both for an index outside the table and for a slot whose channel is 0, the mark of an
// empty slot, so callers need one test only.
const LiveDeviceRecord* InstalledDevice(const ConsoleStore& store, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS)
        return nullptr;
    const LiveDeviceRecord& device = store.devices[channelIndex];
    return device.channel != 0 ? &device : nullptr;
}

// Address of the device's first parameter of kind, -1 when it has none.
int FirstAddressOfKind(const LiveDeviceRecord& device, uint8_t kind, int* count)
{
    int first = -1;
    int found = 0;
    const int parameters = DeviceParameterCount(device);
    // The scan goes on after the first match because count needs them all. Entry i of addresses
    // belongs to entry i of parameters.
    for (int i = 0; i < parameters; ++i) {
        if (device.parameters[i].kind != kind)
            continue;
        ++found;
        if (first < 0)
            first = device.addresses[i];
    }
    if (count)
        *count = found;
    return first;
}

}  // namespace

bool CopyLiveDeviceRecord(const ConsoleStore& store, int channelIndex, ShowDeviceRecord& out)
{
    // An empty slot is not refused: it is copied with channel 0 and the result is true. The copy
    // sizes are those of the live arrays, so the show record's arrays must be at least as large.
    if (channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS)
        return false;
    const LiveDeviceRecord& live = store.devices[channelIndex];
    out.channel = live.channel;
    std::memcpy(out.deviceTemplate.manufacturer, live.manufacturer, sizeof(live.manufacturer));
    std::memcpy(out.deviceTemplate.model, live.model, sizeof(live.model));
    out.deviceTemplate.parameterCount = live.parameterCount;
    std::memcpy(out.deviceTemplate.parameters, live.parameters, sizeof(live.parameters));
    out.paletteChoice = live.paletteChoice;
    out.universe = live.universe;
    std::memcpy(out.addresses, live.addresses, sizeof(live.addresses));
    return true;
}

int DeviceHasPanTilt(const ConsoleStore& store, int channelIndex)
{
    const LiveDeviceRecord* device = InstalledDevice(store, channelIndex);
    if (!device)
        return 0;
    int pans = 0;
    int tilts = 0;
    FirstAddressOfKind(*device, PARAM_KIND_PAN, &pans);
    FirstAddressOfKind(*device, PARAM_KIND_TILT, &tilts);
    // One pan and one tilt give 2 and pass; two of each give 4 and fail.
    return pans + tilts == 2 ? 1 : 0;
}

int DeviceChannelIndex(const ConsoleStore& store, int channel)
{
    if (channel < 1 || channel > CONSOLE_CHANNELS)
        return -1;
    return InstalledDevice(store, channel - 1) ? channel - 1 : -1;
}

// The cast keeps the low 16 bits only. BuildMoveEntry calls this after refusing times outside
// 0..5990, and with a valid selection, so there an empty field takes the table's time.
uint16_t GetMoveTime(const ShowObject& show, int fieldValue, int moveSelection)
{
    if (fieldValue != 0)
        return uint16_t(fieldValue);
    if (show.moveTables && moveSelection >= 0 && moveSelection < show.moveTableCount)
        return show.moveTables[moveSelection].time;
    return show.setup.defaultCrossfadeTime;
}

const char* LoaderRefusalText(LoaderRefusal refusal)
{
    switch (refusal) {
    case LoaderRefusal::None:
        return "";
    case LoaderRefusal::InvalidObject:
        return "Erreur.\nObjet invalide.";
    case LoaderRefusal::NotADevice:
        return "Erreur.\nCe circuit n'est pas un Device.";
    case LoaderRefusal::NoPanTilt:
        return "\nPan - Tilt introuvables sur ce Device.";
    case LoaderRefusal::NoPanTiltDimmer:
        return "Pan - Tilt - Dimmer - Intensity\nintrouvables sur ce Device.";
    case LoaderRefusal::MoveTimeTooLong:
        return "\nTemps Max pour DeviceMover  9:59";
    }
    return "";
}

bool LoaderRefusalIsWarning(LoaderRefusal refusal)
{
    return refusal == LoaderRefusal::MoveTimeTooLong;
}

namespace {

int32_t EntryFlags(const LoaderChoices& choices)
{
    return (choices.toggle ? DEVSUB_TOGGLE : 0) | (choices.autoRun ? DEVSUB_AUTORUN : 0);
}

}  // namespace

LoaderRefusal BuildSnapEntry(const ShowObject& show, const LoaderChoices& choices, DeviceSubMasterEntry& entry)
{
    // Zeroed before the checks, so a caller never finds old data in a refused entry.
    std::memset(&entry, 0, sizeof(entry));
    // The index must lie below both the show's own count and the fixed table capacity.
    if (!show.snaps || choices.selection < 0 || choices.selection >= show.snapCount ||
        choices.selection >= SNAP_TABLE_CAPACITY)
        return LoaderRefusal::InvalidObject;
    entry.kind = DEVSUB_SNAP;
    entry.flags = EntryFlags(choices);
    entry.allowed = choices.allowed ? 1 : 0;
    entry.index = choices.selection;
    // The entry holds its own copy of the snap, so later edits of the show's table do not reach
    // it.
    entry.snap = show.snaps[choices.selection];
    return LoaderRefusal::None;
}

LoaderRefusal BuildMoveEntry(const ShowObject& show, const ConsoleStore& store, const LoaderChoices& choices,
                             DeviceSubMasterEntry& entry)
{
    std::memset(&entry, 0, sizeof(entry));
    if (!show.moveTables || choices.selection < 0 || choices.selection >= show.moveTableCount)
        return LoaderRefusal::InvalidObject;
    const int channelIndex = DeviceChannelIndex(store, choices.channel);
    if (channelIndex < 0)
        return LoaderRefusal::NotADevice;
    if (DeviceHasPanTilt(store, channelIndex) != 1)
        return LoaderRefusal::NoPanTilt;
    const LiveDeviceRecord& device = store.devices[channelIndex];
    int is16 = 0;
    const int dimmer = FindDeviceDimmerAddress(store, channelIndex, &is16);
    const int pan = FirstAddressOfKind(device, PARAM_KIND_PAN, nullptr);
    const int tilt = FirstAddressOfKind(device, PARAM_KIND_TILT, nullptr);
    // DeviceHasPanTilt tests only the sum, which two pans would also satisfy, so each address is
    // checked by itself here.
    if (dimmer < 0 || pan < 0 || tilt < 0)
        return LoaderRefusal::NoPanTiltDimmer;
    // The limit is in tenths: 9:59 is 599 seconds, so 5990 still passes and 5991 is refused.
    if (choices.moveTime < 0 || choices.moveTime >= MOVE_TIME_LIMIT)
        return LoaderRefusal::MoveTimeTooLong;

    entry.kind = DEVSUB_MOVE;
    entry.flags = EntryFlags(choices);
    entry.allowed = choices.allowed ? 1 : 0;
    entry.index = choices.selection;
    DeviceCueMoverLink& link = entry.move;
    link.moveIndex = uint16_t(choices.selection);
    link.linkFlags = (choices.moveInBlack ? MOVERLINK_MOVE_IN_BLACK : 0) |
                     (choices.keepOnEnding ? MOVERLINK_KEEP_ON_ENDING : 0) |
                     (choices.homeOnEnding ? MOVERLINK_HOME_ON_ENDING : 0);
    // Stored as a console channel counted from 1, while the lookups above use the index counted
    // from 0.
    link.channel = channelIndex + 1;
    link.moveTime = GetMoveTime(show, choices.moveTime, choices.selection);
    link.universe = device.universe;
    link.dimmerAddress = uint16_t(dimmer);
    link.dimmerIs16Bit = uint16_t(is16);
    link.panAddress = uint16_t(pan);
    link.tiltAddress = uint16_t(tilt);
    // The four home bytes come packed in one word, lowest byte first: 0x40302010 gives pan 0x10,
    // pan fine 0x20, tilt 0x30 and tilt fine 0x40. The unsigned type keeps the shifts free of sign
    // bits.
    const uint32_t homes = uint32_t(GetDevicePanTiltHome(store, channelIndex));
    link.panHome = uint8_t(homes);
    link.panFineHome = uint8_t(homes >> 8);
    link.tiltHome = uint8_t(homes >> 16);
    link.tiltFineHome = uint8_t(homes >> 24);
    return LoaderRefusal::None;
}
