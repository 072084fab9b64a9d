// Replays the install list's fuzz target over lists like the installer's and damaged copies of them
// (flipped bytes, cut tails, inserted slashes, dots and line ends). With --write-seeds DIR it writes
// the lists as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/FuzzReplay.h"

namespace {

const char* const SEED_TEXTS[] = {
    "Brevantor\nbvreg\nlibShowlift.so\nhelp\nhelp/index.html\npolkit\npolkit/org.brevantor.syshelper.policy\n"
    "DroidSansMono.ttf\nTidyaway\n",
    "a/b/c/d\na/b/c\na/b\na",
    "../x\n",
    "/etc/passwd\n",
    "ok\n\nafter-empty\n",
    "a/./b\na//b\ntrailing/\n",
};

std::string Damaged(const std::string& seed, int round)
{
    std::string out = seed;
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(round);
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    switch (round % 3) {
    case 0:
        for (int i = 0; i < 1 + round % 7; ++i)
            out[next() % out.size()] = static_cast<char>(next());
        break;
    case 1:
        out.resize(next() % out.size() + 1);
        break;
    default:
        out.insert(next() % out.size(), std::string(1 + next() % 5, "/.\n\r\0"[next() % 5]));
        break;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds(std::begin(SEED_TEXTS), std::end(SEED_TEXTS));
    return platform::testing::FuzzReplay::Replay(argc, argv, seeds, "install_manifest", 400, Damaged);
}
