// Replays the node datagram fuzz target over a fixed corpus: a reply of every family at its own
// length, one byte short and one long, firmware and recovery replies, and foreign datagrams, each
// as written and then damaged. Runs in every build; with --write-seeds DIR it writes the
// undamaged runs as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nodemanager/NodeProtocol.h"

#include "platform/testsupport/FuzzReplay.h"

namespace {

using nodemanager::Datagram;

Datagram Reply(uint16_t type, std::size_t length, uint8_t byte12)
{
    Datagram r(length, 0);
    std::memcpy(r.data(), "ESPR", std::min<std::size_t>(4, length));
    for (std::size_t i = 4; i < 10 && i < length; ++i)
        r[i] = static_cast<uint8_t>(type + i);
    if (length > 12) {
        r[10] = static_cast<uint8_t>(type >> 8);
        r[11] = static_cast<uint8_t>(type);
        r[12] = byte12;
    }
    for (std::size_t i = 14; i < length; ++i)
        r[i] = static_cast<uint8_t>('A' + i % 26);
    return r;
}

void Append(std::string& run, const Datagram& d)
{
    run.push_back(static_cast<char>(d.size() & 0xFF));
    run.push_back(static_cast<char>(d.size() >> 8));
    run.append(d.begin(), d.end());
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (uint16_t type = 0; type <= 27; ++type) {
        std::string run;
        for (std::size_t length : {29, 37, 60, 129, 316, 317, 320}) {
            Append(run, Reply(type, length, length == 317 ? 9 : 16));
            Append(run, Reply(type, length - 1, 30));
        }
        seeds.push_back(run);
    }
    std::string firmware;
    for (const char* magic : {"ESFA", "ESFN"}) {
        Datagram d(12, 0);
        std::memcpy(d.data(), magic, 4);
        d[10] = 1;
        Append(firmware, d);
    }
    Datagram recovery(14, 0);
    std::memcpy(recovery.data(), "ESFR", 4);
    recovery[11] = 18;
    recovery[13] = 2;
    Append(firmware, recovery);
    Append(firmware, Datagram{'E', 'S', 'P', 'P', 1});
    seeds.push_back(firmware);
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    return platform::testing::FuzzReplay(0x2545F491).Run(argc, argv, Seeds(), "node datagram");
}
