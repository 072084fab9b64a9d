// From a Free stroke's pointer motion on the pan/tilt pad to the first output frame holding the
// new pan position: the motion appends the point and writes it into the mover override between
// two ticks, and the next playback tick hands the frame on. The motions fall at random points of
// the tick; the ratio is against the tick period measured in the same run.
//
//   bench_mover_pad_stroke_to_frame [--runs N]      N motions (default 200)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/HeadlessFrames.h"
#include "console/core/HeadlessConsole.h"
#include "console/views/devchaneditor/moveeditor/MoveEditorModel.h"
#include "platform/Timer.h"

namespace {

struct BenchHost : MoveEditorHost {
    explicit BenchHost(HeadlessConsole& c) : console(c) {}
    HeadlessConsole& console;
    ConsoleStore& Store() override { return console.Store(); }
    ShowObject* Show() override { return &console.Show(); }
    PlaybackGuard& Guard() override { return console.Transport().Guard(); }
    std::atomic<int32_t>& PadState() override { return console.Clock().moverPadState; }
    void ErrorBox(const char*) override {}
    void WarnBox(const char*) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::min(bench::IntOption(argc, argv, "--runs", 200, 1), 2000);
    auto console = std::make_unique<HeadlessConsole>();
    if (!console->Ready()) {
        std::fprintf(stderr, "bench_mover_pad_stroke_to_frame: the console's records\n");
        return 1;
    }
    bench::OutputTwoWatch watch;
    const OutputFrameSink sink{watch.frame, &bench::OutputTwoWatch::FrameReady, &watch};
    console->Clock().FrameOutput().Attach(&sink);
    if (!console->StartThreads()) {
        std::fprintf(stderr, "bench_mover_pad_stroke_to_frame: the playback clock\n");
        return 1;
    }
    BenchHost host(*console);
    MoveDeviceBlock block;
    block.channel = 1;
    block.flags = MOVE_MODE_SINGLE;
    block.panAddress = 1;
    block.tiltAddress = 2;
    auto model = std::make_unique<MoveEditorModel>(host, block);
    auto raster = std::make_unique<MovePadRaster>();
    model->BeginStroke();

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
        const int x = 1 + i % 254;  // never the byte the frame held before
        watch.seenAt.store(0);
        watch.awaited.store(x, std::memory_order_release);
        const uint64_t moved = platform::MonotonicNanos();
        model->StrokePoint(x, 10, *raster);
        if (bench::WaitPumping(
                *console, [&] { return watch.seenAt.load() != 0; }, 2000))
            latencies.push_back(double(watch.seenAt.load() - moved) / 1e6);
        else
            ++missed;
        watch.awaited.store(-1);
    }
    const double tickMs = double(platform::MonotonicNanos() - wallStart) / 1e6 /
                          double(std::max<uint64_t>(1, console->Clock().ticksRun.load() - ticksStart));
    model->EndStroke();
    model.reset();
    console->StopThreads();
    console->Clock().FrameOutput().Attach(nullptr);

    const double p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH mover_pad_stroke_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
    std::printf("# %zu of %d motions reached the frame within 2 s; tick period %.2f ms measured; median %.1f ms, "
                "best %.1f ms, worst %.1f ms\n",
                latencies.size(), runs, tickMs, bench::Percentile(latencies, 0.5), bench::Percentile(latencies, 0.0),
                bench::Percentile(latencies, 1.0));
    return missed == 0 ? 0 : 1;
}
