/*
 * Builds the framed messages sent to the widget, checks its parameter reply and converts between
 * microseconds and the widget's time units. Messages are plain structs whose bytes go out as they
 * lie in memory, so layout and size are part of the protocol.
 */
#include "engines/dmxpro/ProWidgetProtocol.h"

#include <cstring>

namespace dmxpro {

uint8_t MicrosToWidgetUnits(int32_t microseconds)
{
    const double units = microseconds / WIDGET_TIME_UNIT_US + 0.5;
    // The limits are applied before the cast because converting a double outside the range of
    // uint8_t is undefined. -20 us gives -1.37 and so 0; 3000 us gives about 281 and so 255.
    if (units <= 0)
        return 0;
    if (units >= 255)
        return 255;
    return static_cast<uint8_t>(units);
}

// Rounding makes the round trip inexact: 100 us is sent as 9 units, which read back as 96 us.
int32_t WidgetUnitsToMicros(uint8_t units)
{
    return static_cast<int32_t>(units * WIDGET_TIME_UNIT_US + 0.5);
}

namespace {

// Every widget message is framed alike: start byte, label, length of the data, the data, end byte.
template <class Message> Message FramedMessage(uint8_t label, uint16_t dataLength)
{
    Message m{};
    m.start = PRO_START_BYTE;
    m.label = label;
    m.dataLength = dataLength;
    m.end = PRO_END_BYTE;
    return m;
}

}  // namespace

ProDmxMessage MakeProDmxMessage()
{
    ProDmxMessage m = FramedMessage<ProDmxMessage>(PRO_LABEL_SEND_DMX, PRO_DMX_DATA_LENGTH);
    m.startCode = 0;
    return m;
}

ProParamsMessage MakeProParamsMessage()
{
    ProParamsMessage m = FramedMessage<ProParamsMessage>(PRO_LABEL_SET_PARAMS, PRO_PARAMS_DATA_LENGTH);
    m.userConfigSize = 0;
    m.breakUnits = 9;
    m.markAfterBreakUnits = 1;
    m.rate = 40;
    return m;
}

ProParamsRequest MakeProParamsRequest()
{
    ProParamsRequest m = FramedMessage<ProParamsRequest>(PRO_LABEL_GET_PARAMS, 2);
    m.userConfigSize = 0;
    m.trailing = 0;
    return m;
}

bool ParseProParamsReply(const uint8_t* bytes, std::size_t size, ProParamsReply& reply)
{
    if (bytes == nullptr || size != sizeof(ProParamsReply))
        return false;
    // Copying into a struct avoids alignment trouble with the byte buffer, and reply stays
    // unchanged unless all the checks pass.
    ProParamsReply candidate;
    std::memcpy(&candidate, bytes, sizeof candidate);
    if (candidate.start != PRO_START_BYTE || candidate.label != PRO_LABEL_GET_PARAMS ||
        candidate.dataLength != PRO_PARAMS_DATA_LENGTH || candidate.end != PRO_END_BYTE)
        return false;
    reply = candidate;
    return true;
}

}  // namespace dmxpro
