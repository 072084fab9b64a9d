// From Enter in the channel level editor's field to the first frame with the level in DrivexV's
// block: a real key press into the field (timed from the key reaching the field), the editor's
// apply under the transport's guard, the next playback tick and the hand-off to the engine, read
// back from the block as an onlooker maps it (read-only, as `enginectl watch` does). The keys fall
// at random points of the tick, so the figure is about half a tick period at the median and a
// whole one at the top; the ratio is against the tick period measured in the same run. Runs on
// the display it is given (Xvfb).
//
//   bench_level_key_to_frame [--runs N]      N levels entered (default 200)
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "platform/Timer.h"
#include "ui/WindowHandle.h"

namespace {

using bench::FrameWatch;
using bench::PumpUntil;

void BuildShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1);
    console.Restart();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 1);
    bench::PrivateRuntime runtime("levelkey");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_level_key_to_frame: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildShow);
        FrameWatch watch;
        CNXChannelsEditorDialog* editor = host.Dialog() ? host.Dialog()->LevelEditorPanel() : nullptr;
        if (!failed.empty() || !watch.Open() || editor == nullptr) {
            std::fprintf(stderr, "bench_level_key_to_frame: %s\n",
                         !failed.empty()     ? failed.c_str()
                         : editor == nullptr ? "no level editor"
                                             : "the engine's block");
            status = 1;
        } else {
            watch.Start();
            HeadlessConsole& console = host.Console();
            host.Dialog()->SetEditTarget(EDIT_TARGET_STAGE, 0);
            host.Dialog()->ApplyChannelSelection(0, EDITOR_SELECT_ONLY);
            ui::PumpEvents(100);
            wxTextCtrl* field = editor->LevelField();
            // The keys go to the window that has the X server's focus.
            const std::string focus = "xdotool windowfocus --sync " +
                                      std::to_string(ui::NativeWindowId(wxGetTopLevelParent(field))) + " 2>/dev/null";
            if (std::system(focus.c_str()) != 0)
                std::fprintf(stderr, "bench_level_key_to_frame: xdotool could not focus the window\n");
            uint64_t entered = 0;
            field->Bind(wxEVT_CHAR_HOOK, [&entered](wxKeyEvent& event) {
                if (event.GetKeyCode() == WXK_RETURN)
                    entered = platform::MonotonicNanos();
                event.Skip();
            });
            wxUIActionSimulator keys;
            std::mt19937 random(20261220);
            std::uniform_int_distribution<int> phase(0, 100);
            std::vector<double> latencies;
            int missed = 0;
            const uint64_t ticksStart = console.Clock().ticksRun.load();
            const uint64_t wallStart = platform::MonotonicNanos();
            for (int i = 0; i < runs; ++i) {
                // Full and zero in turn, in percent: every Enter changes output 1.
                field->SetFocus();
                field->SelectAll();
                keys.Text(i % 2 == 0 ? "100" : "0");
                const uint64_t ticks = console.Clock().ticksRun.load();
                PumpUntil([&] { return console.Clock().ticksRun.load() >= ticks + 3; }, 5000);
                const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
                PumpUntil([&] { return platform::MonotonicNanos() >= settle; }, 1000);
                watch.Arm();
                entered = 0;
                keys.Char(WXK_RETURN);
                if (PumpUntil([&] { return entered != 0 && watch.ChangedAt() != 0; }, 2000))
                    latencies.push_back(static_cast<double>(watch.ChangedAt() - entered) / 1e6);
                else
                    ++missed;
            }
            const double tickMs =
                static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
            watch.Stop();
            const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
            std::printf("BENCH level_key_to_frame_p50 %.1f ms ratio=%.3f target=0.6\n", p50, p50 / tickMs);
            std::printf("BENCH level_key_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
            std::printf("# %zu of %d entries changed the frame within 2 s; tick period %.2f ms measured; best %.1f ms, "
                        "worst %.1f ms; size class %d\n",
                        latencies.size(), runs, tickMs, bench::Percentile(latencies, 0.0),
                        bench::Percentile(latencies, 1.0), host.SizeClassIndex());
            status = missed == 0 ? 0 : 1;
        }
    }
    bench::StopToolkit();
    return status;
}
