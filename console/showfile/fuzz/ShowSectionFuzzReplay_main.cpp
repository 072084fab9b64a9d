// Replays the per-section fuzz target over a fixed, generated corpus: every section of two shows
// written by the console itself (a new show, and one with records in every table, a spot on two
// channels and a recorded sequence), each as written and then damaged the way disks and transfers
// damage files. Runs in every build; with --write-seeds DIR it writes the undamaged sections as
// the seed corpus of a libFuzzer run instead.
#include <algorithm>
#include <cstddef>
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

// One input per section of each show: the section's position in the layout, then its bytes.
std::vector<Bytes> SeedSections()
{
    static ShowTableAreas areas{};
    if (!areas.cues && !AllocateShowTableAreas(areas))
        return {};
    static ShowObject show;
    fuzzshows::MakeEmptyShow(show, areas, "Seed");
    std::vector<Bytes> seeds;
    for (int filled = 0; filled < 2; ++filled) {
        if (filled)
            fuzzshows::FillSeedShow(show);
        const Bytes file = fuzzshows::WrittenShow(show);
        const std::vector<std::size_t> starts = fuzzshows::SectionStarts(file);
        for (std::size_t position = 0; position + 1 < starts.size(); ++position) {
            Bytes seed(1 + starts[position + 1] - starts[position]);
            seed[0] = static_cast<uint8_t>(position);
            std::copy(file.begin() + starts[position], file.begin() + starts[position + 1], seed.begin() + 1);
            seeds.push_back(std::move(seed));
        }
    }
    // Three the writer never makes but the reader must handle: a "ChannelState" whose header is
    // blank and whose payload is missing (passed over), an identity whose show name fills its field
    // with no end, and a file that ends inside the "ChannelState" header.
    Bytes blankChannelState(1 + sizeof(ShowSectionHeader), 0);
    blankChannelState[0] = 3;
    seeds.push_back(blankChannelState);
    Bytes endlessName = seeds[1];
    std::memset(endlessName.data() + 1 + sizeof(ShowSectionHeader) + offsetof(SysIdent, showName), 'A',
                sizeof(SysIdent::showName));
    seeds.push_back(endlessName);
    Bytes cutHeader = seeds[3];
    cutHeader[0] = 0x80 | 3;
    cutHeader.resize(1 + sizeof(ShowSectionHeader) / 2);
    seeds.push_back(cutHeader);
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = SeedSections();
    if (seeds.size() != 2 * ShowFileLayout.size() + 3) {
        std::fprintf(stderr, "showsection_fuzz_replay: the seed shows cannot be made\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "/section-%02zu.bin", i);
            std::ofstream out(std::string(argv[2]) + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            if (!out)
                return 1;
        }
        return 0;
    }
    // The reader's checks look at the header, the count and the first words of the first record.
    constexpr std::size_t FIELDS = 1 + sizeof(ShowSectionHeader) + 4 + 8;
    int inputs = 0;
    for (const Bytes& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int round = 0; round < 64; ++round, ++inputs) {
            Bytes bytes = fuzzshows::Damaged(seed, round, FIELDS);
            if (!bytes.empty())
                bytes[0] = static_cast<uint8_t>(seed[0] | (round % 8 == 7 ? 0x80 : 0));  // the same section
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
    std::printf("showsection_fuzz_replay: %d damaged sections read without a fault\n", inputs);
    return 0;
}
