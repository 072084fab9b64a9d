// How regular Streamward's check ramp is: the 258 packets of a broadcast check, sent by the dialog
// on its 100 ms window timer, timed where they arrive; beside it, a bare window timer at 100 ms
// sending the same 638 bytes on the same kind of socket (bound to the adapter's address, port
// 5568). The figure is the 99th percentile of the intervals; the ratio is against the bare timer's.
// Everything runs inside two network namespaces of the benchmark's own (root), on a display (Xvfb).
#include "bench/common/Figures.h"
#include "configurators/Streamward/StreamwardDlg.h"
#include "configurators/Streamward/StreamwardIds.h"
#include "console/screen/ColorBrushTable.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "platform/Timer.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/init.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr const char* kLocal = "10.204.0.1";
// The last address of the /24 that main gives swb0, so packets sent here are subnet broadcasts and
// reach the peer's end of the link.
constexpr const char* kBroadcast = "10.204.0.255";

sockaddr_in Address(const char* text)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sacn::SACN_PORT);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// Takes the datagrams at the far end of the link on a thread, with their arrival times.
class Arrivals {
public:
    // The socket is made inside the peer's namespace, where it stays.
    bool Open(netsvc::testing::TestNetworkNamespace& peer)
    {
        // Carries the outcome out of the lambda by reference; it is true only when both socket and
        // bind worked. On false no thread is started, and the destructor closes a descriptor that
        // was made.
        bool bound = false;
        peer.RunInside([&] {
            m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any = Address("0.0.0.0");
            bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
        });
        if (!bound)
            return false;
        // Receiving gives up after 200000 µs, 0.2 s, so on a silent link the thread gets back to
        // checking m_stop about five times a second. Without it recv could block for good, and the
        // destructor's join with it.
        timeval wait{0, 200000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        m_thread = std::thread([this] {
            uint8_t buffer[1024];
            while (!m_stop)
                if (recv(m_fd, buffer, sizeof buffer, 0) > 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_times.push_back(platform::MonotonicNanos());
                }
        });
        return true;
    }
    ~Arrivals()
    {
        // Stop, join, then close: the descriptor must stay open until the thread has left recv.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times.size();
    }
    // The intervals in milliseconds, and the list emptied.
    std::vector<double> TakeIntervals()
    {
        // N arrivals give N - 1 intervals: times of 0, 100 and 201 ms give 100 and 101. Starting
        // at index 1 yields an empty result for no arrivals or one. Emptying the list keeps the
        // pause between the two ramps from counting as an interval and starts Count again at zero
        // for the second.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> ms;
        for (std::size_t i = 1; i < m_times.size(); ++i)
            ms.push_back(static_cast<double>(m_times[i] - m_times[i - 1]) / 1e6);
        m_times.clear();
        return ms;
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<uint64_t> m_times;
};

// The bare timer: the same packet, the same socket, the same period, nothing else.
bool BareTimerRamp(Arrivals& arrivals)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const sockaddr_in local = Address(kLocal), to = Address(kBroadcast);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false;
    sacn::E131Packet packet;
    packet.Build(1, sacn::BUILT_IN_SOURCE_CID);
    int sent = 0;
    // The callback names the very timer it is handed to; that works because it first runs after
    // StartEvery, when the timer is fully built.
    ui::CallbackTimer timer([&] {
        uint8_t levels[sacn::DMX_SLOT_COUNT] = {};
        packet.SetLevels(levels);
        sendto(fd, packet.Bytes(), packet.Size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        packet.AdvanceSequence();
        if (++sent == streamward::RAMP_PACKETS)
            timer.Stop();
    });
    timer.StartEvery(streamward::RAMP_PERIOD_MS);
    // The wait ends on arrivals, not sends, and must pump because the timer's callback comes
    // through the event loop. At 100 ms a packet, 258 packets take about 25.8 s, well inside the
    // 120 s limit.
    platform::WaitPumping(120000, [&] { return arrivals.Count() >= std::size_t(streamward::RAMP_PACKETS); });
    // Needed when the wait times out: the timer would otherwise go on sending through a closed
    // descriptor.
    timer.Stop();
    close(fd);
    return arrivals.Count() >= std::size_t(streamward::RAMP_PACKETS);
}

bool StreamwardRamp(Arrivals& arrivals, const std::string& main)
{
    SacnInitRecord record = NewSacnInitRecord();
    record.mode = SACN_MODE_BROADCAST;
    record.universe = 1;
    SetSettingsText(record.adapterName, "swb0");
    std::string error;
    if (!WriteSacnInitFile(main + "/System/ApplData/" + SACN_INIT_FILE_NAME, record, error))
        return false;
    streamward::CStreamwardDlg dialog;
    if (!dialog.Create(nullptr))
        return false;
    // RunModal blocks, so the check is driven from a one-shot timer that fires inside its loop: it
    // issues the command, pumps until a check has ended or 120 s pass, then ends the dialog, which
    // lets RunModal return.
    ui::CallbackTimer start([&] {
        dialog.RunCommand(streamward::IDC_STREAMWARD_CHECK);
        platform::WaitPumping(120000, [&] { return dialog.ChecksEnded() > 0; });
        dialog.EndDialog(ui::IDCANCEL);
    });
    start.StartOnce(200);
    dialog.RunModal();
    // Exactly RAMP_PACKETS must have gone out, so a partial ramp is rejected instead of being
    // measured.
    return !dialog.CheckFailed() && dialog.PacketsSent() == streamward::RAMP_PACKETS;
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr || geteuid() != 0) {
        std::printf("# bench_streamward_ramp: needs a display (Xvfb) and root for its network namespace\n");
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / ("streamward-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "main/System/ApplData");
    setenv("BREVANTOR_USER_REG", (folder / "user.reg").c_str(), 1);
    platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
    platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE,
                                        platform::RegValue::FromString((folder / "main").string()));
    int status = 1;
    {
        // Declared before the entry, so that on leaving the block the entry is destroyed first and
        // the namespaces after it.
        netsvc::testing::TestNetworkNamespace network, peer;
        netsvc::testing::NamespaceEntry inside;
        std::string error;
        ui::UiApp::PrepareEnvironment();
        wxApp::SetInstance(new ui::UiApp());
        int toolkitArgc = 1;
        // The order matters: both namespaces must exist before the veth pair joins them, the
        // carrier wait needs the link, and entering comes before the sending sockets are made,
        // since a socket belongs to the namespace of the thread that creates it.
        if (network.Create("swbench", &error) && peer.Create("swbpeer", &error) &&
            network.AddVethPair("swb0", std::string(kLocal) + "/24", &peer, "swb1", "10.204.0.2/24", &error) &&
            network.WaitForCarrier("swb0", &error) && inside.Enter(network.Name()) && wxEntryStart(toolkitArgc, argv) &&
            wxTheApp->CallOnInit() && CreateColorBrushes()) {
            Arrivals arrivals;
            if (arrivals.Open(peer) && BareTimerRamp(arrivals)) {
                const std::vector<double> bare = arrivals.TakeIntervals();
                if (StreamwardRamp(arrivals, (folder / "main").string())) {
                    // The dialog counts packets as sent; the last of them may still be on the way
                    // to the receiving thread, so up to 2 s is allowed.
                    platform::WaitPumping(2000,
                                          [&] { return arrivals.Count() >= std::size_t(streamward::RAMP_PACKETS); });
                    const std::vector<double> ramp = arrivals.TakeIntervals();
                    const double p99 = bench::Percentile(ramp, 0.99), baseline = bench::Percentile(bare, 0.99);
                    std::printf("BENCH streamward_ramp_interval_p99 %.2f ms ratio=%.3f target=1.2\n", p99,
                                p99 / baseline);
                    std::printf("# %zu intervals (bare timer p99 %.2f ms over %zu)\n", ramp.size(), baseline,
                                bare.size());
                    status = 0;
                }
            }
            TheColorBrushTable().Release();
            wxTheApp->OnExit();
            wxEntryCleanup();
        }
        if (status != 0)
            std::fprintf(stderr, "bench_streamward_ramp: the ramp could not be measured %s\n", error.c_str());
    }
    std::error_code ignored;
    // The error_code form reports failure without throwing, so a failed cleanup leaves the status
    // as measured.
    fs::remove_all(folder, ignored);
    return status;
}
