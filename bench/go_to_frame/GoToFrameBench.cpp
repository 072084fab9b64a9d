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
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "engines/common/contract/EngineObjectName.h"
#include "platform/SharedMemory.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"

namespace {

using bench::FrameWatch;
using bench::PumpUntil;

// Cue 1 brings channel 1 to full and cue 2 takes it out, each in one tick, and cue 2 links back
// to cue 1: every GO changes the frame, for as many clicks as wanted.
void BuildFlipShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1)->levels[0] = 255;
    console.AddCue(2.0f, 1)->levels[0] = 0;
    console.Show().cues.load()[2].link = 1.0f;
    console.Restart();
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
