// Replays the remote command fuzz target over keypad texts of every kind and damaged copies of
// them (bytes flipped, operators and digits put in, the text cut or made longer). Runs in every
// build; with --write-seeds DIR it writes the undamaged texts as the seed corpus of a libFuzzer run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

const char* const SEEDS[] = {
    ".12\n/20\n@50",
    "12.\n-12",
    "M3\n@75\n@20",
    "I2\n@40",
    ".4294967308\nM4294967299",
    "@-3\n@150",
    "/5\n.5\n/1",
    "192.168.1.20 192.168.1.10 255.255.255.0",
    "192.168.1.255 192.168.1.10 255.255.255.0",
};

uint32_t NextRandom()
{
    static uint32_t state = 0x2545F491;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        int i = 0;
        for (const char* seed : SEEDS) {
            std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(i++), std::ios::binary);
            out.write(seed, static_cast<std::streamsize>(std::strlen(seed)));
        }
        return 0;
    }
    const char damage[] = "./-@MmIi\n 0123456789\0";
    int runs = 0;
    for (const char* seed : SEEDS) {
        const std::vector<uint8_t> whole(seed, seed + std::strlen(seed));
        LLVMFuzzerTestOneInput(whole.data(), whole.size());
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> damaged = whole;
            const int flips = 1 + static_cast<int>(NextRandom() % 6);
            for (int f = 0; f < flips; ++f) {
                const size_t at = NextRandom() % damaged.size();
                damaged[at] = round % 2 == 0 ? static_cast<uint8_t>(NextRandom())
                                             : static_cast<uint8_t>(damage[NextRandom() % (sizeof damage - 1)]);
            }
            if (round % 5 == 0)
                damaged.insert(damaged.end(), NextRandom() % 300, static_cast<uint8_t>('0' + NextRandom() % 10));
            if (round % 7 == 0)
                damaged.resize(NextRandom() % (damaged.size() + 1));
            LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
            ++runs;
        }
    }
    std::printf("remote command replay: %d damaged texts read\n", runs);
    return 0;
}
