// The shared controls' own costs. Repaint: the gallery at HI (32 owner-drawn buttons, 16 master
// buttons, 16 faders, 8 checks), each control painting itself through its Draw into a bitmap of
// the window's size, beside plain wxDC drawing of the same rectangles and texts into the same
// bitmap. Fader drag: from a motion over a held fader to its owner handling CONSOLE_CMD_FADER_MOVED,
// under a 100 Hz stream, beside a bare motion handler posting the same message to the same owner.
#include "console/masters/testsupport/ControlGallery.h"
#include "console/screen/ColorBrushTable.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace gallery;

// The vector comes in by value, so sorting leaves the caller's samples in the order they were
// taken. The index is p times the count, cut to a whole number and capped at the last element: 400
// samples at p 0.5 give v[200]. An empty vector gives 0.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Each round times the controls' own Draw and then the plain drawing, so a slow spell of the
// machine tends to fall on both. Both spans include making the memory DC and selecting the bitmap,
// which keeps that cost out of the difference.
void RepaintBench(ControlGallery& g)
{
    constexpr int kRounds = 400;
    const wxSize size = g.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    std::vector<ui::OwnerDrawWindow*> controls;
    // Only children that are owner-drawn windows are kept, and both halves walk this same list.
    for (wxWindow* child : g.GetChildren())
        if (auto* control = dynamic_cast<ui::OwnerDrawWindow*>(child))
            controls.push_back(control);
    std::vector<double> ours, plain;
    for (int round = 0; round < kRounds; ++round) {
        {
            const auto t0 = Clock::now();
            wxMemoryDC dc(bitmap);
            for (ui::OwnerDrawWindow* control : controls) {
                const wxPoint at = control->GetPosition();
                // Draw paints in the control's own coordinates, so the origin moves to its place
                // in the window: a control at (100, 40) painting at (0, 0) lands on (100, 40). The
                // plain half needs no shift because GetRect is already relative to the gallery.
                dc.SetDeviceOrigin(at.x, at.y);
                control->Draw(dc);
            }
            // A bitmap may be selected into only one DC at a time, so it is released here before
            // the next half selects it.
            dc.SelectObject(wxNullBitmap);
            ours.push_back(MillisSince(t0));
        }
        {
            const auto t0 = Clock::now();
            wxMemoryDC dc(bitmap);
            dc.SetFont(g.GetFont());
            dc.SetPen(*wxTRANSPARENT_PEN);
            for (ui::OwnerDrawWindow* control : controls) {
                const wxRect r = control->GetRect();
                dc.SetBrush(wxBrush(wxColour(0, 0, 0x50)));
                dc.DrawRectangle(r);
                const wxString text = control->GetLabel();
                if (!text.empty()) {
                    const wxSize extent = dc.GetTextExtent(text);
                    // The text is centred by halving the room left over: 40 pixels of text in a
                    // rectangle 100 wide start 30 from its left edge.
                    dc.DrawText(text, r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
                }
            }
            dc.SelectObject(wxNullBitmap);
            plain.push_back(MillisSince(t0));
        }
    }
    const double p50 = Percentile(ours, 0.5), p99 = Percentile(ours, 0.99);
    const double b50 = Percentile(plain, 0.5), b99 = Percentile(plain, 0.99);
    std::printf("BENCH controls_repaint_p50 %.3f ms ratio=%.2f target=1.5\n", p50, p50 / b50);
    std::printf("BENCH controls_repaint_p99 %.3f ms ratio=%.2f target=2\n", p99, p99 / b99);
    std::printf("# %zu controls; plain drawing p50 %.3f ms p99 %.3f ms; %d repaints each\n", controls.size(), b50, b99,
                kRounds);
}

// A window whose motion handler only posts the fader's message.
class BareMotion : public wxWindow {
public:
    BareMotion(wxWindow* parent, ui::WindowHandle owner) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(20, 20))
    {
        Bind(wxEVT_MOTION, [owner](wxMouseEvent& event) {
            ui::PostUiMessage(owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_MOVED, event.GetX());
            event.Skip();
        });
    }
};

