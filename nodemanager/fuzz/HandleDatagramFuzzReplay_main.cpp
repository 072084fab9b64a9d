// Replays the node datagram fuzz target over a fixed corpus: a reply of every family at its own
// length, one byte short and one long, firmware and recovery replies, and foreign datagrams, each
// as written and then damaged. Runs in every build; with --write-seeds DIR it writes the
// undamaged runs as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nodemanager/NodeProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using nodemanager::Datagram;

Datagram Reply(uint16_t type, std::size_t length, uint8_t byte12)
{
    Datagram r(length, 0);
    std::memcpy(r.data(), "ESPR", std::min<std::size_t>(4, length));
    for (std::size_t i = 4; i < 10 && i < length; ++i)
        r[i] = static_cast<uint8_t>(type + i);
    if (length > 12) {
        r[10] = static_cast<uint8_t>(type >> 8);
        r[11] = static_cast<uint8_t>(type);
        r[12] = byte12;
    }
    for (std::size_t i = 14; i < length; ++i)
        r[i] = static_cast<uint8_t>('A' + i % 26);
    return r;
}

void Append(std::string& run, const Datagram& d)
{
    run.push_back(static_cast<char>(d.size() & 0xFF));
    run.push_back(static_cast<char>(d.size() >> 8));
    run.append(d.begin(), d.end());
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (uint16_t type = 0; type <= 27; ++type) {
        std::string run;
        for (std::size_t length : {29, 37, 60, 129, 316, 317, 320}) {
            Append(run, Reply(type, length, length == 317 ? 9 : 16));
            Append(run, Reply(type, length - 1, 30));
        }
        seeds.push_back(run);
    }
    std::string firmware;
    for (const char* magic : {"ESFA", "ESFN"}) {
        Datagram d(12, 0);
        std::memcpy(d.data(), magic, 4);
        d[10] = 1;
        Append(firmware, d);
    }
    Datagram recovery(14, 0);
    std::memcpy(recovery.data(), "ESFR", 4);
    recovery[11] = 18;
    recovery[13] = 2;
    Append(firmware, recovery);
    Append(firmware, Datagram{'E', 'S', 'P', 'P', 1});
    seeds.push_back(firmware);
    return seeds;
}

uint32_t NextRandom()
{
    static uint32_t state = 0x2545F491;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::string Damaged(std::string run, int round)
{
    if (run.empty())
        return run;
    const std::size_t at = NextRandom() % run.size();
    switch (round % 3) {
    case 0:
        run[at] = static_cast<char>(NextRandom());
        break;
    case 1:
        run.resize(at);
        break;
    default:
        run.insert(at, 1, static_cast<char>(NextRandom()));
        break;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = Seeds();
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        for (std::size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary) << seeds[i];
        return 0;
    }
    std::size_t runs = 0;
    for (const std::string& seed : seeds) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        for (int round = 0; round < 200; ++round) {
            const std::string damaged = Damaged(seed, round);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
            ++runs;
        }
    }
    std::printf("node datagram replay: %zu runs, no finding\n", runs);
    return 0;
}
