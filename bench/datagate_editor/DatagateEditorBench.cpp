// The Datagate editor on the bench's display, two figures, each beside plain wx controls of the
// same kinds measured in the same run:
// - showing a full profile (every route, port and stream in use, the node's labels), beside the
//   same values set into bare controls;
// - opening it with ten profiles, from its construction to its window mapped (what Configure does
//   after the selection, shown without the modal loop, which would not return), beside a bare
//   dialog with the same controls in a scrolled panel.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "fleetscope/DatagateConfig.h"
#include "ui/UiApp.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

fleetscope::DatagateProfile FullProfile(int n)
{
    fleetscope::DatagateProfileBytes bytes{};
    const std::string name = "Bench " + std::to_string(n);
    std::copy(name.begin(), name.end(), bytes.begin());
    for (int r = 0; r < 8; ++r) {
        uint8_t* route = bytes.data() + 16 + 10 * r;
        route[0] = static_cast<uint8_t>(r);
        route[1] = static_cast<uint8_t>(0x80 | r);
        route[2] = static_cast<uint8_t>((r + 1) % 8);
        route[3] = static_cast<uint8_t>(2 + r % 2);
        route[4] = static_cast<uint8_t>(n + r);
        route[8] = static_cast<uint8_t>(r + 1);
    }
    for (int p = 0; p < 8; ++p) {
        uint8_t* port = bytes.data() + 96 + 13 * p;
        port[8] = 1;
        port[9] = 16;
        port[10] = 6;
        port[11] = static_cast<uint8_t>(n);
        port[12] = 2;
    }
    for (int s = 0; s < 8; ++s) {
        uint8_t* stream = bytes.data() + 200 + 11 * s;
        stream[8] = 2;
        stream[9] = static_cast<uint8_t>(n * 10 + s);
    }
    bytes[288] = 1;
    return fleetscope::DatagateProfileFromBytes(bytes);
}

// Bare controls of the editor's kinds, as many, set to the values the editor shows.
struct BareControls {
    wxTextCtrl* name;
    wxCheckBox* force;
    wxStaticText* label;
    std::vector<wxChoice*> choices;
    std::vector<wxSpinCtrl*> spins;
    std::vector<wxWindow*> others;

    explicit BareControls(wxWindow* parent)
    {
        name = new wxTextCtrl(parent, wxID_ANY);
        force = new wxCheckBox(parent, wxID_ANY, "Force Update");
        label = new wxStaticText(parent, wxID_ANY, "Current Profile: None");
        // The address, backup and name fields, the backup choice and the buttons of the editor.
        for (int i = 0; i < 9; ++i)
            others.push_back(new wxTextCtrl(parent, wxID_ANY, "0"));
        const wxString backup[] = {"Enable", "Disable"};
        others.push_back(new wxRadioBox(parent, wxID_ANY, "Backup", wxDefaultPosition, wxDefaultSize, 2, backup));
        for (const char* text :
             {"Activate", "Change", "Save Profile to Datagate", "Load from disk", "Save to disk", "Close"})
            others.push_back(new wxButton(parent, wxID_ANY, text));
        for (int i = 0; i < 8 * 3 + 30; ++i)
            others.push_back(new wxStaticText(parent, wxID_ANY, wxString::Format("%d:", i % 8 + 1)));
        wxArrayString entries;
        for (int i = 0; i < 17; ++i)
            entries.Add(wxString::Format("Entry %d", i));
        // Routes: four lists and three spins; ports: a list and three; streams: a list and one;
        // and the two profile lists.
        for (int i = 0; i < 8 * 4 + 8 + 8 + 2; ++i)
            choices.push_back(new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries));
        for (int i = 0; i < 8 * 3 + 8 * 3 + 8; ++i)
            spins.push_back(
                new wxSpinCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 1000, 0));
    }
    // In rows of a grid, the editor's column count, so that the dialog lays them out as it would.
    wxSizer* Grid() const
    {
        auto* grid = new wxFlexGridSizer(8, 3, 3);
        for (wxWindow* w : std::initializer_list<wxWindow*>{name, force, label})
            grid->Add(w);
        for (wxWindow* w : choices)
            grid->Add(w);
        for (wxWindow* w : spins)
            grid->Add(w);
        for (wxWindow* w : others)
            grid->Add(w);
        return grid;
    }
    void Show(const fleetscope::ProfilePageValues& v, int n)
    {
        name->ChangeValue(wxString::FromUTF8(v.name));
        force->SetValue(v.forceUpdate);
        label->SetLabel(wxString::Format("Current Active Profile: [%d] Bench %d", n + 1, n));
        std::size_t c = 0, s = 0;
        for (const auto& r : v.routes) {
            for (int pick : {r.inputA, r.inputB, r.opType, r.output})
                choices[c++]->SetSelection(pick);
            for (int value : {r.inputStart, r.length, r.outputStart})
                spins[s++]->SetValue(value);
        }
        for (const auto& p : v.ports) {
            choices[c++]->SetSelection(p.portType);
            for (int value : {p.channels, p.breakLength, p.refreshRate})
                spins[s++]->SetValue(value);
        }
        for (const auto& st : v.streams) {
            choices[c++]->SetSelection(st.protocol);
            spins[s++]->SetValue(st.universe);
        }
        choices[c++]->SetSelection(n);
        choices[c++]->SetSelection(n);
    }
};

