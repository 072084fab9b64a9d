// The CPU the console takes while it sits idle: main dialog open, the two-cue show loaded, the
// playback clock at the default speed (a tick every 100 ms) handing every frame to DrivexV, and
// nobody at the desk. Beside it, over the same seconds, a bare toolkit program with one timer at
// the same 100 ms. Both are the CPU time of the whole process (every thread) over wall time.
// Runs on the display it is given (Xvfb).
//
//   bench_console_idle_cpu [--seconds N]      N seconds measured (default 60)
#include <time.h>

#include <cstdio>
#include <cstring>

#include "bench/common/MainDialogHost.h"

namespace {

// CPU time of a process in nanoseconds, from its CPU-time clock; -1 when it cannot be read.
int64_t ProcessCpuNanos(pid_t pid)
{
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    if (pid != getpid() && clock_getcpuclockid(pid, &clock) != 0)
        return -1;
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return -1;
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t WallNanos()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// One process's share of one processor over a measured span, in percent.
struct CpuShare {
    pid_t pid = -1;
    int64_t startCpu = 0;
    double percent = -1;
    void Begin() { startCpu = ProcessCpuNanos(pid); }
    void End(int64_t wallNanos)
    {
        const int64_t cpu = ProcessCpuNanos(pid);
        if (startCpu >= 0 && cpu >= 0)
            percent = 100.0 * static_cast<double>(cpu - startCpu) / static_cast<double>(wallNanos);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    bench::PrivateRuntime runtime("idlecpu");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_console_idle_cpu: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&bench::BuildTwoCueShow);
        platform::ChildProcess baseline;
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_console_idle_cpu: %s\n", failed.c_str());
            status = 1;
        } else if (!baseline.Spawn({platform::ExecutableFolder() + "/idle_timer_window"})) {
            std::fprintf(stderr, "bench_console_idle_cpu: the baseline program did not start\n");
            status = 1;
        } else {
            // Both windows mapped and painted before the measure begins.
            bench::RunEventLoopFor(2000);
            CpuShare console{getpid()}, bare{baseline.Pid()}, engine{EnginePid()};
            const uint64_t ticksBefore = host.Console().Clock().ticksRun.load();
            const int64_t wallStart = WallNanos();
            console.Begin();
            bare.Begin();
            engine.Begin();
            bench::RunEventLoopFor(seconds * 1000);
            const int64_t wall = WallNanos() - wallStart;
            console.End(wall);
            bare.End(wall);
            engine.End(wall);
            const uint64_t ticks = host.Console().Clock().ticksRun.load() - ticksBefore;
            baseline.Kill(SIGTERM);
            if (!baseline.Wait(5000))
                baseline.Kill();
            if (console.percent < 0 || bare.percent <= 0) {
                std::fprintf(stderr, "bench_console_idle_cpu: a CPU clock could not be read\n");
                status = 1;
            } else {
                std::printf("BENCH console_idle_cpu %.3f %% ratio=%.2f target=4\n", console.percent,
                            console.percent / bare.percent);
                std::printf("# %d s; bare toolkit program with a 100 ms timer %.3f %%; DrivexV %.3f %%; "
                            "%llu ticks; size class %d\n",
                            seconds, bare.percent, engine.percent, static_cast<unsigned long long>(ticks),
                            host.SizeClassIndex());
            }
        }
    }
    bench::StopToolkit();
    return status;
}
