// The Darudeza Zudi dialog's fill from a map (50 channel entries, 40 toggles, the name, the four
// address entries, the mode boxes and the subnet and universe), beside bare toolkit controls of
// the same kinds set to the same values.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/Figures.h"
#include "fleetscope/WingConfig.h"
#include "ui/UiApp.h"

namespace {

using Clock = std::chrono::steady_clock;

// The controls are children of the dialog, which deletes them when it is destroyed, so the raw
// pointers here own nothing. The dialog is declared first because the constructor creates every
// control on it.
struct BareControls {
    wxDialog dialog{nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(790, 800)};
    std::array<wxTextCtrl*, fleetscope::WING_CHANNEL_ENTRIES> entries{};
    std::array<wxToggleButton*, fleetscope::WING_BUTTONS> toggles{};
    std::array<wxTextCtrl*, 5> texts{};
    wxCheckBox* zenodar = nullptr;
    wxCheckBox* artnet = nullptr;
    wxChoice* subnet = nullptr;
    wxChoice* universe = nullptr;

    BareControls()
    {
        // Ten entries to a row, 55 pixels apart, with rows 40 apart: entry 23 is column 3 of row
        // 2, at x = 77 + 165 = 242 and y = 142 + 80 = 222.
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = new wxTextCtrl(&dialog, wxID_ANY, "", wxPoint(77 + 55 * int(i % 10), 142 + 40 * int(i / 10)),
                                        wxSize(30, 22));
        // The same grid moved down by 22, the height of an entry, so each toggle sits directly
        // under the entry with its index: toggle 23 is at 242, 244.
        for (std::size_t i = 0; i < toggles.size(); ++i)
            toggles[i] = new wxToggleButton(&dialog, wxID_ANY, "Flash",
                                            wxPoint(77 + 55 * int(i % 10), 164 + 40 * int(i / 10)), wxSize(35, 12));
        // Index 0 is the name, 1 to 4 the parts of the address; Fill relies on this order.
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = new wxTextCtrl(&dialog, wxID_ANY, "", wxPoint(65 + 55 * int(i), 24), wxSize(50, -1));
        // Sixteen labels from 00 to 0F. The position of each equals its value, which lets Fill
        // select by number.
        wxArrayString nibbles;
        for (int i = 0; i < 16; ++i)
            nibbles.Add(wxString::Format("%02X", i));
        zenodar = new wxCheckBox(&dialog, wxID_ANY, "Zenodar Mode", wxPoint(15, 60));
        artnet = new wxCheckBox(&dialog, wxID_ANY, "ArtNet Mode", wxPoint(160, 60));
        subnet = new wxChoice(&dialog, wxID_ANY, wxPoint(385, 56), wxSize(70, -1), nibbles);
        universe = new wxChoice(&dialog, wxID_ANY, wxPoint(555, 56), wxSize(70, -1), nibbles);
    }

