// Coverage-guided fuzzing of the ArtPollReply reader and of what it stores in the detection
// record: any datagram a network can deliver must be read within its bounds and leave the record
// with terminated texts and valid port fields.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/detect/ArtPollReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    detect::ArtPollReplyFields reply;
    if (!detect::ParseArtPollReply(data, size, reply))
        return 0;
    if (size < detect::POLL_REPLY_MIN_SIZE || reply.shortName.size() > detect::POLL_REPLY_SHORT_NAME_SIZE ||
        reply.longName.size() > detect::POLL_REPLY_LONG_NAME_SIZE)
        __builtin_trap();
    ArtNetInitRecord settings{};
    const uint8_t local[4] = {10, 77, 1, 1};
    std::memcpy(settings.localAddress, local, 4);
    DmxDevDetectRecord record{};
    detect::StoreArtPollReply(reply, 0x02014D0A, settings, record);
    if (strnlen(record.networkDeviceText, sizeof record.networkDeviceText) >= sizeof record.networkDeviceText ||
        (record.artNetOutputPort >= 4 && record.artNetOutputPort != detect::NO_OUTPUT_PORT) ||
        record.artNetPortAddress >= 0x8000 || record.artNetNodeAddress != 0x02014D0A)
        __builtin_trap();
    return 0;
}
