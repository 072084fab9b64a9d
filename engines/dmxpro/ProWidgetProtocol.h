#pragma once
// The DMX USB Pro widget protocol as the USB engines speak it: every message is a start byte, a
// label, a little-endian data length, the data and an end byte. DrivexP uses all three messages
// below; DrivexU sends only the DMX message, to FT232R cables that understand the same framing.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace dmxpro {

static_assert(std::endian::native == std::endian::little, "widget messages are laid out little-endian");

inline constexpr uint8_t PRO_START_BYTE = 0x7E;
inline constexpr uint8_t PRO_END_BYTE = 0xE7;

enum ProLabel : uint8_t {
    PRO_LABEL_GET_PARAMS = 3,  // ask the widget for its break, mark-after-break and rate
    PRO_LABEL_SET_PARAMS = 4,  // set them
    PRO_LABEL_SEND_DMX = 6,    // one DMX frame: start code and 512 levels
};

// The widget counts break and mark-after-break in steps of 10.67 microseconds.
inline constexpr double WIDGET_TIME_UNIT_US = 10.67;

// Microseconds (as the settings hold them) to the widget's one-byte units: value / 10.67 + 0.5,
// truncated. Times beyond what one byte holds are sent as 255 rather than wrapped round.
uint8_t MicrosToWidgetUnits(int32_t microseconds);
// Units to microseconds: units x 10.67 + 0.5, truncated.
int32_t WidgetUnitsToMicros(uint8_t units);

#pragma pack(push, 1)

// Label 6: the frame the output thread sends after every SENDDMX.
struct ProDmxMessage {
    uint8_t start;
    uint8_t label;
    uint16_t dataLength;  // 513: start code and 512 levels
    uint8_t startCode;    // 0: dimmer data
    uint8_t levels[512];
    uint8_t end;
};
static_assert(sizeof(ProDmxMessage) == 518);
static_assert(offsetof(ProDmxMessage, levels) == 5 && offsetof(ProDmxMessage, end) == 517);

// Label 4: the widget's timing, sent at START and whenever the console changes one value.
struct ProParamsMessage {
    uint8_t start;
    uint8_t label;
    uint16_t dataLength;      // 5
    uint16_t userConfigSize;  // 0: no user configuration follows
    uint8_t breakUnits;
    uint8_t markAfterBreakUnits;
    uint8_t rate;  // frames per second
    uint8_t end;
};
static_assert(sizeof(ProParamsMessage) == 10);
static_assert(offsetof(ProParamsMessage, breakUnits) == 6 && offsetof(ProParamsMessage, rate) == 8);

// Label 3 request, written as 8 bytes: the message and one trailing zero byte.
struct ProParamsRequest {
    uint8_t start;
    uint8_t label;
    uint16_t dataLength;      // 2
    uint16_t userConfigSize;  // 0: no user configuration asked for
    uint8_t end;
    uint8_t trailing;  // 0
};
static_assert(sizeof(ProParamsRequest) == 8);

// Label 3 reply, 10 bytes.
struct ProParamsReply {
    uint8_t start;
    uint8_t label;
    uint16_t dataLength;  // 5
    uint16_t firmware;
    uint8_t breakUnits;
    uint8_t markAfterBreakUnits;
    uint8_t rate;
    uint8_t end;
};
static_assert(sizeof(ProParamsReply) == 10);
static_assert(offsetof(ProParamsReply, breakUnits) == 6 && offsetof(ProParamsReply, end) == 9);

#pragma pack(pop)

inline constexpr uint16_t PRO_DMX_DATA_LENGTH = 513;
inline constexpr uint16_t PRO_PARAMS_DATA_LENGTH = 5;

// A frame of zero levels.
ProDmxMessage MakeProDmxMessage();
// The widget's timing before the console sets any: break 9 units, mark-after-break 1, rate 40.
ProParamsMessage MakeProParamsMessage();
ProParamsRequest MakeProParamsRequest();

// A reply is taken only whole: all 10 bytes, start, label 3, data length 5 and the end byte. Any
// other byte sequence (a cut-off read, line noise, another message) is refused.
bool ParseProParamsReply(const uint8_t* bytes, std::size_t size, ProParamsReply& reply);

}  // namespace dmxpro
