// Typed entry. Popup open: a child edit popup created over a cell, placed, given its field and
// painted, beside a bare wxTextCtrl shown with the same text on the same parent. Record caption:
// a keystroke in the record dialog's number field until its caption is set, with 4,096 cues and
// 4,096 device cues to look through, beside a bare edit whose change handler sets the same caption.
#include "bench/common/Figures.h"
#include "console/core/UiWait.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditPopups.h"
#include "console/screen/RecordCueDialog.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCues = 4096;

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string PackPath()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return std::string(dir) + "/libFacepack120MH.so";
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "lib" / "libFacepack120MH.so").string();
}

void Report(const char* name, const std::vector<double>& ours, const std::vector<double>& bare, const char* what)
{
    const double p99 = bench::Percentile(ours, 0.99), b99 = bench::Percentile(bare, 0.99);
    std::printf("BENCH %s %.3f ms ratio=%.2f target=1.5\n", name, p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# %s p99 %.3f ms, p50 %.3f ms against %.3f ms; %zu samples each\n", what, p99,
                bench::Percentile(ours, 0.5), bench::Percentile(bare, 0.5), ours.size());
}

void PopupOpenBench(const ui::ResourceSource& pack, int rounds)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "cells", wxPoint(40, 40), wxSize(400, 300));
    auto* cell = new wxWindow(frame, wxID_ANY, wxPoint(60, 80), wxSize(72, 24));
    frame->Show();
    ui::PumpEvents(300);
    CXPOPUPTextCtrlChild popup;
    std::vector<double> ours, bare;
    for (int round = 0; round < rounds; ++round) {
        {
            const auto t0 = Clock::now();
            const wxRect r = cell->GetScreenRect();
            popup.placement = EditRect{r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1};
            popup.spec = StockEditFieldSpecs[EDITSPEC_TIME];
            popup.intValue = 125;
            popup.Create(frame, pack, facepack::IDD_EDIT_POPUP_CHILD);
            popup.Window()->Update();
            ours.push_back(MillisSince(t0));
            popup.OnCancel();
            ui::PumpEvents(0);
        }
        {
            const auto t0 = Clock::now();
            auto* edit = new wxTextCtrl(frame, wxID_ANY, "12.5", cell->GetPosition(), cell->GetSize(), wxTE_CENTRE);
            edit->SetFocus();
            edit->Update();
            bare.push_back(MillisSince(t0));
            edit->Destroy();
            ui::PumpEvents(0);
        }
    }
    frame->Destroy();
    ui::PumpEvents(50);
    Report("edit_popup_open_p99", ours, bare, "child popup open");
}

void RecordCaptionBench(const ui::ResourceSource& pack, int rounds)
{
    screentest::EditShowFixture show;
    for (int i = 1; i <= kCues; ++i) {
        show.AddCue(float(i));
        show.AddDeviceCue(float(i));
    }
    CRecordCueDialog dialog(show.Show());
    dialog.RecordMode = RECORD_MODE_BOTH;
    dialog.EditTarget = 17;
    dialog.CueNumber = 1.0f;
    dialog.CreateFromTemplate(nullptr, pack, facepack::IDD_RECORD_CUE);
    dialog.Show();
    auto* bareDialog = new wxDialog(nullptr, wxID_ANY, "Record Cue ...");
    auto* bareEdit = new wxTextCtrl(bareDialog, wxID_ANY, "", wxPoint(8, 8), wxSize(72, 24));
    bareEdit->Bind(wxEVT_TEXT,
                   [bareDialog](wxCommandEvent&) { bareDialog->SetLabel("Record New Cue    [ Stage ]  "); });
    bareDialog->Show();
    // A keystroke reaches only an entry with the focus, and the toolkit does more for each change
    // of a focused entry: the bare edit holds its dialog's focus, as the record dialog's field does.
    bareEdit->SetFocus();
    ui::PumpEvents(300);
    std::vector<double> ours, bare;
    for (int round = 0; round < rounds; ++round) {
        // A number no cue has: the lookup goes through both tables.
        const wxString typed = wxString::Format("%d", kCues + 1 + round % 4000);
        {
            const auto t0 = Clock::now();
            dialog.Edit()->wxTextCtrl::SetValue(typed);
            ours.push_back(MillisSince(t0));
        }
        {
            const auto t0 = Clock::now();
            bareEdit->SetValue(typed);
            bare.push_back(MillisSince(t0));
        }
        if (round % 50 == 0)
            ui::PumpEvents(0);
    }
    bareDialog->Destroy();
    dialog.Hide();
    ui::PumpEvents(50);
    Report("record_caption_p99", ours, bare, "keystroke to caption over 4,096 cues");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_typed_entry: no display (run under Xvfb)\n");
        return 0;
    }
    const int rounds = bench::IntOption(argc, argv, "--rounds", 500, 10);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = 1;  // the options are the benchmark's own
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule pack;
    if (!pack.Load(PackPath()) || !pack.FindTemplate(facepack::IDD_RECORD_CUE) || CreateColorBrushes() != 1) {
        std::fprintf(stderr, "bench_typed_entry: cannot load the screen pack from %s\n", PackPath().c_str());
        return 1;
    }
    SetListFontForClass(2);
    PopupOpenBench(pack, rounds);
    RecordCaptionBench(pack, rounds * 4);  // a keystroke is cheap: more samples steady its p99
    TheColorBrushTable().Release();
    pack.Unload();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
