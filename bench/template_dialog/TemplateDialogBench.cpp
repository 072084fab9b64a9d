// The template library dialog over a full library, through the window layer, beside the toolkit
// alone: its opening over 768 templates (made, shown, destroyed) beside a bare dialog filling a
// list box with the 768 lines; and an Add into 767 templates to the line shown selected (the names
// and count set, the copied parameters pasted, then Add timed) beside the library's sort and a bare
// refill of the list. p99 of each.
#include "bench/common/PackLoad.h"
#include "bench/common/Figures.h"
#include "console/core/UiWait.h"
#include "console/devices/testsupport/TestTemplates.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/views/devicetemplates/DeviceTemplateDialog.h"
#include "console/views/devicetemplates/TemplateLibraryEditing.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/listbox.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace facepack;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The number is padded to four digits so that text order is number order: Name("Model", 7) gives
// "Model 0007", which sorts before "Model 0010". A text longer than 31 characters is cut off by
// snprintf, not written past the buffer.
std::string Name(const char* prefix, int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s %04d", prefix, i);
    return text;
}

// Setting the count to 0 is what empties the library, so a call replaces whatever an earlier one
// left. The makers repeat every 40 templates, so the additions arrive as Maker 0000 to 0039 and
// then 0000 again, and the sort at the end has real work to do.
void FillLibrary(DeviceTemplateLibrary& library, int count)
{
    library.templateCount = 0;
    for (int i = 0; i < count; ++i)
        AddDeviceTemplate(library, TestWash(Name("Maker", i % 40).c_str(), Name("Model", i).c_str()));
    SortDeviceTemplateLibrary(library);
}

// Handles the waiting events and then makes one idle pass. wxWidgets leaves work for idle time,
// among it the deletion of top-level windows, so a caller needs this both before it stops its
// clock and after a Destroy.
void Settle()
{
    ui::PumpEvents(0);
    wxTheApp->ProcessIdle();
}

double OpenDialog(DeviceTemplateLibrary& library, const ui::ResourceModule& pack)
{
    const auto start = Clock::now();
    auto* dialog = new CDeviceTemplateDialog(library, 2, &pack);
    dialog->CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID);
    dialog->Show();
    Settle();
    // The clock is read before Destroy, so the figure covers making, filling and showing the
    // dialog, and not taking it down.
    const double ms = Ms(Clock::now() - start);
    // Destroy only queues a top-level window for deletion. The Settle after it lets the deletion
    // happen, so that the next run does not start with this window still alive.
    dialog->Destroy();
    Settle();
    return ms;
}

// The comparison for OpenDialog: the same lines from the same library, the same Settle before the
// clock stops, and only a plain window and list around them.
double OpenBare(const DeviceTemplateLibrary& library)
{
    const auto start = Clock::now();
    auto* dialog =
        new wxDialog(nullptr, wxID_ANY, "Device Personality / Template Editor", wxDefaultPosition, wxSize(720, 400));
    auto* list = new wxListBox(dialog, wxID_ANY, wxPoint(8, 8), wxSize(220, 300));
    for (int i = 0; i < library.templateCount; ++i)
        list->Append(wxString::FromUTF8(TemplateListText(library.templates[i])));
    list->SetSelection(0);
    dialog->Show();
    Settle();
    const double ms = Ms(Clock::now() - start);
    dialog->Destroy();
    Settle();
    return ms;
}

// One Add of a template named apart from the others, timed to its line shown selected; the
// template is deleted again so that each Add goes into 767.
double AddOne(CDeviceTemplateDialog& dialog, int i)
{
    const std::string model = Name("Added", i);
    // ChangeValue sets the text without sending a text event, unlike SetValue. The fields are
    // therefore all filled before IDC_TEMPLATE_SET is run.
    dialog.Field(IDC_TEMPLATE_MANUFACTURER)->ChangeValue("Maker 0007");
    dialog.Field(IDC_TEMPLATE_MODEL)->ChangeValue(model);
    dialog.Field(IDC_TEMPLATE_COUNT)->ChangeValue("4");
    dialog.RunCommand(IDC_TEMPLATE_SET);
    // The paste relies on the IDC_TEMPLATE_COPY that main runs once before the first Add.
    dialog.RunCommand(IDC_TEMPLATE_PASTE);
    // The expected list text is put together before the clock starts. For run 3 it is "Maker 0007
    // < Added 0003".
    const std::string line = "Maker 0007 < " + model;
    const auto start = Clock::now();
    dialog.RunCommand(IDC_TEMPLATE_ADD);
    wxListBox* list = dialog.Library();
    // The index is tested first because GetString needs a valid line. The check comes before
    // Settle, so the line has to be in the list and selected by the time the command returns.
    const bool shown = dialog.SelectedLine() >= 0 && list->GetString(dialog.SelectedLine()).utf8_string() == line;
    Settle();
    const double ms = Ms(Clock::now() - start);
    dialog.RunCommand(IDC_TEMPLATE_DELETE);
    Settle();
    // A negative time marks an Add whose line was not shown selected; main tests for it and ends
    // with exit code 1.
    return shown ? ms : -1.0;
}

