// From a grand master drag to the first frame with the new level in DrivexV's block: a real
// drag of the panel's thumb (pressed on the thumb, carried to the other end of the fader, let go;
// timed from the first mouse message of the move reaching the fader), the word posted to the main
// dialog, the grand-master layer rescaled under the transport's guard, the next playback tick and
// the hand-off to the engine, read back from the block as an onlooker maps it (read-only, as
// `enginectl watch` does). The moves fall at random points of the tick; the ratio is against the
// tick period measured in the same run. Runs on the display it is given (Xvfb).
//
//   bench_gm_drag_to_frame [--runs N]      N drags (default 200)
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "console/views/grandmaster/GrandMasterModule.h"
#include "platform/Timer.h"
#include "ui/WindowHandle.h"

namespace {

using bench::FrameWatch;
using bench::PumpUntil;

void BuildShow(HeadlessConsole& console)
{
    CueRecord* cue = console.AddCue(1.0f, 0);
    if (cue != nullptr)
        cue->levels[0] = 255;
    console.Restart();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 1);
    bench::PrivateRuntime runtime("gmdrag");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_gm_drag_to_frame: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildShow);
        FrameWatch watch;
        CGrandMasterDialog* panel = nullptr;
        if (failed.empty() && host.Dialog() != nullptr) {
            host.Dialog()->GrandMaster().OpenPanel();
            PumpUntil(
                [&] {
                    panel = host.Dialog()->GrandMaster().Panel();
                    return panel != nullptr && panel->IsShownOnScreen();
                },
                5000);
        }
        if (!failed.empty() || !watch.Open() || panel == nullptr) {
            std::fprintf(stderr, "bench_gm_drag_to_frame: %s\n",
                         !failed.empty()    ? failed.c_str()
                         : panel == nullptr ? "no grand master panel"
                                            : "the engine's block");
            status = 1;
        } else {
            watch.Start();
            HeadlessConsole& console = host.Console();
            // Cue 1 on stage: output 1 at full under the grand master.
            console.Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
            PumpUntil([&] { return watch.Level(0) == 255; }, 5000);
            CGMSlider* fader = panel->Fader();
            // The drag's move: timed from the first mouse message that carries the thumb away.
            uint64_t moved = 0;
            bool timing = false;
            fader->Bind(wxEVT_MOTION, [&](wxMouseEvent& event) {
                if (timing && moved == 0 && fader->Dragging())
                    moved = platform::MonotonicNanos();
                event.Skip();
            });
            wxUIActionSimulator mouse;
            std::mt19937 random(20261220);
            std::uniform_int_distribution<int> phase(0, 100);
            std::vector<double> latencies;
            int missed = 0, notPressed = 0, notMoved = 0;
            const uint64_t ticksStart = console.Clock().ticksRun.load();
            const uint64_t wallStart = platform::MonotonicNanos();
            for (int i = 0; i < runs; ++i) {
                // Down to 0 % and back up to 100 % in turn: every drag changes output 1.
                const wxRect thumb = fader->GetThumbRect();
                const wxPoint grab = fader->ClientToScreen(thumb.GetPosition() + thumb.GetSize() / 2);
                const int endY = i % 2 == 0 ? fader->GetClientSize().y + 20 : -20;
                const wxPoint drop = fader->ClientToScreen(wxPoint(grab.x - fader->GetScreenPosition().x, endY));
                mouse.MouseMove(grab);
                mouse.MouseDown();
                if (!PumpUntil([&] { return fader->Dragging(); }, 2000))
                    ++notPressed;
                const uint64_t ticks = console.Clock().ticksRun.load();
                PumpUntil([&] { return console.Clock().ticksRun.load() >= ticks + 3; }, 5000);
                const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
                PumpUntil([&] { return platform::MonotonicNanos() >= settle; }, 1000);
                watch.Arm();
                moved = 0;
                timing = true;
                mouse.MouseMove(drop);
                const int endPosition = i % 2 == 0 ? 100 : 0;
                if (!PumpUntil([&] { return fader->GetPos() == endPosition; }, 2000))
                    ++notMoved;
                mouse.MouseUp();
                if (PumpUntil([&] { return moved != 0 && watch.ChangedAt() != 0; }, 2000))
                    latencies.push_back(static_cast<double>(watch.ChangedAt() - moved) / 1e6);
                else
                    ++missed;
                timing = false;
                PumpUntil([&] { return !fader->Dragging(); }, 2000);
            }
            const double tickMs =
                static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
            watch.Stop();
            const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
            std::printf("BENCH gm_drag_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
            std::printf("# %d presses missed the thumb, %d drags stopped short\n", notPressed, notMoved);
            std::printf("# %zu of %d drags changed the frame within 2 s; tick period %.2f ms measured; median %.1f ms, "
                        "best %.1f ms, worst %.1f ms; size class %d\n",
                        latencies.size(), runs, tickMs, p50, bench::Percentile(latencies, 0.0),
                        bench::Percentile(latencies, 1.0), host.SizeClassIndex());
            status = missed == 0 ? 0 : 1;
        }
    }
    bench::StopToolkit();
    return status;
}
