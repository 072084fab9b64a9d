#pragma once
// The checks and results of the device submaster loader, without its window: whether a channel's
// device can take a move, the move time rule, and the 136-byte entries the loader hands back.
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"

// Fills out from the live device on channel index 0..511 (channel, manufacturer, model,
// parameter count, parameters, palette choice, universe, addresses); nothing for an index
// outside. Returns false then.
bool CopyLiveDeviceRecord(const ConsoleStore& store, int channelIndex, ShowDeviceRecord& out);

// 1 when the device on channel index has exactly two parameters of kind Pan or Tilt, else 0
// (also for an index outside or a channel without device).
int DeviceHasPanTilt(const ConsoleStore& store, int channelIndex);

// Channel index (channel - 1) of console channel 1..512 when it holds a device, else -1.
int DeviceChannelIndex(const ConsoleStore& store, int channel);

// The move time stored: fieldValue when not 0; else the selected move table's time; else (no
// valid selection) the show's default crossfade time.
uint16_t GetMoveTime(const ShowObject& show, int fieldValue, int moveSelection);

// Move times from this value on (tenths) are refused with MOVE_TIME_TOO_LONG_TEXT.
inline constexpr int MOVE_TIME_LIMIT = 5991;

// What the loader's OK found. Texts are the loader's boxes, quoted exactly.
enum class LoaderRefusal {
    None,
    InvalidObject,    // no or invalid selection
    NotADevice,       // channel without device (or outside 1..512)
    NoPanTilt,        // DeviceHasPanTilt is 0
    NoPanTiltDimmer,  // no Dimmer, Pan or Tilt parameter
    MoveTimeTooLong,  // warning box, the time field flashes
};
// The box text of a refusal ("" for None); BoxIsWarning for the time limit.
const char* LoaderRefusalText(LoaderRefusal refusal);
bool LoaderRefusalIsWarning(LoaderRefusal refusal);

// The loader's ticked boxes and fields.
struct LoaderChoices {
    int selection = -1;  // list index, -1 none
    bool toggle = true;
    bool allowed = true;
    bool autoRun = false;
    // Move only.
    int channel = 0;   // console channel 1..512 as typed (the field's range check done by the caller)
    int moveTime = 0;  // tenths as typed, 0 for empty
    bool moveInBlack = false;
    bool keepOnEnding = false;
    bool homeOnEnding = false;
};

// Snap entry: kind 1, flags, allowed, index, the selected snap record at offset 16.
LoaderRefusal BuildSnapEntry(const ShowObject& show, const LoaderChoices& choices, DeviceSubMasterEntry& entry);
// Move entry (offsets 0-12 and the mover link at 100-127) or the refusal; entry is zeroed first.
LoaderRefusal BuildMoveEntry(const ShowObject& show, const ConsoleStore& store, const LoaderChoices& choices,
                             DeviceSubMasterEntry& entry);
