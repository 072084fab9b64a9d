// The raw port's trigger and the remote-control keypad under load: 1,000 keypad datagrams and
// 1,000 trigger datagrams a second for 10 s from a peer socket on 127.0.0.1 to two sockets whose
// notices the socket watcher posts to the running main dialog, which takes each as the network
// service hands it over (receive, then get) and runs it. The keypad texts mark channels and set
// levels (".n", "/n", "@n"); one trigger in a hundred begins with "G" (a GO), the rest with a
// blank (activity only). Meanwhile the playback tick's lateness is logged, beside the same
// measure on the idle console first, and the heap allocations of the datagram path (each notice
// from the first receive to the handler's return) are counted per datagram handled. The drawing
// the edited levels bring about runs at the display's own rate and is counted apart, for the
// record only.
//
//   bench_remote_datagrams [--seconds N]   (default 10)
#include "platform/testsupport/CountedAllocations.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/MainDialogHost.h"
#include "console/core/PlaybackClock.h"
#include "console/setup/NetworkSetup.h"
#include "platform/MessageNumbers.h"
#include "platform/Timer.h"
#include "ui/SocketWatch.h"
#include "ui/WindowHandle.h"

namespace {

// The tick period in nanoseconds, 100 ms, against which TickLog::Lateness sets the logged times.
constexpr uint64_t TICK_NS = 100'000'000;

// Holds one datagram at a time: Receive fills the buffer, Get copies it out, and the next Receive
// replaces it. Handling is counted in Get, so a datagram that was received but not fetched does
// not count as handled.
struct Receiver {
    int fd = -1;
    sockaddr_in address{};
    uint8_t buffer[256] = {};
    int length = 0;
    uint64_t handled = 0;

    // Binds to port 0, so the system picks a free port; getsockname then writes that port back
    // into address, which the senders use as their target.
    bool Open()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Asks for 4 MiB so that datagrams can queue while the dialog is busy with something else.
        // The kernel may grant less, and the result is not tested. This local hides the member of
        // the same name.
        const int buffer = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    }
    // Returns 1 with a datagram in the buffer, and 0 when none was waiting, when it was empty or
    // when it was too long.
    int Receive()
    {
        // MSG_TRUNC makes recv report the datagram's full length even when it did not fit: 300
        // bytes give 300, which is above 256, so length becomes 0 and the cut-off text is not
        // passed on.
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        ui::RearmSocket(fd);
        length = got > 0 && got <= static_cast<ssize_t>(sizeof buffer) ? static_cast<int>(got) : 0;
        return length > 0 ? 1 : 0;
    }
    int Get(uint8_t* out, unsigned size, int* outLength)
    {
        // Clearing first leaves a zero after the text whenever it is shorter than out. A text of
        // size bytes or more is cut to size and has no ending zero, so callers must go by
        // outLength.
        std::memset(out, 0, size);
        const int n = std::min<int>(length, static_cast<int>(size));
        std::memcpy(out, buffer, static_cast<size_t>(n));
        *outLength = n;
        ++handled;
        return 1;
    }
};

// Globals because the functions below take no context argument and have no other way to reach
// their socket.
Receiver g_raw;
Receiver g_remote;

int ReceiveRaw()
{
    return g_raw.Receive();
}
int GetRaw(uint8_t* out, unsigned size, int* length)
{
    return g_raw.Get(out, size, length);
}
// Gives the address in host byte order, unlike Open, which converts it with htonl. It is a
// constant because the peer sends from this machine.
int RawSource(uint32_t* address)
{
    *address = INADDR_LOOPBACK;
    return 1;
}
int ReceiveRemote()
{
    return g_remote.Receive();
}
int GetRemote(uint8_t* out, unsigned size, int* length)
{
    return g_remote.Get(out, size, length);
}

