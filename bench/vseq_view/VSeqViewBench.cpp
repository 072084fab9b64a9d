// The virtual sequence editor's ">>": the step to the next frame and the frame grid painted (its
// back buffer, then the copy a paint makes), beside a bare toolkit paint of the same 128 cells and
// texts into the same bitmap.
#include "bench/common/Figures.h"

#include "console/records/LiveOutputState.h"
#include "console/screen/QZNXView.h"
#include "console/screen/VSeqFrames.h"
#include "console/screen/VSeqView.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
// 600 is the step count used when --steps is not given.
constexpr int kWidth = 640, kHeight = 400, kSteps = 600;

// Asks the view for its rectangles and colours, so that both painters put the same geometry into
// the bitmap and the ratio compares only the way it is drawn.
void PaintBare(wxDC& dc, const CQZNXVSeqView& view, const uint8_t* levels)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxBrush cell(ui::FromColorRef(CQZNXVSeqView::CELL_COLOUR));
    const wxPen frame(ui::FromColorRef(CQZNXVSeqView::CELL_COLOUR));
    for (int ch = 0; ch < 128; ++ch) {
        // DrawRectangle uses the current pen and brush together: without a pen the number box is a
        // plain fill. The frame below reverses this with an empty brush, since a filled one would
        // paint over the two texts already drawn.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(cell);
        dc.DrawRectangle(view.NumberRect(ch));
        dc.SetTextForeground(ui::FromColorRef(CQZNXVSeqView::NUMBER_COLOUR));
        dc.DrawLabel(wxString::Format("%03d", ch + 1), view.NumberRect(ch), wxALIGN_CENTRE);
        dc.SetTextForeground(ui::FromColorRef(CQZNXVSeqView::LEVEL_COLOUR));
        // The level becomes a percentage by integer division, rounded down: 255 gives 100, 128
        // gives 50 and 127 gives 49.
        dc.DrawLabel(wxString::Format("%02d", levels[ch] * 100 / 255), view.LevelRect(ch), wxALIGN_CENTRE);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(frame);
        dc.DrawRectangle(view.FrameRect(ch));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_vseq_view: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    // The application object has to be set before wxEntryStart, which would otherwise look for a
    // registered one to create. CallOnInit is called by hand because wxEntry, which normally does
    // it, is not used here.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int steps = bench::IntOption(argc, argv, "--steps", kSteps, 10);
    RegisterViewWindowClasses();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "vseq", wxPoint(0, 0), wxSize(kWidth + 40, kHeight + 60));
    new wxWindow(frame, facepack::IDC_VSEQ_EDITOR_VIEW, wxPoint(0, 0), wxSize(kWidth, kHeight));
    // 8 by 16 gives the 128 cells that PaintBare goes through.
    ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, kWidth - 2, kHeight - 2}, 8, 16, TheCellLayouts());
    frame->Show();
    auto* view = new CQZNXVSeqView();
    int32_t flags[CONSOLE_CHANNELS] = {};
    // Marks channel indices 0, 9, 18 and so on, so that device channels are spread over the grid
    // among plain ones.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ch += 9)
        flags[ch] = CHF_DEVICE;
    view->TakeChannelFlags(flags);
    if (!view->CreateOverPlaceholder(frame, facepack::IDC_VSEQ_EDITOR_VIEW)) {
        std::printf("# bench_vseq_view: the view could not be made\n");
        return 1;
    }
    // Lets the events of the window's creation and first showing run now, so that they do not fall
    // into the first timed step.
    ui::PumpEvents(300);

    auto record = std::make_unique<VirtualSeqRecord>();
    std::memset(record.get(), 0, sizeof(VirtualSeqRecord));
    record->frameCount = VSEQ_MAX_FRAMES;
    // Each frame differs from the one before by one in every channel: index 40 holds 24 in frame 0
    // (280 % 256) and 25 in frame 1.
    for (int f = 0; f < VSEQ_MAX_FRAMES; ++f)
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            record->frames[f][ch] = uint8_t((f + ch * 7) % 256);

    wxBitmap screen(kWidth, kHeight, 24);
    std::vector<double> stepMs, bareMs;
    for (int run = 0; run < steps; ++run) {
        // Rewinds before the clock starts, so that the timed step has a next frame to go to.
        if (ClampedFrameIndex(*record) >= VSEQ_MAX_FRAMES - 1)
            StepFrame(*record, FrameStep::First);
        const auto t0 = Clock::now();
        StepFrame(*record, FrameStep::Next);
        view->ShowFrame(record->frames[ClampedFrameIndex(*record)]);
        {
            // The inner block ends the DC before t1: a bitmap can be selected into only one DC at
            // a time, and PaintBare needs it next.
            wxMemoryDC dc(screen);
            view->Draw(dc);
        }
        const auto t1 = Clock::now();
        {
            wxMemoryDC dc(screen);
            PaintBare(dc, *view, record->frames[ClampedFrameIndex(*record)]);
        }
        const auto t2 = Clock::now();
        stepMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Pending events are handled after both intervals are closed, so neither side is charged
        // for them.
        ui::PumpEvents(0);
    }
    const double p99 = Percentile(stepMs, 0.99), b99 = Percentile(bareMs, 0.99);
    std::printf("BENCH vseq_view_step_p99 %.2f ms ratio=%.2f target=1.5\n", p99, p99 / b99);
    std::printf("# bare toolkit paint p50 %.2f ms, p99 %.2f ms; step p50 %.2f ms; %d steps each\n",
                Percentile(bareMs, 0.5), b99, Percentile(stepMs, 0.5), steps);
    // Destroy only queues a top-level window for deletion; pumping events lets that happen before
    // the toolkit is shut down.
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
