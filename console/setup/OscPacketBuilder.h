#pragma once
// The OSC packets the console builds: named messages of the show, the OSC message manager's test
// send and the network feedback. A packet always sits in a 160-byte slot, every byte after it zero:
// the address and its NUL padded to 4, the type tags ("," and one "i" or "f" per argument) padded
// to 4, then one big-endian 32-bit value per type letter.
//
// Arguments travel as an argument text: elements each opened by "/", "i" with a decimal integer or
// "f" with a decimal number ("/i12/f0.5"); an element opened by any other letter is ignored.
// Numbers are read and written in the C locale whatever the process locale is ("0.5", never "0,5").
#include <cstddef>
#include <cstdint>

#include "console/core/FeedbackMailbox.h"
#include "console/core/OscPacket.h"

struct OscPacket {
    uint8_t bytes[OSC_PACKET_BYTES];
};
static_assert(sizeof(OscPacket) == 160);

// The most arguments a packet takes (its type tags fit 32 bytes) and the longest argument text the
// builder reads.
inline constexpr int OSC_MAX_ARGUMENTS = 30;
inline constexpr size_t OSC_MAX_ARGUMENT_TEXT = 550;
// The decoder's buffers: the address with its NUL, and the argument text the manager shows.
inline constexpr size_t OSC_ADDRESS_BYTES = 160;
inline constexpr size_t OSC_ARGUMENT_TEXT_BYTES = 551;

// Builds the packet into out (160 bytes, cleared first). Refused (false, out cleared) when the
// address with its NUL passes 160 bytes, the argument text passes 550 bytes or 30 arguments,
// argumentCount differs from the number of "i" and "f" elements, or the packet passes 160 bytes.
bool BuildOscPacket(const char* address, const char* arguments, int argumentCount, uint8_t* out);

// Reads a 160-byte packet back into its address (up to the first NUL, at most 159 characters) and
// its argument text ("/i1/f0.5000"). Never reads past byte 160; an argument whose bytes lie past the
// packet, or whose element would not fit the argument buffer, is left out whole. False when no ","
// opens type tags within the 160 bytes.
bool DecodeOscPacket(const uint8_t* packet, char* address, size_t addressSize, char* arguments, size_t argumentsSize);
