#pragma once
// The device channel editor's store and cue operations, without a window: parking and releasing
// one device's outputs, copying and pasting one device's live values or the whole device frame,
// the home values into the device cues, the park marks of the console channels and the pan/tilt
// context of the move editor.
//
// They write what the playback tick reads (the device frame, DevicesState, the park levels, the
// device cues): a caller on the user-interface thread runs each under TransportAccess on the
// transport's guard. Every device field read from a show is bounded here: 64 parameters,
// universes 0-1, addresses 0-511.
#include <cstdint>

#include "console/records/ConsoleStore.h"

struct ShowObject;

// The device on a console channel index: null outside 0..511 or when the channel holds none.
const LiveDeviceRecord* DeviceOnChannel(const ConsoleStore& store, int channel);

// Whether the device on channel is parked (its flags word carries DEVSTATE_PARKED).
bool IsDeviceParked(const ConsoleStore& store, int channel);

// Park: every output of the device on channel keeps its present frame byte as its park level and
// is marked DEVSTATE_PARKED, and the device's own parked bit is set. False (nothing changed) when
// the channel holds no device or it is parked already.
bool ParkDevice(ConsoleStore& store, int channel);
// Release: the park bits and park levels of the device's outputs are cleared, and its parked bit.
// False (nothing changed) when the channel holds no device or it is not parked.
bool ReleaseDevice(ConsoleStore& store, int channel);

// The park marks of the console channels after a Park (park true) or a Release: a selected device
// channel takes the mark only when its device is parked, and loses it only when its device is
// free; every other channel keeps its flags. Returns how many channels changed.
int ApplyParkMarks(std::atomic<int32_t>* channelFlags, const ConsoleStore& store, bool park);

// Copy: the clipboard is emptied and takes the device's names, count and each parameter's frame
// byte. False without a device.
bool CopyDevice(ConsoleStore& store, int channel);
// Whether the clipboard holds a copy the device on channel takes: valid, the same manufacturer
// and model (letter case aside) and the same parameter count.
bool ClipboardFitsDevice(const ConsoleStore& store, int channel);
// Paste: each parameter of the device takes the clipboard's value in the frame. False (nothing
// written) when the copy does not fit.
bool PasteDevice(ConsoleStore& store, int channel);

// Copy All Devices: the 1,024 frame bytes kept. Paste All Devices: the frame takes them back;
// false (nothing written) when no copy was made.
void CopyAllDevices(ConsoleStore& store);
bool PasteAllDevices(ConsoleStore& store);

// The home values of every selected device channel (flag 0x1) into the levels of the show's
// device cues from index 1 to the last; device cue 0 keeps its levels. Returns the cues changed.
int HomeSelectedDevicesInCues(ShowObject& show, const ConsoleStore& store, const int32_t* flags);

// The home value of a parameter row: for the coarse half of a 16-bit pair, coarse home x 256 +
// fine home; else the parameter's home.
bool IsSixteenBitPair(const LiveDeviceRecord& device, int parameter);
int ParameterHomeValue(const LiveDeviceRecord& device, int parameter);
// The range of a parameter row (a pair: both halves' minimums and maximums as words).
void ParameterRange(const LiveDeviceRecord& device, int parameter, int& low, int& high);
// The row's value in the frame (a pair: coarse x 256 + fine); 0 when the output lies outside.
int ParameterFrameValue(const LiveDeviceRecord& device, int parameter, const uint8_t* frame);

// What the move editor is opened with for a device.
struct MoveEditorContext {
    int32_t channel = 0;  // console channel 1..512
    uint32_t flags = 0;   // 1 Single, + MOVE_CONTEXT_16BIT when the pan and tilt have fine halves
    uint8_t panHome = 0;
    uint8_t panFineHome = 0;
    uint8_t tiltHome = 0;
    uint8_t tiltFineHome = 0;
    uint16_t panUniverse = 0;
    uint16_t tiltUniverse = 0;
    uint16_t panAddress = 0;
    uint16_t tiltAddress = 0;
};
inline constexpr uint32_t MOVE_CONTEXT_SINGLE = 0x1;
inline constexpr uint32_t MOVE_CONTEXT_16BIT = 0x100;
// The context of the device on channel: false when it does not have exactly one Pan and one Tilt
// (a pair of fine halves is counted only as exactly one Pan Fine and one Tilt Fine).
bool FindMoveEditorContext(const ConsoleStore& store, int channel, MoveEditorContext& context);
