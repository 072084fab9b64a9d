// A note-on reaching the chart from the MIDI thread until its list has painted the refilled rows,
// beside a bare wx window repainting on a post from a thread.
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "maintenance/Tonepeg/TonepegDlg.h"
#include "maintenance/Tonepeg/TonepegIds.h"
#include "platform/PumpedWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The bare window's handler repaints only for this id.
constexpr ui::MessageId BARE_REPAINT = 0x8000 + 0x105;

// Takes a copy, so sorting leaves the caller's samples in order. The index is cut down to a whole
// number and held to the last sample: 200 samples at 0.99 give index 198, the second largest. No
// samples give 0.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Counts the paints of a window and of every window inside it.
void CountPaints(wxWindow* window, std::atomic<int>& paints)
{
    // Skip passes the event on to the window's own paint handler; without it the window would be
    // counted but not drawn.
    window->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    // Only children that exist at this call are counted, so the window must be built first.
    for (wxWindow* child : window->GetChildren())
        CountPaints(child, paints);
}

// Posts from another thread (as the MIDI callback does), then pumps until a paint follows.
double TimeToPaint(const std::function<void()>& post, const std::atomic<int>& paints)
{
    // Read before the post, so that a paint the post causes cannot already be part of the starting
    // count.
    const int before = paints.load();
    const auto t0 = Clock::now();
    std::thread poster(post);
    // The join comes before the pumping, so the post must not wait for the UI thread. Thread start
    // and join cost the same on both sides of the ratio.
    poster.join();
    platform::WaitPumping(
        5000, [&] { return paints.load() > before; }, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

class BareWindow : public wxFrame {
public:
    BareWindow() : wxFrame(nullptr, wxID_ANY, "bare", wxPoint(0, 0), wxSize(420, 400))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            // Refresh only marks the window as dirty; the paint comes later from the event loop
            // and is part of the measured time.
            if (event.Id() == BARE_REPAINT)
                Refresh();
        });
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBrush(wxBrush(wxColour(64, 64, 64)));
            dc.DrawRectangle(GetClientRect());
        });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_tonepeg_note: no display (run under Xvfb)\n");
        return 0;
    }
    // Declared before the peer, so the peer is destroyed first.
    miditest::JackServer server;
    miditest::JackMidiPeer keys;
    if (!server.Start() || !keys.Open("keys", {}, {"out"})) {
        std::printf("# bench_tonepeg_note: no JACK dummy server\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    {
        // The inner block destroys the chart before the toolkit is shut down below.
        tonepeg::CTonepegDlg chart;
        // The start dialog's receiver choice, from inside its modal loop.
        wxTheApp->CallAfter([] {
            // This may run before the start dialog exists, so it keeps pumping until one turns up
            // that has not ended.
            platform::WaitPumping(5000, [] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* start = dynamic_cast<tonepeg::CStartDialog*>(w); start && !start->HasEnded()) {
                        start->RunCommand(tonepeg::IDC_TONEPEG_RECEIVER);
                        return true;
                    }
                return false;
            });
        });
        if (!chart.Create(nullptr) || !chart.Receiver()) {
            std::fprintf(stderr, "bench_tonepeg_note: the chart's receiver did not start\n");
            return 1;
        }
        chart.Show();
        auto* bare = new BareWindow();
        bare->Show();
        // Lets the windows' first paints pass before the counters are bound.
        ui::PumpEvents(300);
        std::atomic<int> chartPaints{0}, barePaints{0};
        CountPaints(chart.NoteList(), chartPaints);
        CountPaints(bare, barePaints);
        const ui::WindowHandle bareHandle = ui::HandleOf(bare);
        std::vector<double> ours, base;
        constexpr int ROUNDS = 200;
        // Neighbouring rounds never send the same note, also when the list wraps from 48 to 72.
        const unsigned char notes[] = {72, 60, 84, 48};
        for (int round = 0; round < ROUNDS; ++round) {
            // A note-on with velocity 100; velocity 0 would mean note-off in MIDI.
            std::vector<unsigned char> message{0x90, notes[round % 4], 100};
            // Both sides are sampled in each round, so a change in machine load meets both. The
            // message outlives its use because TimeToPaint joins the thread.
            ours.push_back(
                TimeToPaint([&] { tonepeg::TonepegMidiInProc(0, &message, chart.MidiTarget()); }, chartPaints));
            base.push_back(TimeToPaint([&] { ui::PostUiMessage(bareHandle, BARE_REPAINT); }, barePaints));
        }
        const double p99 = Percentile(ours, 0.99), b99 = Percentile(base, 0.99);
        std::printf("# bare repaint on a post p99 %.3f ms\n", b99);
        std::printf("BENCH tonepeg_note_to_list_p99 %.3f ms ratio=%.2f target=1.5\n", p99, b99 > 0 ? p99 / b99 : 0.0);
        chart.Hide();
        bare->Destroy();
        // Destroy defers the deletion of a top-level window; pumping carries it out while the
        // paint counter still exists.
        ui::PumpEvents(50);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