// The tick's start times, logged by the clock's measuring hook.
struct TickLog {
    // Allocated up front so that Record does no heap work inside a tick. 4,096 ticks at 100 ms
    // last about 410 seconds; later ones are dropped.
    std::vector<uint64_t> times = std::vector<uint64_t>(4096, 0);
    std::atomic<size_t> count{0};
    static void Record(void* context)
    {
        auto* log = static_cast<TickLog*>(context);
        // Relaxed is enough for the writer's own counter. The release store below pairs with the
        // acquire loads in the load thread: whoever sees count i + 1 also sees times[i].
        const size_t i = log->count.load(std::memory_order_relaxed);
        if (i < log->times.size()) {
            log->times[i] = platform::MonotonicNanos();
            log->count.store(i + 1, std::memory_order_release);
        }
    }
    // Each tick's lateness (ms) against the schedule of the first tick in [from, to).
    std::vector<double> Lateness(size_t from, size_t to) const
    {
        // The tick at from is the reference and yields no figure itself, so the result has to -
        // from - 1 values, or none for an empty range. With from 0, tick 3 logged 303 ms after
        // tick 0 is 3 ms late; an early tick comes out negative, hence the signed casts.
        std::vector<double> late;
        for (size_t k = from + 1; k < to; ++k)
            late.push_back(static_cast<double>(static_cast<int64_t>(times[k] - times[from]) -
                                               static_cast<int64_t>((k - from) * TICK_NS)) /
                           1e6);
        return late;
    }
};

