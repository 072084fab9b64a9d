#pragma once
// The consoles' own datagram on the raw port 9494: the network service receives and sends it, the
// console reads it. Both stand on the network layer, so the record is defined here, once for both.
#include <cstddef>
#include <cstdint>

// The console's own datagram on port 9494, always 140 bytes, little-endian.
inline constexpr uint16_t RAW_PACKET_MAGIC = 0x515A;
inline constexpr uint16_t RAWCMD_PING_REQUEST = 0x000B;
inline constexpr uint16_t RAWCMD_PING_REPLY = 0x000C;
inline constexpr uint16_t RAWCMD_SHOW_OFFER = 0x00E0;
inline constexpr uint16_t RAWCMD_SHOW_REQUEST = 0x00E1;
struct RawPacket {
    uint16_t magic;
    uint16_t command;
    uint8_t zero[8];
    char destination[24];  // the console meant, an IPv4 text
    char sender[24];       // the sending console's local address
    char text[80];         // the show name of the show-transfer commands; zero in ping packets
};
static_assert(sizeof(RawPacket) == 140 && offsetof(RawPacket, destination) == 12 && offsetof(RawPacket, sender) == 36 &&
              offsetof(RawPacket, text) == 60);
