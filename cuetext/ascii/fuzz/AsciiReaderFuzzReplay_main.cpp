// Replays the reader's fuzz target over fixed light-cue texts in LF and CR LF and damaged copies of
// them (flipped bytes, cut tails, long runs of digits). With --write-seeds DIR it writes the texts
// as the seed corpus of a libFuzzer run instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

// The third text aims at integer wrap-around. 4294967297 is 2^32 + 1 and would become channel 1 in
// 32 bits, H100000080 would become H80, and 18446744073709551617 is 2^64 + 1.
const char* const SEED_TEXTS[] = {
    "IDENT 3:0\nMANUFACTURER KELMARIN\nCONSOLE BREVANTOR\nCLEAR ALL\nCUE 10\nDOWN 1:30 2.5\nUP 5 0\nFOLLOWON 4\n"
    "TEXT Scene 1 CUE\nCHAN 1/50 2/H80 3/100\nLINK 2\nPART 1\nCHAN 1/50\nDOWN 3 1\nUP 2\nGROUP 1\nTEXT Front\n"
    "CHAN 5/H10\nPART 2\nCHAN 4/99\nSUB 1 2\nDOWN 3\nUP 1\nTEXT Sub A\nCHAN 7/70\nPATCH 1 12 3 100 13 4 H80\nENDDATA\n",
    "IDENT 3:0\nMANUFACTURER AVAB\nCONSOLE PRESTO\nCUE 1\n$$WAIT 4\n$MASTCONT 3 2 0 0 0 0 100 ON\nCHAN 1/50\n"
    "$FOO 1\nCHAN 1/50\nCUE 2\n$$FOO\nENDDATA\n",
    "IDENT 3:0\n$MASTPAGE 1 0 0 0\n$MASTPAGEITEM 4 7 2 0 0 0 0 100 OFF OFF\nCHAN 1/50\nCUE 0\nCUE 9000\n"
    "CHAN 4294967297/50 1/99999999999 2/H100000080\nDOWN 99999999999:0\nSUB 18446744073709551617 1\n",
};

// Each text yields two neighbouring entries, LF first and then CR LF, so three texts make six
// seeds and seed-0 and seed-1 hold the same text.
std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const char* text : SEED_TEXTS) {
        std::string lf(text);
        std::string crlf;
        for (char c : lf)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        seeds.push_back(lf);
        seeds.push_back(crlf);
    }
    return seeds;
}

// The round picks the kind of damage and starts the generator, so no outside randomness enters.
// The seed must not be empty, because its size is used as a divisor.
std::string Damaged(const std::string& seed, int round)
{
    std::string out = seed;
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(round);
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    switch (round % 4) {
    case 0:
        // Changes one to seven bytes: round 4 gives 1 + 4 = 5. Positions may repeat.
        for (int i = 0; i < 1 + round % 7; ++i)
            out[next() % out.size()] = static_cast<char>(next());
        break;
    case 1:
        // The added 1 keeps at least one byte; the longest result is the whole seed.
        out.resize(next() % out.size() + 1);
        break;
    case 2:
        out.insert(next() % out.size(), std::string(1 + next() % 200, static_cast<char>('0' + next() % 10)));
        break;
    default:
        // The modulus 9 matches the nine characters of the literal, so its terminator is never
        // picked. The run is 1 to 300 copies of one character.
        out.insert(next() % out.size(), std::string(1 + next() % 300, " /:.H$!\r\n"[next() % 9]));
        break;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = Seeds();
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            // Binary mode keeps the line ends as they are, where text mode on Windows would turn
            // LF into CR LF. The directory must already exist, as the stream does not create it.
            std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(i) + ".asc", std::ios::binary);
            out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
            // Also catches a failed open, since writing to a failed stream leaves it failed.
            if (!out)
                return 1;
        }
        return 0;
    }
    int inputs = 0;
    for (const std::string& seed : seeds) {
        // Round -1 passes the seed undamaged, then rounds 0 to 399 damage it: 401 inputs a seed,
        // 2406 for the six.
        for (int round = -1; round < 400; ++round, ++inputs) {
            const std::string bytes = round < 0 ? seed : Damaged(seed, round);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }
    // The import's replay shares this program's texts: each names itself.
    const char* name = std::strrchr(argv[0], '/');
    // Reached only when no check failed, because a failed one aborts the process inside the call
    // above.
    std::printf("%s: %d inputs without a finding\n", name ? name + 1 : argv[0], inputs);
    return 0;
}
