// Replays the template library fuzz target over a fixed, generated corpus: libraries written by
// the console itself, then damaged the way disks and hand edits damage files (flipped bytes, cut
// tails, counts and texts overwritten). Runs in every build; with --write-seeds DIR it writes the
// undamaged libraries as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/records/ShowObject.h"
#include "console/devices/DeviceTemplates.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

DeviceTemplateRecord Template(const char* manufacturer, const char* model)
{
    DeviceTemplateRecord t{};
    std::strncpy(t.manufacturer, manufacturer, sizeof t.manufacturer - 1);
    std::strncpy(t.model, model, sizeof t.model - 1);
    const uint8_t kinds[] = {2, 48, 49, 22};
    const uint32_t flags[] = {0x105, 0x806, 0x406, 0x10A};
    t.parameterCount = 4;
    for (int i = 0; i < 4; ++i) {
        t.parameters[i].kind = kinds[i];
        std::strncpy(t.parameters[i].name, ParameterKindTable[kinds[i]].name, 26);
        t.parameters[i].flags = flags[i];
        t.parameters[i].maxValue = 255;
    }
    t.parameters[3].subFunctionCount = 2;
    std::strcpy(t.parameters[3].subFunctionNames[0], "Open");
    std::strcpy(t.parameters[3].subFunctionNames[1], "Red");
    t.parameters[3].subFunctionValues[1] = 20;
    t.parameters[3].flags |= 1u << DEVPARAM_HOME_SUBFUNCTION_SHIFT;
    return t;
}

// Libraries of 0 and 2 templates, written by the library itself.
std::vector<Bytes> SeedLibraries()
{
    static ShowTableAreas areas{};
    if (!areas.deviceTemplates && !AllocateShowTableAreas(areas))
        return {};
    const std::string folder = "/tmp/template-fuzz-replay-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::vector<Bytes> seeds;
    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, areas.deviceTemplates, folder.c_str(), "4.3.5.1");
    for (int count : {0, 2}) {
        if (count == 2) {
            AddDeviceTemplate(library, Template("Acme", "Spot"));
            AddDeviceTemplate(library, Template("Beam", "Wash"));
        }
        if (!WriteDeviceTemplateLibrary(library))
            break;
        std::ifstream in(library.path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    return seeds;
}

// One damaged copy of seed per round, each round its own damage.
Bytes Damaged(const Bytes& seed, int round)
{
    Bytes bytes = seed;
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(round + 1);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    switch (round % 5) {
    case 0:  // flipped bytes
        for (int i = 0; i < 1 + round % 7 && !bytes.empty(); ++i)
            bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        break;
    case 1:  // cut tail
        bytes.resize(next() % (bytes.size() + 1));
        break;
    case 2: {  // count overwritten
        const int32_t counts[] = {-1, 0, 1, 3, 768, 769, INT32_MAX, INT32_MIN};
        if (bytes.size() >= 84)
            std::memcpy(&bytes[80], &counts[round % 8], 4);
        break;
    }
    case 3:  // a record's count, kind or sub-function count overwritten
        if (bytes.size() > 84 + 68 + 40) {
            const std::size_t offsets[] = {84 + 64, 84 + 68, 84 + 68 + 36, 84 + 68 + 31};
            bytes[offsets[round % 4]] = static_cast<uint8_t>(next());
        }
        break;
    default:  // a text filled to its end
        if (bytes.size() > 84 + 64)
            std::memset(&bytes[84 + (round % 2) * 32], 'x', 32);
        break;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = SeedLibraries();
    if (seeds.size() != 2) {
        std::fprintf(stderr, "templatelibrary_fuzz_replay: the seed libraries cannot be made\n");
        return 1;
    }
    return platform::testing::FuzzReplay::ReplayBytes(argc, argv, seeds, "templatelibrary", 400, Damaged);
}
