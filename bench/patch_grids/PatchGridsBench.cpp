// The patch editor's two grids repainting their pages (128 channel cells, 128 dimmer cells with
// their three texts) into a bitmap of each grid's size, beside a bare wxDC paint of the same 256
// cells: a fill, a frame and the number text each.
#include "console/patchedit/PatchGrids.h"
#include "console/records/ShowRecords.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/setup/PatchEditorModel.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// These ids tie each placeholder window made in main to the CreateOverPlaceholder call that looks
// for it, so both uses must stay the same.
constexpr int CHANNEL_PLACE = 1381;
constexpr int DIMMER_PLACE = 1382;

// Takes the sample at index p times the count, rounded down: 400 samples at 0.99 give index 396,
// with three samples above it. The cap keeps p = 1.0 on the last sample, and an empty series gives
// 0.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Draws through the grid's own Draw into memory, so no paint event or screen update is part of the
// time.
double DrawInto(CQZNXPatchGridBase& grid, wxBitmap& bitmap)
{
    const auto t0 = Clock::now();
    wxMemoryDC dc(bitmap);
    grid.Draw(dc);
    // Lets go of the bitmap, since wxWidgets allows a bitmap in one memory DC at a time and
    // BarePaint selects the same one next.
    dc.SelectObject(wxNullBitmap);
    return MillisSince(t0);
}

// The same cells as plain wxDC calls: black ground, a fill, a frame and the cell's texts (the
// number; for a dimmer also its level and curve lines).
double BarePaint(CQZNXPatchGridBase& grid, wxBitmap& bitmap, const PatchEntry* dimmerTexts)
{
    const auto t0 = Clock::now();
    wxMemoryDC dc(bitmap);
    // Text is drawn in the grid's own font, so both paints have glyphs of the same size to draw.
    dc.SetFont(grid.GetFont());
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(wxPoint(0, 0), bitmap.GetSize());
    for (int cell = 0; cell < PATCH_PAGE_CELLS; ++cell) {
        // The cell places come from the grid itself, so the bare paint covers the same rectangles.
        const wxRect frame = grid.CellFrame(cell);
        // DrawRectangle uses the pen and the brush together. Clearing the pen for the fill and the
        // brush for the frame makes them two separate calls, and the frame does not paint over the
        // fill.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x30, 0x30, 0x30)));
        dc.DrawRectangle(frame);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(0x60, 0x60, 0x60)));
        dc.DrawRectangle(frame);
        // A null dimmerTexts means the channel grid, with one number per cell. Otherwise it must
        // hold at least PATCH_PAGE_CELLS entries, as each cell reads its own.
        if (!dimmerTexts) {
            dc.DrawLabel(wxString::Format("%03d", cell + 1), frame, wxALIGN_CENTRE);
            continue;
        }
        // Three text rows share the cell in whole pixels: a height of 50 gives rows of 16 at 0, 16
        // and 32, with two pixels left at the bottom.
        const int line = frame.height / 3;
        dc.DrawLabel(wxString::Format("%03d", cell + 1), wxRect(frame.x, frame.y, frame.width, line), wxALIGN_CENTRE);
        dc.DrawLabel(DimmerLevelText(dimmerTexts[cell].maxLevel), wxRect(frame.x, frame.y + line, frame.width, line),
                     wxALIGN_CENTRE);
        // The remainder keeps the index inside the table whatever curve value the entry holds.
        dc.DrawLabel(DIMMER_CURVE_CELL_TEXTS[dimmerTexts[cell].curve % DIMMER_CURVE_COUNT],
                     wxRect(frame.x, frame.y + 2 * line, frame.width, line), wxALIGN_CENTRE);
    }
    dc.SelectObject(wxNullBitmap);
    return MillisSince(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_patch_grids: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    // The application object must be set before wxEntryStart, which would otherwise make one of
    // its own.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    if (CreateColorBrushes() != 1 || RegisterViewWindowClasses() != 1) {
        std::fprintf(stderr, "bench_patch_grids: the console's brushes or view classes cannot be made\n");
        return 1;
    }
    SetListFontForClass(3);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "patch grids", wxPoint(0, 0), wxSize(760, 720));
    // Plain windows that give each grid its id and place; the frame owns them as their parent.
    new wxWindow(frame, CHANNEL_PLACE, wxPoint(8, 8), wxSize(732, 244));
    new wxWindow(frame, DIMMER_PLACE, wxPoint(8, 260), wxSize(732, 420));
    auto* channels = new CQZNXPatchChannelView();
    auto* dimmers = new CQZNXPatchDimmerView();
    if (!channels->CreateOverPlaceholder(frame, CHANNEL_PLACE) ||
        !dimmers->CreateOverPlaceholder(frame, DIMMER_PLACE)) {
        std::fprintf(stderr, "bench_patch_grids: the grids cannot be made\n");
        return 1;
    }
    std::vector<uint8_t> channelMarks(PATCH_GRID_CELLS), dimmerMarks(PATCH_GRID_CELLS);
    std::vector<PatchEntry> patch(PATCH_ENTRY_COUNT);
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        channelMarks[i] = static_cast<uint8_t>(i % 5 == 0 ? CHANNEL_MARK_PATCHED : 0);
        // The test for 3 comes first, so i = 21 is patched although 7 divides it too, while i = 7
        // is selected.
        dimmerMarks[i] = static_cast<uint8_t>(i % 3 == 0 ? DIMMER_MARK_PATCHED : i % 7 == 0 ? DIMMER_MARK_SELECTED : 0);
        // Levels and curves vary from cell to cell, so the dimmer texts differ: i = 300 gives 301,
        // level 44 and curve 0.
        patch[i] =
            PatchEntry{static_cast<int16_t>(i + 1), static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i % 5), 0};
    }
    channels->SetMarks(channelMarks.data());
    channels->SetPatch(patch.data());
    dimmers->SetMarks(dimmerMarks.data());
    dimmers->SetPatch(patch.data());
    int anchor = -1;
    // The grid keeps this address, so the variable must live as long as the grid may draw.
    dimmers->anchor = &anchor;
    frame->Show();
    // Gives the window time to appear and finish its first paints before the client sizes are read
    // and the rounds begin.
    ui::PumpEvents(300);

    constexpr int ROUNDS = 400;
    wxBitmap channelBitmap(channels->GetClientSize().x, channels->GetClientSize().y, 24);
    wxBitmap dimmerBitmap(dimmers->GetClientSize().x, dimmers->GetClientSize().y, 24);
    std::vector<double> ours, bare;
    for (int round = 0; round < ROUNDS; ++round) {
        // One sample is a full page of each grid added together. The bare paint follows in the
        // same round, into the same bitmaps, so both series meet the same conditions.
        ours.push_back(DrawInto(*channels, channelBitmap) + DrawInto(*dimmers, dimmerBitmap));
        bare.push_back(BarePaint(*channels, channelBitmap, nullptr) + BarePaint(*dimmers, dimmerBitmap, patch.data()));
    }
    const double p99 = Percentile(ours, 0.99), b99 = Percentile(bare, 0.99);
    std::printf("BENCH patch_grids_repaint_p99 %.3f ms ratio=%.2f target=1.5\n", p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# bare paint of the same 256 cells p99 %.3f ms; %d rounds\n", b99, ROUNDS);
    frame->Destroy();
    // Destroy() merely schedules the frame; this idle pass deletes it with its grids while the
    // marks, the patch and the anchor still exist and the toolkit is still up.
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
