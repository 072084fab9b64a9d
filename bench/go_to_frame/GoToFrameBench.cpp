// From a click on GO to the first frame it changes in DrivexV's block: the real button under a
// real pointer click (timed from its release reaching the button), the main dialog's command, the transport, the next
// playback tick and the hand-off to the engine, read back from the block as an onlooker maps it (read-only, as
// `enginectl watch` does). The clicks fall at random points of the tick, so the figure is about
// half a tick period at the median and a whole one at the top; the ratio is against the tick
// period measured in the same run. Runs on the display it is given (Xvfb).
//
//   bench_go_to_frame [--clicks N]      N clicks on GO (default 200)
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include <wx/uiaction.h>

#include "bench/common/Figures.h"
#include "bench/common/MainDialogHost.h"
#include "engines/common/contract/EngineObjectName.h"
#include "platform/SharedMemory.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"

namespace {

// Cue 1 brings channel 1 to full and cue 2 takes it out, each in one tick, and cue 2 links back
// to cue 1: every GO changes the frame, for as many clicks as wanted.
void BuildFlipShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1)->levels[0] = 255;
    console.AddCue(2.0f, 1)->levels[0] = 0;
    console.Show().cues.load()[2].link = 1.0f;
    console.Restart();
}

// Watches the engine's block from its own thread and notes when its levels first differ from the
// frame they had when armed.
class FrameWatch {
public:
    bool Open() { return m_block.OpenReadOnly(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAPPED_SIZE); }
    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_stop = true;
        m_thread.join();
    }
    // Takes the frame now in the block as the one to leave.
    void Arm()
    {
        Read(m_armedLevels);
        m_changedAt.store(0);
        m_armed.store(true, std::memory_order_release);
    }
    // The time the frame changed since Arm, or 0 while it has not.
    uint64_t ChangedAt() const { return m_changedAt.load(std::memory_order_acquire); }

private:
    void Read(uint8_t* into) const
    {
        const volatile uint8_t* levels = m_block.As<const EngineSharedBlock>()->levels;
        for (int slot = 0; slot < ENGINE_CHANNEL_COUNT; ++slot)
            into[slot] = levels[slot];
    }
    void Run()
    {
        uint8_t now[ENGINE_CHANNEL_COUNT];
        const timespec pause{0, 100'000};
        while (!m_stop.load()) {
            if (m_armed.load(std::memory_order_acquire)) {
                Read(now);
                if (std::memcmp(now, m_armedLevels, sizeof now) != 0) {
                    m_changedAt.store(platform::MonotonicNanos(), std::memory_order_release);
                    m_armed.store(false);
                }
            }
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
    }

    platform::SharedMemory m_block;
    uint8_t m_armedLevels[ENGINE_CHANNEL_COUNT] = {};
    std::atomic<bool> m_armed{false};
    std::atomic<uint64_t> m_changedAt{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ui::PumpEvents(1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int clicks = bench::IntOption(argc, argv, "--clicks", 200, 1);
    bench::PrivateRuntime runtime("gotoframe");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_go_to_frame: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildFlipShow);
        FrameWatch watch;
        if (!failed.empty() || !watch.Open()) {
            std::fprintf(stderr, "bench_go_to_frame: %s\n", failed.empty() ? "the engine's block" : failed.c_str());
            status = 1;
        } else {
            watch.Start();
            HeadlessConsole& console = host.Console();
            wxWindow* go = host.Dialog()->FindWindow(facepack::IDC_MAIN_GO);
            wxUIActionSimulator pointer;
            const wxRect place = go->GetScreenRect();
            pointer.MouseMove(place.GetPosition() + wxPoint(place.width / 2, place.height / 2));
            ui::PumpEvents(100);
            // The click is the button's release, as it reaches the button: GO acts on it. The
            // simulator's own time to send the press and the release is left out.
            uint64_t released = 0;
            go->Bind(wxEVT_LEFT_UP, [&released](wxMouseEvent& event) {
                released = platform::MonotonicNanos();
                event.Skip();
            });
            std::vector<double> simulator;
            std::mt19937 random(20261218);
            std::uniform_int_distribution<int> phase(0, 100);
            std::vector<double> latencies;
            int missed = 0;
            const uint64_t ticksStart = console.Clock().ticksRun.load();
            const uint64_t wallStart = platform::MonotonicNanos();
            for (int i = 0; i < clicks; ++i) {
                // The last fade ended and its last frame is in the block; then a random part of a tick.
                const uint64_t ticks = console.Clock().ticksRun.load();
                PumpUntil([&] { return console.Live().transportState.load() == TRANSPORT_IDLE; }, 5000);
                PumpUntil([&] { return console.Clock().ticksRun.load() >= ticks + 3; }, 5000);
                const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
                PumpUntil([&] { return platform::MonotonicNanos() >= settle; }, 1000);
                watch.Arm();
                released = 0;
                const uint64_t pressed = platform::MonotonicNanos();
                pointer.MouseClick();
                simulator.push_back(static_cast<double>(platform::MonotonicNanos() - pressed) / 1e6);
                if (PumpUntil([&] { return released != 0 && watch.ChangedAt() != 0; }, 2000))
                    latencies.push_back(static_cast<double>(watch.ChangedAt() - released) / 1e6);
                else
                    ++missed;
            }
            const double tickMs =
                static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
            watch.Stop();
            const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
            std::printf("BENCH go_to_frame_p50 %.1f ms ratio=%.3f target=0.6\n", p50, p50 / tickMs);
            std::printf("BENCH go_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
            std::printf("# %zu of %d clicks changed the frame within 2 s; tick period %.2f ms measured; "
                        "best %.1f ms, p90 %.1f ms, worst %.1f ms; the pointer simulator took %.1f ms a click "
                        "(median); size class %d\n",
                        latencies.size(), clicks, tickMs, bench::Percentile(latencies, 0.0),
                        bench::Percentile(latencies, 0.9), bench::Percentile(latencies, 1.0),
                        bench::Percentile(simulator, 0.5), host.SizeClassIndex());
            status = missed == 0 ? 0 : 1;
        }
    }
    bench::StopToolkit();
    return status;
}
