// Replays the show file fuzz target over a fixed, generated corpus: shows written by the console
// itself, then damaged the way disks and transfers damage files (flipped bytes, cut tails, counts
// and lengths overwritten). Runs in every build; with --write-seeds DIR it writes the undamaged
// shows as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/records/ShowObject.h"
#include "console/showfile/ShowSections.h"
#include "console/showfile/testsupport/SmallShow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WrittenShow(ShowObject& show)
{
    Bytes bytes;
    WriteShowFileSections(show, [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    });
    return bytes;
}

// Two shows: the empty one, and one with a few records in every table.
std::vector<Bytes> SeedShows()
{
    static ShowTableAreas areas{};
    if (!areas.cues && !AllocateShowTableAreas(areas))
        return {};
    ShowObject show;
    InitShowObject(&show);
    CreateEmptyShow(show, areas, nullptr, "seed");
    PatchOneToOne(show);
    LoadFixedDimmerCurves(show);
    std::memcpy(show.identity.showName, "Seed", 5);
    std::vector<Bytes> seeds{WrittenShow(show)};
    FillSmallShow(show);
    seeds.push_back(WrittenShow(show));
    return seeds;
}

uint32_t g_random = 0x2545F491;
uint32_t Next()
{
    g_random ^= g_random << 13;
    g_random ^= g_random >> 17;
    g_random ^= g_random << 5;
    return g_random;
}

Bytes Damaged(const Bytes& seed, int round)
{
    Bytes bytes = seed;
    switch (round % 4) {
    case 0:   // a few flipped bytes anywhere
        for (int i = 0; i < 1 + round % 7; ++i)
            bytes[Next() % bytes.size()] ^= static_cast<uint8_t>(1 + Next() % 255);
        break;
    case 1:   // a cut tail
        bytes.resize(Next() % bytes.size());
        break;
    case 2: { // a header's length or a count overwritten with a large or boundary value
        const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, 4097, 513, 65, 129, 17, 1025};
        const std::size_t at = (Next() % (bytes.size() / 4)) * 4;
        const uint32_t value = values[Next() % std::size(values)];
        std::memcpy(bytes.data() + at, &value, sizeof value);
        break;
    }
    default:  // a run of one byte, as a bad sector leaves it
        const std::size_t at = Next() % bytes.size();
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + Next() % 300);
        std::memset(bytes.data() + at, (round & 8) ? 0xFF : 0, length);
        break;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = SeedShows();
    if (seeds.empty()) {
        std::fprintf(stderr, "showfile_fuzz_replay: the show table areas cannot be mapped\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(i) + ".bvw", std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            if (!out)
                return 1;
        }
        return 0;
    }
    int inputs = 0;
    for (const Bytes& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int round = 0; round < 800; ++round, ++inputs) {
            const Bytes bytes = Damaged(seed, round);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
    std::printf("showfile_fuzz_replay: %d damaged shows read without a fault\n", inputs);
    return 0;
}
