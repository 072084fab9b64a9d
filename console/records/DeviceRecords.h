#pragma once
// Records of the moving-light side of the console: templates and their parameters, the devices
// patched on console channels (as the show stores them and as the console runs them), device
// cues, move tables and the mover slots that play them. File records keep their byte layout,
// asserted below; device outputs are addressed as universe x 512 + address over two universes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/records/ConsoleMessages.h"
#include "console/records/ShowRecords.h"

inline constexpr int UNIVERSE_OUTPUTS = 512;                 // outputs of one universe
inline constexpr int DEVICE_OUTPUTS = 2 * UNIVERSE_OUTPUTS;  // two universes
inline constexpr int DEVICE_MAX_PARAMETERS = 64;
inline constexpr int DEVICE_MAX_SUBFUNCTIONS = 96;
inline constexpr int DEVICE_CUE_MOVER_LINKS = 16;
inline constexpr int MOVER_SLOTS = 16;  // plus the preview (direct) mover slot
inline constexpr int MOVE_TABLE_MAX_POINTS = 2048;

// DevicesState bit of a device output, and the same bit in a live device's flags word: the
// output (one of the device's outputs) is parked.
inline constexpr int32_t DEVSTATE_PARKED = 0x4;

// Parameter flags (bits 0-23 of DeviceParameterRecord::flags).
enum DeviceParameterFlags : uint32_t {
    DEVPARAM_HTP = 0x1,
    DEVPARAM_LTP = 0x2,
    DEVPARAM_FADE = 0x4,
    DEVPARAM_SNAP = 0x8,
    DEVPARAM_8BIT = 0x100,
    DEVPARAM_16BIT_FINE = 0x400,
    DEVPARAM_16BIT_COARSE = 0x800,
};
inline constexpr uint32_t DEVPARAM_FLAGS_MASK = 0x00FFFFFF;
inline constexpr int DEVPARAM_HOME_SUBFUNCTION_SHIFT = 24;

// Parameter kinds the console core looks for when a device is installed.
inline constexpr uint8_t PARAM_KIND_DIMMER = 2;
inline constexpr uint8_t PARAM_KIND_DIMMER_FINE = 3;
inline constexpr uint8_t PARAM_KIND_PAN = 48;
inline constexpr uint8_t PARAM_KIND_PAN_FINE = 49;
inline constexpr uint8_t PARAM_KIND_TILT = 50;
inline constexpr uint8_t PARAM_KIND_TILT_FINE = 51;

// One DMX channel of a device.
struct DeviceParameterRecord {
    uint8_t kind;  // ParameterKind, 0 = empty parameter
    char name[27];
    uint32_t flags;  // bits 0-23 DeviceParameterFlags, bits 24-31 the home sub-function index
    uint8_t minValue;
    uint8_t maxValue;
    uint8_t homeValue;  // what the Home commands write
    uint8_t family;     // ParameterFamily
    uint8_t subFunctionCount;
    uint8_t subFunctionValues[DEVICE_MAX_SUBFUNCTIONS];
    char subFunctionNames[DEVICE_MAX_SUBFUNCTIONS][24];
    uint8_t zero[3];
};
static_assert(sizeof(DeviceParameterRecord) == 2440 && offsetof(DeviceParameterRecord, flags) == 28 &&
              offsetof(DeviceParameterRecord, minValue) == 32 && offsetof(DeviceParameterRecord, homeValue) == 34 &&
              offsetof(DeviceParameterRecord, family) == 35 &&
              offsetof(DeviceParameterRecord, subFunctionCount) == 36 &&
              offsetof(DeviceParameterRecord, subFunctionValues) == 37 &&
              offsetof(DeviceParameterRecord, subFunctionNames) == 133);

// A fixture personality of the template library, and the payload of a template file.
struct DeviceTemplateRecord {
    char manufacturer[32];
    char model[32];
    uint8_t parameterCount;  // 1..64 in the library
    uint8_t zero[3];
    DeviceParameterRecord parameters[DEVICE_MAX_PARAMETERS];
};
static_assert(sizeof(DeviceTemplateRecord) == 156228 && offsetof(DeviceTemplateRecord, model) == 32 &&
              offsetof(DeviceTemplateRecord, parameterCount) == 64 && offsetof(DeviceTemplateRecord, parameters) == 68);

