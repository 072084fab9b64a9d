#pragma once
// Devices on the patch: the device record set on a console channel and the patch entries its
// addresses take, the checks that keep two devices off one address, the removal of a device
// from the device cues and from the console store, and the clearing of every device.
//
// The operations run on the user-interface thread; each change the playback tick reads (the
// patch, the device records and cues, the live devices) is made inside the tick's guard, so that
// the tick sees a device all set or not at all, never half installed.
#include <cstdint>
#include <functional>

#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

class PlaybackGuard;

// What the patch operations change: the show and, in a running console, its store, live state
// and the tick's guard (each may be null: a show without a console behind it).
struct PatchTargets {
    ShowObject* show = nullptr;
    ConsoleStore* store = nullptr;
    LiveOutputState* live = nullptr;
    PlaybackGuard* guard = nullptr;
};

// Holds the tick off for one change when there is a guard.
class PatchChangeAccess {
public:
    explicit PatchChangeAccess(PlaybackGuard* guard);
    ~PatchChangeAccess();
    PatchChangeAccess(const PatchChangeAccess&) = delete;
    PatchChangeAccess& operator=(const PatchChangeAccess&) = delete;

private:
    PlaybackGuard* m_guard;
    bool m_entered = false;
};

// The width factor of dialog columns for a screen-size class 0..3 (1.0, 1.125, 1.25, 1.375);
// classes outside take the nearest one.
double DialogScaleFactor(int screenSizeClass);
// A width in units times the factor, halves rounded up.
int ScaleDialogWidth(int units, int screenSizeClass);

// The highest start address (1-based) of a device of count parameters: 513 - count.
int MaxDeviceStartAddress(int parameterCount);
// Parameters of a record the operations use: its count, never more than the record holds.
int ShowDeviceParameterCount(const ShowDeviceRecord& device);
// Output (universe x 512 + address) of parameter k, or -1 outside the two universes.
int ShowDeviceOutput(const ShowDeviceRecord& device, int parameter);

// Consecutive addresses from the typed start (1-based): address k = start - 1 + k.
void SetConsecutiveDeviceAddresses(ShowDeviceRecord& work, int start, int parameterCount);

// What Set refuses, in the order it looks.
enum class DeviceSetRefusal {
    None,
    SameAddress,   // two parameters on one address: "Erreur.\nAddresses."
    HeldByDevice,  // an address holds a device already (heldBy names its channel)
};
struct DeviceSetCheck {
    DeviceSetRefusal refusal = DeviceSetRefusal::None;
    int heldBy = 0;
};
DeviceSetCheck CheckDeviceSet(const PatchEntry* patch, const ShowDeviceRecord& work, int parameterCount);

// Fills the working copy from the chosen template for channel index c: channel, names, count, the
// used parameters; parameters past the count and the palette choice keep what the copy held.
void FillDeviceFromTemplate(ShowDeviceRecord& work, int channelIndex, const DeviceTemplateRecord& chosen,
                            uint16_t universe);

// A record as read from a file is sound: channel 0 or index + 1, count to 64, universe 0 or 1,
// addresses of the used parameters to 511, every text ended inside its field.
bool DeviceRecordIsSound(const ShowDeviceRecord& device, int index);

// Zeroes the device's outputs in every device cue. 0 (nothing done) for an index outside 0..511.
int RemoveDeviceFromDeviceCues(ShowObject& show, int channelIndex);
// Empties all 512 device records; the count stays 512. Modified, notify.
void ClearShowDevices(ShowObject& show);

// The set result: the working copy becomes the channel's device, its addresses the channel's
// patch entries (flag 128, the channel's dimmers unpatched), installed live, device cue 0 the
// home frame of every device.
void ApplyDeviceSet(const PatchTargets& targets, int channelIndex, const ShowDeviceRecord& work);

// The delete result. markClear is the main dialog's device mark clear (8713), called with the
// channel index. 0 when the device could not be taken out of the device cues (nothing changed).
int ApplyDeviceDelete(const PatchTargets& targets, int channelIndex, const ShowDeviceRecord& work,
                      const std::function<void(int)>& markClear);

// ClearShowDevices and the live side: every live device emptied, the output flags rebuilt and
// no channel marked as holding a device.
void ClearAllDevices(const PatchTargets& targets);