    // Writes every control whether or not its value differs from the one shown, so each fill does
    // the same number of calls.
    void Fill(const fleetscope::WingPlaybackData& map)
    {
        texts[0]->SetValue("Wing A");
        for (std::size_t i = 1; i < texts.size(); ++i)
            texts[i]->SetValue(wxString::Format("%d", int(i)));
        // Buttons take the first WING_BUTTONS entries and faders follow them, so fader i is at
        // WING_BUTTONS + i. With 40 buttons, fader 0 is entry 40.
        for (std::size_t i = 0; i < fleetscope::WING_BUTTONS; ++i)
            entries[i]->SetValue(wxString::Format("%d", fleetscope::DisplayedChannel(map.buttons[i].Value())));
        for (std::size_t i = 0; i < fleetscope::WING_FADERS; ++i)
            entries[fleetscope::WING_BUTTONS + i]->SetValue(
                wxString::Format("%d", fleetscope::DisplayedChannel(map.faders[i].Value())));
        for (std::size_t i = 0; i < toggles.size(); ++i) {
            const bool toggle = fleetscope::IsToggle(map.buttons[i].Value());
            toggles[i]->SetValue(toggle);
            toggles[i]->SetLabel(toggle ? "Toggle" : "Flash");
        }
        // The high four bits choose the subnet and the low four the universe: 0x3A selects items 3
        // and 10, labelled 03 and 0A.
        subnet->SetSelection(map.universe >> 4);
        universe->SetSelection(map.universe & 0x0F);
        // The controls are already enabled and shown, so these calls change nothing visible, but
        // their cost is part of the timed fill.
        for (wxWindow* w : std::initializer_list<wxWindow*>{subnet, universe})
            w->Enable(true);
        for (wxTextCtrl* e : entries)
            e->Show(true);
        for (wxToggleButton* t : toggles)
            t->Show(true);
        artnet->SetValue(true);
        zenodar->SetValue(false);
    }
};

// Two maps filled in turn, so that every fill changes every entry.
std::array<fleetscope::WingPlaybackData, 2> Maps()
{
    // Value-initialised, so that whatever is not set below starts from its default rather than
    // from stray memory.
    std::array<fleetscope::WingPlaybackData, 2> maps{};
    fleetscope::AutoFillChannels(maps[0]);
    maps[1].universe = 0x3A;
    // Buttons get 200 to 239, with even indices as toggles, and faders get 300 to 309.
    for (std::size_t i = 0; i < fleetscope::WING_BUTTONS; ++i)
        maps[1].buttons[i].Set(fleetscope::ButtonEntry(unsigned(200 + i), i % 2 == 0));
    for (std::size_t i = 0; i < fleetscope::WING_FADERS; ++i)
        maps[1].faders[i].Set(fleetscope::FaderEntry(unsigned(300 + i)));
    return maps;
}

// Times each call of fill on its own and hands it the run number, from which the callers pick a
// map by parity. Idle work is processed after the sample is taken, so what a fill leaves for idle
// time is not counted.
template <typename Fill> std::vector<double> Samples(int runs, Fill fill)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        fill(run);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        wxTheApp->ProcessIdle();
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_wing_fill: no display (run under Xvfb)\n");
        return 0;
    }
    // Read before argv is handed to the toolkit.
    const int runs = bench::IntOption(argc, argv, "--runs", 500, 10);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = 1;  // the options are the benchmark's, not the toolkit's
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const auto maps = Maps();
    {
        // Made with new because it ends through Destroy, which deletes the object itself.
        auto* dialog = new fleetscope::Wing_Config(nullptr);
        dialog->node.name = "Wing A";
        dialog->node.addressText = "1.2.3.4";
        dialog->Show();
        // Lives in this block so that its windows are gone before OnExit and wxEntryCleanup.
        BareControls bare;
        bare.dialog.Show();
        // Assigning the map is inside the timed call, as the dialog fills from its own member; the
        // bare controls read the map by reference.
        const std::vector<double> ours = Samples(runs, [&](int run) {
            dialog->map = maps[run % 2];
            dialog->FillFromMap(fleetscope::WING_MODE_ARTNET);
        });
        const std::vector<double> plain = Samples(runs, [&](int run) { bare.Fill(maps[run % 2]); });
        const double p99 = bench::Percentile(ours, 0.99);
        const double bareP99 = bench::Percentile(plain, 0.99);
        // A baseline of zero prints a ratio of 0 instead of dividing by it.
        std::printf("BENCH wing_fill_p99 %.3f ms ratio=%.2f target=1.5\n", p99, bareP99 > 0 ? p99 / bareP99 : 0.0);
        std::printf("# bare toolkit controls p99 %.3f ms; %d fills each\n", bareP99, runs);
        dialog->Destroy();
    }
    // The dialog's Destroy is deferred to idle time, so one idle pass deletes it while the toolkit
    // is still up.
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
