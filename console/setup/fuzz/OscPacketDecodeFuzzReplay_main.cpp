// Replays the OSC decode fuzz target over packets built by the builder (no arguments, integers,
// floats, the largest) and damaged copies of them (bytes flipped, the type tags' "," moved, the
// packet cut). Runs in every build; with --write-seeds DIR it writes the undamaged packets as the
// seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/setup/OscPacketBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::vector<std::vector<uint8_t>> Seeds()
{
    struct Source {
        const char* address;
        const char* arguments;
        int count;
    };
    const Source sources[] = {
        {"/Brevantor/Playback/Go", "", 0},
        {"/a", "/i1/f0.5", 2},
        {"/light/level", "/f-3.4e38/i-2147483648/f1e-30", 3},
        {"/m",
         "/i1/i2/i3/i4/i5/i6/i7/i8/i9/i10/i11/i12/i13/i14/i15/i16/i17/i18/i19/i20/i21/i22/i23/i24/i25/i26/i27/i28/i29/"
         "i30",
         30},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const Source& s : sources) {
        std::vector<uint8_t> packet(OSC_PACKET_BYTES);
        if (BuildOscPacket(s.address, s.arguments, s.count, packet.data()))
            seeds.push_back(packet);
    }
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

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::vector<uint8_t>> seeds = Seeds();
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        }
        return 0;
    }
    int runs = 0;
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> damaged = seed;
            const int flips = 1 + static_cast<int>(NextRandom() % 8);
            for (int f = 0; f < flips; ++f)
                damaged[NextRandom() % damaged.size()] = static_cast<uint8_t>(NextRandom());
            if (round % 3 == 0)
                damaged[NextRandom() % damaged.size()] = ',';
            if (round % 5 == 0)
                damaged.push_back(static_cast<uint8_t>(NextRandom()));  // the argument buffer's size
            if (round % 7 == 0)
                damaged.resize(NextRandom() % damaged.size());
            LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
            ++runs;
        }
    }
    std::printf("OSC decode replay: %d damaged packets read\n", runs);
    return 0;
}
