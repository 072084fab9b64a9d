// From a spinner step of the device channel editor to the first output frame carrying its value:
// the step writes the row's parameter of every selected device into the device frame between two
// ticks (on the transport's guard), and the next playback tick hands the frame on. The steps fall
// at random points of the tick; the ratio is against the tick period measured in the same run.
//
//   bench_devchan_spin_to_frame [--steps N]      N spinner steps (default 200)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/HeadlessFrames.h"
#include "console/core/ChannelLevelOps.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "platform/Timer.h"

namespace {

}  // namespace

int main(int argc, char** argv)
{
    const int steps = bench::IntOption(argc, argv, "--steps", 200, 1);
    auto console = std::make_unique<HeadlessConsole>();
    if (!console->Ready()) {
        std::fprintf(stderr, "bench_devchan_spin_to_frame: the console's records\n");
        return 1;
    }
    // A PAR on channel 1 at outputs 1-5 and a second one on channel 3, both selected.
    ConsoleStore& store = console->Store();
    for (int ch : {0, 2}) {
        LiveDeviceRecord& par = store.devices[ch];
        par.channel = ch + 1;
        par.parameterCount = 5;
        for (int k = 0; k < 5; ++k) {
            par.parameters[k].kind = static_cast<uint8_t>(2 + 2 * k);
            par.parameters[k].maxValue = 255;
            par.addresses[k] = static_cast<uint16_t>(ch * 10 + k);
        }
    }
    store.editFrame.store(store.currentLevels.levels);
    int32_t flags[CONSOLE_CHANNELS] = {};
    flags[0] = flags[2] = 0x1001;

    bench::OutputTwoWatch watch;
    const OutputFrameSink sink{watch.frame, &bench::OutputTwoWatch::FrameReady, &watch};
    console->Clock().FrameOutput().Attach(&sink);
    if (!console->StartThreads()) {
        std::fprintf(stderr, "bench_devchan_spin_to_frame: the playback clock\n");
        return 1;
    }
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> phase(0, 100000);
    std::vector<double> latencies;
    int missed = 0;
    const uint64_t ticksStart = console->Clock().ticksRun.load();
    const uint64_t wallStart = platform::MonotonicNanos();
    for (int i = 0; i < steps; ++i) {
        const uint64_t settle = platform::MonotonicNanos() + uint64_t(phase(random)) * 1000;
        bench::WaitPumping(
            *console, [&] { return platform::MonotonicNanos() >= settle; }, 1000, 0);
        // Red steps by one each time, between 1 and 250.
        const uint8_t value = static_cast<uint8_t>(1 + i % 250);
        watch.seenAt.store(0);
        watch.awaited.store(value, std::memory_order_release);
        const uint64_t stepped = platform::MonotonicNanos();
        {
            TransportAccess access(console->Transport().Guard());
            WriteSelectedDevicesParamByte(store, flags, 1, value);
        }
        if (bench::WaitPumping(
                *console, [&] { return watch.seenAt.load() != 0; }, 2000, 0))
            latencies.push_back(double(watch.seenAt.load() - stepped) / 1e6);
        else
            ++missed;
        watch.awaited.store(-1);
    }
    const double tickMs = double(platform::MonotonicNanos() - wallStart) / 1e6 /
                          double(std::max<uint64_t>(1, console->Clock().ticksRun.load() - ticksStart));
    console->StopThreads();
    console->Clock().FrameOutput().Attach(nullptr);

    const double p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH devchan_spin_to_frame_p99 %.2f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
    std::printf("# %zu of %d steps reached the frame within 2 s; tick period %.2f ms measured; median %.2f ms, "
                "best %.2f ms, worst %.2f ms\n",
                latencies.size(), steps, tickMs, bench::Percentile(latencies, 0.5), bench::Percentile(latencies, 0.0),
                bench::Percentile(latencies, 1.0));
    return missed == 0 ? 0 : 1;
}
