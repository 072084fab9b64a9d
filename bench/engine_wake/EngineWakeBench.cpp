// How fast a frame handed over by the playback tick wakes the engine's output thread: the console
// writes the levels and sets SENDDMX; the engine's output thread notes when it woke. Beside it, in
// the same run and between the same two processes, a plain pipe wake (one write, one blocking
// read) is the baseline. Also counts the frames the engine saw against those sent, and prints
// where the time of a hand-off goes, stage by stage: the wait for the previous frame to be taken,
// the levels written to the block, SENDDMX set, the output thread woken, SendLevels begun and
// ended; and, for the slowest hundredth, which stage held them.
//
// The program is both sides: run plainly it is the console and starts itself as the engine.
//   bench_engine_wake [--frames N] [--rate HZ]     (defaults 10000 frames at 100 Hz)
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/core/EngineLink.h"
#include "engines/common/EngineFrame.h"
#include "platform/Process.h"
#include "platform/RuntimeFolder.h"
#include "platform/Timer.h"

namespace {

constexpr const char* ENGINE_SIDE_VARIABLE = "BENCH_ENGINE_WAKE_RESULTS";
constexpr const char* PIPE_VARIABLE = "BENCH_ENGINE_WAKE_PIPE";
constexpr uint64_t NOT_SEEN = 0;

// Wake times by frame number, written by the engine side at its end: first the SENDDMX wakes,
// then the pipe wakes, each count followed by (frame, nanoseconds) pairs; then the output
// thread's own times of each frame it sent.
struct EngineStages {
    uint32_t frame;
    uint64_t woke, begun, ended;
};
struct WakeLog {
    std::vector<std::pair<uint32_t, uint64_t>> events;
    std::vector<std::pair<uint32_t, uint64_t>> pipe;
    std::vector<EngineStages> stages;
};

class WakeBenchEngine : public EngineFamily {
public:
    WakeBenchEngine(std::string resultPath, std::string pipePath)
        : m_resultPath(std::move(resultPath)), m_pipePath(std::move(pipePath))
    {
        m_log.events.reserve(1 << 20);
        m_log.pipe.reserve(1 << 20);
        m_log.stages.reserve(1 << 20);
        m_pipeReader = std::thread([this] { ReadPipe(); });
    }

    const char* ProgramName() const override { return "bench_engine_wake"; }
    std::string DeviceName(const DmxDevDetectRecord&) const override { return "benchmark"; }
    std::string DriverFile() const override { return {}; }
    std::optional<int32_t> HandleCommand(EngineFrame&, int32_t) override { return 1; }

    void SendLevels(EngineFrame& engine, const uint8_t* levels) override
    {
        const uint64_t now = platform::MonotonicNanos();
        uint32_t frame;
        std::memcpy(&frame, levels, sizeof frame);
        if (m_log.events.size() < m_log.events.capacity())
            m_log.events.emplace_back(frame, now);
        if (m_log.stages.size() < m_log.stages.capacity())
            m_log.stages.push_back({frame, engine.LastWakeNanos(), now, platform::MonotonicNanos()});
    }

    void Shutdown(EngineFrame&) override
    {
        m_pipeReader.join();
        std::ofstream out(m_resultPath, std::ios::binary);
        for (auto* list : {&m_log.events, &m_log.pipe}) {
            const uint64_t count = list->size();
            out.write(reinterpret_cast<const char*>(&count), sizeof count);
            out.write(reinterpret_cast<const char*>(list->data()),
                      static_cast<std::streamsize>(count * sizeof(std::pair<uint32_t, uint64_t>)));
        }
        const uint64_t count = m_log.stages.size();
        out.write(reinterpret_cast<const char*>(&count), sizeof count);
        out.write(reinterpret_cast<const char*>(m_log.stages.data()),
                  static_cast<std::streamsize>(count * sizeof(EngineStages)));
    }

private:
    // The baseline: a thread blocked in read() on a pipe, as the output thread is blocked on its event.
    void ReadPipe()
    {
        const int fd = open(m_pipePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        uint32_t frame;
        while (read(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
            const uint64_t now = platform::MonotonicNanos();
            if (m_log.pipe.size() < m_log.pipe.capacity())
                m_log.pipe.emplace_back(frame, now);
        }
        close(fd);
    }

    std::string m_resultPath, m_pipePath;
    WakeLog m_log;
    std::thread m_pipeReader;
};

int RunEngineSide(const char* resultPath)
{
    const char* pipePath = std::getenv(PIPE_VARIABLE);
    if (!pipePath)
        return ENGINE_EXIT_FAILURE;
    WakeBenchEngine engine(resultPath, pipePath);
    return RunEngine(engine);
}

bool ReadWakeLog(const std::string& path, WakeLog& log)
{
    std::ifstream in(path, std::ios::binary);
    for (auto* list : {&log.events, &log.pipe}) {
        uint64_t count = 0;
        if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count > (1u << 24))
            return false;
        list->resize(count);
        if (!in.read(reinterpret_cast<char*>(list->data()),
                     static_cast<std::streamsize>(count * sizeof(std::pair<uint32_t, uint64_t>))))
            return false;
    }
    uint64_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count > (1u << 24))
        return false;
    log.stages.resize(count);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(log.stages.data()),
                                     static_cast<std::streamsize>(count * sizeof(EngineStages))));
}

