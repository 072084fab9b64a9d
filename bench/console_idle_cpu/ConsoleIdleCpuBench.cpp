// The CPU the console takes while it sits idle: main dialog open, the two-cue show loaded, the
// playback clock at the default speed (a tick every 100 ms) handing every frame to DrivexV, and
// nobody at the desk. Beside it, over the same seconds, a bare toolkit program with one timer at
// the same 100 ms. Both are the CPU time of the whole process (every thread) over wall time.
// Runs on the display it is given (Xvfb).
//
//   bench_console_idle_cpu [--seconds N]      N seconds measured (default 60)
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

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

// The times each thread of a process was switched in (the third figure of its schedstat), by
// thread name; a thread that ended is missed, so the measured programs start none while measured.
std::map<std::string, uint64_t> ThreadSwitchIns(pid_t pid)
{
    std::map<std::string, uint64_t> counts;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return counts;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream stat(task + "/schedstat"), comm(task + "/comm");
        uint64_t run = 0, wait = 0, slices = 0;
        std::string name;
        if (stat >> run >> wait >> slices && std::getline(comm, name))
            counts[name + " " + entry->d_name] += slices;
    }
    closedir(dir);
    return counts;
}

uint64_t Total(const std::map<std::string, uint64_t>& counts)
{
    uint64_t total = 0;
    for (const auto& [name, count] : counts)
        total += count;
    return total;
}

// Wakeups a second of one process over the measured span, with the busiest threads named.
struct Wakeups {
    pid_t pid = -1;
    std::map<std::string, uint64_t> start;
    double perSecond = -1;
    std::string busiest;
    void Begin() { start = ThreadSwitchIns(pid); }
    void End(int64_t wallNanos)
    {
        const std::map<std::string, uint64_t> end = ThreadSwitchIns(pid);
        if (end.empty())
            return;
        const double seconds = static_cast<double>(wallNanos) / 1e9;
        perSecond = static_cast<double>(Total(end) - std::min(Total(end), Total(start))) / seconds;
        for (const auto& [name, count] : end) {
            const auto before = start.find(name);
            const uint64_t delta = count - (before == start.end() ? 0 : std::min(count, before->second));
            if (static_cast<double>(delta) / seconds >= 0.5) {
                char line[96];
                std::snprintf(line, sizeof line, "%s%s %.1f", busiest.empty() ? "" : ", ", name.c_str(),
                              static_cast<double>(delta) / seconds);
                busiest += line;
            }
        }
    }
};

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
            Wakeups consoleWakes, bareWakes, engineWakes;
            consoleWakes.pid = getpid();
            bareWakes.pid = baseline.Pid();
            engineWakes.pid = EnginePid();
            const uint64_t ticksBefore = host.Console().Clock().ticksRun.load();
            const int64_t wallStart = WallNanos();
            console.Begin();
            bare.Begin();
            engine.Begin();
            consoleWakes.Begin();
            bareWakes.Begin();
            engineWakes.Begin();
            bench::RunEventLoopFor(seconds * 1000);
            const int64_t wall = WallNanos() - wallStart;
            console.End(wall);
            bare.End(wall);
            engine.End(wall);
            consoleWakes.End(wall);
            bareWakes.End(wall);
            engineWakes.End(wall);
            const uint64_t ticks = host.Console().Clock().ticksRun.load() - ticksBefore;
            baseline.Kill(SIGTERM);
            if (!baseline.Wait(5000))
                baseline.Kill();
            if (console.percent < 0 || bare.percent <= 0) {
                std::fprintf(stderr, "bench_console_idle_cpu: a CPU clock could not be read\n");
                status = 1;
            } else {
                std::printf("BENCH console_idle_cpu %.3f %% ratio=%.2f target=2\n", console.percent,
                            console.percent / bare.percent);
                if (consoleWakes.perSecond >= 0 && bareWakes.perSecond > 0)
                    std::printf("BENCH console_idle_wakeups %.1f /s ratio=%.2f target=2\n", consoleWakes.perSecond,
                                consoleWakes.perSecond / bareWakes.perSecond);
                std::printf("# wakeups a second: console %.1f (%s); bare program %.1f (%s); DrivexV %.1f (%s)\n",
                            consoleWakes.perSecond, consoleWakes.busiest.c_str(), bareWakes.perSecond,
                            bareWakes.busiest.c_str(), engineWakes.perSecond, engineWakes.busiest.c_str());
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
