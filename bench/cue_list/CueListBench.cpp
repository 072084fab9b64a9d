// The cue list's refresh at the HI size class: the rows' snapshot between two ticks, the picture
// and its paint through the coalescing view base, during a GO (every transport row and XF cell
// filled), beside a bare toolkit paint of the same fills and 60 texts in that window. Then the
// heap allocations of 600 refreshes (the refresh's side: the snapshot, the picture and its post).
#include "bench/common/Figures.h"

#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/CueView.h"
#include "console/screen/QZNXView.h"

#include "platform/testsupport/CountedAllocations.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateContent.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
constexpr int kRuns = 300, kRefreshes = 600;

// The view's owner, backed by a headless console's real transport and show. There is no popup
// pack, the autorun indicator is 0 and posted commands are dropped, so nothing beyond the list's
// own work is set off.
struct BenchOwner : CueListOwner {
    HeadlessConsole console;
    BenchOwner()
    {
        // The cues differ so that the columns have varied contents. Cue 5 gets wait 25, link 10006
        // and no MIDI message; cue 6 gets wait 30, link 0 and one MIDI message.
        for (int n = 1; n <= 12; ++n) {
            CueRecord* cue = console.AddCue(float(n), uint16_t(600 + n));
            std::snprintf(cue->text, sizeof cue->text, "Scene %d", n);
            cue->wait = uint16_t(5 * n);
            cue->link = n % 2 ? 10001.0f + float(n) : 0.0f;
            cue->midiMessageCount = n % 3 == 0 ? 1 : 0;
        }
        console.Restart();
    }
    CueTransport& Transport() override { return console.Transport(); }
    ShowObject* OpenShow() override { return &console.Show(); }
    const ui::ResourceSource* PopupPack() override { return nullptr; }
    int AutorunIndicator() override { return 0; }
    void PostConsoleCommand(uint32_t, int64_t) override {}
};

// Texts, text colours and cell places are read from the view itself, so the baseline draws the
// same content. The view must therefore have made its picture before this is called.
void PaintBare(wxDC& dc, const CQZNXCueView& list, const wxFont& font)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const CueListPicture& shown = list.ShownPicture();
    for (int r = 0; r < CUE_LIST_ROWS; ++r) {
        const CueRowPicture& row = shown.rows[r];
        const CellRect first = list.Cell(r, 0), last = list.Cell(r, CUE_LIST_COLUMNS - 1);
        if (row.fill != CUE_FILL_NONE) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ui::FromColorRef(0x0000C0)));
            // One rectangle covers the whole row, from the left of its first cell to the right of
            // its last. With the transparent pen it has no outline.
            dc.DrawRectangle(first.left, first.top, last.right - first.left, first.bottom - first.top);
        }
        dc.SetTextForeground(ui::FromColorRef(row.textColour));
        // The order must follow the view's columns, because texts[c] is drawn in cell c: the label
        // in cell 0, xf in cell 9.
        const char* texts[CUE_LIST_COLUMNS] = {row.label, row.seq,  row.number, row.name, row.actions,
                                               row.link,  row.wait, row.in,     row.out,  row.xf};
        for (int c = 0; c < CUE_LIST_COLUMNS; ++c) {
            const CellRect& cell = list.Cell(r, c);
            dc.DrawLabel(wxString::FromAscii(texts[c]),
                         wxRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top),
                         wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_cue_list: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 0;
    RegisterViewWindowClasses();
    SetListFontForClass(3);
    int status = 0;
    {
        // The list works through a reference to this owner, so the owner is declared first and
        // outlives the frame destroyed at the end of the block. The block also ends before the
        // toolkit's cleanup, so the font and bitmap are freed while it is still up.
        BenchOwner owner;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "cues", wxPoint(0, 0), wxSize(1260, 400));
        const wxRect place = ui::TemplateRectToPixels(ui::MeasureDialogUnits(frame->GetFont()), 3, 4, 384, 96);
        // The view is created over this plain window, found by its id, so it has to exist first.
        // The bitmap below takes its size from the same rectangle.
        new wxWindow(frame, facepack::IDC_MAIN_CUE_LIST, place.GetPosition(), place.GetSize());
        frame->Show();
        auto* list = new CQZNXCueView();
        if (!list->CreateOverPlaceholder(frame, facepack::IDC_MAIN_CUE_LIST, owner)) {
            std::printf("# bench_cue_list: the list could not be made\n");
            status = 1;
        } else {
            ui::PumpEvents(200);
            // A GO under way: the transport rows and the XF cells filled.
            owner.Transport().OnGo();
            // The tick is run by hand after the GO and before the timed loop, which asks for no
            // further ticks itself.
            owner.console.Clock().RunPlaybackTick();
            // The font is made once, outside the timed spans, so the bare paint is not charged for
            // it.
            const wxFont font = TheLookTables().ListFont ? MakeListFont() : *wxNORMAL_FONT;
            wxBitmap screen(place.width, place.height, 24);
            std::vector<double> viewMs, bareMs;
            for (int run = 0; run < kRuns; ++run) {
                // The view's span covers the whole path: DrawRows takes the snapshot and posts the
                // picture, RenderFrame follows, and Draw paints into the bitmap.
                const auto t0 = Clock::now();
                list->DrawRows();
                list->RenderFrame();
                {
                    // The inner block ends the DC before the clock is read. That counts its
                    // release and frees the bitmap for the next DC.
                    wxMemoryDC dc(screen);
                    list->Draw(dc);
                }
                const auto t1 = Clock::now();
                {
                    wxMemoryDC dc(screen);
                    PaintBare(dc, *list, font);
                }
                const auto t2 = Clock::now();
                viewMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
                // Events raised by the refresh are handled here, outside both spans, rather than
                // piling up over the runs.
                ui::PumpEvents(0);
            }
            const double p50 = Percentile(viewMs, 0.5), p99 = Percentile(viewMs, 0.99);
            const double b50 = Percentile(bareMs, 0.5), b99 = Percentile(bareMs, 0.99);
            std::printf("BENCH cue_list_refresh_p50 %.3f ms ratio=%.2f target=1.5\n", p50, p50 / b50);
            std::printf("BENCH cue_list_refresh_p99 %.3f ms ratio=%.2f target=2\n", p99, p99 / b99);
            std::printf("# bare toolkit paint p50 %.3f ms, p99 %.3f ms; %d refreshes each, client %dx%d\n", b50, b99,
                        kRuns, place.width, place.height);

            // One refresh goes uncounted, so anything allocated only the first time stays out of
            // the figure.
            list->DrawRows();
            platform::testing::countingAllocations = true;
            // The counter is read before and after and only the difference is used, so earlier
            // counts do not matter. No events are pumped in between, which keeps painting out of
            // the count.
            const uint64_t before = platform::testing::allocationsCounted.load();
            for (int i = 0; i < kRefreshes; ++i)
                list->DrawRows();
            const uint64_t counted = platform::testing::allocationsCounted.load() - before;
            platform::testing::countingAllocations = false;
            const double perRefresh = double(counted) / kRefreshes;
            // A target of zero leaves nothing to divide by, so the ratio repeats the figure
            // itself: 1200 allocations over 600 refreshes would print 2.00 twice.
            std::printf("BENCH cue_list_refresh_allocations %.2f per_refresh ratio=%.2f target=0\n", perRefresh,
                        perRefresh);
        }
        frame->Destroy();
        // The frame's deletion is only queued by Destroy; pumping lets it happen while the owner
        // still exists.
        ui::PumpEvents(20);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
