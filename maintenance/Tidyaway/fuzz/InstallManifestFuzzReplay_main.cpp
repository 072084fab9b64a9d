// Replays the install list's fuzz target over lists like the installer's and damaged copies of them
// (flipped bytes, cut tails, inserted slashes, dots and line ends). With --write-seeds DIR it writes
// the lists as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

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
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        int index = 0;
        for (const char* text : SEED_TEXTS) {
            std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(index++) + ".txt", std::ios::binary);
            out << text;
            if (!out)
                return 1;
        }
        return 0;
    }
    int inputs = 0;
    for (const char* text : SEED_TEXTS) {
        const std::string seed(text);
        for (int round = -1; round < 400; ++round, ++inputs) {
            const std::string bytes = round < 0 ? seed : Damaged(seed, round);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }
    std::printf("install_manifest_fuzz_replay: %d inputs without a finding\n", inputs);
    return 0;
}
