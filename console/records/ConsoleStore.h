#pragma once
// The device side of the console: the live copies of the devices patched on the 512 console
// channels, the device-cue crossfade, the move-in-black fade, the mover slots and the device
// output buffers. One block, built at start-up before the LiveOutputState and shared without
// locks by the user-interface and playback clock threads; the words one writes while the
// other reads are atomics, level arrays are plain bytes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/records/ConsoleMessages.h"
#include "console/records/DeviceRecords.h"
#include "console/records/LiveDeviceSlots.h"

// A device level block: the levels and two buffers the core only clears.
struct DeviceLevelBlock {
    uint8_t levels[DEVICE_OUTPUTS];
    uint8_t spare[DEVICE_OUTPUTS];
    uint8_t saveArea[128];
};
static_assert(sizeof(DeviceLevelBlock) == 2176);

// The fade of the devices that move in black before the next device cue.
struct MoveInBlackFade {
    uint8_t startLevels[DEVICE_OUTPUTS];
    uint8_t targetLevels[DEVICE_OUTPUTS];
    uint8_t outputMask[DEVICE_OUTPUTS];
    int16_t delay;  // ticks
    int16_t time;   // ticks
    double step[DEVICE_OUTPUTS];
    double current[DEVICE_OUTPUTS];
    uint8_t resultLevels[DEVICE_OUTPUTS];
    int32_t delayLeft;
    int32_t ticksLeft;
    int32_t spare;
};

// A device-wide layer that the core only initialises and clears.
struct WideDeviceLayer {
    uint8_t levels[DEVICE_OUTPUTS];
    uint8_t source[DEVICE_OUTPUTS];
    double percent;  // 100.0 at start
    uint8_t savedLevels[DEVICE_OUTPUTS];
    uint8_t savedSource[DEVICE_OUTPUTS];
    double savedPercent;
};

// Device transport state (the low byte decides for the transport operations).
enum DeviceCueTransportState : int32_t {
    DEVCUE_IDLE = 0,
    DEVCUE_GO = 1,
    DEVCUE_PAUSED = 2,
    DEVCUE_BACK = 4,
    DEVCUE_MIB_FADE = 3072,
};

// Device output flags (per output, from the parameter that drives it).
inline constexpr int32_t DEVOUT_SNAP = 0x8;
inline constexpr int32_t DEVOUT_16BIT_FINE = 0x400;
inline constexpr int32_t DEVOUT_16BIT_COARSE = 0x800;

inline constexpr int MOVER_MASK_BITS = 17;

// One device's live values as the device channel editor's "Copy" took them: pasted only onto a
// device of the same manufacturer, model and parameter count.
inline constexpr int DEVICE_CLIPBOARD_VALUES = 67;
struct DeviceClipboardRecord {
    int32_t valid;  // 1 after a copy
    char manufacturer[32];
    char model[32];
    uint8_t count;  // values held, at most DEVICE_MAX_PARAMETERS
    uint8_t values[DEVICE_CLIPBOARD_VALUES];
};
static_assert(sizeof(DeviceClipboardRecord) == 136 && offsetof(DeviceClipboardRecord, manufacturer) == 4 &&
              offsetof(DeviceClipboardRecord, count) == 68 && offsetof(DeviceClipboardRecord, values) == 69);