// Cue i has one channel at full, index i % 16, so cue 16 uses index 0 and cue 17 index 1.
void BuildShow(HeadlessConsole& console)
{
    for (int i = 1; i <= 50; ++i)
        console.AddCue(static_cast<float>(i), 5)->levels[i % 16] = 255;
    console.Restart();
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = bench::IntOption(argc, argv, "--seconds", 10, 1);
    bench::PrivateRuntime runtime("remotedgrams");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        // Without a display there is nothing to measure, so the program says so and ends with 0
        // rather than as a failure.
        std::printf("# bench_remote_datagrams: no display (run under Xvfb)\n");
        return 0;
    }
    const int peer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int status = 0;
    {
        // The inner block makes the host go away before StopToolkit is called at the end.
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildShow);
        if (!failed.empty() || peer < 0 || !g_raw.Open() || !g_remote.Open() || host.Dialog() == nullptr) {
            std::fprintf(stderr, "bench_remote_datagrams: %s\n", failed.empty() ? "no sockets" : failed.c_str());
            status = 1;
        } else {
            CMainDialog* dialog = host.Dialog();
            // Lives in this branch while the console context holds its address, so the pointer is
            // set back to null before the branch ends.
            NetworkServiceCalls calls;
            calls.receiveRawPacket = &ReceiveRaw;
            calls.getRawPacket = &GetRaw;
            calls.getRawPacketSource = &RawSource;
            calls.receiveRemoteCommand = &ReceiveRemote;
            calls.getRemoteCommand = &GetRemote;
            MainConsoleContext().networkCalls = &calls;
            MainConsoleContext().NetworkSetup.rawTriggerMode = 1;
            MainConsoleContext().NetworkSetup.remoteControlMode = 2;
            ConsoleNetwork().NetworkAvailable.store(1);

            // Each kind of datagram once through its handler, its heap allocations counted.
            const auto probe = [&](Receiver& to, const char* text, bool raw) {
                // The sockets are not watched yet, so nothing but the direct handler call below
                // takes this datagram. The short sleep gives it time to arrive.
                sendto(peer, text, std::strlen(text), 0, reinterpret_cast<const sockaddr*>(&to.address),
                       sizeof to.address);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                platform::testing::allocationsCounted = 0;
                platform::testing::countingAllocations = true;
                if (raw)
                    dialog->OnRawUdpEvent(ui::FD_READ);
                else
                    dialog->OnRemoteUdpEvent(ui::FD_READ);
                platform::testing::countingAllocations = false;
                std::printf("# \"%s\": %llu allocations in its handler\n", text,
                            static_cast<unsigned long long>(platform::testing::allocationsCounted.load()));
                // Lets work the handler left to the event loop run after counting has stopped, so
                // it is not charged to this text or the next.
                ui::PumpEvents(20);
            };
            probe(g_remote, ".5", false);
            probe(g_remote, "/9", false);
            probe(g_remote, "@50", false);
            probe(g_raw, " trigger", true);
            probe(g_raw, "G trigger", true);
            // The five probes went through Get as well; left in, they would raise handled without
            // being in sent.
            g_raw.handled = g_remote.handled = 0;
            ui::WatchSocket(g_raw.fd, ui::HandleOf(dialog), WM_RAW_UDP_EVENT, ui::FD_READ);
            ui::WatchSocket(g_remote.fd, ui::HandleOf(dialog), WM_REMOTE_UDP_EVENT, ui::FD_READ);

            TickLog log;
            PlaybackClock& clock = host.Console().Clock();
            // The context goes in before the function, so that a tick starting in between cannot
            // call Record without its log.
            clock.hooks.context = &log;
            clock.hooks.tickStarted = &TickLog::Record;

            // Both are tick counts, used later as positions in the log: the idle part is [0,
            // idleEnd), the loaded part [idleEnd, loadEnd).
            std::atomic<size_t> idleEnd{0}, loadEnd{0};
            std::atomic<uint64_t> sent{0};
            std::atomic<bool> sending{false};
            // Sets the phases of the run: five idle seconds, about 50 ticks, then the load, then
            // half a second to drain. The sending flag tells the marks thread when the load starts
            // and ends.
            std::thread load([&] {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                idleEnd = log.count.load(std::memory_order_acquire);
                sending = true;
                char text[32];
                auto next = std::chrono::steady_clock::now();
                const auto end = next + std::chrono::seconds(seconds);
                uint64_t n = 0;
                // One keypad and one trigger datagram every millisecond.
                while (next < end) {
                    int length = 0;
                    // Channels stay within 1 to 512 and levels within 0 to 100. The first texts
                    // are ".1", "/8", "@2", ".4" and "/29".
                    switch (n % 3) {
                    case 0:
                        length = std::snprintf(text, sizeof text, ".%d", static_cast<int>(1 + n % 512));
                        break;
                    case 1:
                        length = std::snprintf(text, sizeof text, "/%d", static_cast<int>(1 + (n * 7) % 512));
                        break;
                    default:
                        length = std::snprintf(text, sizeof text, "@%d", static_cast<int>(n % 101));
                        break;
                    }
                    // Counted only when the whole text was accepted, so the ratio at the end
                    // compares with what was really sent.
                    if (sendto(peer, text, static_cast<size_t>(length), 0,
                               reinterpret_cast<const sockaddr*>(&g_remote.address), sizeof g_remote.address) == length)
                        ++sent;
                    const char* trigger = n % 100 == 0 ? "G trigger" : " trigger";
                    const size_t triggerLength = std::strlen(trigger);
                    if (sendto(peer, trigger, triggerLength, 0, reinterpret_cast<const sockaddr*>(&g_raw.address),
                               sizeof g_raw.address) == static_cast<ssize_t>(triggerLength))
                        ++sent;
                    ++n;
                    // The schedule moves on by exactly 1 ms whatever the delay, and the loop tests
                    // the schedule, not the clock. A late wake-up is caught up, so 10 seconds give
                    // 10,000 rounds and 20,000 datagrams.
                    next += std::chrono::milliseconds(1);
                    std::this_thread::sleep_until(next);
                }
                // Gives queued datagrams time to be handled before the end is marked; the ticks of
                // this half second belong to the loaded part.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                loadEnd = log.count.load(std::memory_order_acquire);
                sending = false;
            });
            // The dialog's own event loop runs the whole while. Each socket notice is handed to the
            // dialog's handler here, its allocations counted while the load runs; the whole
            // process's allocations of the same while (the drawing among them) are kept apart.
            std::atomic<bool> counting{false};
            // Plain integers, since they are changed only from the event loop's callbacks and read
            // after the loop has returned.
            uint64_t allocations = 0;
            uint64_t processAllocations = 0;
            const auto onNotice = [&](ui::UiMessageEvent& event) {
                const bool raw = event.Id() == WM_RAW_UDP_EVENT;
                // Other messages are passed on with Skip. The two socket notices are not, so the
                // dialog's own binding does not run the same handler a second time.
                if (!raw && event.Id() != WM_REMOTE_UDP_EVENT) {
                    event.Skip();
                    return;
                }
                // Counting is on during the handler in any case and goes back to its former state
                // after it. If the counter goes from 40 to 43 during the load, 3 is added to
                // allocations; outside the load the counter is put back to 40.
                const bool count = counting.load(std::memory_order_relaxed);
                const uint64_t before = platform::testing::allocationsCounted.load();
                platform::testing::countingAllocations = true;
                if (raw)
                    dialog->OnRawUdpEvent(event.LParam());
                else
                    dialog->OnRemoteUdpEvent(event.LParam());
                platform::testing::countingAllocations = count;
                if (count)
                    allocations += platform::testing::allocationsCounted.load() - before;
                else
                    platform::testing::allocationsCounted = before;
            };
            dialog->Bind(ui::EVT_UI_MESSAGE, onNotice);
            std::thread marks([&] {
                while (!sending.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Posted to the event loop so that the counter is reset between two events and not
                // in the middle of a handler.
                wxTheApp->CallAfter([&] {
                    platform::testing::allocationsCounted = 0;
                    counting = true;
                    platform::testing::countingAllocations = true;
                });
                while (sending.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Ends the counting and then the event loop, which is what lets OnRun below
                // return.
                wxTheApp->CallAfter([&] {
                    counting = false;
                    platform::testing::countingAllocations = false;
                    processAllocations = platform::testing::allocationsCounted.load();
                    wxTheApp->ExitMainLoop();
                });
            });
            wxTheApp->OnRun();
            // Both threads use locals of this block by reference, so they must have ended before
            // the block does.
            marks.join();
            load.join();
            // The hook points at log, which dies with this block, so it is taken off the clock
            // first; then the sockets stop posting before their handler is unbound.
            clock.hooks.tickStarted = nullptr;
            ui::UnwatchSocket(g_raw.fd);
            ui::UnwatchSocket(g_remote.fd);
            dialog->Unbind(ui::EVT_UI_MESSAGE, onNotice);
            MainConsoleContext().networkCalls = nullptr;
            ConsoleNetwork().NetworkAvailable.store(0);

            const uint64_t handled = g_raw.handled + g_remote.handled;
            const double idleP99 = bench::Percentile(log.Lateness(0, idleEnd.load()), 0.99);
            const double loadedP99 = bench::Percentile(log.Lateness(idleEnd.load(), loadEnd.load()), 0.99);
            // What the load adds to the idle lateness, not below 0: idle 0.40 ms and loaded 0.65
            // ms give 0.25 ms. With a target of 1 ms, the ratio printed for it is the same number.
            const double extra = std::max(0.0, loadedP99 - idleP99);
            const double perDatagram = handled ? static_cast<double>(allocations) / static_cast<double>(handled) : 0;
            // With 20,000 sent, 19,980 handled give 0.999, so the target leaves room for 20 lost
            // datagrams.
            std::printf("BENCH remote_datagrams_handled %llu datagrams ratio=%.4f target=0.999\n",
                        static_cast<unsigned long long>(handled),
                        sent ? static_cast<double>(handled) / static_cast<double>(sent.load()) : 0.0);
            std::printf("BENCH remote_tick_late_p99 %.2f ms ratio=%.2f target=1\n", extra, extra / 1.0);
            std::printf("BENCH remote_heap_allocations %.3f per_datagram ratio=%.3f target=0\n", perDatagram,
                        perDatagram);
            std::printf("# sent %llu; ticks idle %zu, loaded %zu; tick lateness p99 idle %.2f ms, loaded %.2f ms; "
                        "%llu allocations on the datagram path, %llu in the whole process (the drawing among "
                        "them) in the loaded run\n",
                        static_cast<unsigned long long>(sent.load()), idleEnd.load(), loadEnd.load() - idleEnd.load(),
                        idleP99, loadedP99, static_cast<unsigned long long>(allocations),
                        static_cast<unsigned long long>(processAllocations));
            if (loadEnd.load() <= idleEnd.load())
                std::printf("# no playback tick ran: the lateness figure is empty\n");
        }
    }
    // Reached on the failed path too, where a socket that was not opened still has -1 and is
    // passed over.
    if (g_raw.fd >= 0)
        close(g_raw.fd);
    if (g_remote.fd >= 0)
        close(g_remote.fd);
    if (peer >= 0)
        close(peer);
    bench::StopToolkit();
    return status;
}
