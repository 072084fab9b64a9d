// A submaster strip's popup from nothing to painted: made from its template with the strip's
// values, placed beside a header, shown and painted, then destroyed. Beside it, in the same run, a
// bare wx dialog with the same controls (four edits, three labels, three check boxes, two lists of
// two lines, two buttons), moved, shown and painted.
#include "console/screen/ColorBrushTable.h"
#include "console/views/submasters/PopupSubDialog.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy and takes the element at p times the size, truncated and capped at the last.
// For 200 samples 0.99 gives index 198, the second largest, and 0.5 gives index 100. An empty list
// gives 0.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string PackPath()
{
    // An empty variable counts as unset. The pack is then found from the running executable: one
    // in build/bin leads to build/lib.
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return std::string(dir) + "/libFacepack120MH.so";
    auto exe = fs::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "lib" / "libFacepack120MH.so").string();
}

// Update paints before returning, so painting falls within the caller's timed span, as does the
// Destroy call; Ours has the same shape, which keeps the two figures comparable.
void Bare(wxWindow* parent, const wxPoint& at)
{
    auto* dialog = new wxDialog(parent, wxID_ANY, " Sub 3", at, wxSize(260, 250));
    new wxTextCtrl(dialog, wxID_ANY, "Front", wxPoint(10, 10), wxSize(240, 22));
    const char* labels[] = {"Tin :", "Tout :", "Level :"};
    const char* checks[] = {" AutoStart :", "  REC Excl :", "Modulator :"};
    for (int i = 0; i < 3; ++i) {
        // Rows are 26 pixels apart: labels at 44, 70 and 96, edits at 40, 66 and 92.
        new wxStaticText(dialog, wxID_ANY, labels[i], wxPoint(10, 44 + 26 * i));
        new wxTextCtrl(dialog, wxID_ANY, "3.0", wxPoint(60, 40 + 26 * i), wxSize(50, 22));
        auto* check = new wxCheckBox(dialog, wxID_ANY, checks[i], wxPoint(130, 42 + 26 * i), wxSize(120, 22));
        check->SetValue(i == 0);
    }
    auto* mode = new wxListBox(dialog, wxID_ANY, wxPoint(10, 130), wxSize(110, 60));
    mode->Append("Flash");
    mode->Append("Toggle");
    mode->SetSelection(1);
    auto* mix = new wxListBox(dialog, wxID_ANY, wxPoint(140, 130), wxSize(110, 60));
    mix->Append("Add");
    mix->Append("Solo");
    mix->SetSelection(0);
    new wxButton(dialog, wxID_ANY, "Set Params", wxPoint(10, 200), wxSize(110, 28));
    new wxButton(dialog, wxID_ANY, "Load ...", wxPoint(140, 200), wxSize(110, 28));
    // Repeats the position given at construction, so that the timed span includes a move.
    dialog->Move(at);
    dialog->Show();
    dialog->Update();
    dialog->Destroy();
}

bool Ours(wxWindow* parent, const ui::ResourceSource& pack, const wxRect& header)
{
    auto* popup = new CPopupSubDialog();
    // The strip's values go in before creation, since the popup is made with them.
    std::strcpy(popup->defaultName, "Sub 3");
    std::strcpy(popup->name, "Front");
    popup->state = 0xC0;
    popup->presetLevel = 100;
    popup->fadeIn = 30;
    popup->fadeOut = 30;
    popup->headerRect = header;
    // No window exists to Destroy when creation fails, so the object is deleted directly; after
    // success it belongs to wx and goes through Destroy.
    if (!popup->CreateFromTemplate(parent, pack, CPopupSubDialog::TEMPLATE_ID)) {
        delete popup;
        return false;
    }
    popup->Show();
    popup->Update();
    popup->Destroy();
    return true;
}

int Bench()
{
    ui::ResourceModule pack;
    if (!pack.Load(PackPath())) {
        std::fprintf(stderr, "bench_sub_popup_open: %s\n", pack.Error().c_str());
        return 1;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 700));
    frame->Show();
    ui::PumpEvents(200);
    const wxRect header(300, 600, 40, 20);
    constexpr int kRounds = 200;
    std::vector<double> ours, baseline;
    // The two kinds alternate, so slow spells of the machine weigh on both. The pumps between them
    // stay outside the timed spans and absorb events left by the closed window.
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        if (!Ours(frame, pack, header)) {
            std::fprintf(stderr, "bench_sub_popup_open: the popup cannot be made\n");
            return 1;
        }
        ours.push_back(MsSince(t0));
        ui::PumpEvents(2);
        t0 = Clock::now();
        // With the header at 300, 600 the dialog lands at 292, 330; its 250 pixels of height end
        // at 580, above the header.
        Bare(frame, wxPoint(header.x - 8, header.y - 270));
        baseline.push_back(MsSince(t0));
        ui::PumpEvents(2);
    }
    const double p99 = Percentile(ours, 0.99);
    const double b99 = Percentile(baseline, 0.99);
    // A zero baseline prints a ratio of 0 instead of being divided by.
    std::printf("BENCH sub_popup_open_p99 %.2f ms ratio=%.2f target=1.5\n", p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# bare dialog p99 %.2f ms; medians %.2f and %.2f ms; %d rounds\n", b99, Percentile(ours, 0.5),
                Percentile(baseline, 0.5), kRounds);
    frame->Destroy();
    ui::PumpEvents(50);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_sub_popup_open: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    CreateColorBrushes();
    SetListFontForClass(2);
    const int result = Bench();
    // Makes an idle pass so that windows still queued for deletion go before the app exits and the
    // toolkit is cleaned up.
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