struct ConsoleStore {
    LiveDeviceRecord devices[CONSOLE_CHANNELS];     // device on console channel i + 1, or empty
    uint8_t incomingMoveInBlack[CONSOLE_CHANNELS];  // from the incoming device cue
    uint8_t outgoingMoveInBlack[CONSOLE_CHANNELS];  // from the outgoing device cue
    MoveInBlackFade moveInBlackFade;
    DeviceLevelBlock currentLevels;  // the device output frame (two universes)
    DeviceLevelBlock incomingLevels;
    DeviceLevelBlock captureLevels;  // EditTarget 19
    WideDeviceLayer wideLayer;
    std::atomic<uint8_t*> editFrame;  // the levels the device grid edits, or null
    DeviceLevelBlock spareBlock;
    uint8_t moverLevels[DEVICE_OUTPUTS];  // pan and tilt bytes written by movers
    uint8_t moverMask[DEVICE_OUTPUTS];    // must follow moverLevels: slots reach it at +1024
    uint8_t* moverLevelsPointer;
    uint8_t secondOverrideLevels[DEVICE_OUTPUTS];
    uint8_t secondOverrideMask[DEVICE_OUTPUTS];
    int32_t moverBitTable[MOVER_MASK_BITS];  // entry i = 1 << i
    std::atomic<int32_t> moverRunMask;
    std::atomic<int32_t> moverLoadedMask;
    std::atomic<int32_t> moverPauseMask;  // held: not stepped
    std::atomic<int32_t> moverHeldMask;   // wrote its final position when it stopped
    std::atomic<int32_t> moverAllowMask;
    MoverSlot moverSlots[MOVER_SLOTS];
    MoverSlot previewMoverSlot;                 // the direct mover
    uint16_t moverPadTarget[4];                 // universe, pan, tilt, 16-bit flag
    int32_t deviceOutputFlags[DEVICE_OUTPUTS];  // DEVOUT_*
    uint8_t reserved1[8192];
    uint16_t inTimes[DEVICE_OUTPUTS];  // ticks
    uint16_t outTimes[DEVICE_OUTPUTS];
    uint16_t inDelays[DEVICE_OUTPUTS];
    uint16_t outDelays[DEVICE_OUTPUTS];
    std::atomic<int32_t> deviceFadeTick;
    std::atomic<int32_t> deviceFadeLength;
    double deviceFadeCurrent[DEVICE_OUTPUTS];
    double deviceFadeTarget[DEVICE_OUTPUTS];
    double deviceFadeStep[DEVICE_OUTPUTS];
    // Working tables of the device crossfade, kept by whatever writes the tables they follow so
    // that the tick reads them ready: the direction of every step (1 rising, -1 falling, 0 at
    // rest), written with deviceFadeStep; what moving means for every output (DeviceOutputKind
    // of the device operations), written with deviceOutputFlags.
    int16_t deviceFadeDirection[DEVICE_OUTPUTS];
    int16_t deviceOutputKinds[DEVICE_OUTPUTS];
    std::atomic<int32_t> devicesState[DEVICE_OUTPUTS];  // DEVSTATE_PARKED per output; saved with the show
    uint8_t deviceParkLevels[DEVICE_OUTPUTS];           // saved with the show
    int32_t deviceFrameCopyValid;                       // 1 once "Copy All Devices" filled deviceFrameCopy
    uint8_t deviceFrameCopy[DEVICE_OUTPUTS];            // the whole device frame as "Copy All Devices" took it
    std::atomic<uint8_t*> outputSource;                 // the output stage's device frame
    uint8_t blackoutSnapshot[DEVICE_OUTPUTS];           // each parameter's blackout value
    std::atomic<int32_t> blackoutOn;
    std::atomic<uint8_t> editTarget;      // EditTarget
    std::atomic<int32_t> transportState;  // DeviceCueTransportState
    std::atomic<int32_t> previousTransportState;
    std::atomic<const DeviceCueRecord*> outgoingDeviceCue;
    std::atomic<int32_t> backReversesGo;  // 1 while the BACK fade is a reversed GO (ends without moving on)
    uint8_t reserved2[20];
    DeviceClipboardRecord deviceClipboard;    // the device channel editor's "Copy"
    std::atomic<ConsoleWindow> notifyWindow;  // told of move-in-black start and end
    uint16_t inTimeLeft;
    uint16_t outTimeLeft;
    uint16_t inDelayLeft;
    uint16_t outDelayLeft;
    uint16_t waitLeft;          // 0 under "Disable TimeWait && Auto"
    uint8_t* overrideBlock[4];  // mover levels, mover mask, second levels, second mask
    uint8_t** overrideBlockPointer;

    // Empties every device record and mover slot, fills the mover bit table, nulls the pointers.
    ConsoleStore();
    ConsoleStore(const ConsoleStore&) = delete;
    ConsoleStore& operator=(const ConsoleStore&) = delete;
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && sizeof(std::atomic<void*>) == sizeof(void*));
static_assert(sizeof(ConsoleStore) == 80451680);
static_assert(offsetof(ConsoleStore, moverMask) == offsetof(ConsoleStore, moverLevels) + DEVICE_OUTPUTS);

// Start-up, once, right after construction. Returns 1.
int InitConsoleStore(ConsoleStore& store);
// Show close and exit; withMovers also stops and empties the 17 mover slots.
void ClearConsoleStore(ConsoleStore& store, bool withMovers);
// Every new, opened or received show; loaded movers stay in their slots.
void ResetStoreForShow(ConsoleStore& store);
// Before the block is freed at exit.
void FreeConsoleStore(ConsoleStore& store);
// Points the device edit frame at the device levels of code (see EditTarget).
void SelectStoreEditTarget(ConsoleStore& store, int code, int copy);
