// The 16 device master panels' displays repainted as their runs count: each submaster header with
// a new countdown figure and each mover view with a new time, drawn into their back buffers and
// copied out, beside a bare toolkit paint of the same 32 rectangles and texts into one bitmap.
#include "bench/common/Figures.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/views/devicecues/DevicePanelViews.h"
#include "ui/DrawingObjects.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
constexpr int kPanels = 16, kWidth = 60, kHeaderHeight = 26, kViewHeight = 36, kRounds = 600;
// Panel i uses window ids 3000 + i and 3100 + i, so the two ranges stay apart for up to 100
// panels.
constexpr int kFirstHeader = 3000, kFirstView = 3100;

// The yardstick for the panels: it uses the same text formulas as the timed loop in main, so both
// sides draw the same figures in a given round. A change to one formula has to be made in the
// other too.
void PaintBare(wxDC& dc, const wxFont& font, int round)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxPen frame(ui::FromColorRef(DEVHEADER_FRAME));
    for (int i = 0; i < kPanels; ++i) {
        wxRect header(i * kWidth, 0, kWidth, kHeaderHeight);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(header);
        // The rectangle is drawn twice, first as a fill without a pen and then as a frame without
        // a brush, so the frame lies on top of the fill.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(frame);
        dc.DrawRectangle(header);
        dc.SetTextForeground(ui::FromColorRef(DEVHEADER_COUNTDOWN_TEXT));
        // The figure runs from 1 to 9 and moves on by one each round: round 8, panel 3 gives 1 +
        // 11 % 9 = 3.
        dc.DrawLabel(wxString::Format("%d", 1 + (round + i) % 9), header.Deflate(3), wxALIGN_CENTRE);
        const wxRect view(i * kWidth, kHeaderHeight, kWidth, kViewHeight);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(view);
        char text[16];
        dc.SetTextForeground(ui::FromColorRef(MOVERVIEW_COLOURS[MOVERVIEW_RUNNING]));
        // The time stays within 1 to 900 and moves on by 7 a round: round 10, panel 3 gives 1 + 73
        // = 74.
        dc.DrawLabel(DeviceTimeText(1 + (round * 7 + i) % 900, text), view, wxALIGN_CENTRE);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_device_panels: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int rounds = bench::IntOption(argc, argv, "--rounds", kRounds, 10);
    RegisterViewWindowClasses();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "device panels", wxPoint(0, 0),
                              wxSize(kPanels * kWidth + 20, kHeaderHeight + kViewHeight + 40));
    std::vector<CQZNXDevSubMasterXHeader*> headers;
    std::vector<CQZNXDeviceMoverView*> views;
    for (int i = 0; i < kPanels; ++i) {
        // The plain windows come first, because CreateOverPlaceholder is given their ids to build
        // the real header and view on.
        new wxWindow(frame, kFirstHeader + i, wxPoint(i * kWidth, 0), wxSize(kWidth, kHeaderHeight));
        new wxWindow(frame, kFirstView + i, wxPoint(i * kWidth, kHeaderHeight), wxSize(kWidth, kViewHeight));
        auto* header = new CQZNXDevSubMasterXHeader();
        auto* view = new CQZNXDeviceMoverView();
        if (!header->CreateOverPlaceholder(frame, kFirstHeader + i, i) ||
            !view->CreateOverPlaceholder(frame, kFirstView + i, i)) {
            std::printf("# bench_device_panels: a view could not be made\n");
            return 1;
        }
        // The running state is set once, outside the timing, so the rounds change just the view's
        // time text.
        view->SetState(MOVERVIEW_RUNNING);
        headers.push_back(header);
        views.push_back(view);
    }
    frame->Show();
    ui::PumpEvents(300);

    const wxFont font = MakeListFont();
    wxBitmap screen(kPanels * kWidth, kHeaderHeight + kViewHeight, 24);
    std::vector<double> paintMs, bareMs;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = Clock::now();
        {
            // A bitmap can be selected into one memory DC at a time, so each paint has its own
            // block and releases the bitmap before the next one takes it. Creating and destroying
            // the DC counts in both figures.
            wxMemoryDC dc(screen);
            for (int i = 0; i < kPanels; ++i) {
                // The new figure and time are set before drawing and inside the timed span, so the
                // result covers the state change as well as the paint.
                headers[i]->SetState(DEVHEADER_COUNTDOWN, 0, uint8_t(1 + (round + i) % 9));
                views[i]->SetTimeText(1 + (round * 7 + i) % 900);
                headers[i]->Draw(dc);
                views[i]->Draw(dc);
            }
        }
        const auto t1 = Clock::now();
        {
            wxMemoryDC dc(screen);
            PaintBare(dc, font, round);
        }
        const auto t2 = Clock::now();
        paintMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Events waiting after the round are handled here, outside both timed spans, so they do
        // not pile up into a later round.
        ui::PumpEvents(0);
    }
    // The ratio divides one 99th percentile by the other. It is not a percentile of per-round
    // ratios, so the two slow rounds behind it may be different ones.
    const double p99 = Percentile(paintMs, 0.99), b99 = Percentile(bareMs, 0.99);
    std::printf("BENCH device_panels_repaint_p99 %.2f ms ratio=%.2f target=1.5\n", p99, p99 / b99);
    std::printf(
        "# bare toolkit paint p50 %.2f ms, p99 %.2f ms; panels p50 %.2f ms; %d rounds of 16 headers and 16 views\n",
        Percentile(bareMs, 0.5), b99, Percentile(paintMs, 0.5), rounds);
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