// The fader is held by a made-up press. A timer then sends motions in turn to it and to the bare
// window, and the gallery's message hook stops the clock when the owner gets the command. At most
// one motion is under way at a time, so a message can be matched to its sender by fromFader alone.
void FaderDragBench(ControlGallery& g)
{
    constexpr int kSamples = 500;  // 5 s at 100 Hz for each of the two streams
    auto* fader = g.Control<CFxSlider>(IDC_BENCH_FIRST + 48);
    auto* bare = new BareMotion(&g, ui::HandleOf(&g));
    const wxRect thumb = fader->GetThumbRect();
    // The grip is the thumb's centre before the drag begins. All later positions are reckoned from
    // this fixed point, not from where the thumb has moved to.
    const wxPoint grip(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(grip);
    down.SetEventObject(fader);
    fader->GetEventHandler()->ProcessEvent(down);

    Clock::time_point sent;
    bool waiting = false, fromFader = false;
    std::vector<double> ours, plain;
    g.onMessage = [&](const GalleryMessage& m) {
        // Other commands, and a second message for a motion already counted, add no sample.
        if (m.wParam != CONSOLE_CMD_FADER_MOVED || !waiting)
            return;
        waiting = false;
        (fromFader ? ours : plain).push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    };
    int step = 0;
    // Two streams of 100 Hz, 5 ms apart: each motion meets the same display and machine.
    ui::CallbackTimer stream([&] {
        if (waiting)
            return;  // the last one is still on its way
        fromFader = step % 2 == 0;
        // Halving step gives both windows of a pair the same travel: steps 0 and 1 use 0, steps 78
        // and 79 use 39, and step 80 starts again at 0. A skipped tick leaves step alone, so the
        // turns stay strict.
        const int travel = (step / 2) % 40;
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(fader->IsVertical() ? wxPoint(grip.x, grip.y - travel) : wxPoint(grip.x + travel, grip.y));
        motion.SetEventObject(fromFader ? static_cast<wxWindow*>(fader) : bare);
        // A made-up event carries no button state, so without this the motion would not count as a
        // drag.
        motion.SetLeftDown(true);
        // The flag goes up before the dispatch, so an answer arriving during it still counts. The
        // time is taken last, which leaves building the event out of the sample.
        waiting = true;
        sent = Clock::now();
        (fromFader ? static_cast<wxWindow*>(fader) : bare)->GetEventHandler()->ProcessEvent(motion);
        ++step;
    });
    stream.StartEvery(5);
    // A thousand motions 5 ms apart need about 5 s. The limit ends a slower run with the samples
    // it has, and the last line printed tells how many there were.
    const auto end = Clock::now() + std::chrono::seconds(15);
    while ((ours.size() < kSamples || plain.size() < kSamples) && Clock::now() < end)
        ui::PumpEvents(20);
    stream.Stop();
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(grip);
    up.SetEventObject(fader);
    fader->GetEventHandler()->ProcessEvent(up);
    // The hook holds references to this function's locals, so it must be gone before they are.
    g.onMessage = {};
    const double p99 = Percentile(ours, 0.99), b99 = Percentile(plain, 0.99);
    std::printf("BENCH fader_drag_p99 %.0f us ratio=%.2f target=1.5\n", p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# bare motion handler p99 %.0f us; %zu and %zu motions\n", b99, ours.size(), plain.size());
}

}  // namespace

// A missing display ends with status 0, while a failed toolkit, brush or gallery ends with 1. The
// repaint is measured first, before the drag adds its extra window to the gallery.
int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_controls: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    if (CreateColorBrushes() != 1 || CreateGridPaintObjects() != 1) {
        std::fprintf(stderr, "bench_controls: the console's brushes cannot be made\n");
        return 1;
    }
    SetListFontForClass(3);
    auto* g = new ControlGallery(GalleryKind::Bench, 3);
    if (!g->Make()) {
        std::fprintf(stderr, "bench_controls: the gallery cannot be made\n");
        return 1;
    }
    g->Show();
    // The window gets time to be laid out and painted, since the repaint bench takes its client
    // size.
    ui::PumpEvents(500);
    RepaintBench(*g);
    FaderDragBench(*g);
    g->Destroy();
    // Destroying a top-level window only queues its deletion; the idle pass carries it out while
    // the toolkit is still up.
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
