#pragma once
// The Art-Net discovery of the detection process: the ArtPoll it broadcasts, and the reading of
// the node's ArtPollReply into the detection record.
//
// A reply comes from the network, so nothing in it is trusted: a datagram too short for the
// fields read is ignored, the names are read no further than their own fields, and the node's
// address is taken from where the datagram came from (checked against the configured node), not
// from the address the node writes about itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engines/artnet/ArtDmxPacket.h"
#include "engines/common/contract/DmxRecords.h"
#include "netsvc/NetworkAdapters.h"
#include "toolshared/InterfaceSettings.h"

namespace detect {

inline constexpr uint16_t ARTNET_OP_POLL = 0x2000;
inline constexpr uint16_t ARTNET_OP_POLL_REPLY = 0x2100;
inline constexpr size_t ARTPOLL_SIZE = 14;
inline constexpr size_t ARTNET_MAX_DATAGRAM = 1024;

// Offsets of the ArtPollReply fields the detection reads.
inline constexpr size_t POLL_REPLY_OPCODE = 8;
inline constexpr size_t POLL_REPLY_IP_ADDRESS = 10;
inline constexpr size_t POLL_REPLY_NET_SWITCH = 18;
inline constexpr size_t POLL_REPLY_SUB_SWITCH = 19;
inline constexpr size_t POLL_REPLY_SHORT_NAME = 26;
inline constexpr size_t POLL_REPLY_SHORT_NAME_SIZE = 18;
inline constexpr size_t POLL_REPLY_LONG_NAME = 44;
inline constexpr size_t POLL_REPLY_LONG_NAME_SIZE = 64;
inline constexpr size_t POLL_REPLY_PORT_TYPES = 174;
inline constexpr size_t POLL_REPLY_SW_OUT = 190;
// A reply must reach past SwOut, the last field read.
inline constexpr size_t POLL_REPLY_MIN_SIZE = POLL_REPLY_SW_OUT + 4;

// Port type bits: 0x80 outputs DMX512 received from Art-Net; 0x40 (input) is ignored when
// looking for an output, and the low bits give the protocol (0 = DMX512).
inline constexpr uint8_t PORT_TYPE_OUTPUT = 0x80;
inline constexpr uint8_t PORT_TYPE_INPUT = 0x40;
inline constexpr uint8_t NO_OUTPUT_PORT = 255;

// The 14-byte ArtPoll: "Art-Net", OpCode 0x2000, protocol 14, TalkToMe 0, priority 0.
void BuildArtPoll(uint8_t (&packet)[ARTPOLL_SIZE]);

struct ArtPollReplyFields {
    uint32_t ipField = 0;  // what the node says its address is (not trusted for the record)
    uint8_t netSwitch = 0;
    uint8_t subSwitch = 0;
    uint8_t portTypes[4] = {};
    uint8_t swOut[4] = {};
    std::string shortName;  // 8-bit texts as the node sent them
    std::string longName;
};

// True when the datagram is a whole ArtPollReply: the "Art-Net" identifier with its zero byte,
// OpCode 0x2100 and every field read present.
bool ParseArtPollReply(const uint8_t* datagram, size_t size, ArtPollReplyFields& out);

// The first port 0 to 3 that outputs DMX512 from Art-Net, or NO_OUTPUT_PORT.
uint8_t FirstOutputPort(const ArtPollReplyFields& reply);

// The node's names for the record: "LongName  ShortName" when they differ (ignoring case), else
// LongName; at most 63 characters.
std::string NodeNameText(const ArtPollReplyFields& reply);

// The class mask of a local address (network order), as the record keeps it: the network
// services' rule, which the Art-Net configurator applies too.
using netsvc::ClassMaskOf;

// Stores the node in the record: its address (the datagram's verified source), the output port and
// its port address, the names, and the local address with its class mask and broadcast. A node
// with no output port only gets its address stored.
void StoreArtPollReply(const ArtPollReplyFields& reply, uint32_t sourceAddress, const ArtNetInitRecord& settings,
                       DmxDevDetectRecord& record);

}  // namespace detect
