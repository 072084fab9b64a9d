#pragma once
// The replay a fuzz target runs in every build: each seed as written, then damaged round after
// round (a byte changed, the input cut short, a byte put in), fed to the target's
// LLVMFuzzerTestOneInput. With --write-seeds DIR it writes the undamaged seeds instead, as the
// seed corpus of a libFuzzer run. The damage is the same in every run (a fixed xorshift state); a
// format may bring damage of its own (its counts, its texts filled to their ends) in its place.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace platform::testing {

class FuzzReplay {
public:
    // The input of a round, made from a seed.
    using Damage = std::function<std::string(const std::string& seed, int round)>;

    explicit FuzzReplay(uint32_t seed) : m_state(seed) {}

    // The main of a replay program; name goes in its closing line.
    int Run(int argc, char** argv, const std::vector<std::string>& seeds, const char* name, int rounds = 200)
    {
        return Replay(argc, argv, seeds, name, rounds,
                      [this](const std::string& seed, int round) { return Damaged(seed, round); });
    }

    // The same over binary seeds, with the format's own damage of their bytes.
    using Bytes = std::vector<uint8_t>;
    static int ReplayBytes(int argc, char** argv, const std::vector<Bytes>& seeds, const char* name, int rounds,
                           Bytes (*damage)(const Bytes& seed, int round))
    {
        std::vector<std::string> texts;
        for (const Bytes& seed : seeds)
            texts.emplace_back(seed.begin(), seed.end());
        return Replay(argc, argv, texts, name, rounds, [damage](const std::string& seed, int round) {
            const Bytes damaged = damage(Bytes(seed.begin(), seed.end()), round);
            return std::string(damaged.begin(), damaged.end());
        });
    }

    // The same with the format's own damage.
    static int Replay(int argc, char** argv, const std::vector<std::string>& seeds, const char* name, int rounds,
                      const Damage& damage)
    {
        if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
            for (std::size_t i = 0; i < seeds.size(); ++i) {
                std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary);
                if (!(out << seeds[i]))
                    return 1;
            }
            return 0;
        }
        std::size_t runs = 0;
        for (const std::string& seed : seeds) {
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
            for (int round = 0; round < rounds; ++round) {
                const std::string damaged = damage(seed, round);
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
                ++runs;
            }
        }
        std::printf("%s replay: %zu runs, no finding\n", name, runs);
        return 0;
    }

    // The damage of the text formats: one to six bytes changed a round, on even rounds to any byte
    // and on odd rounds to one of alphabet's (its characters may include NUL); every grow-th round
    // a run of up to 300 digits goes on the end and every cut-th round the input is cut short (0:
    // never). The replay keeps this object for as long as it runs.
    Damage Flips(std::string alphabet, int grow, int cut)
    {
        return [this, alphabet = std::move(alphabet), grow, cut](const std::string& seed, int round) {
            std::string damaged = seed;
            if (damaged.empty() || alphabet.empty())
                return damaged;
            const int flips = 1 + static_cast<int>(Next() % 6);
            for (int f = 0; f < flips; ++f) {
                const std::size_t at = Next() % damaged.size();
                damaged[at] = round % 2 == 0 ? static_cast<char>(Next()) : alphabet[Next() % alphabet.size()];
            }
            if (grow > 0 && round % grow == 0)
                damaged.append(Next() % 300, static_cast<char>('0' + Next() % 10));
            if (cut > 0 && round % cut == 0)
                damaged.resize(Next() % (damaged.size() + 1));
            return damaged;
        };
    }

private:
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    std::string Damaged(std::string input, int round)
    {
        if (input.empty())
            return input;
        const std::size_t at = Next() % input.size();
        switch (round % 3) {
        case 0:
            input[at] = static_cast<char>(Next());
            break;
        case 1:
            input.resize(at);
            break;
        default:
            input.insert(at, 1, static_cast<char>(Next()));
            break;
        }
        return input;
    }

    uint32_t m_state;
};

}  // namespace platform::testing