// The device patched on one console channel, as the show stores it.
struct ShowDeviceRecord {
    int32_t channel;                      // console channel 1..512; 0 = no device
    DeviceTemplateRecord deviceTemplate;  // copied from the library when the device is set
    int32_t paletteChoice;
    uint16_t universe;                          // 0-based
    uint16_t addresses[DEVICE_MAX_PARAMETERS];  // 0-based address of parameter k
    uint8_t padding[2];
};
static_assert(sizeof(ShowDeviceRecord) == 156368 && offsetof(ShowDeviceRecord, deviceTemplate) == 4 &&
              offsetof(ShowDeviceRecord, deviceTemplate) + offsetof(DeviceTemplateRecord, parameterCount) == 68 &&
              offsetof(ShowDeviceRecord, deviceTemplate) + offsetof(DeviceTemplateRecord, parameters) == 72 &&
              offsetof(ShowDeviceRecord, paletteChoice) == 156232 && offsetof(ShowDeviceRecord, universe) == 156236 &&
              offsetof(ShowDeviceRecord, addresses) == 156238);

// The live copy of the device on one console channel, held by the console store.
struct LiveDeviceRecord {
    uint8_t parameterCount;
    uint8_t padding1;
    uint16_t addresses[DEVICE_MAX_PARAMETERS];  // output address of each parameter within the universe
    uint8_t padding2[2];
    int32_t channel;  // console channel 1..512; 0 = no device
    char manufacturer[32];
    char model[32];
    DeviceParameterRecord parameters[DEVICE_MAX_PARAMETERS];
    uint16_t universe;  // 0 or 1
    uint8_t padding3[2];
    int32_t paletteChoice;                             // copied from the show's device record
    int32_t flags;                                     // DEVSTATE_PARKED: one of the device's outputs is parked
    int32_t dimmerAddress;                             // first kind-2 parameter's address, -1 none
    int32_t hasDimmerFine;                             // a kind-3 parameter exists
    int32_t panAddress;                                // first kind-48 parameter's address, -1 none
    int32_t tiltAddress;                               // first kind-50 parameter's address, -1 none
    int32_t hasPanFine;                                // a kind-49 parameter exists
    int32_t subFunctionChoice[DEVICE_MAX_PARAMETERS];  // -1 none
    int32_t shownParameters[4];                        // parameter shown on each editor row, -1 none
};
static_assert(sizeof(LiveDeviceRecord) == 156664 && offsetof(LiveDeviceRecord, addresses) == 2 &&
              offsetof(LiveDeviceRecord, channel) == 132 && offsetof(LiveDeviceRecord, manufacturer) == 136 &&
              offsetof(LiveDeviceRecord, parameters) == 200 && offsetof(LiveDeviceRecord, universe) == 156360 &&
              offsetof(LiveDeviceRecord, flags) == 156368 && offsetof(LiveDeviceRecord, dimmerAddress) == 156372 &&
              offsetof(LiveDeviceRecord, hasDimmerFine) == 156376 &&
              offsetof(LiveDeviceRecord, subFunctionChoice) == 156392 &&
              offsetof(LiveDeviceRecord, shownParameters) == 156648);

// Mover link flags.
inline constexpr uint32_t MOVERLINK_MOVE_IN_BLACK = 0x1;
inline constexpr uint32_t MOVERLINK_KEEP_ON_ENDING = 0x2;
inline constexpr uint32_t MOVERLINK_HOME_ON_ENDING = 0x4;

// Which device plays which move, for how long, and what happens at its end.
struct DeviceCueMoverLink {
    uint16_t moveIndex;  // index in the show's move tables
    uint8_t zero[2];
    uint32_t linkFlags;  // MOVERLINK_*
    int32_t channel;     // console channel 1..512; 0 = link not used
    uint16_t moveTime;   // one pass, tenths
    uint16_t universe;
    uint16_t dimmerAddress;
    uint16_t dimmerIs16Bit;
    uint16_t panAddress;   // 0xFFFF none
    uint16_t tiltAddress;  // 0xFFFF none
    uint8_t panHome;
    uint8_t panFineHome;
    uint8_t tiltHome;
    uint8_t tiltFineHome;
};
static_assert(sizeof(DeviceCueMoverLink) == 28 && offsetof(DeviceCueMoverLink, linkFlags) == 4 &&
              offsetof(DeviceCueMoverLink, channel) == 8 && offsetof(DeviceCueMoverLink, moveTime) == 12 &&
              offsetof(DeviceCueMoverLink, panAddress) == 20 && offsetof(DeviceCueMoverLink, panHome) == 24);

