// Timing of the playback tick on the running console core: the worker threads, the 10 ms clock
// at the default speed (a tick every 100 ms), a show whose cues fade into one another without
// end, and every frame handed to DrivexV through the engine link. Measured inside the tick: the
// period between ticks and the lateness of each tick against the clock's own schedule, first on
// an otherwise idle machine, then with every other core kept busy. The baseline is a bare 100 ms
// timer thread of this process, measured at the same time as the ticks.
//
//   bench_tick_timing [--seconds N]      N seconds for each of the two runs (default 60)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/core/EngineLink.h"
#include "bench/common/CoreLoad.h"
#include "bench/common/EndlessShow.h"
#include "console/core/HeadlessConsole.h"
#include "platform/Process.h"
#include "platform/Timer.h"

namespace {

constexpr uint64_t TICK_NS = 100'000'000;

// Collects the time of each tick from inside the tick. The vector gets its full size beforehand,
// so Record does not allocate, and ticks beyond that size are dropped.
struct TickLog {
    std::vector<uint64_t> times;
    std::atomic<size_t> count{0};
    static void Record(void* context)
    {
        auto* log = static_cast<TickLog*>(context);
        // The count is read and stored in two steps, which is enough for one recording thread but
        // would lose entries with two. RunFor reads the times only after the threads have been
        // stopped.
        const size_t i = log->count.load(std::memory_order_relaxed);
        if (i < log->times.size()) {
            log->times[i] = platform::MonotonicNanos();
            log->count.store(i + 1, std::memory_order_relaxed);
        }
    }
};

// The rank is rounded down: for 600 values p = 0.99 gives index 593, and p = 1.0 gives the largest
// value, which Report uses as the worst case. An empty list gives 0.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// A bare 100 ms timer thread: how late the machine itself wakes a thread on time.
class BaselineTimer {
public:
    void Start()
    {
        // The timer takes its period in microseconds: 100,000,000 / 1000 = 100,000.
        m_timer.StartPeriodic(TICK_NS / 1000);
        m_start = platform::MonotonicNanos();
        m_thread = std::thread([this] {
            uint64_t fired = 0;
            while (!m_stop.load()) {
                const uint64_t n = m_timer.Wait(200);
                // A count of 0 means that no period has elapsed; going round again lets the loop
                // look at m_stop.
                if (n == 0)
                    continue;
                // One wake can stand for several periods. If two are reported after the second,
                // fired goes from 2 to 4 and the lateness is measured against the fourth due time,
                // 400 ms after the start.
                fired += n;
                const uint64_t now = platform::MonotonicNanos();
                m_lateUs.push_back(static_cast<double>(now - (m_start + fired * TICK_NS)) / 1000.0);
            }
        });
    }
    std::vector<double> Stop()
    {
        m_stop = true;
        // The thread fills m_lateUs without a lock, so the list may be handed out only after the
        // join.
        m_thread.join();
        m_timer.Stop();
        return m_lateUs;
    }

private:
    platform::MonotonicTimer m_timer;
    uint64_t m_start = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<double> m_lateUs;
};

// Figures of one run. There is one lateness for each counted tick but one period fewer, since the
// first tick has none before it.
struct RunResult {
    std::vector<double> latenessUs;
    std::vector<double> periodMs;
    std::vector<double> baselineUs;
    size_t ticks = 0;
    size_t expectedTicks = 0;
    double stopMs = 0.0;
};

RunResult RunFor(HeadlessConsole& console, int seconds)
{
    TickLog log;
    // Ten ticks a second and 100 spare entries: a run of 60 s gets room for 700.
    log.times.assign(static_cast<size_t>(seconds) * 10 + 100, 0);
    PlaybackClock& clock = console.Clock();
    // The hook is set before the threads start and taken out after they have stopped, so it does
    // not change under a running clock and does not outlive the local log.
    clock.hooks.context = &log;
    clock.hooks.tickStarted = &TickLog::Record;
    BaselineTimer baseline;
    baseline.Start();
    console.StartThreads();
    console.Transport().OnGo();
    const uint64_t clockStart = console.Workers().ClockStartNanos();
    // The end lies half a tick after the last one due. For 60 s that is 60.05 s: tick 600 has 50
    // ms to arrive, and tick 601 is not due before 60.1 s.
    const uint64_t end = clockStart + static_cast<uint64_t>(seconds) * 1'000'000'000ULL + TICK_NS / 2;
    while (platform::MonotonicNanos() < end)
        console.PumpMessages(50);
    const uint64_t stopStart = platform::MonotonicNanos();
    console.StopThreads();
    RunResult result;
    result.stopMs = static_cast<double>(platform::MonotonicNanos() - stopStart) / 1e6;
    result.baselineUs = baseline.Stop();
    clock.hooks.tickStarted = nullptr;
    // Ticks beyond the expected number are left out, so a late stop cannot make up for a lost tick
    // in the rate.
    result.ticks = std::min(log.count.load(), static_cast<size_t>(seconds) * 10);
    result.expectedTicks = static_cast<size_t>(seconds) * 10;
    for (size_t k = 0; k < result.ticks; ++k) {
        const uint64_t due = clockStart + (k + 1) * TICK_NS;  // the 10th, 20th ... 10 ms event
        // The difference is cast to a signed number so that a tick ahead of its time comes out
        // negative, not as a huge value. Entry k is taken for tick k + 1, so after a lost tick all
        // later ones read about 100 ms late.
        result.latenessUs.push_back(static_cast<double>(static_cast<int64_t>(log.times[k] - due)) / 1000.0);
        if (k > 0)
            result.periodMs.push_back(static_cast<double>(log.times[k] - log.times[k - 1]) / 1e6);
    }
    console.PumpMessages();
    return result;
}

void Report(const char* load, const RunResult& r, double targetP99Us)
{
    // The baseline figures are raised to at least 1 us, which keeps the ratios from dividing by
    // zero or exploding on a very punctual machine.
    const double baseP99 = std::max(Percentile(r.baselineUs, 0.99), 1.0);
    const double baseP50 = std::max(Percentile(r.baselineUs, 0.50), 1.0);
    const double baseWorst = std::max(Percentile(r.baselineUs, 1.0), 1.0);
    std::printf("BENCH tick_timing_%s_period_p50 %.3f ms ratio=%.4f target=100\n", load, Percentile(r.periodMs, 0.5),
                Percentile(r.periodMs, 0.5) / 100.0);
    std::printf("BENCH tick_timing_%s_lateness_p50 %.1f us ratio=%.2f target=%.0f\n", load,
                Percentile(r.latenessUs, 0.5), Percentile(r.latenessUs, 0.5) / baseP50, targetP99Us);
    std::printf("BENCH tick_timing_%s_lateness_p99 %.1f us ratio=%.2f target=%.0f\n", load,
                Percentile(r.latenessUs, 0.99), Percentile(r.latenessUs, 0.99) / baseP99, targetP99Us);
    std::printf("BENCH tick_timing_%s_lateness_worst %.1f us ratio=%.2f target=%.0f\n", load,
                Percentile(r.latenessUs, 1.0), Percentile(r.latenessUs, 1.0) / baseWorst, targetP99Us);
    // Scaled to a full minute whatever the length of the run: 599 of 600 ticks give 599, and 99 of
    // 100 give 594.
    const double perMinute = 600.0 * static_cast<double>(r.ticks) / static_cast<double>(r.expectedTicks);
    std::printf("BENCH tick_timing_%s_ticks_per_minute %.0f ticks ratio=%.4f target=600\n", load, perMinute,
                perMinute / 600.0);
    std::printf("# %s: %zu of %zu ticks; baseline 100 ms timer lateness p50 %.1f us, p99 %.1f us, worst %.1f us; "
                "stopping all threads took %.1f ms\n",
                load, r.ticks, r.expectedTicks, baseP50, baseP99, baseWorst, r.stopMs);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    // The process id in the folder and in the object namespace keeps this run apart from others on
    // the same machine. Both variables are set before the console is constructed.
    const std::string tag = "ticktiming" + std::to_string(getpid());
    const std::string runtime = "/tmp/" + tag;
    mkdir(runtime.c_str(), 0700);
    setenv("BREVANTOR_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
    unsetenv("DISPLAY");

    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_tick_timing: cannot allocate the console records\n");
        return 1;
    }
    BuildEndlessShow(console);
    const std::string engine = platform::ExecutableFolder() + "/../bin/DrivexV";
    // A missing engine does not end the run: the ticks can still be timed, and the last line
    // printed says that there was none.
    const bool withEngine = console.StartEngine(engine);
    if (!withEngine)
        std::fprintf(stderr, "bench_tick_timing: %s did not start; frames go nowhere\n", engine.c_str());

    // Both runs use the same console and show, and RunFor starts and stops the threads each time.
    // The idle run has to come before the load is started.
    const RunResult idle = RunFor(console, seconds);
    CoreLoad load;
    load.Start(1);  // every other core: one stays for the clock
    const RunResult loaded = RunFor(console, seconds);
    load.Stop();
    console.StopEngine();
    KillEngine();
    rmdir(runtime.c_str());

    Report("idle", idle, 1000.0);
    Report("loaded", loaded, 2000.0);
    std::printf("BENCH tick_timing_stop_all_threads %.1f ms ratio=%.2f target=200\n",
                std::max(idle.stopMs, loaded.stopMs), std::max(idle.stopMs, loaded.stopMs) / 200.0);
    std::printf("# %d s per run, %s, %zu busy threads in the loaded run\n", seconds,
                withEngine ? "frames to DrivexV" : "no engine", load.Threads());
    // Only lost ticks make the run fail. Lateness and stopping time are printed beside their
    // targets but do not change the exit code.
    return idle.ticks == idle.expectedTicks && loaded.ticks == loaded.expectedTicks ? 0 : 1;
}
