// Replays the template file fuzz target over a fixed, generated corpus: a .dvt file the export
// writes, one cut short and an identification file, then damaged the way transfers and hand edits
// damage files. Runs in every build; with --write-seeds DIR it writes the undamaged files as the
// seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/devices/DeviceTemplateFiles.h"
#include "console/devices/testsupport/TestTemplates.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Seeds()
{
    const std::string path = "/tmp/template-file-fuzz-replay-" + std::to_string(getpid()) + ".dvt";
    if (!WriteDeviceTemplateFile(path, TestWash("Acme", "Spot"), "4.3.5.1"))
        return {};
    std::ifstream in(path, std::ios::binary);
    Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    Bytes cut(whole.begin(), whole.begin() + 48 + 68 + 4 * sizeof(DeviceParameterRecord));
    const std::string id = std::string(PACKED_TEMPLATE_ID_TEXT) + "\r\n4.3.5.1\r\n";
    return {whole, cut, Bytes(id.begin(), id.end())};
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
    const std::size_t record = 48;
    switch (round % 5) {
    case 0:  // flipped bytes
        for (int i = 0; i < 1 + round % 7 && !bytes.empty(); ++i)
            bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        break;
    case 1:  // cut tail
        bytes.resize(next() % (bytes.size() + 1));
        break;
    case 2:  // the parameter count overwritten
        if (bytes.size() > record + 64)
            bytes[record + 64] = static_cast<uint8_t>(next());
        break;
    case 3:  // a parameter's kind, flags or sub-function count overwritten
        if (bytes.size() > record + 68 + 64)
            bytes[record + 68 + next() % 64] = static_cast<uint8_t>(next());
        break;
    default:  // a text filled to its end
        if (bytes.size() > record + 64)
            std::memset(&bytes[record + (round % 2) * 32], 'x', 32);
        break;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = Seeds();
    if (seeds.size() != 3) {
        std::fprintf(stderr, "templatefile_fuzz_replay: the seed files cannot be made\n");
        return 1;
    }
    return platform::testing::FuzzReplay::ReplayBytes(argc, argv, seeds, "templatefile", 400, Damaged);
}
