// The Open DMX frame thread on the line: how long BREAK and MARK AFTER BREAK really last against
// what the console asked for, how regular the 50 ms frame period is, and how much processor time
// the frame thread takes per frame against the physical floor (the busy-waited BREAK and MARK
// AFTER BREAK over the period). Measured on the simulated interface, whose call log stamps every
// call on the monotonic clock, first on an idle machine and then with every other processor busy,
// in one run; the requested times and the floor are the baselines of the ratios.
//
//   bench_opendmx_timing [--frames N] [--break-us US] [--mab-us US]   (defaults 1000, 176, 12)
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engines/ftdi/FtdiSimulation.h"
#include "engines/ftdi/FtdiStreamDecoders.h"
#include "engines/opendmx/OpenDmxFrameSender.h"

namespace {

using namespace opendmx;

struct Options {
    uint64_t frames = 1000;
    int64_t breakUs = 176;
    int64_t mabUs = 12;
};

struct Figures {
    std::vector<double> breakUs;
    std::vector<double> mabUs;
    std::vector<double> periodMs;
    double cpuDutyPercent = 0;
    FrameThreadScheduling scheduling;
    size_t frames = 0;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * (values.size() - 1) + 0.5));
    return values[index];
}

// Threads that keep every processor but the frame thread's busy until stopped.
class ProcessorLoad {
public:
    void Start(int spareProcessor)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed) || cpu == spareProcessor)
                continue;
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(m_threads.back().native_handle(), sizeof one, &one);
        }
    }
    size_t Count() const { return m_threads.size(); }
    void Stop()
    {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

bool RunOnce(const Options& options, bool loaded, Figures& figures)
{
    const std::string log =
        "/tmp/bench_opendmx_timing-" + std::to_string(getpid()) + (loaded ? "-loaded" : "-idle") + ".log";
    std::remove(log.c_str());
    ftdi::FtdiSimulationScript script;
    script.devices.push_back({static_cast<uint32_t>(ftdi::FtdiChipType::Ft232BM), "OPEN DMX", "BV1", 0x04036001, 0});
    script.logPath = log;
    auto driver = ftdi::MakeSimulatedFtdiDriver(script);
    ftdi::FtdiHandle device = nullptr;
    if (driver->Open(0, device) != ftdi::FtdiStatus::Ok)
        return false;

    OpenDmxFrameSender sender(*driver);
    sender.SetBreakTicks(MicrosToCounterTicks(options.breakUs, FRAME_COUNTER_FREQUENCY));
    sender.SetMarkAfterBreakTicks(MicrosToCounterTicks(options.mabUs, FRAME_COUNTER_FREQUENCY));
    if (!sender.StartThread(device))
        return false;
    figures.scheduling = sender.Scheduling();

    ProcessorLoad load;
    if (loaded) {
        load.Start(figures.scheduling.processor);
        std::fprintf(stderr, "# loaded: %zu busy threads on every other processor\n", load.Count());
    }
    // The console's playback tick hands over new levels every 100 ms.
    std::atomic<bool> levelsRunning{true};
    std::thread levelThread([&] {
        uint8_t levels[OPEN_DMX_LEVEL_COUNT];
        for (uint8_t tick = 0; levelsRunning.load(); ++tick) {
            std::memset(levels, tick, sizeof levels);
            sender.Handoff().Publish(levels);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // A timer the system refuses ends the run, but only after every thread started above.
    const bool timerStarted = sender.StartTimer(OPEN_DMX_FRAME_PERIOD_MS);
    uint64_t cpuUsed = 0;
    uint64_t framesTimed = 0;
    if (timerStarted) {
        while (sender.FramesWritten() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t cpuStart = sender.ThreadCpuNanos();
        const uint64_t framesStart = sender.FramesWritten();
        while (sender.FramesWritten() < options.frames + 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cpuUsed = sender.ThreadCpuNanos() - cpuStart;
        framesTimed = sender.FramesWritten() - framesStart;
    }
    sender.Stop();
    levelsRunning = false;
    levelThread.join();
    if (loaded)
        load.Stop();
    driver->Close(device);
    if (!timerStarted) {
        std::remove(log.c_str());
        return false;
    }

    std::vector<ftdi::FtdiLoggedCall> calls;
    std::string error;
    if (!ftdi::ReadFtdiCallLog(log, calls, &error)) {
        std::fprintf(stderr, "cannot read %s: %s\n", log.c_str(), error.c_str());
        return false;
    }
    std::remove(log.c_str());
    const ftdi::OpenDmxStream stream = ftdi::RebuildOpenDmxStream(calls);
    figures.frames = stream.frames.size();
    for (const ftdi::OpenDmxFrame& f : stream.frames) {
        figures.breakUs.push_back(f.breakNs / 1e3);
        figures.mabUs.push_back(f.markAfterBreakNs / 1e3);
    }
    for (uint64_t period : stream.PeriodsNs())
        figures.periodMs.push_back(period / 1e6);
    figures.cpuDutyPercent = framesTimed == 0 ? 0
                                              : 100.0 * static_cast<double>(cpuUsed) /
                                                    (static_cast<double>(framesTimed) * OPEN_DMX_FRAME_PERIOD_MS * 1e6);
    return true;
}

void Report(const Options& options, const char* condition, const Figures& f)
{
    const double allowance = 2000.0;  // at most 2 ms more than asked, at p99
    const double breakAsked = static_cast<double>(options.breakUs);
    const double mabAsked = static_cast<double>(options.mabUs);
    std::fprintf(stderr, "# %s: %zu frames, frame thread on processor %d, %s, %s\n", condition, f.frames,
                 f.scheduling.processor, f.scheduling.pinned ? "pinned" : "not pinned",
                 f.scheduling.realTime ? "real-time" : "best effort (no real-time scheduling)");
    std::fprintf(stderr,
                 "# %s: break min %.1f p50 %.1f p99 %.1f max %.1f us; mark min %.1f p50 %.1f p99 %.1f max %.1f us\n",
                 condition, Percentile(f.breakUs, 0), Percentile(f.breakUs, 50), Percentile(f.breakUs, 99),
                 Percentile(f.breakUs, 100), Percentile(f.mabUs, 0), Percentile(f.mabUs, 50), Percentile(f.mabUs, 99),
                 Percentile(f.mabUs, 100));
    std::fprintf(stderr, "# %s: period min %.3f p50 %.3f p99 %.3f max %.3f ms\n", condition, Percentile(f.periodMs, 0),
                 Percentile(f.periodMs, 50), Percentile(f.periodMs, 99), Percentile(f.periodMs, 100));

    const auto line = [](const std::string& name, double figure, const char* unit, double ratio, double target) {
        std::printf("BENCH %s %.3f %s ratio=%.3f target=%.3f\n", name.c_str(), figure, unit, ratio, target);
    };
    const std::string suffix = std::string("_") + condition;
    const double breakMin = Percentile(f.breakUs, 0), breakP99 = Percentile(f.breakUs, 99);
    const double mabMin = Percentile(f.mabUs, 0), mabP99 = Percentile(f.mabUs, 99);
    // Minimums never below what was asked (ratio at least 1); p99 within the allowance.
    line("opendmx_break_min" + suffix, breakMin, "us", breakMin / breakAsked, 1.0);
    line("opendmx_break_p99" + suffix, breakP99, "us", breakP99 / breakAsked, (breakAsked + allowance) / breakAsked);
    line("opendmx_mab_min" + suffix, mabMin, "us", mabMin / mabAsked, 1.0);
    line("opendmx_mab_p99" + suffix, mabP99, "us", mabP99 / mabAsked, (mabAsked + allowance) / mabAsked);
    const double periodAsked = OPEN_DMX_FRAME_PERIOD_MS;
    line("opendmx_period_p50" + suffix, Percentile(f.periodMs, 50), "ms", Percentile(f.periodMs, 50) / periodAsked,
         1.0);
    line("opendmx_period_p99" + suffix, Percentile(f.periodMs, 99), "ms", Percentile(f.periodMs, 99) / periodAsked,
         (periodAsked + allowance / 1000) / periodAsked);
    // The floor: the line must be held by busy-waiting for BREAK and MARK AFTER BREAK each period.
    // Above it: waking up, taking the levels and the driver's own work for three calls a frame.
    const double floorPercent = 100.0 * (breakAsked + mabAsked) / (periodAsked * 1000);
    line("opendmx_frame_cpu_duty" + suffix, f.cpuDutyPercent, "%", f.cpuDutyPercent / floorPercent, 2.0);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    if (const char* frames = std::getenv("BENCH_OPENDMX_FRAMES"))
        options.frames = std::strtoull(frames, nullptr, 10);
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames")
            options.frames = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--break-us")
            options.breakUs = std::strtoll(argv[++i], nullptr, 10);
        else if (a == "--mab-us")
            options.mabUs = std::strtoll(argv[++i], nullptr, 10);
    }
    options.frames = std::max<uint64_t>(options.frames, 10);
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    Figures idle, loaded;
    if (!RunOnce(options, false, idle) || !RunOnce(options, true, loaded)) {
        std::fprintf(stderr, "bench_opendmx_timing: the simulated interface could not run\n");
        return 1;
    }
    Report(options, "idle", idle);
    Report(options, "loaded", loaded);
    return 0;
}
