// Create, show and destroy the DMX setup dialog of the screen pack 1,000 times through the window
// layer (template, handles, bindings, colours, notifications), beside the same controls made
// directly with the toolkit from the same template data.
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/UiApp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 1000;

// An empty variable counts as unset. Otherwise the path follows the executable: /x/bin/bench looks
// in /x/lib.
std::string PackPath()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return std::string(dir) + "/libFacepack120MH.so";
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "lib" / "libFacepack120MH.so").string();
}

class DmxSetup : public ui::TemplateDialog {
public:
    // The bindings get the addresses of these fields, which live as long as the dialog itself. The
    // initial values are set before the constructor body binds them.
    int frameRate = 40, breakTime = 176, markAfterBreak = 12;
    DmxSetup()
    {
        BindSlider(facepack::IDC_DMX_SETUP_RATE_SLIDER, &frameRate);
        BindSlider(facepack::IDC_DMX_SETUP_BREAK_SLIDER, &breakTime);
        BindSlider(facepack::IDC_DMX_SETUP_MAB_SLIDER, &markAfterBreak);
    }
};

// The template's controls made one by one with the toolkit, with the same pixel rectangles.
void MakeDirectly(wxDialog& dialog, const ui::DialogTemplate& tmpl, const ui::DialogUnits& units)
{
    using ui::ControlKind;
    // Sets the client area, so that the title bar and borders take no room from the controls.
    dialog.SetClientSize(units.ToPixelsX(tmpl.cx), units.ToPixelsY(tmpl.cy));
    for (uint16_t i = 0; i < tmpl.controlCount; ++i) {
        const ui::ControlTemplate& ct = tmpl.controls[i];
        wxRect r = ui::TemplateRectToPixels(units, ct.x, ct.y, ct.cx, ct.cy);
        // A control without text has a null pointer here, which must not reach FromUTF8.
        wxString text = wxString::FromUTF8(ct.text ? ct.text : "");
        // The dialog is the parent of each control and deletes it with itself, so the pointers are
        // not kept.
        switch (ct.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            new wxButton(&dialog, ct.id, text, r.GetPosition(), r.GetSize());
            break;
        case ControlKind::GroupBox:
            new wxStaticBox(&dialog, ct.id, text, r.GetPosition(), r.GetSize());
            break;
        case ControlKind::Slider:
            new wxSlider(&dialog, ct.id, 0, 0, 100, r.GetPosition(), r.GetSize());
            break;
        case ControlKind::Picture:
            // A blank bitmap of the control's size stands in for the picture; no image is read
            // from the pack on this side.
            new wxStaticBitmap(&dialog, ct.id, wxBitmap(r.width, r.height), r.GetPosition(), r.GetSize());
            break;
        // Kinds without a case of their own become static text, so one control is still made for
        // each template entry.
        default:
            new wxStaticText(&dialog, ct.id, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_ui_dialogs: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    // The instance must be set before wxEntryStart, which would otherwise create an application
    // object itself.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    ui::ResourceModule pack;
    // Checked once before the timing, so the lookup below can be dereferenced.
    if (!pack.Load(PackPath()) || !pack.FindTemplate(facepack::IDD_DMX_SETUP)) {
        std::fprintf(stderr, "bench_ui_dialogs: cannot load the DMX setup dialog from %s\n", PackPath().c_str());
        return 1;
    }
    const ui::DialogTemplate& tmpl = *pack.FindTemplate(facepack::IDD_DMX_SETUP);
    // Measured once outside both loops; the direct side reuses it and does not pay for it in each
    // run.
    const ui::DialogUnits units = ui::MeasureDialogUnits(ui::TemplateFont(tmpl));

    auto t0 = Clock::now();
    for (int run = 0; run < kRuns; ++run) {
        // Must be on the heap, since Destroy ends in a delete.
        auto* dialog = new DmxSetup();
        dialog->CreateFromTemplate(nullptr, pack, facepack::IDD_DMX_SETUP);
        dialog->Show();
        dialog->Destroy();
        // Destroy only queues a top-level window for deletion. The idle pass deletes it, so
        // teardown falls inside the timing and dialogs do not pile up over the runs.
        wxTheApp->ProcessIdle();
    }
    // Ends the first loop's time and starts the second's.
    auto t1 = Clock::now();
    for (int run = 0; run < kRuns; ++run) {
        auto* dialog = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(tmpl.caption ? tmpl.caption : ""));
        // Set before the controls are made, because children take their parent's font on creation.
        dialog->SetFont(ui::TemplateFont(tmpl));
        MakeDirectly(*dialog, tmpl, units);
        dialog->Show();
        dialog->Destroy();
        wxTheApp->ProcessIdle();
    }
    auto t2 = Clock::now();
    // A mean over the runs, not a percentile: 2,500 ms in total would give 2.5 ms per dialog.
    double layer = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRuns;
    double bare = std::chrono::duration<double, std::milli>(t2 - t1).count() / kRuns;
    std::printf("BENCH ui_dialog_create %.2f ms ratio=%.2f target=1.3\n", layer, layer / bare);
    std::printf("# direct toolkit %.2f ms per dialog of %u controls; %d dialogs each\n", bare,
                unsigned(tmpl.controlCount), kRuns);
    // Both loops have finished with the template by now; tmpl must not be read after this.
    pack.Unload();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
