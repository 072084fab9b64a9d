// From a drag of submaster strip 1's fader to the first frame with the new level in DrivexV's
// block: the thumb held and moved by real input between 40 % and 60 % (timed from the motion
// reaching the fader), the strip's level applied to its layer, the next playback tick and the
// hand-off to the engine, read back from the block as an onlooker maps it. The moves fall at
// random points of the tick; the ratio is the top figure against the tick period measured in the
// same run. Runs on the display it is given (Xvfb).
//
//   bench_strip_drag_to_frame [--runs N]      N drags (default 200)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXMainView.h"
#include "platform/Timer.h"
#include "ui/DialogTemplate.h"
#include "ui/WindowHandle.h"

namespace {

using bench::FrameWatch;

// Host for the panel that ignores its notifications and hands out pointers to its own zeroed
// members. Because of those pointers it must outlive the panel; main destroys the frame before
// this object goes.
struct QuietHost : SubMasterPanelHost {
    ProgramSetup2035 setup{};
    std::atomic<int32_t> click{0}, autoSave{0};
    void SetEditTarget(int, int) override {}
    void PostToMainDialog(uint32_t, int64_t) override {}
    void SetPageState(uint8_t) override {}
    void MarkShowModified() override {}
    ProgramSetup2035* ProgramSetup() override { return &setup; }
    std::atomic<int32_t>* HeaderClickPending() override { return &click; }
    std::atomic<int32_t>* AutoSaveArmed() override { return &autoSave; }
    int32_t AutoSaveSetting() override { return 0; }
};

constexpr int PLACE_ID = 2113;
// One placeholder, whose screen rectangle tells main where to put the strips' panel. The host
// template passes a control count of 1, which must match this array.
const ui::ControlTemplate kHostControls[] = {
    {ui::ControlKind::Placeholder, PLACE_ID, 4, 4, 186, 200, ui::STYLE_VISIBLE, nullptr, 0},
};

std::string LibraryFolder()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"))
        return dir;
    return platform::ExecutableFolder() + "/../lib";
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 1);
    bench::PrivateRuntime runtime("stripdrag");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_strip_drag_to_frame: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        const bench::SizeClass size = bench::SizeClassOfDisplay();
        ui::ResourceModule pack;
        // Holds the first setup failure. The engine, the threads, the host window and the watch
        // are tried only while it is empty, and a failed setup still goes through the common
        // teardown at the end of the block.
        std::string failed;
        if (!pack.Load(LibraryFolder() + "/libFacepack120" + size.suffix + ".so"))
            failed = "screen pack: " + pack.Error();
        else if (CreateColorBrushes() != 1 || CreateGridPaintObjects() != 1 || RegisterViewWindowClasses() != 1)
            failed = "colour table or view classes";
        SetListFontForClass(size.index);
        HeadlessConsole console;
        console.AddCue(1.0f, 1);
        console.Restart();
        auto bank = std::make_unique<SubMasterBank>(console.Transport());
        StripRedrawPost redraw;
        SubMasterServices services;
        services.context = &redraw;
        services.requestRedraw = &StripRedrawPost::Request;
        bank->SetServices(services);
        // Context and function are installed before StartThreads, so the threads start with a
        // complete pair; they are cleared after StopThreads and before bank is destroyed.
        console.Clock().hooks.context = bank.get();
        console.Clock().hooks.submasterStrips = &SubMasterBank::TickHook;
        SetEngineDialogsOnScreen(false);
        if (failed.empty() && !console.StartEngine(platform::ExecutableFolder() + "/../bin/DrivexV"))
            failed = "DrivexV did not start";
        if (failed.empty() && !console.StartThreads())
            failed = "the console's threads";
        QuietHost host;
        ui::DialogTemplate hostTemplate = {
            9004,          "Strips", "Microsoft Sans Serif", static_cast<int16_t>(8 + size.index),
            194,           208,      ui::STYLE_POPUP,        nullptr,
            kHostControls, 1};
        auto* frame = new ui::TemplateDialog();
        CSubMasterXMainView* panel = nullptr;
        if (failed.empty() && frame->CreateFromTemplate(nullptr, hostTemplate)) {
            frame->Move(10, 10);
            frame->Show();
            panel = new CSubMasterXMainView(*bank, host, redraw);
            if (!panel->CreateAt(pack, facepack::IDD_SUBMASTER_PAGE, frame->Control(PLACE_ID)->GetScreenRect(),
                                 frame) ||
                panel->CreateStrips() != 1)
                failed = "the strips' panel";
        } else if (failed.empty()) {
            failed = "the host window";
        }
        FrameWatch watch;
        if (failed.empty() && !watch.Open())
            failed = "the engine's block";
        // Pumps the console's messages and the toolkit's events until done holds, or returns false
        // after ms milliseconds. A condition that already holds returns true without pumping. The
        // cast comes before the multiplication because 5000 ms is 5,000,000,000 ns, beyond a
        // 32-bit int.
        auto pump = [&](const std::function<bool()>& done, int ms) {
            const uint64_t end = platform::MonotonicNanos() + static_cast<uint64_t>(ms) * 1'000'000;
            while (!done()) {
                if (platform::MonotonicNanos() > end)
                    return false;
                console.PumpMessages(0);
                ui::PumpEvents(1);
            }
            return true;
        };
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_strip_drag_to_frame: %s\n", failed.c_str());
            status = 1;
        } else {
            SubMasterSlot slot{};
            // Output 1 is the one channel given a level, so a change in the frame comes from this
            // strip's fader: in proportion, 60 % of 255 is 153 and 40 % is 102.
            slot.levels[0] = 255;
            slot.presetLevel = 100;
            bank->Strip(0).LoadSlot(slot);
            CSubMasterX* strip = panel->Strip(0);
            strip->RefreshFromModel();
            CFxSlider* fader = strip->Fader();
            panel->Show();
            ui::PumpEvents(200);
            watch.Start();
            uint64_t moved = 0;
            // Runs ahead of the slider's own handling; Skip passes the event on, without which the
            // thumb would not follow. Motion without the left button is ignored. The waits below
            // read moved on this same thread, so it needs no atomic.
            fader->Bind(wxEVT_MOTION, [&moved](wxMouseEvent& event) {
                if (event.LeftIsDown())
                    moved = platform::MonotonicNanos();
                event.Skip();
            });
            // Gives the screen point for a fader position: the thumb's middle across, the
            // position's coordinate down, converted because the simulator works in screen
            // coordinates.
            auto at = [&](int position) {
                const wxRect thumb = fader->GetThumbRect();
                return fader->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader->CoordinateOf(position)));
            };
            wxUIActionSimulator mouse;
            mouse.MouseMove(at(fader->GetPos()));
            ui::PumpEvents(40);
            // The button goes down once and stays down for the whole series, so each later move is
            // a drag. The pumps around it let the pointer's arrival and the press be handled
            // first.
            mouse.MouseDown();
            ui::PumpEvents(40);
            std::mt19937 random(20261220);
            std::uniform_int_distribution<int> phase(0, 100);
            std::vector<double> latencies;
            int missed = 0;
            const uint64_t ticksStart = console.Clock().ticksRun.load();
            const uint64_t wallStart = platform::MonotonicNanos();
            for (int i = 0; i < runs; ++i) {
                const int target = i % 2 == 0 ? 40 : 60;  // 60 % and 40 %: output 1 changes each time
                const uint64_t ticks = console.Clock().ticksRun.load();
                // Two more ticks give the previous level time to reach the engine before arming:
                // from tick 10 it waits for 12. The random 0 to 100 ms that follows shifts the
                // drag within the tick.
                pump([&] { return console.Clock().ticksRun.load() >= ticks + 2; }, 5000);
                const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
                pump([&] { return platform::MonotonicNanos() >= settle; }, 1000);
                // Armed before the move, so a frame that follows at once is not lost; moved is
                // cleared so that the wait below needs a new motion event as well as a new frame.
                watch.Arm();
                moved = 0;
                mouse.MouseMove(at(target));
                if (pump([&] { return moved != 0 && watch.ChangedAt() != 0; }, 2000))
                    latencies.push_back(static_cast<double>(watch.ChangedAt() - moved) / 1e6);
                else
                    ++missed;
            }
            // Average over the whole series: 10 s across 250 ticks gives 40 ms. The max keeps a
            // clock that did not tick from causing a division by zero.
            const double tickMs =
                static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
            mouse.MouseUp();
            ui::PumpEvents(40);
            watch.Stop();
            const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
            std::printf("BENCH strip_drag_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
            std::printf("# %zu of %d drags changed the frame within 2 s; tick period %.2f ms measured; median %.1f ms, "
                        "best %.1f ms, worst %.1f ms; size class %d\n",
                        latencies.size(), runs, tickMs, p50, bench::Percentile(latencies, 0.0),
                        bench::Percentile(latencies, 1.0), size.index);
            // One missed drag is enough to fail the run; missed drags have no latency and so do
            // not show in the percentiles.
            status = missed == 0 ? 0 : 1;
        }
        if (frame != nullptr)
            frame->Destroy();
        // Lets the queued window deletion run while the bank and the host that the panel refers to
        // still exist.
        ui::PumpEvents(50);
        console.StopThreads();
        console.StopEngine();
        console.Clock().hooks = {};
        UnregisterViewWindowClasses();
        pack.Unload();
    }
    bench::StopToolkit();
    return status;
}
