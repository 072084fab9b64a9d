#pragma once
// The built OSC packets of the feedback queue, as the OSC thread measures them before sending.
#include <cstdint>

// The OSC thread's length of a built packet: pad4(address + 1) + pad4(type tags + 1) + 4 for
// each type tag; 0 when the packet has no type tags within its 160 bytes.
int OscPacketLength(const uint8_t* packet);
// The ',' that opens the type tags within the first 160 bytes, or null.
const uint8_t* FindOscTypeTags(const uint8_t* packet);
