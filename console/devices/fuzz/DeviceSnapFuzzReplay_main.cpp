// Replays the snap run fuzz target over a fixed, generated corpus: sound snap entries (flash,
// toggle, auto-run) with press, release and step scripts, then damaged the way show files are
// damaged (count, universe, addresses, name, kind). Runs in every build; with --write-seeds DIR
// it writes the undamaged inputs as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/records/DeviceRecords.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Input(int32_t flags, uint16_t delay, uint16_t sustain, const Bytes& script)
{
    DeviceSubMasterEntry entry{};
    entry.kind = DEVSUB_SNAP;
    entry.flags = flags;
    entry.snap.channel = 1;
    std::snprintf(entry.snap.name, sizeof entry.snap.name, "Flash");
    entry.snap.count = 3;
    const uint16_t addresses[] = {1, 2, 511};
    for (int i = 0; i < 3; ++i) {
        entry.snap.kinds[i] = uint8_t(20 + i);
        entry.snap.addresses[i] = addresses[i];
        entry.snap.values[i] = uint8_t(100 + i);
    }
    entry.snap.universe = 1;
    entry.snap.delay = delay;
    entry.snap.sustain = sustain;
    Bytes input(sizeof entry + script.size());
    std::memcpy(input.data(), &entry, sizeof entry);
    if (!script.empty())
        std::memcpy(input.data() + sizeof entry, script.data(), script.size());
    return input;
}

std::vector<Bytes> Seeds()
{
    const Bytes steps(24, 5);
    Bytes pressRelease = {0, 5, 5, 5, 1, 5, 5, 0, 5, 2, 4, 5, 5, 5, 5, 5, 3, 5, 1, 5};
    return {Input(0, 3, 2, steps), Input(DEVSUB_TOGGLE, 0, 0, pressRelease), Input(DEVSUB_AUTORUN, 2, 4, steps),
            Input(DEVSUB_AUTORUN, 1, 0, pressRelease)};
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
    const std::size_t snap = offsetof(DeviceSubMasterEntry, snap);
    switch (round % 6) {
    case 0:  // the count over 8
        bytes[snap + offsetof(DeviceSnapRecord, count)] = static_cast<uint8_t>(9 + next() % 247);
        break;
    case 1:  // the universe not 0 or 1
        bytes[snap + offsetof(DeviceSnapRecord, universe)] = static_cast<uint8_t>(2 + next() % 254);
        break;
    case 2:  // an address over 511
        bytes[snap + offsetof(DeviceSnapRecord, addresses) + 2 * (next() % 3) + 1] =
            static_cast<uint8_t>(2 + next() % 254);
        break;
    case 3:  // no NUL in the name
        std::memset(&bytes[snap + offsetof(DeviceSnapRecord, name)], 'x', 32);
        break;
    case 4:  // another kind
        bytes[0] = static_cast<uint8_t>(next());
        break;
    default:  // flipped bytes anywhere
        for (int i = 0; i < 1 + round % 7; ++i)
            bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        break;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = Seeds();
    return platform::testing::FuzzReplay::ReplayBytes(argc, argv, seeds, "devicesnap", 400, Damaged);
}
