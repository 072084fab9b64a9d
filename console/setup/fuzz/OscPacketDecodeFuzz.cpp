// Fuzz target of the OSC packet reader. A packet comes from the show file or the network, so any
// 160 bytes may reach it. Beyond the sanitizers: the texts it writes stay terminated inside the
// buffers it was given, and a packet it built itself reads back to the same argument count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/setup/OscPacketBuilder.h"

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "OSC decode fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Exactly the 160 bytes, so the sanitizers see any read past them.
    auto* packet = static_cast<uint8_t*>(std::malloc(OSC_PACKET_BYTES));
    std::memset(packet, 0, OSC_PACKET_BYTES);
    std::memcpy(packet, data, size < OSC_PACKET_BYTES ? size : OSC_PACKET_BYTES);
    const size_t argumentSize = size > OSC_PACKET_BYTES ? data[OSC_PACKET_BYTES] % 64 : OSC_ARGUMENT_TEXT_BYTES;
    char address[OSC_ADDRESS_BYTES];
    char* arguments = static_cast<char*>(std::malloc(argumentSize + 1));
    if (DecodeOscPacket(packet, address, sizeof address, arguments, argumentSize)) {
        if (strnlen(address, sizeof address) == sizeof address)
            Finding("the address is not terminated inside its buffer");
        if (argumentSize > 0 && strnlen(arguments, argumentSize) == argumentSize)
            Finding("the argument text is not terminated inside its buffer");
        if (argumentSize == OSC_ARGUMENT_TEXT_BYTES && address[0] == '/' && strnlen(address, sizeof address) < 100 &&
            !std::strchr(address, ',')) {
            uint8_t rebuilt[OSC_PACKET_BYTES];
            int count = 0;
            for (const char* p = arguments; *p; ++p)
                count += *p == '/';
            // What the builder accepts must decode to the same number of elements.
            if (BuildOscPacket(address, arguments, count, rebuilt)) {
                char again[OSC_ARGUMENT_TEXT_BYTES];
                char againAddress[OSC_ADDRESS_BYTES];
                if (!DecodeOscPacket(rebuilt, againAddress, sizeof againAddress, again, sizeof again))
                    Finding("a built packet does not decode");
                int countAgain = 0;
                for (const char* p = again; *p; ++p)
                    countAgain += *p == '/';
                if (countAgain != count)
                    Finding("a built packet decodes to another number of arguments");
            }
        }
    }
    std::free(arguments);
    std::free(packet);
    return 0;
}
