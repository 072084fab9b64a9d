// From a palette preview request to the end of the first playback tick that computed the output
// frame with it: the preview takes its turn with the tick on the transport's guard, so the first
// tick to start after it carries it. The requests fall at random points of the tick, so the figure
// is about half a tick period at the median and at most one at the top; the ratio is against the
// tick period measured in the same run.
//
//   bench_palette_preview [--requests N]      N preview requests (default 200)
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/Figures.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PalettePreview.h"
#include "platform/Timer.h"

int main(int argc, char** argv)
{
    const int requests = bench::IntOption(argc, argv, "--requests", 200, 1);
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_palette_preview: no records\n");
        return 1;
    }
    LiveDeviceRecord& par = console.Store().devices[0];
    par.channel = 1;
    par.parameterCount = 5;
    const uint8_t kinds[] = {2, 4, 6, 8, 12};
    for (int j = 0; j < 5; ++j) {
        par.parameters[j].kind = kinds[j];
        par.addresses[j] = static_cast<uint16_t>(j);
    }
    if (!console.StartThreads()) {
        std::fprintf(stderr, "bench_palette_preview: the threads did not start\n");
        return 1;
    }
    const auto waitTicks = [&](uint64_t target) {
        const uint64_t deadline = platform::MonotonicNanos() + 2'000'000'000ull;
        while (console.Clock().ticksRun.load() < target && platform::MonotonicNanos() < deadline)
            console.PumpMessages(0);
        return console.Clock().ticksRun.load() >= target;
    };
    std::vector<double> latencies;
    int missed = 0;
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> phase(0, 100000);
    uint64_t ticksStart = 0, wallStart = 0;
    {
        PalettePreview preview(console.Store(), console.Transport().Guard());
        preview.ChooseDevice(0);
        waitTicks(console.Clock().ticksRun.load() + 2);
        ticksStart = console.Clock().ticksRun.load();
        wallStart = platform::MonotonicNanos();
        for (int i = 0; i < requests; ++i) {
            const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1000;
            while (platform::MonotonicNanos() < settle)
                console.PumpMessages(0);
            const uint64_t asked = platform::MonotonicNanos();
            preview.PreviewOne(4, static_cast<uint8_t>(i), true);
            // A tick running now computed its frame before the request; the next one carries it.
            const uint64_t after = console.Clock().ticksRun.load();
            if (waitTicks(after + 1))
                latencies.push_back(static_cast<double>(platform::MonotonicNanos() - asked) / 1e6);
            else
                ++missed;
        }
    }
    const double tickMs = static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                          static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
    console.StopThreads();
    const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH palette_preview_to_frame_p99 %.2f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
    std::printf("# %zu of %d requests reached a frame; tick period %.2f ms measured; median %.2f ms, worst %.2f ms; "
                "timed from the request to the tick's end, without the spin control's own step\n",
                latencies.size(), requests, tickMs, p50, bench::Percentile(latencies, 1.0));
    return missed == 0 ? 0 : 1;
}
