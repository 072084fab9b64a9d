#pragma once
// The values that pass between the USB-DMX engines, the detection process and the FTDI layer:
// call results, chip families, the per-device node of the device list and the line settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftdi {

// Every call of the layer answers one of these; Ok is the only success. The numbers are the ones
// the engines keep as their "last driver status" and may show in an engine information box.
enum class FtdiStatus : int32_t {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InsufficientResources = 5,
    InvalidParameter = 6,
    InvalidBaudRate = 7,
    NotSupported = 17,
    OtherError = 18,
};

std::string_view FtdiStatusName(FtdiStatus status);

// The chip family of a device, numbered as the detection record stores it (offset 100).
enum class FtdiChipType : uint32_t {
    Ft232BM = 0,  // the Open DMX kind
    Ft232AM = 1,
    Ft100AX = 2,
    Unknown = 3,
    Ft2232C = 4,
    Ft232R = 5,  // DMX USB Pro widgets and FT232R USB-DMX cables
    Ft2232H = 6,
    Ft4232H = 7,
    Ft232H = 8,
    FtXSeries = 9,
};

// One device of the device list, 104 bytes, in the layout the detection process reads.
#pragma pack(push, 1)
struct FtdiDeviceNode {
    uint32_t flags;         // bit 0: opened by some process
    uint32_t type;          // FtdiChipType
    uint32_t id;            // USB vendor id << 16 | product id
    uint32_t locationId;    // bus and port of the device
    char serialNumber[16];  // NUL-terminated
    char description[64];   // USB product string, NUL-terminated
    uint64_t handle;        // opaque; 0 when not opened by this process
};
#pragma pack(pop)
static_assert(sizeof(FtdiDeviceNode) == 104);
static_assert(offsetof(FtdiDeviceNode, serialNumber) == 16 && offsetof(FtdiDeviceNode, description) == 32);
static_assert(offsetof(FtdiDeviceNode, handle) == 96);

inline constexpr uint32_t FTDI_NODE_FLAG_OPENED = 0x1;

// Purge masks: receive and transmit buffers; the engines always purge both (3).
inline constexpr uint32_t FTDI_PURGE_RX = 1;
inline constexpr uint32_t FTDI_PURGE_TX = 2;

// Line framing for FtdiDriver::SetDataCharacteristics.
inline constexpr uint8_t FTDI_BITS_7 = 7;
inline constexpr uint8_t FTDI_BITS_8 = 8;
inline constexpr uint8_t FTDI_STOP_BITS_1 = 0;
inline constexpr uint8_t FTDI_STOP_BITS_2 = 2;
inline constexpr uint8_t FTDI_PARITY_NONE = 0;
inline constexpr uint8_t FTDI_PARITY_ODD = 1;
inline constexpr uint8_t FTDI_PARITY_EVEN = 2;

inline constexpr uint16_t FTDI_FLOW_NONE = 0x0000;

// The chip's baud clock, and the divisor of it that gives the DMX rate of 250 kbaud.
inline constexpr uint32_t FTDI_BAUD_CLOCK_HZ = 3'000'000;
inline constexpr uint16_t FTDI_DMX_BAUD_DIVISOR = 12;

}  // namespace ftdi
