// How late a 100 ms timer of the user-interface thread fires while the console plays: main dialog
// open, a show whose cues fade into one another without end, every frame handed to DrivexV. The
// toolkit schedules each firing from the one before, so the lateness of a firing is its interval
// less 100 ms. The ratio is against the timer's 100 ms; beside it, the same timer in the same
// process before the console opened (the toolkit alone on this machine and display).
// Runs on the display it is given (Xvfb).
//
//   bench_ui_timer_late [--seconds N]      N seconds with the fades running (default 60); the
//                                          toolkit alone is measured for a quarter of that
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/timer.h>

#include "bench/common/EndlessShow.h"
#include "bench/common/Figures.h"
#include "bench/common/MainDialogHost.h"
#include "platform/Timer.h"

namespace {

constexpr int TIMER_MS = 100;

// Milliseconds each firing of a 100 ms timer came after the one before it, less 100.
std::vector<double> TimerLateness(int seconds)
{
    std::vector<uint64_t> firings;
    firings.reserve(static_cast<size_t>(seconds) * 1000 / TIMER_MS + 16);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&firings](wxTimerEvent&) { firings.push_back(platform::MonotonicNanos()); });
    timer.Start(TIMER_MS);
    bench::RunEventLoopFor(seconds * 1000);
    timer.Stop();
    std::vector<double> lateMs;
    for (size_t i = 1; i < firings.size(); ++i)
        lateMs.push_back(std::max(0.0, static_cast<double>(firings[i] - firings[i - 1]) / 1e6 - TIMER_MS));
    return lateMs;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = bench::IntOption(argc, argv, "--seconds", 60, 4);
    bench::PrivateRuntime runtime("uitimer");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_ui_timer_late: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        const std::vector<double> alone = TimerLateness(seconds / 4);
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildEndlessShow);
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_ui_timer_late: %s\n", failed.c_str());
            status = 1;
        } else {
            HeadlessConsole& console = host.Console();
            console.Transport().OnGo();
            const uint64_t ticksBefore = console.Clock().ticksRun.load();
            const std::vector<double> playing = TimerLateness(seconds);
            const uint64_t ticks = console.Clock().ticksRun.load() - ticksBefore;
            const double p99 = bench::Percentile(playing, 0.99), worst = bench::Percentile(playing, 1.0);
            std::printf("BENCH ui_timer_late_p99 %.2f ms ratio=%.4f target=0.05\n", p99, p99 / TIMER_MS);
            std::printf("BENCH ui_timer_late_worst %.2f ms ratio=%.4f target=0.25\n", worst, worst / TIMER_MS);
            std::printf("# %zu firings over %d s, %llu ticks, p50 %.2f ms; the toolkit alone: %zu firings, "
                        "p50 %.2f ms, p99 %.2f ms, worst %.2f ms; size class %d\n",
                        playing.size(), seconds, static_cast<unsigned long long>(ticks),
                        bench::Percentile(playing, 0.5), alone.size(), bench::Percentile(alone, 0.5),
                        bench::Percentile(alone, 0.99), bench::Percentile(alone, 1.0), host.SizeClassIndex());
            if (playing.size() < static_cast<size_t>(seconds) * 1000 / TIMER_MS / 2) {
                std::fprintf(stderr, "bench_ui_timer_late: the timer fired %zu times in %d s\n", playing.size(),
                             seconds);
                status = 1;
            }
        }
    }
    bench::StopToolkit();
    return status;
}
