// From a note-on 101 played by a JACK peer to the GO it runs in the main dialog: the MIDI engine
// (Notepump on a dummy JACK server), the console's endpoint, the desktop frame's relay, the main
// dialog's MIDI input and the transport, observed when the transport state turns to GO. Beside
// it, for the same notes, the engine's hop alone: the note's arrival at the console's endpoint
// (the relay-only midi_in path of bench_midi_link). The ratio is the first over the second, both
// at the 99th percentile. Runs on the display it is given (Xvfb).
//
//   bench_midi_note_to_go [--notes N]      N notes (default 300)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/core/CueTransport.h"
#include "console/core/MidiPortLines.h"
#include "console/records/ConsoleMessages.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "platform/Timer.h"
#include "ui/WindowHandle.h"

namespace {

using bench::PumpUntil;

std::atomic<uint64_t> g_arrival{0};
std::atomic<ConsoleWindow> g_frame{nullptr};

// Cue 1 and cue 2 flip channel 1 in one tick each, cue 2 linking back to cue 1: every GO is a
// short fade, for as many notes as wanted.
void BuildFlipShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1)->levels[0] = 255;
    console.AddCue(2.0f, 1)->levels[0] = 0;
    console.Show().cues.load()[2].link = 1.0f;
    console.Restart();
}

// Spins on the transport state from its own thread: the time it first shows GO once armed.
class GoWatch {
public:
    explicit GoWatch(const LiveOutputState& live) : m_live(live) {}
    ~GoWatch() { Stop(); }
    void Start()
    {
        m_thread = std::thread([this] {
            while (!m_stop.load(std::memory_order_acquire)) {
                if (m_armed.load(std::memory_order_acquire) &&
                    (m_live.transportState.load(std::memory_order_acquire) & TRANSPORT_GO)) {
                    m_seen.store(platform::MonotonicMicros(), std::memory_order_release);
                    m_armed.store(false, std::memory_order_release);
                }
                std::this_thread::yield();
            }
        });
    }
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    void Arm()
    {
        m_seen.store(0);
        m_armed.store(true, std::memory_order_release);
    }
    uint64_t Seen() const { return m_seen.load(std::memory_order_acquire); }

private:
    const LiveOutputState& m_live;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_seen{0};
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv)
{
    const int notes = bench::IntOption(argc, argv, "--notes", 300, 10);
    bench::PrivateRuntime runtime("midinotego");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_midi_note_to_go: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        miditest::JackServer server;
        miditest::JackMidiPeer peer;
        bench::MainDialogHost host(runtime);
        MidiEngineLink link;
        link.SetProgramPath(platform::ExecutableFolder() + "/../bin/Notepump");
        std::string failed = host.Open(&BuildFlipShow);
        if (failed.empty() && (!server.Start(64) || !peer.Open("bench", {}, {"Keys"})))
            failed = "no JACK server";
        if (failed.empty()) {
            const std::string ins = "Keys";
            ParseMidiPortLines(ins.c_str(), ins.size() + 1, link.pendingInputs);
            const auto frame = reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(DesktopFrame)));
            g_frame.store(frame);
            // The endpoint hands each note on to the frame as it does by itself, noting its arrival.
            ConsoleEndpoint().SetShortInHandler([](uint64_t, uint64_t lParam) {
                g_arrival.store(platform::MonotonicMicros());
                PostConsoleMessage(g_frame.load(), WM_MIDI_ENGINE, MIDIMSG_SHORT_IN, static_cast<int64_t>(lParam));
            });
            if (!link.StartMidiEngine(frame) || link.Send(MIDICMD_OPEN_INPUTS).result != 1)
                failed = "the MIDI link did not come up";
            link.Send(MIDICMD_INPUTS_COMPLETE);
            if (failed.empty() && !PumpUntil([&] { return peer.SourceConnections(0) > 0; }, 5000))
                failed = "the engine's input is not connected";
        }
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_midi_note_to_go: %s\n", failed.c_str());
            status = 1;
        } else {
            HeadlessConsole& console = host.Console();
            console.Transport().midiStatusFlags.store(MIDI_STATUS_INPUT);
            GoWatch watch(console.Live());
            watch.Start();
            std::vector<double> toGo, toEndpoint;
            int missed = 0;
            for (int i = 0; i < notes + 20; ++i) {
                PumpUntil([&] { return console.Live().transportState.load() == TRANSPORT_IDLE; }, 5000);
                ui::PumpEvents(5);
                watch.Arm();
                g_arrival.store(0);
                const uint64_t sent = platform::MonotonicMicros();
                peer.Send(0, {0x90, 101, 64});
                if (!PumpUntil([&] { return watch.Seen() != 0 && g_arrival.load() != 0; }, 2000)) {
                    ++missed;
                    continue;
                }
                if (i < 20)
                    continue;  // warm-up
                toGo.push_back(static_cast<double>(watch.Seen() - sent) / 1000.0);
                toEndpoint.push_back(static_cast<double>(g_arrival.load() - sent) / 1000.0);
            }
            watch.Stop();
            if (toGo.empty()) {
                status = 1;
            } else {
                const double go99 = bench::Percentile(toGo, 0.99), in99 = bench::Percentile(toEndpoint, 0.99);
                std::printf("BENCH midi_note_to_go_p99 %.2f ms ratio=%.3f target=1.2\n", go99,
                            in99 > 0 ? go99 / in99 : 0.0);
                std::printf("# %zu notes; to GO p50 %.2f ms, worst %.2f ms; relay-only midi_in p50 %.2f ms, "
                            "p99 %.2f ms; %d notes missed\n",
                            toGo.size(), bench::Percentile(toGo, 0.5), bench::Percentile(toGo, 1.0),
                            bench::Percentile(toEndpoint, 0.5), in99, missed);
                // A note the dummy server lost in an overrun is left out, as bench_midi_link does.
                if (missed)
                    std::fprintf(stderr, "bench_midi_note_to_go: %d notes ran no GO within 2 s\n", missed);
            }
        }
        ConsoleEndpoint().SetShortInHandler({});
        if (link.Running())
            link.StopMidiEngine();
        ConsoleEndpoint().Close();
        peer.Close();
    }
    bench::StopToolkit();
    return status;
}