// The device side of a cue.
struct DeviceCueRecord {
    float number;  // sorted by it; device cue 0 always exists
    uint8_t levels[DEVICE_OUTPUTS];
    uint16_t inTimes[DEVICE_OUTPUTS];  // 0 = inTime
    uint16_t outTimes[DEVICE_OUTPUTS];
    uint16_t inDelays[DEVICE_OUTPUTS];
    uint16_t outDelays[DEVICE_OUTPUTS];
    uint8_t moveInBlack[CONSOLE_CHANNELS];  // non-zero: the channel's device moves in black
    char name[26];
    uint16_t inTime;
    uint16_t outTime;
    uint16_t inDelay;
    uint16_t outDelay;
    uint16_t waitTime;
    float link;
    int16_t moverLinkCount;  // 1 + index of the last used link
    uint8_t zero[2];
    DeviceCueMoverLink moverLinks[DEVICE_CUE_MOVER_LINKS];
    int32_t moveInBlackUsed;
    int32_t recordMode;
};
static_assert(sizeof(DeviceCueRecord) == 10232 && offsetof(DeviceCueRecord, levels) == 4 &&
              offsetof(DeviceCueRecord, inTimes) == 1028 && offsetof(DeviceCueRecord, outTimes) == 3076 &&
              offsetof(DeviceCueRecord, inDelays) == 5124 && offsetof(DeviceCueRecord, outDelays) == 7172 &&
              offsetof(DeviceCueRecord, moveInBlack) == 9220 && offsetof(DeviceCueRecord, name) == 9732 &&
              offsetof(DeviceCueRecord, inTime) == 9758 && offsetof(DeviceCueRecord, waitTime) == 9766 &&
              offsetof(DeviceCueRecord, link) == 9768 && offsetof(DeviceCueRecord, moverLinkCount) == 9772 &&
              offsetof(DeviceCueRecord, moverLinks) == 9776 && offsetof(DeviceCueRecord, moveInBlackUsed) == 10224 &&
              offsetof(DeviceCueRecord, recordMode) == 10228);

// Move table flags.
inline constexpr uint32_t MOVE_MODE_MASK = 0xFF;
inline constexpr uint32_t MOVE_MODE_SINGLE = 1;
inline constexpr uint32_t MOVE_MODE_FORREV = 2;
inline constexpr uint32_t MOVE_MODE_SLOOP = 5;
inline constexpr uint32_t MOVE_MODE_FRLOOP = 6;
inline constexpr uint32_t MOVE_FLAG_RETURN_PASS = 0x80;
inline constexpr uint32_t MOVE_FLAG_16BIT = 0x100;

// A pan/tilt path for one device.
struct MoveTableRecord {
    int32_t channel;
    char name[32];
    uint32_t flags;  // MOVE_MODE_* in the low byte, MOVE_FLAG_*
    uint16_t time;   // one pass, tenths
    uint8_t zero[2];
    int32_t pointCount;  // 0..2048
    uint16_t pan[MOVE_TABLE_MAX_POINTS];
    uint16_t tilt[MOVE_TABLE_MAX_POINTS];
    uint16_t panUniverse;
    uint16_t panAddress;
    uint16_t tiltUniverse;
    uint16_t tiltAddress;
};
static_assert(sizeof(MoveTableRecord) == 8248 && offsetof(MoveTableRecord, flags) == 36 &&
              offsetof(MoveTableRecord, time) == 40 && offsetof(MoveTableRecord, pointCount) == 44 &&
              offsetof(MoveTableRecord, pan) == 48 && offsetof(MoveTableRecord, tilt) == 4144 &&
              offsetof(MoveTableRecord, panUniverse) == 8240 && offsetof(MoveTableRecord, tiltAddress) == 8246);

// A device palette: parameter kinds with their values.
struct DevicePaletteRecord {
    char paletteName[32];
    int32_t family;  // ParameterFamily, 255 all, 0 none (record 0)
    int32_t colorOptions;
    int32_t entryCount;  // 0..64
    uint8_t entryKind[64];
    uint8_t reserved[64];
    uint8_t entryValue[64];
    uint8_t entryAux[64];
};
static_assert(sizeof(DevicePaletteRecord) == 300 && offsetof(DevicePaletteRecord, entryKind) == 44 &&
              offsetof(DevicePaletteRecord, entryValue) == 172 && offsetof(DevicePaletteRecord, entryAux) == 236);

