// Replays the records fuzz target over a fixed corpus: Datagate replies of each layout, profiles
// of awkward bytes, playback files of one and two records and one byte off, each as written and
// then damaged. Runs in every build; with --write-seeds DIR it writes the undamaged inputs as the
// seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::string Filled(std::size_t length, uint8_t first, uint8_t step)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>(first + step * i);
    return s;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (std::size_t length : {316, 317, 320, 289, 578, 101, 202, 100, 102, 0}) {
        seeds.push_back(Filled(length, 0, 1));
        seeds.push_back(Filled(length, 0xFF, 0x81));
        seeds.push_back(std::string(length, '\xFF'));
    }
    return seeds;
}

uint32_t NextRandom()
{
    static uint32_t state = 0x9E3779B9;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::string Damaged(std::string input, int round)
{
    if (input.empty())
        return input;
    const std::size_t at = NextRandom() % input.size();
    switch (round % 3) {
    case 0:
        input[at] = static_cast<char>(NextRandom());
        break;
    case 1:
        input.resize(at);
        break;
    default:
        input.insert(at, 1, static_cast<char>(NextRandom()));
        break;
    }
    return input;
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
    std::printf("records replay: %zu runs, no finding\n", runs);
    return 0;
}
