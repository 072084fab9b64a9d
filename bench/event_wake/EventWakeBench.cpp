// Cross-process wake latency of a named event (the console setting SENDDMX for its engine), side
// by side with a pipe ping-pong between the same two processes as the baseline.
//
// The bench starts itself again as the echo process. Each round trip is one wake each way: the
// figure is half the round trip. Event and pipe rounds alternate in chunks so that drift of the
// machine (frequency, other load) falls on both alike.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/Timer.h"

using namespace platform;

namespace {

constexpr int CHUNK = 1000;
constexpr int CHUNKS = 20;
constexpr int WARM_UP = 500;

bool PipeByte(int writeFd, int readFd)
{
    char b = 1;
    return write(writeFd, &b, 1) == 1 && read(readFd, &b, 1) == 1;
}

int Echo(const std::string& base, int pingRead, int pongWrite, int rounds)
{
    NamedEvent ping, pong;
    if (!ping.Open(base + ".ping") || !pong.Open(base + ".pong"))
        return 3;
    for (int chunk = 0; chunk < rounds / CHUNK; ++chunk) {
        for (int i = 0; i < CHUNK; ++i)
            if (!ping.Wait(-1) || !pong.Set())
                return 4;
        for (int i = 0; i < CHUNK; ++i) {
            char b;
            if (read(pingRead, &b, 1) != 1 || write(pongWrite, &b, 1) != 1)
                return 5;
        }
    }
    return 0;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--echo")
        return Echo(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));

    const std::string base = "bench-event-wake-" + std::to_string(getpid());
    NamedEvent ping, pong;
    int toEcho[2], fromEcho[2];
    if (!ping.Create(base + ".ping") || !pong.Create(base + ".pong") || pipe(toEcho) != 0 || pipe(fromEcho) != 0) {
        std::fprintf(stderr, "bench_event_wake: cannot create events or pipes\n");
        return 1;
    }
    const int rounds = CHUNK * (CHUNKS + 1);  // the first chunk of each kind warms up
    ChildProcess echo;
    if (!echo.Spawn({"/proc/self/exe", "--echo", base, std::to_string(toEcho[0]), std::to_string(fromEcho[1]),
                     std::to_string(rounds)})) {
        std::fprintf(stderr, "bench_event_wake: cannot start the echo process\n");
        return 1;
    }
    std::vector<double> eventUs, pipeUs;
    for (int chunk = 0; chunk <= CHUNKS; ++chunk) {
        for (int i = 0; i < CHUNK; ++i) {
            const uint64_t t0 = MonotonicNanos();
            if (!ping.Set() || !pong.Wait(10000)) {
                std::fprintf(stderr, "bench_event_wake: the echo process stopped answering events\n");
                echo.Kill();
                return 1;
            }
            if (chunk > 0 || i >= WARM_UP)
                eventUs.push_back(static_cast<double>(MonotonicNanos() - t0) / 2000.0);
        }
        for (int i = 0; i < CHUNK; ++i) {
            const uint64_t t0 = MonotonicNanos();
            if (!PipeByte(toEcho[1], fromEcho[0])) {
                std::fprintf(stderr, "bench_event_wake: the echo process stopped answering the pipe\n");
                echo.Kill();
                return 1;
            }
            if (chunk > 0 || i >= WARM_UP)
                pipeUs.push_back(static_cast<double>(MonotonicNanos() - t0) / 2000.0);
        }
    }
    echo.Wait(10000);
    for (const auto& [label, p] : {std::pair{"p50", 0.50}, std::pair{"p99", 0.99}}) {
        const double ev = Percentile(eventUs, p), base = Percentile(pipeUs, p);
        std::printf("BENCH event_wake_%s %.2f us ratio=%.2f target=1.5\n", label, ev, ev / base);
    }
    std::printf("# pipe baseline p50 %.2f us, p99 %.2f us; %zu wakes each\n", Percentile(pipeUs, 0.5),
                Percentile(pipeUs, 0.99), eventUs.size());
    return echo.ExitCode() == 0 ? 0 : 1;
}
