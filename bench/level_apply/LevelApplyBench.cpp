// SetSelectedChannelLevels on all 512 channels selected, beside a plain loop writing the same
// bytes (the level into the edit layer's 512 sources and the selection copy). The median of many
// rounds of each, interleaved so that both see the same machine.
//
//   bench_level_apply [--rounds N]      N timed rounds of each (default 2001)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/Figures.h"
#include "console/core/ChannelLevelOps.h"
#include "platform/Timer.h"

namespace {

constexpr int kCallsPerRound = 64;

// The bytes the operation writes, written plainly: no flags read, no extremes kept.
__attribute__((noinline)) void PlainWrite(LiveOutputState& live, int16_t level)
{
    LevelLayer& layer = *live.editLayer.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        layer.source[ch] = static_cast<uint8_t>(level);
        std::memcpy(live.selectionLevels + 2 * ch, &level, sizeof level);
    }
}

template <typename Write> double RoundMicros(LiveOutputState& live, Write write, int& flip)
{
    const uint64_t start = platform::MonotonicNanos();
    for (int i = 0; i < kCallsPerRound; ++i)
        write(live, static_cast<int16_t>((flip++ & 1) ? 200 : 55));
    return static_cast<double>(platform::MonotonicNanos() - start) / 1e3 / kCallsPerRound;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 2001, 1);
    auto live = std::make_unique<LiveOutputState>();
    InitLiveOutputState(*live);
    SelectLiveEditTarget(*live, EDIT_TARGET_STAGE, 0);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        SetChannelFlagBits(*live, ch, CHF_SELECTED | CHF_TOUCHED);
    std::vector<double> operation, plain;
    int flip = 0;
    for (int r = 0; r < rounds; ++r) {
        operation.push_back(RoundMicros(
            *live, [](LiveOutputState& l, int16_t v) { SetSelectedChannelLevels(l, v); }, flip));
        plain.push_back(RoundMicros(*live, PlainWrite, flip));
    }
    const double op = bench::Median(operation), base = bench::Median(plain);
    std::printf("BENCH level_apply_512 %.2f us ratio=%.2f target=2\n", op, op / base);
    std::printf("# plain loop %.2f us; %d rounds of %d calls; extremes %d/%d\n", base, rounds, kCallsPerRound,
                live->highestSelected, live->lowestSelected);
    return 0;
}
