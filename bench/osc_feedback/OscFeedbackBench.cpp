// The time a GO's network feedback takes from the button to a loopback socket: the feedback
// address built and queued in the transport's mailbox, taken as the OSC send thread takes it,
// measured for its length and sent, then received. Beside it, in the same run and on the same two
// sockets, a bare sendto and recv of a 28-byte datagram.
//
//   bench_osc_feedback [--count N]   (default 10000)
#include "console/setup/NetworkFeedback.h"

#include "console/core/HeadlessConsole.h"
#include "console/core/OscPacket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

int LoopbackSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return fd;
}

double Micros(Clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 10000;
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        count = std::max(1, std::atoi(argv[2]));
    sockaddr_in to{}, from{};
    const int receiver = LoopbackSocket(to);
    const int sender = LoopbackSocket(from);
    HeadlessConsole console;
    if (receiver < 0 || sender < 0 || !console.Ready()) {
        std::printf("# bench_osc_feedback: no loopback socket or console\n");
        return 1;
    }
    console.AddCue(1.0f, 10);
    console.Restart();
    CueTransport& transport = console.Transport();
    transport.Services().sendNetworkFeedback = &SendTransportNetworkFeedback;
    transport.networkFeedbackOn.store(1);

    std::vector<double> feedback, bare;
    feedback.reserve(static_cast<size_t>(count));
    bare.reserve(static_cast<size_t>(count));
    uint8_t buffer[256];
    const uint8_t plain[28] = "/Brevantor/Playback/Go";
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        // The feedback path: what the GO button and the OSC send thread do for it.
        Clock::time_point start = Clock::now();
        SendNetworkFeedback(transport, NETFB_GO, 0, 0, 0, 0.0f);
        OscSendQueue queue;
        if (transport.OscFeedback().Take(queue)) {
            for (int e = 0; e < queue.count; ++e) {
                const int length = OscPacketLength(queue.entries[e].bytes);
                sendto(sender, queue.entries[e].bytes, static_cast<size_t>(length), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
        if (recv(receiver, buffer, sizeof buffer, 0) != 28)
            ++lost;
        feedback.push_back(Micros(start));

        start = Clock::now();
        sendto(sender, plain, sizeof plain, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        recv(receiver, buffer, sizeof buffer, 0);
        bare.push_back(Micros(start));
    }
    const double p50 = Percentile(feedback, 0.5), p99 = Percentile(feedback, 0.99);
    const double base50 = Percentile(bare, 0.5), base99 = Percentile(bare, 0.99);
    std::printf("BENCH osc_feedback_p50 %.1f us ratio=%.2f target=3\n", p50, base50 > 0 ? p50 / base50 : 0);
    std::printf("BENCH osc_feedback_p99 %.1f us ratio=%.2f target=5\n", p99, base99 > 0 ? p99 / base99 : 0);
    std::printf("# bare sendto and recv p50 %.1f us, p99 %.1f us; %d of %d feedback datagrams not 28 bytes\n", base50,
                base99, lost, count);
    close(receiver);
    close(sender);
    return lost == 0 ? 0 : 1;
}
