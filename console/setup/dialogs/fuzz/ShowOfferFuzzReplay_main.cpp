// Replays the show offer fuzz target over offers of every kind and damaged copies of them (bytes
// flipped, path characters put in). Runs in every build; with --write-seeds DIR it writes the
// undamaged offers as the seed corpus of a libFuzzer run.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "netsvc/RawPacket.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

std::string Offer(const char* destination, const char* sender, const char* name, uint32_t source)
{
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = RAWCMD_SHOW_OFFER;
    std::strncpy(packet.destination, destination, sizeof packet.destination);
    std::strncpy(packet.sender, sender, sizeof packet.sender);
    std::strncpy(packet.text, name, sizeof packet.text);
    std::string bytes(sizeof packet + 4, '\0');
    std::memcpy(bytes.data(), &packet, sizeof packet);
    std::memcpy(bytes.data() + sizeof packet, &source, 4);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        Offer("192.168.1.10", "192.168.1.20", "Demo", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.20", "Gala Night", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.20", "../x", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.21", "Demo", 0xC0A80114),
        Offer("192.168.1.11", "192.168.1.20", "Demo", 0xC0A80114),
        Offer("192.168.1.10", "192.168.2.20", "Demo", 0xC0A80214),
    };
    platform::testing::FuzzReplay replay(0x9E3779B9);
    return platform::testing::FuzzReplay::Replay(argc, argv, seeds, "show offer", 2000,
                                                 replay.Flips(std::string("./\\ \0:*?\"<>|", 12), 0, 7));
}
