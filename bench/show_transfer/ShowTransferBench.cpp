// A 254 MB show sent from Packetpost to Packetdock over the loopback of a network namespace,
// beside socat copying the same file over the same loopback in the same run. The transfer is
// stop-and-wait in 8 KB blocks and the receiver fsyncs the show before it counts it received, so
// the figure is the price of that safety against a bare stream copy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "companions/showtransfer/ShowTransferProtocol.h"
#include "companions/showtransfer/testsupport/TransferSite.h"

namespace {

using namespace showtransfertest;
using netsvc::testing::BackgroundProgram;
using Clock = std::chrono::steady_clock;

constexpr std::size_t SHOW_BYTES = 254u * 1000 * 1000;
constexpr int RUNS = 3;
constexpr char PEER[] = "127.0.0.1";

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

using bench::Median;

// One transfer through the two programs; seconds from the sender's start to both results, or a
// negative value when it failed.
double TimeTransfer(TransferSite& site)
{
    BackgroundProgram receiver, sender;
    if (!site.StartReceiver(receiver, PEER, "Big") || !site.WaitListening())
        return -1;
    const auto start = Clock::now();
    if (!site.StartSender(sender, PEER, "Big", SHOW_BYTES, SHOW_ACTION_STORE))
        return -1;
    const auto sent = site.Sender().NextResult(600000);
    const auto received = site.Receiver().NextResult(600000);
    const double seconds = Seconds(start);
    if (!sent || !received || sent->wParam != SHOWXFER_SENT || received->wParam != SHOWXFER_RECEIVED) {
        std::fprintf(stderr, "transfer failed:\n%s%s", sender.Log().c_str(), receiver.Log().c_str());
        return -1;
    }
    return seconds;
}

// The same bytes copied by socat over the same loopback into the receiver's folder.
double TimeCopy(TransferSite& site)
{
    const std::string copy = site.ReceiverShows() + "/copy.bin";
    BackgroundProgram listener;
    const std::vector<std::string> ns = site.Network().ExecPrefix();
    std::vector<std::string> listen = ns;
    listen.insert(listen.end(), {"socat", "-u", "TCP-LISTEN:9493,reuseaddr", "CREATE:" + copy});
    if (!listener.Start(listen, site.Folder() + "/socat-listen.log"))
        return -1;
    // Wait until socat listens.
    for (int i = 0; i < 500; ++i) {
        std::string out;
        std::vector<std::string> ss = ns;
        ss.insert(ss.end(), {"ss", "-Hltn"});
        netsvc::testing::RunProgram(ss, &out);
        if (out.find(":9493") != std::string::npos)
            break;
    }
    std::vector<std::string> send = ns;
    send.insert(send.end(), {"socat", "-u", "OPEN:" + site.SenderShows() + "/Big.bvw", "TCP:127.0.0.1:9493"});
    const auto start = Clock::now();
    if (netsvc::testing::RunProgram(send) != 0 || listener.Wait(600000) != 0)
        return -1;
    return Seconds(start);
}

}  // namespace

int main()
{
    TransferSite site;
    std::string error;
    if (!site.Create("bench", &error)) {
        std::fprintf(stderr, "# show_transfer skipped: %s\n", error.c_str());
        return 0;
    }
    if (!WriteBytes(site.SenderShows() + "/Big.bvw", PatternBytes(SHOW_BYTES, 17))) {
        std::fprintf(stderr, "cannot write the show\n");
        return 1;
    }
    std::vector<double> transfers, copies;
    for (int run = 0; run < RUNS; ++run) {
        const double copy = TimeCopy(site);
        const double transfer = TimeTransfer(site);
        if (copy <= 0 || transfer <= 0)
            return 1;
        copies.push_back(copy);
        transfers.push_back(transfer);
    }
    const double transfer = Median(transfers), copy = Median(copies);
    std::printf("BENCH show_transfer %.2f s ratio=%.2f target=10\n", transfer, transfer / copy);
    return 0;
}
