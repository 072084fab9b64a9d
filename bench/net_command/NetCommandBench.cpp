// A network channel level command from a peer socket to the level in the live state: the
// datagram sent, the OSC socket's notice handled by the main dialog as the network service hands
// it over (receive, then get), the command parsed and the level editor's apply under the
// transport's guard, until the level reads back. Beside it, in the same run, a bare UDP echo over
// the same socket pair (peer to console and back), the ratio of the two p99 figures. Also counts
// the heap allocations inside the handler per datagram.
//
//   bench_net_command [--runs N]   N commands (default 2000)
#include "platform/testsupport/CountedAllocations.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/MainDialogHost.h"
#include "console/core/PlaybackGuard.h"
#include "console/setup/NetworkSetup.h"
#include "platform/MessageNumbers.h"
#include "platform/Timer.h"
#include "ui/SocketWatch.h"
#include "ui/WindowHandle.h"

namespace {

int g_console = -1;
uint8_t g_received[256];
int g_receivedLength = 0;

int BoundSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return fd;
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 1000) == 1;
}

// The network service's two calls over the console's socket.
int Receive()
{
    if (!Readable(g_console))
        return 0;
    const ssize_t got = recv(g_console, g_received, sizeof g_received, MSG_DONTWAIT);
    g_receivedLength = got > 0 ? static_cast<int>(got) : 0;
    return got > 0 ? 1 : 0;
}

int Get(uint8_t* buffer, unsigned size, int* length)
{
    std::memset(buffer, 0, size);
    const int n = std::min<int>(g_receivedLength, static_cast<int>(size));
    std::memcpy(buffer, g_received, static_cast<size_t>(n));
    *length = n;
    return 1;
}

void BuildShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1);
    console.Restart();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 2000, 10);
    bench::PrivateRuntime runtime("netcommand");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_net_command: no display (run under Xvfb)\n");
        return 0;
    }
    sockaddr_in consoleAddress{}, peerAddress{};
    g_console = BoundSocket(consoleAddress);
    const int peer = BoundSocket(peerAddress);
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildShow);
        if (!failed.empty() || g_console < 0 || peer < 0 || host.Dialog() == nullptr) {
            std::fprintf(stderr, "bench_net_command: %s\n", failed.empty() ? "no sockets" : failed.c_str());
            status = 1;
        } else {
            CMainDialog* dialog = host.Dialog();
            HeadlessConsole& console = host.Console();
            NetworkServiceCalls calls;
            calls.receiveOscPacket = &Receive;
            calls.getOscPacket = &Get;
            MainConsoleContext().networkCalls = &calls;
            ConsoleNetwork().NetworkAvailable.store(1);
            dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
            ui::PumpEvents(100);
            auto level = [&] {
                TransportAccess access(console.Transport().Guard());
                return console.Transport().Live().currentCueLayer.source[0];
            };
            std::vector<double> echo, command;
            uint64_t allocations = 0;
            char text[64];
            uint8_t back[256];
            for (int i = 0; i < runs; ++i) {
                // The bare echo: peer to console, console back to peer.
                uint64_t t0 = platform::MonotonicNanos();
                sendto(peer, "/brevantor/x\n", 13, 0, reinterpret_cast<sockaddr*>(&consoleAddress),
                       sizeof consoleAddress);
                if (Readable(g_console)) {
                    const ssize_t got = recv(g_console, back, sizeof back, 0);
                    sendto(g_console, back, static_cast<size_t>(std::max<ssize_t>(got, 0)), 0,
                           reinterpret_cast<sockaddr*>(&peerAddress), sizeof peerAddress);
                    if (Readable(peer))
                        recv(peer, back, sizeof back, 0);
                }
                echo.push_back(static_cast<double>(platform::MonotonicNanos() - t0) / 1e3);
                // The command: a level that differs from the last one.
                const int wanted = 1 + i % 254;
                const int length = std::snprintf(text, sizeof text, "/brevantor/channel/1/level/@%d\n", wanted);
                t0 = platform::MonotonicNanos();
                sendto(peer, text, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&consoleAddress),
                       sizeof consoleAddress);
                platform::testing::allocationsCounted = 0;
                platform::testing::countingAllocations = true;
                dialog->OnOscUdpEvent(ui::FD_READ);
                platform::testing::countingAllocations = false;
                allocations += platform::testing::allocationsCounted.load();
                const bool reached = level() == wanted;
                command.push_back(static_cast<double>(platform::MonotonicNanos() - t0) / 1e3);
                if (!reached)
                    status = 1;
                if (i % 50 == 0)
                    ui::PumpEvents(0);
            }
            MainConsoleContext().networkCalls = nullptr;
            ConsoleNetwork().NetworkAvailable.store(0);
            const double echoP99 = bench::Percentile(echo, 0.99), commandP99 = bench::Percentile(command, 0.99);
            const double perDatagram = static_cast<double>(allocations) / runs;
            std::printf("BENCH net_command_p99 %.1f us ratio=%.2f target=3\n", commandP99,
                        echoP99 > 0 ? commandP99 / echoP99 : 0.0);
            std::printf("BENCH net_command_allocations %.2f per_datagram ratio=%.2f target=0\n", perDatagram,
                        perDatagram);
            std::printf("# %d commands; p50 %.1f us beside an echo p50 %.1f us, p99 %.1f us%s\n", runs,
                        bench::Percentile(command, 0.5), bench::Percentile(echo, 0.5), echoP99,
                        status == 0 ? "" : "; some levels never arrived");
        }
    }
    if (g_console >= 0)
        close(g_console);
    if (peer >= 0)
        close(peer);
    bench::StopToolkit();
    return status;
}
