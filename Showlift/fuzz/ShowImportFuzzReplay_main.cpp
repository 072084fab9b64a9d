// Replays the import fuzz target over a generated corpus: old show folders of the three eras and
// show files of every layout, each whole and then damaged (flipped bytes, cut files, counts
// overwritten). Runs in every build; with --write-seeds DIR it writes the undamaged inputs as the
// seed corpus of a libFuzzer run instead.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Showlift/ShowUpgradeTestSupport.h"
#include "Showlift/fuzz/ShowImportFuzz.h"

// The target is resolved at link time, so it must be built into this program, which brings its own
// main in place of libFuzzer's driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Gives twelve inputs, three folders and then nine show files, or none when no temporary folder
// can be made, which main turns into exit code 1.
std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds;
    char templ[] = "/tmp/showlift-seeds-XXXXXX";
    if (!mkdtemp(templ))
        return seeds;
    const std::string root = templ;
    const upgrade_test::FolderEra eras[] = {upgrade_test::ERA_EARLY, upgrade_test::ERA_MIDDLE, upgrade_test::ERA_LATE};
    const int versions[] = {2, 4, 11, 14};
    for (std::size_t e = 0; e < std::size(eras); ++e) {
        const std::string folder = root + "/f" + std::to_string(e);
        upgrade_test::FolderSpec spec;
        spec.era = eras[e];
        // The extra step for the last era makes e = 0, 1, 2 read entries 0, 1 and 3, so the
        // indexes into VERSIONS are 2, 4 and 14.
        spec.version = upgrade_test::VERSIONS[versions[e + (e == 2 ? 1 : 0)]];
        upgrade_test::MakeOldFolder(folder, spec);
        // Braces make one byte of value 1, the folder form; parentheses would make one zero byte,
        // which selects a show file.
        Bytes input{1};
        for (std::size_t i = 0; i < showlift_fuzz::FOLDER_FILE_COUNT; ++i) {
            const std::string path = folder + "/" + showlift_fuzz::FOLDER_FILES[i];
            // A file the era did not write is left out, not sent as an empty one. Since i is below
            // the list's size, SplitFolder's modulo gives it back unchanged.
            if (std::filesystem::exists(path))
                showlift_fuzz::AppendFile(input, i, upgrade_test::ReadBytes(path));
        }
        seeds.push_back(input);
    }
    std::filesystem::remove_all(root);
    for (int index = 15; index <= 23; ++index) {
        upgrade_test::ShowSpec spec;
        spec.version = upgrade_test::VERSIONS[index];
        spec.counts = {{"Cues", 2}, {"VirtualSeqs", 0}, {"DmxDevices", 0}, {"DevicePalettes", 0}};
        Bytes input{0};
        const Bytes show = upgrade_test::MakeShowBytes(upgrade_test::Layout(upgrade_test::LayoutOfIndex(index)), spec);
        input.insert(input.end(), show.begin(), show.end());
        seeds.push_back(input);
    }
    return seeds;
}

// Damage of round r: a flipped byte, a cut tail, or a count-sized word overwritten.
Bytes Damaged(const Bytes& seed, int round)
{
    Bytes bytes = seed;
    // Seeded from the round alone, so the same seed and round give the same damage on every run.
    // The unsigned arithmetic wraps at 32 bits by design of the language.
    uint32_t state = 2654435761u * static_cast<uint32_t>(round + 1);
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // Falls in 1 to size - 1, so byte 0 and with it the choice of form survive all three kinds of
    // damage. The seed must have at least two bytes, as one would make the divisor zero.
    const std::size_t at = 1 + next() % (bytes.size() - 1);
    switch (round % 3) {
    case 0:
        // The mask is 1 to 255, never 0, so the byte is sure to change.
        bytes[at] ^= static_cast<uint8_t>(1 + next() % 255);
        break;
    case 1:
        bytes.resize(at);
        break;
    default: {
        const uint32_t words[] = {0, 1, 4096, 4097, 0x7FFFFFFF, 0xFFFFFFFF};
        const uint32_t word = words[next() % std::size(words)];
        // When at falls in the last three bytes the word does not fit and the input stays as it
        // was. The copy is by memcpy because at need not be aligned.
        if (at + 4 <= bytes.size())
            std::memcpy(bytes.data() + at, &word, 4);
        break;
    }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = Seeds();
    if (seeds.empty())
        return 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            if (!out)
                return 1;
        }
        return 0;
    }
    int inputs = 0;
    for (const Bytes& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int round = 0; round < 24; ++round, ++inputs) {
            const Bytes bytes = Damaged(seed, round);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
    // A crash would end the process before this line. The number is 12 seeds times 24 rounds, 288;
    // the whole seeds run too but are not counted.
    std::printf("showlift_import_fuzz_replay: %d damaged shows imported without a fault\n", inputs);
    return 0;
}
