// Replays the show offer fuzz target over offers of every kind and damaged copies of them (bytes
// flipped, path characters put in). Runs in every build; with --write-seeds DIR it writes the
// undamaged offers as the seed corpus of a libFuzzer run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "netsvc/RawPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::vector<uint8_t> Offer(const char* destination, const char* sender, const char* name, uint32_t source)
{
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = RAWCMD_SHOW_OFFER;
    std::strncpy(packet.destination, destination, sizeof packet.destination);
    std::strncpy(packet.sender, sender, sizeof packet.sender);
    std::strncpy(packet.text, name, sizeof packet.text);
    std::vector<uint8_t> bytes(sizeof packet + 4);
    std::memcpy(bytes.data(), &packet, sizeof packet);
    std::memcpy(bytes.data() + sizeof packet, &source, 4);
    return bytes;
}

uint32_t NextRandom()
{
    static uint32_t state = 0x9E3779B9;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::vector<uint8_t>> seeds = {
        Offer("192.168.1.10", "192.168.1.20", "Demo", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.20", "Gala Night", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.20", "../x", 0xC0A80114),
        Offer("192.168.1.10", "192.168.1.21", "Demo", 0xC0A80114),
        Offer("192.168.1.11", "192.168.1.20", "Demo", 0xC0A80114),
        Offer("192.168.1.10", "192.168.2.20", "Demo", 0xC0A80214),
    };
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        int i = 0;
        for (const auto& seed : seeds) {
            std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(i++), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
        return 0;
    }
    const char damage[] = "./\\ \0:*?\"<>|";
    int runs = 0;
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> damaged = seed;
            const int flips = 1 + static_cast<int>(NextRandom() % 6);
            for (int f = 0; f < flips; ++f) {
                const std::size_t at = NextRandom() % damaged.size();
                damaged[at] = round % 2 == 0 ? static_cast<uint8_t>(NextRandom())
                                             : static_cast<uint8_t>(damage[NextRandom() % (sizeof damage - 1)]);
            }
            if (round % 7 == 0)
                damaged.resize(NextRandom() % (damaged.size() + 1));
            LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
            ++runs;
        }
    }
    std::printf("show offer fuzz replay: %d damaged offers\n", runs);
    return 0;
}
