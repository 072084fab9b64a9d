// The regularity of Nodeward's DMX test: its 81 ArtDmx as a node receives them, beside a plain
// loop of 100 ms pumped waits on the same thread sending the same bytes to the same node. The
// dialog runs in a private network namespace (local 2.1.34.51, node 2.0.0.10, both on a veth pair
// of that namespace), configured through its manual dialog, the DMX test started as its button
// starts it. The node is a socket bound to the node's address, read on a thread of its own.
//
//   bench_nodeward_dmx_interval   (needs root for the namespace and a display: run under Xvfb)
#include "bench/common/Figures.h"
#include "configurators/Nodeward/ConfigDialogs.h"
#include "configurators/Nodeward/NodewardDlg.h"
#include "configurators/Nodeward/NodewardIds.h"
#include "configurators/Nodeward/NodewardTestSupport.h"
#include "console/screen/ColorBrushTable.h"
#include "engines/artnet/ArtDmxPacket.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "toolshared/InterfaceSettings.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "ui/UiApp.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nodeward::testing::PutAddress;
using nodeward::testing::TopModal;
using Clock = std::chrono::steady_clock;
constexpr const char* kLocal = "2.1.34.51";
constexpr const char* kNode = "2.0.0.10";
constexpr int kStepMs = 100;

sockaddr_in ArtNetAddress(const char* text)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(artnet::ARTNET_PORT);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

int BoundSocket(const char* address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = ArtNetAddress(address);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The node: the arrival time of every ArtDmx sent to its address, until stopped.
class Node {
public:
    bool Start()
    {
        m_fd = BoundSocket(kNode);
        if (m_fd < 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    // The arrivals so far, taken away.
    std::vector<Clock::time_point> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_arrivals, {});
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals.size();
    }

private:
    void Run()
    {
        uint8_t buffer[1024];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            const Clock::time_point at = Clock::now();
            // ArtDmx: "Art-Net\0", then OpCode 0x5000 low byte first.
            if (n >= 18 && std::memcmp(buffer, "Art-Net", 8) == 0 && buffer[8] == 0x00 && buffer[9] == 0x50) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_arrivals.push_back(at);
            }
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_arrivals;
};

std::vector<double> IntervalsMs(const std::vector<Clock::time_point>& arrivals)
{
    std::vector<double> out;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        out.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    return out;
}

// The same packets as the dialog's test (same levels, same waits), from a plain loop.
bool SendPlainLoop()
{
    const int fd = BoundSocket(kLocal);
    if (fd < 0)
        return false;
    const sockaddr_in node = ArtNetAddress(kNode);
    artnet::ArtDmxPacket packet;
    packet.Build(1);
    uint8_t levels[artnet::DMX_SLOT_COUNT] = {};
    bool ok = true;
    for (int i = 0; i < nodeward::DMX_TEST_PACKETS && ok; ++i) {
        if (i < nodeward::DMX_TEST_PACKETS - 1)
            platform::WaitPumping(kStepMs);
        std::memset(levels, nodeward::DmxTestLevel(i), nodeward::DMX_TEST_CHANNELS);
        packet.SetLevels(levels);
        ok = sendto(fd, packet.Bytes(), packet.Size(), 0, reinterpret_cast<const sockaddr*>(&node), sizeof node) ==
             static_cast<ssize_t>(packet.Size());
    }
    close(fd);
    return ok;
}

// The dialog configured by hand to the node and its DMX test run once; false when it did not end
// within a minute.
bool RunDialogTest()
{
    nodeward::CNodewardDlg dialog;
    if (!dialog.Create(nullptr))
        return false;
    int stage = 0;
    bool done = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    ui::CallbackTimer driver([&] {
        if (Clock::now() > deadline) {
            if (wxDialog* top = TopModal())
                top->EndModal(wxID_CANCEL);
            return;
        }
        wxDialog* top = TopModal();
        if (stage == 0 && top == &dialog) {
            ++stage;
            dialog.PostCommand(nodeward::IDC_NODEWARD_MANUAL);
        } else if (auto* manual = dynamic_cast<nodeward::CManualConfigDialog*>(top); stage == 1 && manual) {
            ++stage;
            PutAddress(manual->NodeEntry(), kNode);
            PutAddress(manual->LocalEntry(), kLocal);
            manual->PostCommand(ui::IDOK);
        } else if (stage == 2 && top == &dialog && dialog.ConfigState() == nodeward::CONFIG_PREPARED) {
            ++stage;
            dialog.PostCommand(nodeward::IDC_NODEWARD_CHECK_DMX);
        } else if (stage == 3 && top == &dialog && !dialog.Busy() && dialog.OperationsEnded() == 1) {
            done = true;
            dialog.EndDialog(ui::IDCANCEL);
        }
    });
    driver.StartEvery(20);
    dialog.RunModal();
    driver.Stop();
    return done;
}

bool EnterNamespace(const std::string& name)
{
    const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
    return entered;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "nodeward_dmx_interval: no display (run under Xvfb)\n");
        return 1;
    }
    netsvc::testing::TestNetworkNamespace network;
    std::string error;
    if (!network.Create("bnw", &error) ||
        !network.AddVethPair("bnw0", std::string(kLocal) + "/8", nullptr, "bnw1", std::string(kNode) + "/8", &error) ||
        !EnterNamespace(network.Name())) {
        std::fprintf(stderr, "nodeward_dmx_interval: no private network (%s)\n", error.c_str());
        return 1;
    }
    // A settings folder and a user store of this run alone.
    std::string pattern = (fs::temp_directory_path() / "nodeward-dmx-XXXXXX").string();
    const char* madeFolder = mkdtemp(pattern.data());
    if (!madeFolder)
        return 1;
    const std::string folder = madeFolder;
    fs::create_directories(folder + "/main/System/ApplData");
    setenv("BREVANTOR_USER_REG", (folder + "/user.reg").c_str(), 1);
    platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
    platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE,
                                        platform::RegValue::FromString(folder + "/main"));

    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit() || CreateColorBrushes() != 1)
        return 1;
    Node node;
    if (!node.Start()) {
        std::fprintf(stderr, "nodeward_dmx_interval: the node's address cannot be bound\n");
        return 1;
    }
    const bool plainSent = SendPlainLoop();
    platform::WaitPumping(2000, [&] { return node.Count() >= std::size_t(nodeward::DMX_TEST_PACKETS); });
    const std::vector<double> plain = IntervalsMs(node.Take());
    const bool dialogRan = RunDialogTest();
    platform::WaitPumping(2000, [&] { return node.Count() >= std::size_t(nodeward::DMX_TEST_PACKETS); });
    const std::vector<double> tested = IntervalsMs(node.Take());
    node.Stop();
    TheColorBrushTable().Release();
    wxEntryCleanup();
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    const std::size_t expected = nodeward::DMX_TEST_PACKETS - 1;
    if (!plainSent || !dialogRan || plain.size() != expected || tested.size() != expected) {
        std::fprintf(stderr, "nodeward_dmx_interval: %zu plain and %zu test intervals (of %zu)%s\n", plain.size(),
                     tested.size(), expected, dialogRan ? "" : ", the dialog's test did not end");
        return 1;
    }
    const double p99 = bench::Percentile(tested, 0.99), base = bench::Percentile(plain, 0.99);
    std::printf("BENCH nodeward_dmx_interval_p99 %.1f ms ratio=%.2f target=1.2\n", p99, base > 0 ? p99 / base : 0.0);
    return 0;
}
