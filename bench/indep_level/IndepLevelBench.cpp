// An independent's level command through its open panel: the layer rescaled between ticks, the
// thumb placed and the level cell's frame painted, from the command to its return. Beside it, in
// the same run, what any fader costs at the least: a bare wx slider's SetValue and a 512-level
// rescale loop.
#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/screen/ColorBrushTable.h"
#include "console/views/independents/IndependentsModule.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/slider.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy and takes the sample at p of the count, without interpolation: 0.5 of 1000
// samples is index 500. The min keeps p = 1.0 on the last sample, and an empty list gives 0.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double MicrosSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// BREVANTOR_LIB wins when set and not empty. Otherwise the path follows from the binary's place:
// /x/bin/bench leads to /x/lib. This form of read_symlink throws if the link cannot be read.
std::string PackPath()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return std::string(dir) + "/libFacepack120MH.so";
    auto exe = fs::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "lib" / "libFacepack120MH.so").string();
}

int Bench()
{
    // Declared first, so destroyed last: pack, console and context all outlive the module, which
    // is built from them.
    ui::ResourceModule pack;
    if (!pack.Load(PackPath())) {
        std::fprintf(stderr, "bench_indep_level: %s\n", pack.Error().c_str());
        return 1;
    }
    const ui::ResourceSource* packPointer = &pack;
    HeadlessConsole console;
    if (!console.Ready())
        return 1;
    std::atomic<int32_t> quit{0};
    auto context = std::make_unique<ConsoleContext>(quit);
    context->live = &console.Live();
    context->transport = &console.Transport();
    auto module = std::make_unique<IndependentsModule>(*context, packPointer);
    module->SetCalls({});
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    frame->Show();
    if (module->Make({frame, wxID_ANY, wxPoint(20, 20), wxDefaultSize, true}) == nullptr) {
        std::fprintf(stderr, "bench_indep_level: the independents' window cannot be made\n");
        return 1;
    }
    IndependentRecord record{};
    // Levels run from 1 to 255 and start again: channel 254 gets 255, channel 255 gets 1. None is
    // zero, so no channel is dark before scaling.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        record.levels[ch] = static_cast<uint8_t>(ch % 255 + 1);
    module->Window()->Panel(0)->LoadRecord(record);
    ui::PumpEvents(300);

    auto* slider = new wxSlider(frame, wxID_ANY, 0, 0, 100, wxPoint(500, 20), wxSize(30, 200), wxSL_VERTICAL);
    LevelLayer bare{};
    bare.scaled = 1;
    std::memcpy(bare.source, record.levels, sizeof bare.source);
    ui::PumpEvents(100);

    constexpr int kRounds = 3000;
    IndependentMasters& masters = *module->Masters();
    std::vector<double> ours, baseline;
    for (int round = 0; round < kRounds; ++round) {
        // Sweeps 0 to 100 and wraps, so that each round asks for another level than the round
        // before.
        const int level = round % 101;
        {
            const auto t0 = Clock::now();
            masters.ApplyCommand(0, INDEP_COMMAND_LEVEL, static_cast<uint8_t>(level));
            ours.push_back(MicrosSince(t0));
        }
        {
            const auto t0 = Clock::now();
            // The slider's 0 is at its top, so the value is turned round: level 100 is position 0.
            slider->SetValue(100 - level);
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                bare.output[ch] = ScaleLevel(bare.source[ch], level);
            baseline.push_back(MicrosSince(t0));
        }
        // Pumped outside both timed blocks, so that queued events are worked off without entering
        // either figure.
        if (round % 100 == 0)
            ui::PumpEvents(1);
    }
    // Where the time goes: the model alone, the thumb alone, the cell alone.
    std::vector<double> model, thumb, cell;
    CIndepMasterX* panel = module->Window()->Panel(0);
    for (int round = 0; round < 1000; ++round) {
        const int level = round % 101;
        // Calls the three parts directly instead of through ApplyCommand, each with its own start
        // time. They feed only the medians line, not the BENCH figure.
        auto t0 = Clock::now();
        masters.SetLevel(0, level, false);
        model.push_back(MicrosSince(t0));
        t0 = Clock::now();
        panel->Fader()->SetPos(100 - level);
        thumb.push_back(MicrosSince(t0));
        t0 = Clock::now();
        panel->Cell()->SetLevel(level);
        cell.push_back(MicrosSince(t0));
    }
    std::printf("# medians: model %.1f us, thumb %.1f us, cell %.1f us\n", Percentile(model, 0.5),
                Percentile(thumb, 0.5), Percentile(cell, 0.5));
    const double p99 = Percentile(ours, 0.99);
    const double b99 = Percentile(baseline, 0.99);
    std::printf("BENCH indep_level_p99 %.1f us ratio=%.2f target=2\n", p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# bare slider and rescale p99 %.1f us; medians %.1f and %.1f us; %d rounds\n", b99,
                Percentile(ours, 0.5), Percentile(baseline, 0.5), kRounds);
    // The module goes while the frame its window was made in still stands. Destroy only schedules
    // a top-level window's deletion, so events are pumped afterwards; the bare slider goes with
    // the frame as its child.
    module.reset();
    frame->Destroy();
    ui::PumpEvents(50);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_indep_level: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    // The toolkit owns the app object from here; wxEntryCleanup deletes it.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    CreateColorBrushes();
    SetListFontForClass(2);
    // The console, context and module are locals of Bench, so they are gone before the toolkit is
    // shut down below.
    const int result = Bench();
    wxTheApp->ProcessIdle();
    // wxEntryStart is used without wxEntry, so OnExit and the cleanup have to be called by hand,
    // in this order.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
