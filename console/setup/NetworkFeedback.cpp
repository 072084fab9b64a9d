/*
 * Turns a feedback code and its values into an OSC address, builds a packet from it and queues
 * that on the transport. SendNetworkFeedback runs these steps in order and stops at the first that
 * fails, while QueueOscPacket queues a packet that is already built. ConnectNetworkFeedback
 * installs the hook through which the transport reaches the same path.
 */
#include "console/setup/NetworkFeedback.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/setup/NetworkSetup.h"
#include "console/setup/OscPacketBuilder.h"

bool FormatNetworkFeedback(int32_t code, uint8_t number, uint8_t value, uint16_t time, float cueNumber, char* address)
{
    // Emptied first, so a refused code leaves an empty text and not old contents.
    address[0] = '\0';
    // Must come before the table lookup, which uses the code as its index.
    if (code < NETFB_FIRST || code > NETFB_LAST)
        return false;
    const char* format = NetFeedbackAddressTable[code];
    // snprintf with %d never meets the locale; the cue's decimal is written by to_chars, which
    // is the C locale's always ("12.5", never "12,5").
    switch (code) {
    case NETFB_GOTO:
    case NETFB_NEXT: {
        // to_chars writes no NUL. The zeroed array and the byte held back from it end the text for
        // snprintf.
        char cue[48] = {};
        const auto written = std::to_chars(cue, cue + sizeof cue - 1, cueNumber, std::chars_format::fixed, 1);
        if (written.ec != std::errc())
            return false;
        std::snprintf(address, OSC_PACKET_BYTES, format, cue, static_cast<int>(time));
        break;
    }
    case NETFB_GRANDMASTER_VOLUME:
        std::snprintf(address, OSC_PACKET_BYTES, format, static_cast<int>(value));
        break;
    case NETFB_SUBMASTER_VOLUME:
    case NETFB_INDEPENDENT_VOLUME:
    case NETFB_CHANNEL_LEVEL:
        // The number comes before the value, in the order of the "%d" places: 3 and 75 give
        // SubMaster/3/Volume/75.
        std::snprintf(address, OSC_PACKET_BYTES, format, static_cast<int>(number), static_cast<int>(value));
        break;
    case NETFB_SUBMASTER_ON:
    case NETFB_SUBMASTER_OFF:
    case NETFB_SUBMASTER_CLIC:
    case NETFB_INDEPENDENT_ON:
    case NETFB_INDEPENDENT_OFF:
    case NETFB_INDEPENDENT_CLIC:
    case NETFB_CHANNEL_LEVEL_UP:
    case NETFB_CHANNEL_LEVEL_DOWN:
    case NETFB_RUN_MACRO:
        std::snprintf(address, OSC_PACKET_BYTES, format, static_cast<int>(number));
        break;
    default:
        // The table text unchanged (code 32 keeps its "%d": it is never formatted).
        std::snprintf(address, OSC_PACKET_BYTES, "%s", format);
        break;
    }
    return true;
}

bool SendNetworkFeedback(CueTransport& transport, int32_t code, uint8_t number, uint8_t value, uint16_t time,
                         float cueNumber)
{
    char address[OSC_PACKET_BYTES];
    if (!FormatNetworkFeedback(code, number, value, time, cueNumber, address))
        return false;
    OscSendEntry entry{};
    if (!BuildOscPacket(address, "", 0, entry.bytes))
        return false;
    return transport.QueueOscEntries(&entry, 1) == 1;
}

bool QueueOscPacket(CueTransport& transport, const uint8_t* packet)
{
    OscSendEntry entry{};
    std::memcpy(entry.bytes, packet, OSC_PACKET_BYTES);
    return transport.QueueOscEntries(&entry, 1) == 1;
}

void SendTransportNetworkFeedback(void*, CueTransport& transport, int32_t code, float cueNumber, uint16_t time)
{
    // The hook passes 0 for number and value, so it suits only codes whose address uses neither.
    // The result is dropped: a full mailbox loses this feedback without a report.
    SendNetworkFeedback(transport, code, 0, 0, time, cueNumber);
}

void ConnectNetworkFeedback(CueTransport& transport, const NetworkSetup& setup)
{
    transport.Services().sendNetworkFeedback = &SendTransportNetworkFeedback;
    // The flag is set again on each call, so a changed setup takes effect only once this has been
    // called.
    transport.networkFeedbackOn.store(NetworkFeedbackWanted(setup) ? 1 : 0, std::memory_order_relaxed);
}

void ConnectFeedbackFromSetup(CueTransport* transport, const NetworkSetup& setup)
{
    if (transport != nullptr)
        ConnectNetworkFeedback(*transport, setup);
}