// Wake latencies in microseconds of the frames that were seen (a frame seen twice counts once).
std::vector<double> Latencies(const std::vector<std::pair<uint32_t, uint64_t>>& wakes,
                              const std::vector<uint64_t>& sent)
{
    std::vector<uint64_t> firstWake(sent.size(), NOT_SEEN);
    for (const auto& [frame, ns] : wakes)
        if (frame < sent.size() && firstWake[frame] == NOT_SEEN)
            firstWake[frame] = ns;
    std::vector<double> us;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (firstWake[i] != NOT_SEEN && firstWake[i] >= sent[i])
            us.push_back(static_cast<double>(firstWake[i] - sent[i]) / 1000.0);
    std::sort(us.begin(), us.end());
    return us;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

// Each stage's p50/p99 over the frames the engine sent, from the tick's start; then, for the
// slowest hundredth of hand-offs, how often each stage was the longest.
void PrintStages(const std::vector<EngineStages>& stages, const std::vector<uint64_t>& sent,
                 const std::vector<EngineHandOffTimes>& handOffs)
{
    static const char* const NAMES[] = {"previous frame taken", "levels written",   "SENDDMX set",
                                        "output thread woken",  "SendLevels begun", "SendLevels ended"};
    constexpr int STAGES = 6;
    std::vector<double> spans[STAGES];
    std::vector<std::pair<double, int>> slowest;  // (whole hand-off, its longest stage)
    std::size_t withinWrite = 0;
    for (const EngineStages& s : stages) {
        if (s.frame >= sent.size())
            continue;
        const EngineHandOffTimes& h = handOffs[s.frame];
        // An output thread that ran on the writer's processor woke inside the write: its set ends
        // at the wake.
        const uint64_t set = std::min(h.set, s.woke);
        withinWrite += s.woke < h.set;
        const uint64_t at[STAGES + 1] = {sent[s.frame], h.taken, h.written, set, s.woke, s.begun, s.ended};
        if (!std::is_sorted(std::begin(at), std::end(at)))
            continue;  // a wake of another frame: the frame was merged into a later one
        int longest = 0;
        for (int i = 0; i < STAGES; ++i) {
            spans[i].push_back(static_cast<double>(at[i + 1] - at[i]) / 1000.0);
            if (at[i + 1] - at[i] > at[longest + 1] - at[longest])
                longest = i;
        }
        slowest.emplace_back(static_cast<double>(s.begun - sent[s.frame]) / 1000.0, longest);
    }
    for (int i = 0; i < STAGES; ++i) {
        std::sort(spans[i].begin(), spans[i].end());
        std::printf("# stage %-21s p50 %8.1f us  p99 %8.1f us\n", NAMES[i], Percentile(spans[i], 0.50),
                    Percentile(spans[i], 0.99));
    }
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    const std::size_t tail = std::max<std::size_t>(1, slowest.size() / 100);
    int held[STAGES] = {};
    for (std::size_t i = 0; i < tail && i < slowest.size(); ++i)
        ++held[slowest[i].second];
    std::printf("# %zu of %zu hand-offs woke the output thread before the write of SENDDMX returned\n", withinWrite,
                slowest.size());
    std::printf("# the slowest %zu hand-offs, by the stage that took longest:", tail);
    for (int i = 0; i < STAGES; ++i)
        if (held[i])
            std::printf(" %s %d;", NAMES[i], held[i]);
    std::printf("\n");
}

int RunConsoleSide(long frames, long rate)
{
    const std::string folder = platform::PrivateTempFolder() + "/engine_wake_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const std::string pipePath = folder + "/wake.pipe", resultPath = folder + "/wakes.bin";
    unlink(pipePath.c_str());
    if (mkfifo(pipePath.c_str(), 0600) != 0) {
        std::fprintf(stderr, "bench_engine_wake: cannot make the pipe %s\n", pipePath.c_str());
        return 1;
    }
    // Our own object names, so that a console running on this machine is not disturbed.
    setenv("BREVANTOR_OBJECT_NAMESPACE", ("bench" + std::to_string(getpid())).c_str(), 1);
    setenv(ENGINE_SIDE_VARIABLE, resultPath.c_str(), 1);
    setenv(PIPE_VARIABLE, pipePath.c_str(), 1);
    SetEngineProgramPath(platform::ExecutableFolder() + "/bench_engine_wake");
    if (StartEngine(SCREEN_SIZE_LO) != 1) {
        std::fprintf(stderr, "bench_engine_wake: the engine side did not start\n");
        return 1;
    }
    const int pipeFd = open(pipePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (pipeFd < 0) {
        KillEngine();
        return 1;
    }

    std::vector<uint64_t> eventSent(static_cast<std::size_t>(frames)), pipeSent(static_cast<std::size_t>(frames));
    std::vector<EngineHandOffTimes> handOffs(static_cast<std::size_t>(frames));
    uint8_t levels[ENGINE_CHANNEL_COUNT] = {};
    const uint64_t periodNs = 1000000000ull / static_cast<uint64_t>(rate);
    const uint64_t start = platform::MonotonicNanos() + 10000000;
    auto sleepUntil = [](uint64_t due) {
        const uint64_t now = platform::MonotonicNanos();
        if (due > now)
            platform::SleepMicros((due - now) / 1000);
    };
    for (long i = 0; i < frames; ++i) {
        const uint32_t frame = static_cast<uint32_t>(i);
        // The tick's hand-off, then half a period later the baseline wake, so that neither
        // disturbs the other and both see the same machine.
        sleepUntil(start + static_cast<uint64_t>(i) * periodNs);
        std::memcpy(levels, &frame, sizeof frame);
        eventSent[static_cast<std::size_t>(i)] = platform::MonotonicNanos();
        SendEngineLevels(levels, &handOffs[static_cast<std::size_t>(i)]);
        sleepUntil(start + static_cast<uint64_t>(i) * periodNs + periodNs / 2);
        pipeSent[static_cast<std::size_t>(i)] = platform::MonotonicNanos();
        if (write(pipeFd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame))
            break;
    }
    sleepUntil(platform::MonotonicNanos() + periodNs);
    close(pipeFd);
    const uint32_t skipped = EngineFramesSkipped();
    const int stopped = StopEngine();

    WakeLog log;
    const bool read = stopped == 1 && ReadWakeLog(resultPath, log);
    unlink(pipePath.c_str());
    unlink(resultPath.c_str());
    rmdir(folder.c_str());
    if (!read) {
        std::fprintf(stderr, "bench_engine_wake: no wake log from the engine side\n");
        return 1;
    }

    PrintStages(log.stages, eventSent, handOffs);
    const std::vector<double> event = Latencies(log.events, eventSent), pipe = Latencies(log.pipe, pipeSent);
    const double e50 = Percentile(event, 0.50), e99 = Percentile(event, 0.99);
    const double p50 = Percentile(pipe, 0.50), p99 = Percentile(pipe, 0.99);
    std::printf("# %ld frames at %ld Hz; pipe baseline p50 %.1f us, p99 %.1f us\n", frames, rate, p50, p99);
    std::printf("BENCH engine_wake_p50 %.1f us ratio=%.2f target=1.5\n", e50, p50 > 0 ? e50 / p50 : 0.0);
    std::printf("BENCH engine_wake_p99 %.1f us ratio=%.2f target=1.5\n", e99, p99 > 0 ? e99 / p99 : 0.0);
    std::printf("BENCH engine_wake_frames_seen %zu frames ratio=%.4f target=1.0\n", event.size(),
                static_cast<double>(event.size()) / static_cast<double>(frames));
    // An event set while the previous one is still pending wakes the engine once: a frame goes
    // unseen only when the engine woke a whole period late. The pipe reader, which cannot merge
    // wakes, shows how often this machine let a waiting thread sleep that long in the same run.
    const double periodUs = 1e6 / static_cast<double>(rate);
    const auto pipeLate = std::count_if(pipe.begin(), pipe.end(), [&](double us) { return us >= periodUs; });
    std::printf("# frames sent %ld, seen by the engine %zu, skipped as the engine counts them %u; pipe wakes a "
                "period or more late: %ld\n",
                frames, event.size(), skipped, static_cast<long>(pipeLate));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* resultPath = std::getenv(ENGINE_SIDE_VARIABLE))
        return RunEngineSide(resultPath);
    long frames = 10000, rate = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (a == "--frames" && v > 0)
            frames = v;
        else if (a == "--rate" && v > 0)
            rate = v;
        else {
            std::fprintf(stderr, "usage: bench_engine_wake [--frames N] [--rate HZ]\n");
            return 2;
        }
    }
    return RunConsoleSide(frames, rate);
}
