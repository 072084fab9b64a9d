#pragma once
// The records that tell an engine which interface it drives and how: the settings of one
// interface family (one DmxInitRecord per family in DMXinit.bin) and what the detection process
// found (DmxDevDetect.bin). Both travel unchanged through the engine shared block, so their
// layouts are fixed to the byte; texts are 8-bit Windows-1252, NUL-terminated.
#include <cstddef>
#include <cstdint>

// The interface family; it picks the engine program.
enum DmxInterfaceType : int32_t {
    DMX_INTERFACE_VIRTUAL = 0,
    DMX_INTERFACE_OPEN_DMX = 1,
    DMX_INTERFACE_DMX_USB_PRO = 2,
    DMX_INTERFACE_ARTNET = 3,
    DMX_INTERFACE_PRO_CABLE = 4,
    DMX_INTERFACE_SACN = 5,
};
inline constexpr int DMX_INTERFACE_TYPE_COUNT = 6;

// Which of the four dialog sizes the console, the engines and the detection process use.
enum ScreenSizeClass : int32_t {
    SCREEN_SIZE_LO = 0,
    SCREEN_SIZE_ML = 1,
    SCREEN_SIZE_MH = 2,
    SCREEN_SIZE_HI = 3,
};
inline constexpr int SCREEN_SIZE_CLASS_COUNT = 4;

// Bits of DmxInitRecord::adjustable: what the DMX setup dialog lets the operator change.
inline constexpr int32_t DMX_ADJUSTABLE_RATE = 0x1;
inline constexpr int32_t DMX_ADJUSTABLE_BREAK = 0x2;
inline constexpr int32_t DMX_ADJUSTABLE_MAB = 0x4;

#pragma pack(push, 1)

// Settings of one interface family: 140 bytes, little-endian int32.
struct DmxInitRecord {
    char settingsName[52];   // shown by the DMX setup dialog
    char engineProgram[32];  // engine program file name; empty means no engine
    int32_t frameRateMin;
    int32_t frameRateMax;
    int32_t frameRateDefault;
    int32_t frameRate;  // frames per second
    int32_t breakMin;   // microseconds
    int32_t breakMax;
    int32_t breakDefault;
    int32_t breakTime;          // BREAK, microseconds
    int32_t markAfterBreakMin;  // microseconds
    int32_t markAfterBreakMax;
    int32_t markAfterBreakDefault;
    int32_t markAfterBreak;  // MARK AFTER BREAK, microseconds
    int32_t adjustable;      // DMX_ADJUSTABLE_* bits; 0: nothing can be set
    int32_t reserved;        // carried along unchanged
};
static_assert(sizeof(DmxInitRecord) == 140);
static_assert(offsetof(DmxInitRecord, engineProgram) == 52);
static_assert(offsetof(DmxInitRecord, frameRate) == 96);
static_assert(offsetof(DmxInitRecord, breakTime) == 112);
static_assert(offsetof(DmxInitRecord, markAfterBreak) == 128);
static_assert(offsetof(DmxInitRecord, adjustable) == 132);

// What the detection process found: 284 bytes, written whole to DmxDevDetect.bin.
struct DmxDevDetectRecord {
    char versionText[16];         // "4.3.5.1"
    uint16_t detectedAt[8];       // local date and time: year, month, weekday, day, hour, minute, second, ms
    int32_t detectResult;         // the detection process's exit code
    char deviceText[64];          // "VIRTUAL  DMX  INTERFACE" when nothing was found
    int32_t ftdiDeviceType;       // FTDI device type number
    char ftdiDeviceTypeName[32];  // "FT_DEVICE_232R", ... or "NOT_FT_DEVICE"
    char modelText[64];           // model of the FTDI device
    uint32_t artNetNodeAddress;   // IPv4, network order
    uint16_t artNetPortAddress;   // Net bits 8-14, Sub-Net bits 4-7, Universe bits 0-3
    uint8_t artNetOutputPort;     // 0 to 3; 255 when the node has none
    uint8_t reserved;
    char networkDeviceText[64];  // node names, or "Streaming ACN - DMX  INTERFACE"
    uint32_t localAddress;       // IPv4 of the local adapter (Art-Net)
    uint32_t localClassMask;
    uint32_t localBroadcast;  // directed broadcast of the local address
};
static_assert(sizeof(DmxDevDetectRecord) == 284);
static_assert(offsetof(DmxDevDetectRecord, detectResult) == 32);
static_assert(offsetof(DmxDevDetectRecord, deviceText) == 36);
static_assert(offsetof(DmxDevDetectRecord, ftdiDeviceType) == 100);
static_assert(offsetof(DmxDevDetectRecord, modelText) == 136);
static_assert(offsetof(DmxDevDetectRecord, artNetNodeAddress) == 200);
static_assert(offsetof(DmxDevDetectRecord, artNetPortAddress) == 204);
static_assert(offsetof(DmxDevDetectRecord, artNetOutputPort) == 206);
static_assert(offsetof(DmxDevDetectRecord, networkDeviceText) == 208);
static_assert(offsetof(DmxDevDetectRecord, localAddress) == 272);
static_assert(offsetof(DmxDevDetectRecord, localBroadcast) == 280);

#pragma pack(pop)