// The library's sort of 768 templates and a bare refill of a list box with their lines.
double SortAndRefill(DeviceTemplateLibrary& library, wxListBox& list, int i)
{
    // The new template goes last, as Add puts it, before the sort.
    library.templates[library.templateCount++] = TestWash("Maker 0007", Name("Added", i).c_str());
    // The append above needs a free slot: with 767 templates it fills index 767, the last of 768.
    // Making the template is left out of the timing.
    const auto start = Clock::now();
    SortDeviceTemplateLibrary(library);
    list.Clear();
    for (int k = 0; k < library.templateCount; ++k)
        list.Append(wxString::FromUTF8(TemplateListText(library.templates[k])));
    list.SetSelection(library.templateCount / 2);
    Settle();
    const double ms = Ms(Clock::now() - start);
    // Deletes the template at index 768 / 2 = 384, whichever one was sorted there, to bring the
    // count back to 767 for the next round.
    DeleteDeviceTemplate(library, library.templateCount / 2);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display no window can be opened, so the run ends with 0 and counts as left out,
    // not as failed.
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_template_dialog: no display (run under Xvfb)\n");
        return 0;
    }
    const int runs = bench::IntOption(argc, argv, "--runs", 100, 10);
    ui::UiApp::PrepareEnvironment();
    // The application object has to be set before wxEntryStart, which would otherwise make one of
    // its own. wxEntryCleanup deletes it at the end.
    wxApp::SetInstance(new ui::UiApp());
    // The toolkit is not told the benchmark's own options.
    int toolkitArgc = 1;
    // wxEntryStart initialises the toolkit but does not run the application's OnInit, hence the
    // separate call.
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule pack;
    std::vector<int32_t> dialogs(kDialogIdTableSize, 0);
    ShowTableAreas areas{};
    if (!benchpack::LoadPack(pack, dialogs) || CreateColorBrushes() != 1 || !CreateUiWaitTimer() ||
        !AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_template_dialog: cannot set up the pack %s\n", benchpack::PackPath().c_str());
        return 1;
    }
    SetListFontForClass(2);
    const std::string folder = (fs::temp_directory_path() / ("brv-tplbench-" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, areas.deviceTemplates, folder.c_str(), TEST_TEMPLATE_VERSION);
    FillLibrary(library, MAX_DEVICE_TEMPLATES);

    std::vector<double> open, bare;
    // The two kinds of opening take turns, so a slow spell of the machine falls on both and not on
    // one side of the ratio.
    for (int run = 0; run < runs; ++run) {
        open.push_back(OpenDialog(library, pack));
        bare.push_back(OpenBare(library));
    }
    const double openP99 = bench::Percentile(open, 0.99);
    const double bareP99 = bench::Percentile(bare, 0.99);
    std::printf("BENCH template_dialog_open_p99 %.2f ms ratio=%.2f target=1.5\n", openP99, openP99 / bareP99);
    std::printf("# a bare dialog filling a list box with the %d lines: p99 %.2f ms; %d runs\n", library.templateCount,
                bareP99, runs);

    // One slot is left free, so that each Add brings the library to exactly 768.
    FillLibrary(library, MAX_DEVICE_TEMPLATES - 1);
    std::vector<double> add, plain;
    bool allShown = true;
    {
        auto* dialog = new CDeviceTemplateDialog(library, 2, &pack);
        dialog->CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID);
        dialog->Show();
        Settle();
        dialog->RunCommand(IDC_TEMPLATE_COPY);
        for (int run = 0; run < runs; ++run) {
            const double ms = AddOne(*dialog, run);
            // Once false this stays false, so a single failed Add decides the exit code whatever
            // the later runs do.
            allShown = allShown && ms >= 0;
            add.push_back(ms);
        }
        dialog->Destroy();
        Settle();
        auto* frame = new wxDialog(nullptr, wxID_ANY, "refill", wxDefaultPosition, wxSize(300, 400));
        auto* list = new wxListBox(frame, wxID_ANY, wxPoint(8, 8), wxSize(220, 300));
        frame->Show();
        // Works on the library as the Adds left it, and SortAndRefill needs the same one free
        // slot.
        for (int run = 0; run < runs; ++run)
            plain.push_back(SortAndRefill(library, *list, run));
        frame->Destroy();
        Settle();
    }
    const double addP99 = bench::Percentile(add, 0.99);
    const double plainP99 = bench::Percentile(plain, 0.99);
    std::printf("BENCH template_add_resort_p99 %.2f ms ratio=%.2f target=1.5\n", addP99, addP99 / plainP99);
    std::printf("# the library's sort and a bare refill of the %d lines: p99 %.2f ms; %d runs%s\n",
                MAX_DEVICE_TEMPLATES, plainP99, runs, allShown ? "" : "; an Add did not show its line selected");

    // Every window has been destroyed by now, so the table areas, the timer and the pack can go
    // before the toolkit itself is shut down.
    fs::remove_all(folder);
    FreeShowTableAreas(areas);
    DestroyUiWaitTimer();
    pack.Unload();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return allShown ? 0 : 1;
}