// Up to eight fixed values written on one device.
struct DeviceSnapRecord {
    int32_t channel;
    char name[32];
    uint8_t count;  // 0..8
    uint8_t reserved[8];
    uint8_t kinds[8];
    uint8_t zero;
    uint16_t addresses[8];
    uint8_t values[8];
    uint16_t universe;
    uint16_t delay;    // tenths
    uint16_t sustain;  // tenths
};
static_assert(sizeof(DeviceSnapRecord) == 84 && offsetof(DeviceSnapRecord, count) == 36 &&
              offsetof(DeviceSnapRecord, kinds) == 45 && offsetof(DeviceSnapRecord, addresses) == 54 &&
              offsetof(DeviceSnapRecord, values) == 70 && offsetof(DeviceSnapRecord, universe) == 78 &&
              offsetof(DeviceSnapRecord, sustain) == 82);

inline constexpr int32_t DEVSUB_SNAP = 1;
inline constexpr int32_t DEVSUB_MOVE = 2;
inline constexpr int32_t DEVSUB_TOGGLE = 0x1;
inline constexpr int32_t DEVSUB_AUTORUN = 0x100;

// One of the 16 device submasters of a show: a snap or a move.
struct DeviceSubMasterEntry {
    int32_t kind;   // 0 empty, DEVSUB_SNAP, DEVSUB_MOVE
    int32_t flags;  // DEVSUB_TOGGLE, DEVSUB_AUTORUN
    int32_t allowed;
    int32_t index;  // snap or move table index
    DeviceSnapRecord snap;
    DeviceCueMoverLink move;
    uint8_t spare[8];
};
static_assert(sizeof(DeviceSubMasterEntry) == 136 && offsetof(DeviceSubMasterEntry, snap) == 16 &&
              offsetof(DeviceSubMasterEntry, move) == 100 && offsetof(DeviceSubMasterEntry, spare) == 128);

// In memory only from here on.

struct MoverSlot;

// The approach timer of a mover (the move-in-black start).
struct MoverTimerRecord {
    MoverSlot* owner;
    void* timer;  // the running approach timer, null when none
    uint16_t delay;
    uint16_t steps;
    int32_t delayCountdown;
    int32_t stepCountdown;
    int32_t begun;  // 1 once the approach has started moving
};
static_assert(sizeof(MoverTimerRecord) == 32);

// A straight pan/tilt move from where the device stands to the start of a move table.
struct PanTiltMove {
    uint8_t* overrideLevels;
    uint16_t universe;
    uint16_t panAddress;
    uint16_t tiltAddress;
    uint32_t is16Bit;
    uint16_t steps;
    uint16_t startPan;
    uint16_t startTilt;
    uint16_t targetPan;
    uint16_t targetTilt;
    double panIncrement;
    double tiltIncrement;
    double panValue;
    double tiltValue;
    uint32_t panUp;
    uint32_t tiltUp;
};

// A mover: one loaded move being played on one device's pan and tilt.
struct MoverSlot {
    int32_t index;          // 0..15 once loaded; -1 before and for the preview slot
    MoveTableRecord table;  // the slot's own copy of the move
    uint32_t linkFlags;
    int32_t channel;
    uint16_t moveTime;
    uint16_t universe;
    uint16_t dimmerAddress;
    uint16_t dimmerIs16Bit;
    uint16_t panAddress;
    uint16_t tiltAddress;
    uint8_t panHome;
    uint8_t panFineHome;
    uint8_t tiltHome;
    uint8_t tiltFineHome;
    ConsoleWindow previewWindow;
    ConsoleWindow panelWindow;
    double step;  // points per tick
    double position;
    int32_t pointIndex;
    int32_t pointCount;
    uint16_t remaining;       // ticks left in the pass
    uint8_t* overrideLevels;  // the store's mover levels; the mover mask lies 1024 bytes behind
    MoverTimerRecord timer;
    int32_t markedChannelIndex;  // channel - 1 marked by the approach, -1 none
    uint16_t delayTicks;
    uint16_t approachSteps;
    PanTiltMove approach;
    uint8_t reserved[56];  // working room of the mover runtime; keeps the store at its size
};
static_assert(sizeof(PanTiltMove) == 72 && sizeof(MoverSlot) == 8504 && offsetof(MoverSlot, table) == 4 &&
              offsetof(MoverSlot, timer) == 8336);
