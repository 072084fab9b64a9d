// Regularity of the output on the wire: the console core's playback clock at the default speed
// (a tick every 100 ms) plays an endless fade, hands every frame through the engine link to
// DrivexS, and a receiver inside a network namespace of its own stamps every sACN packet as it
// arrives (SO_TIMESTAMPNS). First on the machine as it is, then with a busy thread on every
// processor. The baseline, measured at the same time into the same receiver: a bare thread
// with a 100 ms timerfd and the same scheduling request, sending a packet of the same size.
//
//   bench_output_regularity [--seconds N]     N seconds for each of the two runs (default 60)
//
// Needs the right to make network namespaces (root), as the network engines' tests do.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/core/EngineLink.h"
#include "bench/common/CoreLoad.h"
#include "bench/common/EndlessShow.h"
#include "console/core/HeadlessConsole.h"
#include "toolshared/InterfaceSettings.h"
#include "engines/testsupport/EngineTestSite.h"
#include "engines/testsupport/NetPeers.h"
#include "engines/testsupport/NetworkEngineTest.h"
#include "platform/TimelyScheduling.h"
#include "platform/Timer.h"

namespace {

using namespace enginetest;

// Period of the baseline's timer and spacing of the due times in Measure. It has to equal the tick
// of the console clock under test, or the delays of the output would drift through the run.
constexpr int64_t TICK_NS = 100'000'000;
// ReceiverThread drops datagrams of any other size, so the baseline builds its packet to this
// length as well.
constexpr size_t SACN_PACKET_BYTES = 638;
constexpr uint16_t SACN_PORT = 5568;
constexpr uint8_t BASELINE_MARK = 0xB5;  // first byte of the baseline's packets (sACN's is 0x00)

// Takes a copy, so sorting leaves the caller's series in arrival order. The index is p * (n - 1)
// cut down to a whole number: for 599 intervals and p = 0.99 it is 592, and p = 1.0 gives the
// largest value. An empty series gives 0.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// What to subtract from a real-time stamp to put it on the monotonic clock. The nanosecond part
// may be negative and the sum still holds: 10 s 100 ns against 4 s 300 ns gives 6 s less 200 ns.
// The two clocks are read one after the other, so the result is off by the short time between the
// calls.
int64_t RealtimeMinusMonotonic()
{
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    return (static_cast<int64_t>(real.tv_sec) - mono.tv_sec) * 1'000'000'000 + (real.tv_nsec - mono.tv_nsec);
}

// Every datagram the receiver took: which sender, and when it arrived (monotonic ns).
struct Arrival {
    bool baseline;
    int64_t monoNs;
};

// Serves one run: Start, then Stop. The stop flag is never cleared, so RunFor makes a new object
// each time, while the receiver it refers to is the caller's and is used again.
class ReceiverThread {
public:
    explicit ReceiverThread(UdpReceiver& receiver) : m_receiver(receiver) {}
    void Start(int64_t realToMono)
    {
        // Set before the thread exists, so the thread reads it without the lock.
        m_realToMono = realToMono;
        m_thread = std::thread([this] {
            std::vector<uint8_t> datagram;
            while (!m_stop.load()) {
                int64_t arrival = 0;
                // A Receive that brings nothing leads back to the stop flag. A datagram of another
                // size counts for neither sender.
                if (!m_receiver.Receive(datagram, arrival, 100) || datagram.size() != SACN_PACKET_BYTES)
                    continue;
                std::lock_guard lock(m_lock);
                // The first byte tells the two senders apart, and the real-time stamp becomes
                // monotonic so that it compares with the due times. Entries stay in the order of
                // receipt, which Measure needs for its intervals.
                m_arrivals.push_back({datagram[0] == BASELINE_MARK, arrival - m_realToMono});
            }
        });
    }
    std::vector<Arrival> Stop()
    {
        m_stop = true;
        // After the join nothing else touches the arrivals, so they are copied without the lock.
        m_thread.join();
        return m_arrivals;
    }

private:
    UdpReceiver& m_receiver;
    int64_t m_realToMono = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
};

// A bare 100 ms timer thread inside the network, sending one packet per expiration.
class BaselineSender {
public:
    bool Start(PrivateNetwork& network, std::string* error)
    {
        bool opened = false;
        network.RunInside(
            [&] {
                // A socket belongs to the network namespace of the thread that creates it. Opened
                // here, it keeps sending inside the network although the timer thread is started
                // outside RunInside.
                m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                inet_pton(AF_INET, "127.0.0.3", &local.sin_addr);
                // The port is left at 0, so the kernel picks one. The flag stays false if the
                // socket or the bind fails, or if the function is not run at all; then no thread
                // is started.
                opened = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
            },
            error);
        if (!opened)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // The due times (monotonic ns) of every expiration sent for.
    std::vector<int64_t> Stop()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
        return m_due;
    }
    bool RealTime() const { return m_realTime; }

private:
    void Run()
    {
        // Asked for from the thread that waits and sends. The answer is kept so that the report
        // can tell which scheduling the baseline ran under.
        m_realTime = platform::RequestTimelyScheduling().realTime;
        std::vector<uint8_t> packet(SACN_PACKET_BYTES, 0);
        packet[0] = BASELINE_MARK;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(SACN_PORT);
        inet_pton(AF_INET, PrivateNetwork::RECEIVER_ADDRESS, &to.sin_addr);
        platform::MonotonicTimer timer;
        // Read before the timer is started, so a computed due time is never later than the
        // expiration it stands for.
        const int64_t start = static_cast<int64_t>(platform::MonotonicNanos());
        timer.StartPeriodic(static_cast<uint32_t>(TICK_NS / 1000));
        uint64_t fired = 0;
        while (!m_stop.load()) {
            // Gives the number of expirations since the last wait. Zero leads back to the stop
            // flag without sending.
            const uint64_t n = timer.Wait(200);
            if (n == 0)
                continue;
            // Expirations that were missed still move the due time on, but one packet goes out for
            // them all: after 4 fired, a wait that returns 2 sends one packet due at start + 600
            // ms.
            fired += n;
            ::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            m_due.push_back(start + static_cast<int64_t>(fired) * TICK_NS);
        }
        timer.Stop();
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realTime{false};
    std::thread m_thread;
    // Filled by the timer thread and read only after Stop has joined it, so it needs no lock.
    std::vector<int64_t> m_due;
};

struct Series {
    // One entry fewer than there are packets, since the first packet has no predecessor.
    std::vector<double> intervalsMs;  // between consecutive packets
    std::vector<double> toSendMs;     // from the due time of the tick (timer expiration) to arrival
    size_t packets = 0;
};

// Packets of one sender against the due times of their ticks: each packet belongs to the latest
// due time at or before it.
Series Measure(const std::vector<Arrival>& arrivals, bool baseline, int64_t firstDue, size_t dueCount)
{
    Series s;
    // Below zero until the sender's first packet has been seen.
    int64_t previous = -1;
    for (const Arrival& a : arrivals) {
        if (a.baseline != baseline)
            continue;
        ++s.packets;
        if (previous >= 0)
            s.intervalsMs.push_back(static_cast<double>(a.monoNs - previous) / 1e6);
        previous = a.monoNs;
        // A packet 250 ms after the first due time belongs to tick 2 and counts as 50 ms late. The
        // clamp keeps a packet before the first due time on tick 0, with a negative delay, and one
        // after the last tick on that last tick, where the delay can exceed 100 ms.
        const int64_t k = std::clamp<int64_t>((a.monoNs - firstDue) / TICK_NS, 0, static_cast<int64_t>(dueCount) - 1);
        s.toSendMs.push_back(static_cast<double>(a.monoNs - (firstDue + k * TICK_NS)) / 1e6);
    }
    return s;
}

struct RunResult {
    Series output, baseline;
    // Ticks the console clock ran during this run; main compares them with the packets received to
    // find lost frames.
    size_t ticks = 0;
    bool baselineRealTime = false;
    bool clockRealTime = false;
};

// One measured run. The receiver and the baseline start before the console's threads and the
// receiver stops last, so that packets at either end of the run are still taken.
RunResult RunFor(HeadlessConsole& console, PrivateNetwork& network, UdpReceiver& receiver, int seconds)
{
    RunResult result;
    const int64_t realToMono = RealtimeMinusMonotonic();
    ReceiverThread taker(receiver);
    taker.Start(realToMono);
    BaselineSender baseline;
    std::string error;
    if (!baseline.Start(network, &error))
        std::fprintf(stderr, "bench_output_regularity: no baseline sender: %s\n", error.c_str());
    // The counter goes on from run to run, so only the difference belongs to this one.
    const uint64_t ticksBefore = console.Clock().ticksRun.load();
    console.StartThreads();
    console.Transport().OnGo();
    const int64_t clockStart = static_cast<int64_t>(console.Workers().ClockStartNanos());
    // Half a tick is added so that the end falls between two ticks: 60 s ends at 60.05 s, and the
    // tick due at 60.0 s is not cut off by the stop.
    const uint64_t end =
        static_cast<uint64_t>(clockStart) + static_cast<uint64_t>(seconds) * 1'000'000'000ULL + TICK_NS / 2;
    while (platform::MonotonicNanos() < end)
        console.PumpMessages(50);
    result.clockRealTime = console.Workers().ClockRealTime();
    console.StopThreads();
    console.PumpMessages();
    result.ticks = console.Clock().ticksRun.load() - ticksBefore;
    const std::vector<int64_t> baselineDue = baseline.Stop();
    result.baselineRealTime = baseline.RealTime();
    usleep(300'000);  // the last packets reach the receiver
    const std::vector<Arrival> arrivals = taker.Stop();
    // The first tick is due one period after the clock starts, not at the start itself.
    result.output = Measure(arrivals, false, clockStart + TICK_NS, result.ticks);
    if (!baselineDue.empty())
        result.baseline = Measure(arrivals, true, baselineDue.front(), baselineDue.size());
    return result;
}

// Unicast from the sender's address to the one where the receiver listens, so every output packet
// reaches the same socket as the baseline's.
SacnInitRecord UnicastSettings()
{
    SacnInitRecord r = NewSacnInitRecord();
    r.universe = 1;
    r.enabled = 1;
    r.validated = 1;
    r.mode = SACN_MODE_UNICAST;
    std::strcpy(r.localAddressText, PrivateNetwork::SENDER_ADDRESS);
    std::strcpy(r.unicastTargetText, PrivateNetwork::RECEIVER_ADDRESS);
    return r;
}

// Compares only what exceeds the nominal period: 100.4 ms against 100.2 ms is a ratio of 2, where
// the plain quotient would be 1.002. The floor of 0.001 keeps the divisor above zero.
double Above100(double ms)
{
    return std::max(ms - 100.0, 0.001);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    // Stops one short of the last argument, so a value always follows the option. Text that is no
    // number becomes 0 and is raised to 1 second.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    unsetenv("DISPLAY");
    PrivateNetwork network;
    EngineTestSite site;
    std::string error;
    if (!network.Create("outreg", &error) || !site.Prepare("outreg", &error)) {
        std::fprintf(stderr, "bench_output_regularity: %s (a network namespace needs root)\n", error.c_str());
        return 1;
    }
    const SacnInitRecord settings = UnicastSettings();
    site.SaveSettings(settings);
    UdpReceiver receiver;
    if (!receiver.Open(network, PrivateNetwork::RECEIVER_ADDRESS, SACN_PORT, &error)) {
        std::fprintf(stderr, "bench_output_regularity: %s\n", error.c_str());
        return 1;
    }

    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_output_regularity: cannot allocate the console records\n");
        return 1;
    }
    BuildEndlessShow(console);
    // The engine starts from a thread inside the network, so that it runs there.
    const std::string engine = ProgramFolder() + "/DrivexS";
    // Stays false both when RunInside fails and when the engine does not start, so one check
    // covers the two.
    bool started = false;
    network.RunInside([&] { started = console.StartEngine(engine); }, &error);
    if (!started) {
        std::fprintf(stderr, "bench_output_regularity: %s did not start %s\n", engine.c_str(), error.c_str());
        KillEngine();
        return 1;
    }

    // The undisturbed run comes first, before the busy threads exist. The same engine and console
    // serve both runs.
    const RunResult idle = RunFor(console, network, receiver, seconds);
    CoreLoad load;
    load.Start();
    const RunResult loaded = RunFor(console, network, receiver, seconds);
    load.Stop();
    console.StopEngine();
    KillEngine();

    const double p99Idle = Percentile(idle.output.intervalsMs, 0.99);
    const double baseP99Idle = Percentile(idle.baseline.intervalsMs, 0.99);
    const double worstLoaded = Percentile(loaded.output.intervalsMs, 1.0);
    const double baseWorstLoaded = Percentile(loaded.baseline.intervalsMs, 1.0);
    // The counts are unsigned, so more packets than ticks must give 0 and not wrap round: 602
    // packets for 600 ticks lose none.
    const size_t lost = loaded.ticks > loaded.output.packets ? loaded.ticks - loaded.output.packets : 0;
    const double toSendP99 = Percentile(loaded.output.toSendMs, 0.99);
    const double baseToSendP99 = std::max(Percentile(loaded.baseline.toSendMs, 0.99), 0.001);
    std::printf("BENCH output_interval_p99_idle %.3f ms ratio=%.2f target=1.5\n", p99Idle,
                Above100(p99Idle) / Above100(baseP99Idle));
    std::printf("BENCH output_interval_worst_loaded %.3f ms ratio=%.2f target=1.5\n", worstLoaded,
                Above100(worstLoaded) / Above100(baseWorstLoaded));
    // The ratio is the share of ticks without a packet; a run with no ticks at all counts as a
    // total loss.
    std::printf("BENCH output_frames_lost_loaded %zu frames ratio=%.4f target=0\n", lost,
                loaded.ticks ? static_cast<double>(lost) / static_cast<double>(loaded.ticks) : 1.0);
    std::printf("BENCH output_tick_to_send_p99_loaded %.3f ms ratio=%.2f target=2\n", toSendP99,
                toSendP99 / baseToSendP99);
    // std::pair deduces const char* for both names, which gives the list a single element type
    // despite their different lengths.
    for (const auto& [name, r] : {std::pair{"idle", &idle}, std::pair{"loaded", &loaded}}) {
        const size_t runLost = r->ticks > r->output.packets ? r->ticks - r->output.packets : 0;
        std::printf("# %s: %zu packets for %zu ticks (%zu lost, %zu extra); intervals p50 %.3f p99 %.3f worst %.3f ms; "
                    "tick to send p50 %.3f p99 %.3f worst %.3f ms; baseline %zu packets, intervals p50 %.3f p99 %.3f "
                    "worst %.3f ms, timer to send p99 %.3f ms; clock %s, baseline %s\n",
                    name, r->output.packets, r->ticks, runLost,
                    r->output.packets > r->ticks ? r->output.packets - r->ticks : 0,
                    Percentile(r->output.intervalsMs, 0.5), Percentile(r->output.intervalsMs, 0.99),
                    Percentile(r->output.intervalsMs, 1.0), Percentile(r->output.toSendMs, 0.5),
                    Percentile(r->output.toSendMs, 0.99), Percentile(r->output.toSendMs, 1.0), r->baseline.packets,
                    Percentile(r->baseline.intervalsMs, 0.5), Percentile(r->baseline.intervalsMs, 0.99),
                    Percentile(r->baseline.intervalsMs, 1.0), Percentile(r->baseline.toSendMs, 0.99),
                    r->clockRealTime ? "real-time" : "best effort", r->baselineRealTime ? "real-time" : "best effort");
    }
    std::printf("# %d s per run, %zu busy threads in the loaded run\n", seconds, load.Threads());
    // The exit status tells only whether the bench could run; a missed target does not change it.
    return 0;
}