// Dispatches until the toolkit has mapped the window (bounded: a window that never maps ends the wait).
void WaitUntilMapped(wxWindow* window)
{
    static auto mapped = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && !(mapped ? mapped(window->GetHandle()) : window->IsShownOnScreen()))
        wxTheApp->Yield();
}

fleetscope::Datagate_Config* OpenEditor()
{
    auto* editor = new fleetscope::Datagate_Config(nullptr, "Datagate Configuration");
    editor->activationSupported = true;
    editor->node.activeProfile = 1;
    editor->node.nameText = "Bench";
    editor->node.ipText = "10.0.0.2";
    for (int n = 0; n < 10; ++n)
        editor->profiles[static_cast<std::size_t>(n)] = FullProfile(n);
    editor->ShowProfile(0);
    editor->PreparePages();
    editor->CentreOnScreen();
    editor->Show();
    WaitUntilMapped(editor);
    return editor;
}

wxDialog* OpenBare()
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(685, 705));
    auto* scrolled = new wxScrolledWindow(dialog, wxID_ANY, wxDefaultPosition, wxSize(675, 700));
    scrolled->SetScrollRate(5, 5);
    BareControls controls(scrolled);
    scrolled->SetSizer(controls.Grid());
    scrolled->FitInside();
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(scrolled, 1, wxEXPAND);
    dialog->SetSizer(outer);
    dialog->SetSize(wxSize(685, 705));
    dialog->CentreOnScreen();
    dialog->Show();
    WaitUntilMapped(dialog);
    return dialog;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_datagate_editor: no display (run under Xvfb)\n");
        return 0;
    }
    ::unsetenv("BREVANTOR_TEST_MODE");
    const int runs = bench::IntOption(argc, argv, "--runs", 200, 10);
    const int openRuns = bench::IntOption(argc, argv, "--open-runs", 15, 3);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    // The toolkit takes no bench option.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    std::vector<double> shown, baseline, opened, bareOpened;
    for (int run = 0; run < openRuns; ++run) {
        auto start = Clock::now();
        fleetscope::Datagate_Config* editor = OpenEditor();
        opened.push_back(Ms(Clock::now() - start));
        editor->Destroy();
        wxTheApp->Yield();
        start = Clock::now();
        wxDialog* bare = OpenBare();
        bareOpened.push_back(Ms(Clock::now() - start));
        bare->Destroy();
        wxTheApp->Yield();
    }

    fleetscope::Datagate_Config* editor = OpenEditor();
    auto* bareDialog = new wxDialog(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(685, 705));
    BareControls bare(bareDialog);
    bareDialog->Show();
    wxTheApp->Yield();
    for (int run = 0; run < runs; ++run) {
        const int n = run % 10;
        auto start = Clock::now();
        editor->ShowProfile(n);
        shown.push_back(Ms(Clock::now() - start));
        const fleetscope::ProfilePageValues values =
            fleetscope::ShowProfileValues(editor->profiles[static_cast<std::size_t>(n)]);
        start = Clock::now();
        bare.Show(values, n);
        baseline.push_back(Ms(Clock::now() - start));
        wxTheApp->Yield();
    }
    const double figure = bench::Percentile(shown, 0.99), base = bench::Percentile(baseline, 0.99);
    std::printf("BENCH datagate_show_profile_p99 %.3f ms ratio=%.2f target=1.5\n", figure, figure / base);
    const double open = bench::Percentile(opened, 0.5), bareOpen = bench::Percentile(bareOpened, 0.5);
    std::printf("BENCH datagate_editor_open %.2f ms ratio=%.2f target=1.5\n", open, open / bareOpen);
    editor->Destroy();
    bareDialog->Destroy();
    wxTheApp->Yield();
    wxEntryCleanup();
    return 0;
}
