// How long a frame takes from the console's SENDDMX to the network engine's packet on the wire.
//
// The console side sets SENDDMX and notes the time; the packet's time is the capture's kernel
// timestamp (tshark on the namespace's loopback), so the figure spans the event, the engine's
// wake-up, the packet fill and the send. Each frame waits for its packet before the next goes,
// so that no two frames merge into one wake-up. The baseline, measured in the same run and the
// same namespace, is the round trip of a bare UDP datagram of the same size over the loopback.
//
//   bench_net_send [--frames N]   (default 10000; needs root for the private namespace)
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engines/testsupport/EngineTestSite.h"
#include "engines/testsupport/NetPeers.h"

namespace {

using namespace enginetest;

constexpr double TARGET_P99_US = 1000.0;

double RealtimeSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double MonotonicMicros()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * values.size()));
    return values[at];
}

struct Baseline {
    double p50 = 0, p99 = 0;
};

// Round trips of a datagram of packetSize bytes between two loopback sockets inside the network.
bool MeasureLoopbackRoundTrip(PrivateNetwork& network, int count, std::size_t packetSize, Baseline& out)
{
    std::vector<double> trips;
    std::string error;
    const bool entered = network.RunInside(
        [&] {
            const int a = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int b = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sockaddr_in addrA = any, addrB = any;
            socklen_t len = sizeof any;
            ::bind(a, reinterpret_cast<sockaddr*>(&addrA), sizeof addrA);
            ::bind(b, reinterpret_cast<sockaddr*>(&addrB), sizeof addrB);
            ::getsockname(a, reinterpret_cast<sockaddr*>(&addrA), &len);
            ::getsockname(b, reinterpret_cast<sockaddr*>(&addrB), &len);
            std::vector<uint8_t> datagram(packetSize, 0x5A), echo(2048);
            for (int i = 0; i < count; ++i) {
                const double start = MonotonicMicros();
                ::sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addrB), sizeof addrB);
                const ssize_t got = ::recv(b, echo.data(), echo.size(), 0);
                ::sendto(b, echo.data(), static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&addrA),
                         sizeof addrA);
                ::recv(a, echo.data(), echo.size(), 0);
                trips.push_back(MonotonicMicros() - start);
            }
            ::close(a);
            ::close(b);
        },
        &error);
    if (!entered) {
        std::fprintf(stderr, "# cannot enter the namespace: %s\n", error.c_str());
        return false;
    }
    out.p50 = Percentile(trips, 50);
    out.p99 = Percentile(trips, 99);
    return true;
}

struct EngineCase {
    const char* name;  // of the BENCH lines
    const char* program;
    uint16_t port;
    std::size_t indexOffset;  // where slots 1 and 2 (the frame number) stand in the packet
};

void WriteEngineSettings(EngineTestSite& site, const EngineCase& c)
{
    if (c.port == 5568) {
        SacnInitRecord r = NewSacnInitRecord();
        r.universe = 1;
        r.enabled = 1;
        r.mode = SACN_MODE_UNICAST;
        SetSettingsText(r.localAddressText, PrivateNetwork::SENDER_ADDRESS);
        SetSettingsText(r.unicastTargetText, PrivateNetwork::RECEIVER_ADDRESS);
        site.SaveSettings(r);
    } else {
        ArtNetInitRecord r = NewArtNetInitRecord();
        r.mode = ARTNET_MODE_MANUAL;
        site.SaveSettings(r);
        DmxDevDetectRecord& d = site.Block().dmxDetect;
        d.artNetNodeAddress = inet_addr(PrivateNetwork::RECEIVER_ADDRESS);
        d.artNetPortAddress = 1;
        d.localAddress = inet_addr(PrivateNetwork::SENDER_ADDRESS);
    }
}

