// From the effect editor's Start to the first merged frame that carries the effect's first step:
// the test run built and its flag set on the user-interface side, then the next playback tick's
// step and merge. Starts fall at random points of the tick, so the figure is up to one tick
// period at the top; the ratio is against the tick period measured in the same run.
//
//   bench_effect_start_to_frame [--runs N]      N Starts (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "console/core/EffectTestRun.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "platform/Timer.h"

namespace {

// Channel 1 alone at full on the first step, channel 2 on the second, 1 s each.
EffectRecord TwoSteps()
{
    EffectRecord effect{};
    std::strcpy(effect.name, "Bench");
    effect.channelCount = 2;
    effect.stepCount = 2;
    effect.speed = 100;
    for (int s = 0; s < 2; ++s) {
        effect.channels[s] = static_cast<uint16_t>(s);
        effect.stepLevels[s][s] = 255;
        effect.stepTimes[s] = 10;
    }
    return effect;
}

// The merged level of channel 1 as the last tick left it (read between ticks).
uint8_t MergedLevel(HeadlessConsole& console)
{
    TransportAccess access(console.Transport().Guard());
    return console.Live().channelLevels[0];
}

bool WaitFor(HeadlessConsole& console, uint8_t level, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (MergedLevel(console) == level)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 1);
    HeadlessConsole console;
    if (!console.Ready() || !console.StartThreads()) {
        std::fprintf(stderr, "bench_effect_start_to_frame: the console core did not start\n");
        return 1;
    }
    EffectTestRun run;
    run.Attach(&console.Clock(), &console.Live());
    {
        TransportAccess access(console.Transport().Guard());
        console.Clock().hooks.context = &run;
        console.Clock().hooks.effectTestRun = &EffectTestRun::TickHook;
    }
    const EffectRecord effect = TwoSteps();
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> phase(0, 100'000);  // microseconds: about one tick
    std::vector<double> latencies;
    int missed = 0;
    const uint64_t ticksStart = console.Clock().ticksRun.load();
    const uint64_t wallStart = platform::MonotonicNanos();
    for (int i = 0; i < runs; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        const uint64_t started = platform::MonotonicNanos();
        run.Start(effect, {EFFECT_ORDER_NORMAL, 0, 2, 100});
        if (WaitFor(console, 255, 2000))
            latencies.push_back(static_cast<double>(platform::MonotonicNanos() - started) / 1e6);
        else
            ++missed;
        run.Stop();
        WaitFor(console, 0, 2000);
    }
    const double tickMs = static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                          static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
    run.Close();
    {
        TransportAccess access(console.Transport().Guard());
        console.Clock().hooks = {};
    }
    console.StopThreads();
    const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH effect_start_to_frame_p99 %.2f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
    std::printf("# %zu of %d Starts reached the merged frame within 2 s; tick period %.2f ms measured; median %.2f ms, "
                "worst %.2f ms\n",
                latencies.size(), runs, tickMs, p50, bench::Percentile(latencies, 1.0));
    return missed == 0 ? 0 : 1;
}
