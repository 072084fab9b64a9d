// The cue step editor's opening through its module (4224 to the painted panel with its six pages,
// then destroyed) over a console core, beside a bare dialog with the same controls on six child
// panels. p99 of each.
#include "bench/common/PackLoad.h"
#include "bench/common/Figures.h"
#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/UiWait.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/views/cuestepeditor/CueStepEditor.h"
#include "console/views/cuestepeditor/CueStepEditorModule.h"
#include "screenpack/Facepack.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Brings drawing and pending work up to date, in this order: paint the window at once, pump
// events, then make one idle pass, which is where wxWidgets deletes windows queued by Destroy. A
// null window skips just the paint, so the same call also drains a teardown.
void Settle(wxWindow* window)
{
    if (window != nullptr)
        window->Update();
    ui::PumpEvents(0);
    wxTheApp->ProcessIdle();
}

// Returns the opening time in milliseconds, or -1.0 when the module has no panel after the
// command, which main takes as a failure. The figure covers the command and the settling, not the
// destruction.
double OpenPanel(CueStepEditorModule& module)
{
    const auto start = Clock::now();
    module.OnConsoleCommand(CONSOLE_CMD_CUE_SHEET, 0);
    Settle(module.Panel());
    const double ms = Ms(Clock::now() - start);
    if (module.Panel() == nullptr)
        return -1.0;
    // Teardown and its idle pass run after the time is taken and before the next measurement
    // starts, so leftover deletions are not billed to the bare dialog.
    module.DestroyWindow();
    Settle(nullptr);
    return ms;
}

// Measured over the same span as OpenPanel: from before construction until Settle returns, with
// Destroy left outside. The controls belong to their wx parents, so destroying the dialog frees
// them too.
double OpenBare()
{
    const auto start = Clock::now();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Sequence/Cue Step Editor", wxDefaultPosition, wxSize(640, 130));
    const char* radios[] = {"Main", "ChannelTime", "AutoSubM", "Midi", "Network"};
    for (int i = 0; i < 5; ++i)
        new wxRadioButton(dialog, wxID_ANY, radios[i], wxPoint(4 + i * 100, 90));
    new wxButton(dialog, wxID_OK, "OK / Apply", wxPoint(510, 90), wxSize(100, 22));
    wxPanel* pages[6];
    // The reference to a pointer lets the loop fill the array itself. The pages start hidden
    // because all six share one rectangle; showing the first one later leaves five created but
    // unpainted.
    for (auto*& page : pages) {
        page = new wxPanel(dialog, wxID_ANY, wxPoint(4, 4), wxSize(550, 80));
        page->Hide();
    }
    for (int i = 0; i < 7; ++i)
        new wxTextCtrl(pages[0], wxID_ANY, "3.0", wxPoint(80 + i * 60, 4), wxSize(50, 22));
    new wxButton(pages[0], wxID_ANY, "Clear Times", wxPoint(80, 50), wxSize(70, 18));
    new wxButton(pages[0], wxID_ANY, "Clear All", wxPoint(160, 50), wxSize(70, 18));
    new wxStaticText(pages[0], wxID_ANY, "Time", wxPoint(500, 4));
    new wxStaticText(pages[0], wxID_ANY, "Delay", wxPoint(500, 28));
    new wxStaticText(pages[5], wxID_ANY, "Erreur - Fonction indisponible", wxPoint(130, 26));
    pages[0]->Show();
    dialog->Show();
    Settle(dialog);
    const double ms = Ms(Clock::now() - start);
    dialog->Destroy();
    Settle(nullptr);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // Having no display counts as a skip, hence exit code 0 rather than a failure.
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_step_editor_open: no display (run under Xvfb)\n");
        return 0;
    }
    const int runs = bench::IntOption(argc, argv, "--runs", 60, 10);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    // The toolkit is told of one argument, the program name, so it does not try to parse --runs.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule pack;
    std::vector<int32_t> dialogs(kDialogIdTableSize, 0);
    if (!benchpack::LoadPack(pack, dialogs) || CreateColorBrushes() != 1 || !CreateUiWaitTimer() ||
        RegisterViewWindowClasses() != 1) {
        std::fprintf(stderr, "bench_step_editor_open: cannot set up the pack %s\n", benchpack::PackPath().c_str());
        return 1;
    }
    SetListFontForClass(2);
    int code = 0;
    {
        // This block ends before the teardown below, so the module, its context and the console
        // are destroyed while the pack, the window classes and the toolkit still exist.
        HeadlessConsole console;
        for (int i = 1; i <= 3; ++i)
            console.AddCue(float(i), 30);
        console.Restart();
        std::atomic<int32_t> quit{0};
        ConsoleContext context(quit);
        context.store = &console.Store();
        context.live = &console.Live();
        context.transport = &console.Transport();
        context.transport->Views().clickedCueIndex.store(2);
        const ui::ResourceSource* source = &pack;
        CueStepEditorModule module(context, source);

        std::vector<double> open, bare;
        for (int run = 0; run < runs && code == 0; ++run) {
            open.push_back(OpenPanel(module));
            bare.push_back(OpenBare());
            if (open.back() < 0) {
                std::fprintf(stderr, "bench_step_editor_open: the panel did not open\n");
                code = 1;
            }
        }
        const double openP99 = bench::Percentile(open, 0.99);
        const double bareP99 = bench::Percentile(bare, 0.99);
        // The ratio divides the two p99 figures: 12 ms against 10 ms prints 1.20. The target is
        // printed for the reader; the exit code depends on the panel opening, not on the ratio.
        std::printf("BENCH step_editor_open_p99 %.2f ms ratio=%.2f target=1.5\n", openP99, openP99 / bareP99);
        std::printf("# a bare dialog with the same controls on six child panels: p99 %.2f ms; median panel %.2f ms, "
                    "bare %.2f ms; %d runs\n",
                    bareP99, bench::Percentile(open, 0.5), bench::Percentile(bare, 0.5), runs);
    }
    UnregisterViewWindowClasses();
    DestroyUiWaitTimer();
    pack.Unload();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
