// Fuzz target of the offer checks: any datagram a peer sends to the raw port may be an offer. The
// input is the 140-byte packet (zero-padded), the source address's four bytes and the mask text.
// Beyond the sanitizers: a taken offer names this console, comes from its sender on the subnet, and
// carries a name that is a usable show name with no path in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/records/ShowName.h"
#include "console/setup/dialogs/ShowTransferChecks.h"
#include "console/setup/RemoteCommand.h"

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "show offer fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    RawPacket packet{};
    std::memcpy(&packet, data, size < sizeof packet ? size : sizeof packet);
    uint32_t source = 0;
    if (size > sizeof packet)
        std::memcpy(&source, data + sizeof packet, size - sizeof packet < 4 ? size - sizeof packet : 4);
    std::string mask = "255.255.255.0";
    if (size > sizeof packet + 4)
        mask.assign(reinterpret_cast<const char*>(data) + sizeof packet + 4,
                    std::min<std::size_t>(size - sizeof packet - 4, 32));
    mask = mask.c_str();
    const char local[] = "192.168.1.10";
    std::string sender, name;
    if (!AcceptShowOffer(packet, source, local, mask.c_str(), sender, name)) {
        if (!sender.empty() || !name.empty())
            Finding("a refused offer left its texts");
        return 0;
    }
    if (std::strncmp(packet.destination, local, sizeof packet.destination) != 0)
        Finding("an offer for another console was taken");
    if (sender != HostOrderAddressText(source) || !IsSameSubnet(sender.c_str(), local, mask.c_str()))
        Finding("an offer from off the subnet or another sender was taken");
    if (name.size() >= sizeof packet.text || !IsUsableShowName(name) ||
        name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        Finding("an offer's name would name another path");
    return 0;
}
