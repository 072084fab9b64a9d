// Replays the records fuzz target over a fixed corpus: Datagate replies of each layout, profiles
// of awkward bytes, playback files of one and two records and one byte off, each as written and
// then damaged. Runs in every build; with --write-seeds DIR it writes the undamaged inputs as the
// seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/testsupport/FuzzReplay.h"

namespace {

std::string Filled(std::size_t length, uint8_t first, uint8_t step)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>(first + step * i);
    return s;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (std::size_t length : {316, 317, 320, 289, 578, 101, 202, 100, 102, 0}) {
        seeds.push_back(Filled(length, 0, 1));
        seeds.push_back(Filled(length, 0xFF, 0x81));
        seeds.push_back(std::string(length, '\xFF'));
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    return platform::testing::FuzzReplay(0x9E3779B9).Run(argc, argv, Seeds(), "records");
}
