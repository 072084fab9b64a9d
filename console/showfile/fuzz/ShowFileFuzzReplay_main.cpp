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

#include "console/showfile/fuzz/FuzzShows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using fuzzshows::Bytes;

// Three shows: the empty one, one with a few records in every table, and one that also holds
// devices with their templates and a recorded sequence, so that a whole read walks those
// records as the console opens such a show.
std::vector<Bytes> SeedShows()
{
    static ShowTableAreas areas{};
    if (!areas.cues && !AllocateShowTableAreas(areas))
        return {};
    static ShowObject show;
    fuzzshows::MakeEmptyShow(show, areas, "Seed");
    std::vector<Bytes> seeds{fuzzshows::WrittenShow(show)};
    FillSmallShow(show);
    seeds.push_back(fuzzshows::WrittenShow(show));
    fuzzshows::FillSeedShow(show);
    seeds.push_back(fuzzshows::WrittenShow(show));
    return seeds;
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
            const Bytes bytes = fuzzshows::Damaged(seed, round);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
    std::printf("showfile_fuzz_replay: %d damaged shows read without a fault\n", inputs);
    return 0;
}
