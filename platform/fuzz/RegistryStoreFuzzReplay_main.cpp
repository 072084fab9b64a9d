// Replays the settings store fuzz target over a fixed, generated corpus: stores written by the
// store's own writer (empty; the root key alone; the console's keys with every value type and
// names and texts that need escaping), each as written and then damaged (bytes flipped, a line
// dropped or doubled, the text cut). Runs in every build; with --write-seeds DIR it writes the
// undamaged stores as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using platform::RegStoreKey;
using platform::RegType;
using platform::RegValue;

std::vector<std::string> SeedStores()
{
    const std::string version = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
    std::vector<std::vector<RegStoreKey>> stores = {
        {},
        {{"", {{"Default", RegValue::FromString("x")}}}},
        {{"Software", {}},
         {"Software\\Kelmarin", {}},
         {version,
          {{"InstallDir", RegValue::FromString("/opt/brevantor")},
           {"Odd text", RegValue::FromString("a%b c\n\xE9\xFF"
                                             "end")},
           {"Empty", RegValue::FromString("")},
           {"DocPath", RegValue::FromString("%HOME%/Brevantor", RegType::ExpandString)},
           {"StartOptions", RegValue::FromDword(0x101)},
           {"MaxDword", RegValue::FromDword(0xFFFFFFFFu)},
           {"MainIntrfPos", RegValue::FromBinary({0, 1, 0x7F, 0x80, 0xFF})},
           {"NoBytes", RegValue::FromBinary({})}}},
         {"Software\\Kelmarin\\Brevantor\\Engines\\Drivex\xC9", {{"Port", RegValue::FromDword(6454)}}}},
    };
    std::vector<std::string> seeds;
    for (const auto& keys : stores)
        seeds.push_back(platform::RegistryTextOf(keys));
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

std::string Damaged(const std::string& seed, int round)
{
    std::string text = seed;
    if (text.empty())
        return "brevantor-registry 1";
    const std::size_t at = NextRandom() % text.size();
    const std::size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t lineEnd = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at) + 1;
    switch (round % 5) {
    case 0:
        text[at] = static_cast<char>(NextRandom());
        break;
    case 1:
        text.erase(lineStart, lineEnd - lineStart);
        break;
    case 2:
        text.insert(lineStart, text.substr(lineStart, lineEnd - lineStart));
        break;
    case 3:
        text.resize(at);
        break;
    default:
        text.insert(at, round & 1 ? " " : "%");
        break;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = SeedStores();
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(std::string(argv[2]) + "/store-" + std::to_string(i) + ".reg", std::ios::binary);
            out << seeds[i];
            if (!out)
                return 1;
        }
        return 0;
    }
    int inputs = 0;
    for (const std::string& seed : seeds) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        for (int round = 0; round < 400; ++round, ++inputs) {
            const std::string text = Damaged(seed, round);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
    }
    std::printf("registry_fuzz_replay: %d damaged stores read without a fault\n", inputs);
    return 0;
}
