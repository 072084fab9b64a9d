#pragma once
// Small device operations shared by the device crossfade, the device control window, the mover
// links and the device submasters: where a parameter's output lies, the per-output parameter
// flags, home values, and the dimmer and pan/tilt lookups.
#include <cstdint>

#include "console/records/ConsoleStore.h"

// Parameters of a device that the console will read: its count, never more than the record holds.
int DeviceParameterCount(const LiveDeviceRecord& device);

// Output index (universe x 512 + address) of one parameter, or -1 when the universe or the
// address read from a show lies outside the two universes.
int DeviceParameterOutput(const LiveDeviceRecord& device, int parameter);

// What moving means for an output in the device crossfade, as its flags say. 0 is a plain
// output, so that the empty table of a store that holds no devices is right as it stands.
enum DeviceOutputKind : int16_t {
    DEVICE_OUTPUT_PLAIN = 0,   // one byte fading alone
    DEVICE_OUTPUT_SNAP = 1,    // jumps to its target
    DEVICE_OUTPUT_FINE = 2,    // a fine byte with its coarse byte before it
    DEVICE_OUTPUT_COARSE = 3,  // moved by the fine byte after it
};

// The kind of an output with these flags. A snap parameter snaps whatever its other flags; a
// fine byte at address 0 has no coarse byte before it and fades alone.
DeviceOutputKind DeviceOutputKindOf(int32_t flags, int output);

// Rebuilds the per-output parameter flags from every installed device (the later console
// channel wins where two devices share an output), and the output kinds that follow them.
void BuildDeviceOutputFlags(ConsoleStore& store);

// Writes every installed device's home values into the device frame.
void WriteAllDevicesHome(ConsoleStore& store);

// WriteAllDevicesHome, then frame = the home values, 0 on every output of no device.
void BuildDeviceHomeFrame(ConsoleStore& store, uint8_t frame[DEVICE_OUTPUTS]);

// Address of the device's Dimmer parameter on channel index 0..511, or -1; is16 = 1 when the
// device has exactly one Dimmer and one Dimmer Fine.
int FindDeviceDimmerAddress(const ConsoleStore& store, int channelIndex, int* is16);

// Home values of Pan, Pan Fine, Tilt and Tilt Fine packed as
// Pan | Pan Fine << 8 | Tilt << 16 | Tilt Fine << 24 (0 for a kind the device lacks).
int GetDevicePanTiltHome(const ConsoleStore& store, int channelIndex);