// Latencies in microseconds from SENDDMX to the captured packet, one per frame.
bool MeasureEngine(PrivateNetwork& network, const EngineCase& c, int frames, std::vector<double>& latencies)
{
    std::string error;
    EngineTestSite site;
    PacketCapture capture;
    UdpReceiver receiver;
    if (!site.Prepare(std::string("bench-") + c.program, &error) || !site.CreateLink(&error) ||
        !receiver.Open(network, PrivateNetwork::RECEIVER_ADDRESS, c.port, &error) ||
        !capture.Start(network, "lo", site.Folder(), &error) ||
        !site.StartEngine(c.program, network.Inside({}), &error)) {
        std::fprintf(stderr, "# %s: %s\n", c.program, error.c_str());
        return false;
    }
    if (!site.Initialise()) {
        std::fprintf(stderr, "# %s did not initialise\n%s", c.program, site.EngineLog().c_str());
        return false;
    }
    WriteEngineSettings(site, c);
    if (site.Command(ENGINE_CMD_OPEN).value_or(0) != 1) {
        std::fprintf(stderr, "# %s did not open\n%s", c.program, site.EngineLog().c_str());
        return false;
    }

    std::vector<double> sentAt(static_cast<std::size_t>(frames));
    std::vector<uint8_t> levels(512, 0), packet;
    for (int i = 0; i < frames; ++i) {
        levels[0] = static_cast<uint8_t>(i & 0xFF);
        levels[1] = static_cast<uint8_t>(i >> 8);
        sentAt[static_cast<std::size_t>(i)] = RealtimeSeconds();
        site.SendFrame(levels);
        if (!receiver.Receive(packet, 2000)) {
            std::fprintf(stderr, "# %s: frame %d never arrived\n", c.program, i);
            return false;
        }
    }
    site.Quit();

    std::vector<CapturedPacket> packets;
    if (!capture.Stop(static_cast<std::size_t>(frames), packets, &error)) {
        std::fprintf(stderr, "# capture: %s\n", error.c_str());
        return false;
    }
    for (const CapturedPacket& p : packets) {
        if (p.dstPort != c.port || p.payload.size() < c.indexOffset + 2)
            continue;
        const std::size_t frame = p.payload[c.indexOffset] | (p.payload[c.indexOffset + 1] << 8);
        if (frame < sentAt.size())
            latencies.push_back((p.time - sentAt[frame]) * 1e6);
    }
    if (latencies.size() != static_cast<std::size_t>(frames))
        std::fprintf(stderr, "# %s: %zu of %d frames matched in the capture\n", c.program, latencies.size(), frames);
    return !latencies.empty();
}

void Report(const std::string& name, double figure, double baseline, double target)
{
    std::printf("BENCH %s %.1f us ratio=%.2f target=%.0f\n", name.c_str(), figure, baseline > 0 ? figure / baseline : 0,
                target);
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
    }
    PrivateNetwork network;
    std::string error;
    if (!network.Create("bench", &error)) {
        // Nothing may be sent outside a private network: without one there is nothing to measure.
        std::fprintf(stderr, "# bench_net_send skipped: %s\n", error.c_str());
        return 0;
    }
    Baseline baseline;
    if (!MeasureLoopbackRoundTrip(network, frames, 638, baseline))
        return 1;
    std::printf("BENCH net_send_udp_loopback_rtt_p50 %.1f us ratio=1.00 target=-\n", baseline.p50);
    std::printf("BENCH net_send_udp_loopback_rtt_p99 %.1f us ratio=1.00 target=-\n", baseline.p99);

    const EngineCase cases[] = {{"net_send_sacn", "DrivexS", 5568, 126}, {"net_send_artnet", "DrivexE", 6454, 18}};
    int status = 0;
    for (const EngineCase& c : cases) {
        std::vector<double> latencies;
        if (!MeasureEngine(network, c, frames, latencies)) {
            status = 1;
            continue;
        }
        Report(std::string(c.name) + "_p50", Percentile(latencies, 50), baseline.p50, TARGET_P99_US);
        Report(std::string(c.name) + "_p99", Percentile(latencies, 99), baseline.p99, TARGET_P99_US);
    }
    return status;
}
