// The device palettes sheet over a full show, through the window layer, beside the toolkit alone:
// its opening over 1,023 palettes and 512 devices (made with its twelve pages, shown, destroyed)
// beside a bare dialog filling a list box with 1,024 lines and a combo with 513. p99 of each.
#include "bench/common/PackLoad.h"
#include "bench/common/Figures.h"
#include "console/core/UiWait.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/views/devicepalettes/DevicePaletteSheet.h"
#include "console/views/devicepalettes/PaletteSheetEditing.h"
#include "screenpack/Facepack.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/listbox.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The argument is a difference of two steady_clock readings, so a change of the system time during
// a run cannot bend a figure.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Handles the waiting events, then makes one idle pass. Both openings use it twice: before the
// clock stops, so the work queued by Show() counts, and after Destroy(), because wxWidgets puts
// off deleting a top-level window until idle time.
void Settle()
{
    ui::PumpEvents(0);
    wxTheApp->ProcessIdle();
}

// Takes the services by value, so each run moves its own copy into the sheet and the caller's
// stays usable for the next run.
double OpenSheet(DevicePaletteSheetServices services, const ui::ResourceModule& pack)
{
    const auto start = Clock::now();
    auto* sheet = new CDevPaletteSheet(std::move(services), pack, 2);
    sheet->CreateFromTemplate(nullptr, pack, CDevPaletteSheet::TEMPLATE_ID);
    sheet->Show();
    Settle();
    // The clock stops before Destroy(), so the figure covers making, filling and showing, not the
    // teardown.
    const double ms = Ms(Clock::now() - start);
    sheet->Destroy();
    // Lets the deletion happen here, outside the timed part; otherwise the next opening would pay
    // for it.
    Settle();
    return ms;
}

// The yardstick for OpenSheet: it takes its lines from the same show and puts the clock at the
// same points, so the two times can be divided.
double OpenBare(const ShowObject& show)
{
    const auto start = Clock::now();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Device Palettes", wxDefaultPosition, wxSize(720, 420));
    auto* list = new wxListBox(dialog, wxID_ANY, wxPoint(8, 8), wxSize(160, 300));
    wxArrayString names;
    for (const std::string& name : PaletteListNames(show))
        names.Add(wxString::FromUTF8(name));
    // The list box takes all the names in one call, while the combo below starts empty and grows
    // by one Append per line.
    list->Set(names);
    auto* combo = new wxComboBox(dialog, wxID_ANY, "", wxPoint(8, 320), wxSize(240, -1), 0, nullptr, wxCB_READONLY);
    for (const DeviceChoiceLine& line : DeviceChoiceLines(show))
        combo->Append(wxString::FromUTF8(line.text));
    combo->SetSelection(0);
    dialog->Show();
    Settle();
    const double ms = Ms(Clock::now() - start);
    dialog->Destroy();
    Settle();
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // Having no display counts as a skip, not a failure: the exit status is 0 and no BENCH line is
    // printed.
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_palette_sheet: no display (run under Xvfb)\n");
        return 0;
    }
    const int runs = bench::IntOption(argc, argv, "--runs", 60, 10);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    // wxEntryStart takes its count by reference and may change it. A separate count of 1 shows the
    // toolkit just the program name, so it never meets --runs.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule pack;
    std::vector<int32_t> dialogs(kDialogIdTableSize, 0);
    // The chain stops at the first step that fails, so the later ones are not tried.
    if (!benchpack::LoadPack(pack, dialogs) || CreateColorBrushes() != 1 || !CreateUiWaitTimer() ||
        RegisterViewWindowClasses() != 1) {
        std::fprintf(stderr, "bench_palette_sheet: cannot set up the pack %s\n", benchpack::PackPath().c_str());
        return 1;
    }
    SetListFontForClass(2);
    auto store = std::make_unique<ConsoleStore>();
    // The show gets plain pointers to these arrays and owns neither. They must outlive every sheet
    // opened over it, which holds as they live until main returns.
    auto devices = std::make_unique<ShowDeviceRecord[]>(MAX_SHOW_DEVICES);
    std::vector<DevicePaletteRecord> palettes(MAX_DEVICE_PALETTES);
    ShowObject show;
    InitShowObject(&show);
    show.devices = devices.get();
    show.deviceCount = MAX_SHOW_DEVICES;
    show.palettes = palettes.data();
    show.paletteCount = MAX_DEVICE_PALETTES;
    for (int i = 0; i < MAX_SHOW_DEVICES; ++i) {
        devices[i].channel = i + 1;
        // Forty makers repeat while each model is distinct: i = 57 gives "Maker 17" and "Model
        // 057".
        std::snprintf(devices[i].deviceTemplate.manufacturer, 32, "Maker %02d", i % 40);
        std::snprintf(devices[i].deviceTemplate.model, 32, "Model %03d", i);
    }
    // Entry 0 is left without a name. Families run from 1 to 9: i = 8 gives 9, and i = 9 starts
    // again at 1.
    for (int i = 1; i < MAX_DEVICE_PALETTES; ++i) {
        std::snprintf(palettes[i].paletteName, 32, "Palette %04d", i);
        palettes[i].family = 1 + i % 9;
    }
    PlaybackGuard guard;
    DevicePaletteSheetServices services;
    services.show = &show;
    services.store = store.get();
    services.guard = &guard;
    services.programVersionText = "bench";

    std::vector<double> open, bare;
    // The two openings alternate, so a slow spell of the machine falls on both series and not on
    // one alone.
    for (int run = 0; run < runs; ++run) {
        open.push_back(OpenSheet(services, pack));
        bare.push_back(OpenBare(show));
    }
    const double openP99 = bench::Percentile(open, 0.99);
    const double bareP99 = bench::Percentile(bare, 0.99);
    std::printf("BENCH palette_sheet_open_p99 %.2f ms ratio=%.2f target=1.5\n", openP99, openP99 / bareP99);
    std::printf("# a bare dialog filling a list box with %d lines and a combo with %d: p99 %.2f ms; median sheet "
                "%.2f ms, bare %.2f ms; %d runs\n",
                MAX_DEVICE_PALETTES, MAX_SHOW_DEVICES + 1, bareP99, bench::Percentile(open, 0.5),
                bench::Percentile(bare, 0.5), runs);

    // The wait timer, window classes and pack go while the toolkit still runs; wxEntryCleanup
    // comes last because it deletes the application object.
    UnregisterViewWindowClasses();
    DestroyUiWaitTimer();
    pack.Unload();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
