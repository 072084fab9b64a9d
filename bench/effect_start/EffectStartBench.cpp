// From the effect editor's Start to the first output frame that carries the effect's first step,
// on the running console core (its clock and worker threads, a tick every 10 ms), 200 times. The
// test run writes its first row at Start; the next tick merges it into the frame, so the wait is
// at most one tick period and the ratio is the p99 against that period.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/core/EffectTestRun.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "platform/Timer.h"

namespace {

constexpr int RUNS = 200;
constexpr int SPEED_POSITION = 1;  // a tick every 10 ms
constexpr double TICK_MS = 10.0;
constexpr uint64_t RUN_TIMEOUT_NS = 2'000'000'000ULL;

struct FrameWatch {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> litAt{0};
    std::atomic<uint64_t> darkFrames{0};
    static void FrameReady(void* context)
    {
        auto* self = static_cast<FrameWatch*>(context);
        const bool lit = std::find(std::begin(self->frame), std::end(self->frame), 255) != std::end(self->frame);
        if (!lit)
            self->darkFrames.fetch_add(1, std::memory_order_relaxed);
        if (lit && self->armed.exchange(false, std::memory_order_acq_rel))
            self->litAt.store(platform::MonotonicNanos(), std::memory_order_release);
    }
};

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace

int main()
{
    HeadlessConsole console;
    if (!console.Ready())
        return 1;
    PlaybackClock& clock = console.Clock();
    EffectTestRun run;
    run.Attach(&clock, &console.Live());
    clock.hooks.context = &run;
    clock.hooks.effectTestRun = &EffectTestRun::TickHook;
    FrameWatch watch;
    const OutputFrameSink sink{watch.frame, &FrameWatch::FrameReady, &watch};
    clock.FrameOutput().Attach(&sink);
    WriteTickSpeed(clock.tickDivider, SPEED_POSITION);
    if (!console.StartThreads())
        return 1;

    EffectRecord chase{};
    std::strcpy(chase.name, "Chase");
    chase.channelCount = 3;
    for (int s = 0; s < 3; ++s) {
        chase.channels[s] = static_cast<uint16_t>(s);
        chase.stepLevels[s][s] = 255;
        chase.stepTimes[s] = 10;
    }
    std::vector<double> waitsMs;
    int timeouts = 0;
    for (int i = 0; i < RUNS; ++i) {
        run.Stop();
        // A dark frame after the Stop, so that the frame watched next is the Start's.
        const uint64_t dark = watch.darkFrames.load();
        const uint64_t darkBy = platform::MonotonicNanos() + RUN_TIMEOUT_NS;
        while (watch.darkFrames.load() == dark && platform::MonotonicNanos() < darkBy)
            console.PumpMessages(1);
        watch.litAt.store(0);
        watch.armed.store(true);
        const uint64_t start = platform::MonotonicNanos();
        run.Start(chase, {EFFECT_ORDER_NORMAL, 0, 3, 100});
        while (watch.litAt.load() == 0 && platform::MonotonicNanos() - start < RUN_TIMEOUT_NS)
            console.PumpMessages(1);
        const uint64_t lit = watch.litAt.load();
        if (lit == 0) {
            ++timeouts;
            continue;
        }
        waitsMs.push_back(static_cast<double>(lit - start) / 1e6);
    }
    run.Stop();
    console.StopThreads();
    clock.FrameOutput().Attach(nullptr);
    clock.hooks = {};
    console.PumpMessages(0);
    if (waitsMs.empty()) {
        std::fprintf(stderr, "bench_effect_start: no frame carried the effect\n");
        return 1;
    }
    const double p99 = Percentile(waitsMs, 0.99);
    std::printf("BENCH effect_start_to_frame_p99 %.2f ms ratio=%.2f target=1.1\n", p99, p99 / TICK_MS);
    std::printf("BENCH effect_start_to_frame_median %.2f ms ratio=%.2f target=1\n", Percentile(waitsMs, 0.5),
                Percentile(waitsMs, 0.5) / TICK_MS);
    if (timeouts)
        std::fprintf(stderr, "bench_effect_start: %d of %d runs saw no frame within 2 s\n", timeouts, RUNS);
    return timeouts == 0 ? 0 : 1;
}
