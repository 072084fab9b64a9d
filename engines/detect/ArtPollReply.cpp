/*
 * Builds the Art-Net poll request and turns a node's answer into fields of the detection record.
 * Received bytes pass through ParseArtPollReply first, which checks length, identifier and OpCode
 * before copying anything out. The later steps work only on the copied fields, so
 * StoreArtPollReply needs a reply that parsed successfully. It picks the output port, then derives
 * the port address, name text and local network values from it and the settings.
 */
#include "engines/detect/ArtPollReply.h"

#include <cstring>
#include <strings.h>

#include "netsvc/NetworkAdapters.h"
#include "platform/TextCodec.h"

namespace detect {
namespace {

constexpr char ARTNET_ID[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
// One less than the 64 bytes of networkDeviceText, leaving room for the terminator.
constexpr size_t NODE_NAME_TEXT_MAX = 63;

// Combines single bytes, so neither host byte order nor alignment matters: 00 21 gives 0x2100.
uint16_t LittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// A name field is read up to its terminator or its own end, never into the next field.
std::string BoundedText(const uint8_t* field, size_t fieldSize)
{
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, fieldSize));
}

}  // namespace

void BuildArtPoll(uint8_t (&packet)[ARTPOLL_SIZE])
{
    std::memcpy(packet, ARTNET_ID, sizeof ARTNET_ID);
    packet[8] = ARTNET_OP_POLL & 0xFF;  // OpCode, little-endian
    packet[9] = ARTNET_OP_POLL >> 8;
    packet[10] = 0;  // ProtVerHi
    packet[11] = artnet::ARTNET_PROTOCOL_VERSION;
    packet[12] = 0;  // TalkToMe
    packet[13] = 0;  // Priority
}

bool ParseArtPollReply(const uint8_t* datagram, size_t size, ArtPollReplyFields& out)
{
    // This one check covers every fixed offset read below; on any refusal out stays untouched.
    if (datagram == nullptr || size < POLL_REPLY_MIN_SIZE)
        return false;
    if (std::memcmp(datagram, ARTNET_ID, sizeof ARTNET_ID) != 0 ||
        LittleEndian16(datagram + POLL_REPLY_OPCODE) != ARTNET_OP_POLL_REPLY)
        return false;
    std::memcpy(&out.ipField, datagram + POLL_REPLY_IP_ADDRESS, 4);
    out.netSwitch = datagram[POLL_REPLY_NET_SWITCH];
    out.subSwitch = datagram[POLL_REPLY_SUB_SWITCH];
    std::memcpy(out.portTypes, datagram + POLL_REPLY_PORT_TYPES, 4);
    std::memcpy(out.swOut, datagram + POLL_REPLY_SW_OUT, 4);
    out.shortName = BoundedText(datagram + POLL_REPLY_SHORT_NAME, POLL_REPLY_SHORT_NAME_SIZE);
    out.longName = BoundedText(datagram + POLL_REPLY_LONG_NAME, POLL_REPLY_LONG_NAME_SIZE);
    return true;
}

uint8_t FirstOutputPort(const ArtPollReplyFields& reply)
{
    for (uint8_t port = 0; port < 4; ++port)
        if ((reply.portTypes[port] & ~PORT_TYPE_INPUT & 0xFF) == PORT_TYPE_OUTPUT)
            return port;
    return NO_OUTPUT_PORT;
}

std::string NodeNameText(const ArtPollReplyFields& reply)
{
    std::string text = reply.longName;
    if (strcasecmp(reply.longName.c_str(), reply.shortName.c_str()) != 0)
        text += "  " + reply.shortName;
    // A 64-byte long name without terminator already exceeds the limit, even when no short name is
    // added.
    if (text.size() > NODE_NAME_TEXT_MAX)
        text.resize(NODE_NAME_TEXT_MAX);
    return text;
}

void StoreArtPollReply(const ArtPollReplyFields& reply, uint32_t sourceAddress, const ArtNetInitRecord& settings,
                       DmxDevDetectRecord& record)
{
    record.artNetNodeAddress = sourceAddress;
    uint8_t port = FirstOutputPort(reply);
    record.artNetOutputPort = port;
    // Returning here also keeps 255 from indexing the four swOut entries.
    if (port == NO_OUTPUT_PORT)
        return;
    record.artNetPortAddress = PackPortAddress(reply.netSwitch, reply.subSwitch, reply.swOut[port]);
    platform::CopyToField(record.networkDeviceText, sizeof record.networkDeviceText, NodeNameText(reply));
    uint32_t local = 0;
    // Copied bytewise to keep network order; the mask comes from this address, not from
    // settings.localMask.
    std::memcpy(&local, settings.localAddress, 4);
    record.localAddress = local;
    record.localClassMask = ClassMaskOf(local);
    record.localBroadcast = netsvc::DirectedBroadcast(local, record.localClassMask);
}

}  // namespace detect
