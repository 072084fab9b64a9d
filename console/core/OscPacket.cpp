/*
 * Measures a finished OSC packet by finding the comma that opens its type tags, then adding the
 * padded address, the padded tags and four bytes per argument.
 */
#include "console/core/OscPacket.h"

#include <cstddef>
#include <cstring>

#include "console/core/FeedbackMailbox.h"

const uint8_t* FindOscTypeTags(const uint8_t* packet)
{
    const void* comma = std::memchr(packet, ',', OSC_PACKET_BYTES);
    return static_cast<const uint8_t*>(comma);
}

int OscPacketLength(const uint8_t* packet)
{
    const uint8_t* tags = FindOscTypeTags(packet);
    if (!tags)
        return 0;
    const auto pad4 = [](size_t n) { return static_cast<int>((n + 3) & ~size_t{3}); };
    const size_t addressLength = strnlen(reinterpret_cast<const char*>(packet), OSC_PACKET_BYTES);
    const size_t tagsLeft = OSC_PACKET_BYTES - static_cast<size_t>(tags - packet);
    const size_t tagLength = strnlen(reinterpret_cast<const char*>(tags), tagsLeft);
    // The opening comma is no argument: ",if" is 3 long and counts 2.
    const int tagCount = static_cast<int>(tagLength) - 1;
    return pad4(addressLength + 1) + pad4(tagLength + 1) + 4 * tagCount;
}
