// Fuzz target of the network text command parser. Any datagram a peer sends may reach it. Beyond
// the sanitizers: a command it takes has its fields in their ranges, and the text it copied stays
// terminated inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/setup/NetCommand.h"

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "net command fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Exactly the bytes given, so the sanitizers see any read past them.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    bytes[0] = 0;
    if (size > 0)
        std::memcpy(bytes, data, size);
    char text[NET_COMMAND_BUFFER_BYTES];
    NetCmdArgs args;
    if (ParseNetCommand(bytes, size, text, args)) {
        if (size > NET_COMMAND_BUFFER_BYTES)
            Finding("a datagram over 256 bytes was taken");
        if (strnlen(text, sizeof text) > NET_COMMAND_MAX_TEXT)
            Finding("a text over 160 characters was taken");
        if (args.channel > 512 || args.macroNumber > 64 || args.index > 16 || args.volume > 100 ||
            args.timeTenths > 35990)
            Finding("a field out of its range");
        if (args.cueNumber != 0.0f && (args.cueNumber < 0.09f || args.cueNumber > 9999.91f))
            Finding("a cue number out of its range");
        if ((args.code & NET_CMD_ARGUMENT) != 0)
            Finding("an argument mark in the code");
    }
    // The time reader alone, on the raw bytes.
    uint16_t tenths = 0;
    if (ParseNetCommandTime(reinterpret_cast<const char*>(bytes), size, tenths) && tenths > 35990)
        Finding("a time out of its range");
    std::free(bytes);
    return 0;
}
