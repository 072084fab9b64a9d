// The console's network receive under load: 10,000 datagrams a second for 10 s, half to the OSC
// receive socket and half to the remote-control socket, from a peer in a private namespace, each
// taken on the user-interface thread from its notice as the main dialog takes it (receive, then
// get). Meanwhile a 100 ms timer of the same thread measures how late it fires, beside the same
// timer on the idle console first; and the heap allocations of the loaded run are counted per
// datagram handled.
//
//   bench_net_datagrams [--seconds N]   (default 10; needs root for the private namespaces)
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/testsupport/CountedAllocations.h"
#include "platform/MessageNumbers.h"
#include "ui/ResourceModule.h"
#include "ui/SocketWatch.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Entry points of Panelkit, filled by name in main and called only once all of them have been
// found. A signature here must match the library's own. For detect, open and remoteOpen main takes
// a return of 1 as success; the receive and get calls count as successful on any nonzero value.
struct Exports {
    int (*initialize)();
    int (*setMainParams)(uint32_t);
    int (*detect)();
    int (*count)();
    int (*open)(int, const void*);
    int (*close)();
    int (*oscReceive)();
    int (*getPacket)(uint8_t*, unsigned, int*);
    int (*getError)();
    int (*remoteOpen)(uint32_t);
    int (*remoteClose)();
    int (*remoteReceive)();
    int (*remoteGet)(uint8_t*, unsigned, int*);
};

// Folder holding libPanelkit.so. A non-empty BREVANTOR_LIB wins; otherwise the path comes from the
// running program, so /a/bin/bench gives /a/lib. If the link cannot be read, the result is "lib",
// relative to the working directory.
std::string LibraryDir()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return dir;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("lib") : (exe.parent_path().parent_path() / "lib").string();
}

