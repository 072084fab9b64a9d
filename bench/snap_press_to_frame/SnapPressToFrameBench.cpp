// From a device submaster press to the first output frame holding the snap's values: the press
// arms the run on the snap clock, its first step 100 ms later writes the snap override between
// two ticks, and the next playback tick hands the frame on. The presses fall at random points of
// the tick; the ratio is against 100 ms plus the tick period measured in the same run.
//
//   bench_snap_press_to_frame [--runs N]      N presses (default 200)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/HeadlessFrames.h"
#include "console/core/HeadlessConsole.h"
#include "platform/Timer.h"

namespace {

// Stamps the first frame whose output 2 holds the snap's value after it was armed.
struct SnapFrameWatch {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> seenAt{0};
    std::atomic<int> level{0};
    static void FrameReady(void* context)
    {
        auto* watch = static_cast<SnapFrameWatch*>(context);
        watch->level.store(watch->frame[1], std::memory_order_release);
        if (watch->frame[1] == 255 && watch->armed.exchange(false))
            watch->seenAt.store(platform::MonotonicNanos(), std::memory_order_release);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 1);
    auto console = std::make_unique<HeadlessConsole>();
    if (!console->Ready()) {
        std::fprintf(stderr, "bench_snap_press_to_frame: the console's records\n");
        return 1;
    }
    SnapFrameWatch watch;
    const OutputFrameSink sink{watch.frame, &SnapFrameWatch::FrameReady, &watch};
    console->Clock().FrameOutput().Attach(&sink);
    if (!console->StartThreads()) {
        std::fprintf(stderr, "bench_snap_press_to_frame: the playback clock\n");
        return 1;
    }
    DeviceSnapClock& clock = console->SnapClock();
    DeviceSnapRun run(0);
    clock.Attach(&run);
    DeviceSubMasterEntry entry{};
    entry.kind = DEVSUB_SNAP;
    entry.snap.channel = 1;
    std::snprintf(entry.snap.name, sizeof entry.snap.name, "Flash");
    entry.snap.count = 2;
    entry.snap.addresses[0] = 1;
    entry.snap.values[0] = 255;
    entry.snap.addresses[1] = 2;
    entry.snap.values[1] = 128;
    clock.Apply(0, entry);

    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> phase(0, 20);
    std::vector<double> latencies;
    int missed = 0;
    const uint64_t ticksStart = console->Clock().ticksRun.load();
    const uint64_t wallStart = platform::MonotonicNanos();
    for (int i = 0; i < runs; ++i) {
        const uint64_t settle = platform::MonotonicNanos() + uint64_t(phase(random)) * 1'000'000;
        bench::WaitPumping(
            *console, [&] { return platform::MonotonicNanos() >= settle; }, 1000);
        watch.seenAt.store(0);
        watch.armed.store(true);
        const uint64_t pressed = platform::MonotonicNanos();
        clock.Press(0);
        if (bench::WaitPumping(
                *console, [&] { return watch.seenAt.load() != 0; }, 2000))
            latencies.push_back(double(watch.seenAt.load() - pressed) / 1e6);
        else
            ++missed;
        watch.armed.store(false);
        clock.Release(0);
        bench::WaitPumping(
            *console, [&] { return !clock.Armed(0) && watch.level.load() == 0; }, 2000);
    }
    const double tickMs = double(platform::MonotonicNanos() - wallStart) / 1e6 /
                          double(std::max<uint64_t>(1, console->Clock().ticksRun.load() - ticksStart));
    clock.Detach(0);
    console->StopThreads();
    console->Clock().FrameOutput().Attach(nullptr);

    const double p99 = bench::Percentile(latencies, 0.99);
    const double baseline = double(DeviceSnapClock::STEP_MS) + tickMs;
    std::printf("BENCH snap_press_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / baseline);
    std::printf("# %zu of %d presses reached the frame within 2 s; tick period %.2f ms measured; median %.1f ms, "
                "best %.1f ms, worst %.1f ms\n",
                latencies.size(), runs, tickMs, bench::Percentile(latencies, 0.5), bench::Percentile(latencies, 0.0),
                bench::Percentile(latencies, 1.0));
    return missed == 0 ? 0 : 1;
}
