// Replays the palette file fuzz target over a fixed, generated corpus: a .dvp file the export
// writes and one cut short, then damaged the way transfers and hand edits damage files. Runs in
// every build; with --write-seeds DIR it writes the undamaged files as the seed corpus of a
// libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/devices/DevicePalettes.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Seeds()
{
    DevicePaletteFile file{};
    file.header = BuildDevicePaletteFileHeader("4.3.5.1");
    DevicePaletteRecord& p = file.record;
    std::snprintf(p.paletteName, sizeof p.paletteName, "Sunset");
    p.family = 2;
    p.colorOptions = 0x481 | (2 << 16);
    p.entryCount = 4;
    const uint8_t kinds[] = {4, 6, 8, 12};
    for (int i = 0; i < 4; ++i) {
        p.entryKind[i] = kinds[i];
        p.entryValue[i] = static_cast<uint8_t>(60 * i);
        p.entryAux[i] = 30;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&file);
    Bytes whole(bytes, bytes + sizeof file);
    Bytes cut(bytes, bytes + 48 + 44 + 4);
    return {whole, cut};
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
    case 1:  // cut tail, or one byte more
        if (round % 10 == 1)
            bytes.push_back(0);
        else
            bytes.resize(next() % (bytes.size() + 1));
        break;
    case 2:  // the entry count overwritten
        if (bytes.size() > record + 44)
            bytes[record + 40 + next() % 4] = static_cast<uint8_t>(next());
        break;
    case 3:  // an entry's kind or the family overwritten
        if (bytes.size() > record + 44 + 64)
            bytes[(round % 2 ? record + 44 + next() % 64 : record + 32)] = static_cast<uint8_t>(next());
        break;
    default:  // the name filled to its end
        if (bytes.size() > record + 32)
            std::memset(&bytes[record], 'x', 32);
        break;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = Seeds();
    return platform::testing::FuzzReplay::ReplayBytes(argc, argv, seeds, "palettefile", 400, Damaged);
}