// A 100 ms timer that keeps its worst lateness.
class LatenessTimer : public wxTimer {
public:
    void Begin()
    {
        m_last = Clock::now();
        worst = 0;
        Start(100);
    }
    // Lateness is the gap since the previous firing less the 100 ms period: a gap of 130 ms gives
    // 30. Since m_last moves to the actual firing time, one delay is not charged again to later
    // firings. A short gap gives a negative figure, which never replaces worst because that starts
    // at 0.
    void Notify() override
    {
        const Clock::time_point now = Clock::now();
        const double late = std::chrono::duration<double, std::milli>(now - m_last).count() - 100.0;
        worst = std::max(worst, late);
        m_last = now;
    }
    // Set back to 0 by main between the idle and the loaded phase, on the thread that runs Notify,
    // so it needs no lock.
    double worst = 0;

private:
    Clock::time_point m_last;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    // Only the exact form with two arguments is read; anything else keeps 10 s. Text that is no
    // number reads as 0 and is raised to 1.
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0)
        seconds = std::max(1, std::atoi(argv[2]));
    // A missing display or private network ends with status 0, so the bench counts as skipped and
    // not as failed.
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_net_datagrams: no display (run under Xvfb)\n");
        return 0;
    }
    netsvc::testing::TestNetworkNamespace console, peer;
    std::string error;
    if (!console.Create("bnc", &error) || !peer.Create("bnp", &error) ||
        !console.AddVethPair("con0", "10.79.1.1/24", &peer, "peer0", "10.79.1.2/24", &error)) {
        std::printf("# bench_net_datagrams: no private network (%s)\n", error.c_str());
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    // The application object must be set before wxEntryStart, which otherwise would make its own.
    wxApp::SetInstance(new ui::UiApp());
    // The toolkit is given the program's name alone: it refuses the bench's own options.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule module;
    Exports x{};
    // The chain stops at the first failure, so the message below reports that one.
    if (!module.Load(LibraryDir() + "/libPanelkit.so") ||
        !module.FindExport("Panelkit", "QZNSNV_Initialize", x.initialize, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_SetMainParams", x.setMainParams, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_DetectNetwork", x.detect, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_GetNetworkAdapterCount", x.count, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_OpenNetwork", x.open, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_CloseNetwork", x.close, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_OSC_ReceivePacket", x.oscReceive, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_OSC_GetPacket", x.getPacket, nullptr) ||
        !module.FindExport("Panelkit", "QZNSNV_GetError", x.getError, nullptr) ||
        !module.FindExport("Panelkit", "QZRMTCTRL_OpenRemoteControl", x.remoteOpen, nullptr) ||
        !module.FindExport("Panelkit", "QZRMTCTRL_CloseRemoteControl", x.remoteClose, nullptr) ||
        !module.FindExport("Panelkit", "QZRMTCTRL_ReceiveRmtCtrlCommand", x.remoteReceive, nullptr) ||
        !module.FindExport("Panelkit", "QZRMTCTRL_GetRmtCtrlCommand", x.remoteGet, nullptr)) {
        std::printf("# bench_net_datagrams: Panelkit not loaded: %s\n", module.Error().c_str());
        return 1;
    }
    // The frame is never shown. It only supplies the window handle that the library is given and
    // receives the notices bound below.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "network");
    const ui::WindowHandle window = ui::HandleOf(frame);
    // The settings block goes to open as raw bytes: three four-byte fields are set at offsets 28,
    // 32 and 36, and the rest stays zero. The receive port must equal the one the load thread
    // sends to.
    std::vector<uint8_t> setup(12396, 0);
    const int32_t sendPort = 9490, receivePort = 9491;
    const uint32_t flags = 0x100;
    std::memcpy(setup.data() + 28, &sendPort, 4);
    std::memcpy(setup.data() + 32, &receivePort, 4);
    std::memcpy(setup.data() + 36, &flags, 4);
    int opened = 0, remote = 0;
    x.initialize();
    x.setMainParams(window);
    // A socket stays in the network namespace it was created in, so only the opening has to run
    // inside; later calls can come from outside. If detect does not return 1, opened stays 0 and
    // the check below ends the run.
    console.RunInside([&] {
        if (x.detect() == 1)
            opened = x.open(0, setup.data());
        remote = x.remoteOpen(window);
    });
    int sender = -1;
    peer.RunInside([&] { sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
    if (opened != 1 || remote != 1 || sender < 0) {
        std::printf("# bench_net_datagrams: the console network did not open\n");
        return 1;
    }

    // What the main dialog does on a notice: everything waiting, a bounded batch at a time.
    uint64_t handled = 0;
    uint8_t buffer[256];
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if ((event.LParam() & 0xFFFF) != ui::FD_READ)
            return;
        // The limit of 64 returns control to the event loop, so that a steady stream cannot hold
        // back the timer being measured.
        for (int i = 0; i < 64; ++i) {
            int length = 0;
            if (event.Id() == WM_OSC_UDP_EVENT) {
                // Error 10035 ends the batch early. After any other failure the loop goes on to
                // the next of its 64 turns.
                if (x.oscReceive() && x.getPacket(buffer, sizeof buffer, &length))
                    ++handled;
                else if (x.getError() == 10035)
                    break;
            } else if (event.Id() == WM_REMOTE_UDP_EVENT) {
                if (x.remoteReceive() && x.remoteGet(buffer, sizeof buffer, &length))
                    ++handled;
                else
                    break;
            }
        }
    });

    LatenessTimer timer;
    double idleWorst = 0;
    uint64_t sent = 0, allocations = 0;
    // The load thread only sends and sleeps. Whatever touches the timer's figures or the
    // allocation count is handed to the user-interface thread through CallAfter.
    std::thread load([&] {
        // The first three seconds carry no traffic and give the idle figure.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        wxTheApp->CallAfter([&] {
            idleWorst = timer.worst;
            timer.worst = 0;
            platform::testing::allocationsCounted = 0;
            platform::testing::countingAllocations = true;
        });
        // Leaves the user-interface thread time to run the reset above before the first datagram
        // goes out.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sockaddr_in osc{}, rc{};
        osc.sin_family = rc.sin_family = AF_INET;
        inet_pton(AF_INET, "10.79.1.1", &osc.sin_addr);
        rc.sin_addr = osc.sin_addr;
        osc.sin_port = htons(9491);
        rc.sin_port = htons(9495);
        // An OSC message without arguments: the 22-character address is padded to 24 bytes and the
        // type tag "," to 4, which makes 28. The literal's own closing zero is not sent.
        const char datagram[] = "/Brevantor/Playback/Go\0\0,\0\0\0";
        auto next = Clock::now();
        const auto end = next + std::chrono::seconds(seconds);
        // Ten datagrams every millisecond, the two sockets in turn.
        while (next < end) {
            for (int i = 0; i < 10; ++i) {
                const sockaddr_in& to = (i % 2) ? rc : osc;
                if (sendto(sender, datagram, 28, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 28)
                    ++sent;
            }
            // The schedule advances by fixed steps, not from the current time, so a late wake-up
            // is followed by rounds without sleep until it has caught up. Ten seconds thus give
            // 10,000 rounds and 100,000 sends.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        // Lets datagrams still waiting be handled before counting stops and the main loop ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        wxTheApp->CallAfter([&] {
            platform::testing::countingAllocations = false;
            allocations = platform::testing::allocationsCounted.load();
            wxTheApp->ExitMainLoop();
        });
    });
    // Queued so that the timer starts once the event loop runs, and the start-up before it does
    // not count as lateness.
    wxTheApp->CallAfter([&] { timer.Begin(); });
    wxTheApp->OnRun();
    // After the join the load thread no longer writes sent, so it can be read without a lock.
    load.join();
    timer.Stop();
    const double loadedWorst = timer.worst;
    std::printf("BENCH net_datagrams_handled %llu datagrams ratio=%.4f target=0.999\n",
                static_cast<unsigned long long>(handled),
                sent ? static_cast<double>(handled) / static_cast<double>(sent) : 0);
    std::printf("BENCH net_ui_timer_late_worst %.1f ms ratio=%.2f target=0.5\n", loadedWorst, loadedWorst / 100.0);
    const double perDatagram = handled ? static_cast<double>(allocations) / static_cast<double>(handled) : 0;
    std::printf("BENCH net_heap_allocations %.2f per_datagram ratio=%.2f target=0\n", perDatagram, perDatagram);
    std::printf("# sent %llu; idle timer worst lateness %.1f ms; %llu allocations in the loaded run\n",
                static_cast<unsigned long long>(sent), idleWorst, static_cast<unsigned long long>(allocations));
    // Both sockets are closed before the window that receives their notices is destroyed.
    x.remoteClose();
    x.close();
    close(sender);
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
