// The device control window's display refresh after each tick at the HI size, sixteen movers
// running and a device GO fading: the six-row list's DrawRows, the output grid's RefreshCells and
// the sixteen mover views given their new times, beside a bare toolkit paint of the grid's 64
// cells (rectangles, address and level texts) into a bitmap in the same run. Then the heap
// allocations of the list's and the grid's refreshes, counted with a replaced operator new; the
// mover views' and the toolkit's paints are counted apart.
#include "bench/common/Figures.h"

#include "console/context/ConsoleContext.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/MoverRuntime.h"
#include "console/screen/ColorBrushTable.h"
#include "console/views/devicecues/DeviceCueViews.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/DeviceCueShow.h"
#include "console/views/devicecues/DeviceOutView.h"
#include "console/views/devicecues/DevicePanelViews.h"
#include "platform/testsupport/CountedAllocations.h"
#include "ui/DrawingObjects.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
using screentest::DeviceCueShow;
constexpr int kRounds = 600;
// Mover i takes id 3100 + i, so the sixteen views use 3100 to 3115, clear of the other three
// places.
constexpr int kHeaderPlace = 1038, kListPlace = 1039, kGridPlace = 1050, kFirstMoverPlace = 3100;
constexpr int kMoverWidth = 72, kMoverHeight = 40;
// The HI pack's channel template: its client and list font class.
constexpr int kSizeClass = 3, kTemplateWidth = 1250, kTemplateHeight = 620;

// Ten device cues, the fourth active, a GO running: every row holds a cue, the next one live.
void StandInTheMiddleOfAGo(DeviceCueShow& f)
{
    DeviceCueRecord* cues = f.show->deviceCues.load();
    constexpr int count = 10;
    // Rows 4 to 9 are copies of cues 1 to 3, taken in turn: i = 4 copies cue 2, i = 5 cue 3, i = 6
    // cue 1. The sources lie below the first row written, so no copy reads an overwritten cue.
    // Each copy gets its own number, 4.5 for row 4.
    for (int i = 4; i < count; ++i) {
        cues[i] = cues[i % 3 + 1];
        cues[i].number = float(i) + 0.5f;
    }
    f.show->deviceCueCount.store(count);
    // The guard is held from the change of the current and next cue until the GO has begun, so
    // other holders of the guard do not meet a half-made state. The pair is loaded after both
    // indexes are set and before the GO.
    TransportAccess access(f.transport->Guard());
    f.show->currentDeviceCue.store(3);
    f.show->nextDeviceCue.store(4);
    LoadDeviceCuePair(*f.store, *f.show, f.Rows());
    DeviceCueGo(*f.store, *f.show, f.Rows());
}

// Sixteen looping moves, one per slot, each on its own pan and tilt of the first universe.
void RunSixteenMovers(ConsoleStore& store)
{
    // One record serves all sixteen loads. It is owned here and freed when the function returns.
    auto move = std::make_unique<MoveTableRecord>();
    move->flags = MOVE_MODE_SLOOP | MOVE_FLAG_16BIT;
    move->time = 40;
    move->pointCount = 400;
    for (int i = 0; i < move->pointCount; ++i) {
        // With 400 points pan climbs from 0 to 63840 while tilt falls from 65535 to 1695. At this
        // step a 16-bit value holds 410 points; index 410 would give 65600 and wrap.
        move->pan[i] = uint16_t(i * 160);
        move->tilt[i] = uint16_t(65535 - i * 160);
    }
    for (int slot = 0; slot < MOVER_SLOTS; ++slot) {
        DeviceCueMoverLink link{};
        link.channel = slot + 1;
        // Move times run from 40 to 55, a different one for each slot, so the movers do not stay
        // in step.
        link.moveTime = uint16_t(40 + slot);
        // Each slot takes four addresses: slot 15 has pan at 60 and tilt at 62. With two bytes for
        // each value the sixteen slots fill addresses 0 to 63, which are the ones the bare paint
        // draws.
        link.panAddress = uint16_t(slot * 4);
        link.tiltAddress = uint16_t(slot * 4 + 2);
        link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
        LoadMover(store.moverSlots[slot], slot, link, *move, 0, 0);
        StartMover(store.moverSlots[slot]);
    }
    // One bit per slot, 0 to 15. The masks are set after the loop, when the slots they name have
    // been loaded and started.
    store.moverLoadedMask.store(0xFFFF);
    store.moverAllowMask.store(0xFFFF);
    store.moverRunMask.store(0xFFFF);
}

// The tick's device work between two refreshes.
void Tick(DeviceCueShow& f)
{
    // Both steps run under one hold of the guard, so a reader that takes it sees the crossfade and
    // the movers at the same tick.
    TransportAccess access(f.transport->Guard());
    StepDeviceCrossfade(*f.store);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
}

// Red is in the high byte here, the reverse of a COLORREF: 0x204060 gives red 32, green 64, blue
// 96.
wxColour Rgb(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// What a plain toolkit paint of the same 64 cells costs: fills, frames and two texts each.
void PaintBare(wxDC& dc, const wxFont& font, const ConsoleStore& store, int first)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxBrush cell(Rgb(DEVGRID_CELL));
    const wxPen frame(Rgb(DEVGRID_FRAME));
    const wxColour address(Rgb(DEVGRID_ADDRESS)), level(Rgb(DEVGRID_LEVEL));
    // The cell rectangles are shared state that main fills through ApplyCellRectTemplate, so that
    // call has to come before this paint.
    const CellLayouts& layouts = TheCellLayouts();
    for (int i = 0; i < DEVICE_GRID_CELLS; ++i) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(cell);
        dc.DrawRectangle(CellRectToRect(layouts.ChanCellText[i]));
        dc.SetTextForeground(address);
        dc.DrawLabel(wxString::Format("%03d", first + i + 1), CellRectToRect(layouts.ChanCellText[i]), wxALIGN_CENTRE);
        // A mover's level replaces the current level wherever its mask is set. These are live
        // console values, so the caller holds the transport's guard.
        const int value =
            store.moverMask[first + i] ? store.moverLevels[first + i] : store.currentLevels.levels[first + i];
        // A cell at level 0 gets no level text, so the cost of this paint varies with the number
        // of lit cells.
        if (value != 0) {
            dc.SetTextForeground(level);
            dc.DrawLabel(wxString::Format("%d", value), CellRectToRect(layouts.ChanCellBottomText[i]), wxALIGN_CENTRE);
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(frame);
        dc.DrawRectangle(CellRectToRect(layouts.ChanCellRect[i]));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_device_window: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int rounds = bench::IntOption(argc, argv, "--rounds", kRounds, 10);
    RegisterViewWindowClasses();
    CreateColorBrushes();
    SetListFontForClass(kSizeClass);
    const wxFont font = MakeListFont();
    {
        // The small bitmap is there because a memory DC needs one selected to measure text. The
        // size of "0" in the list font sets the cell layout, so the font class must be chosen
        // before this block.
        wxBitmap scratch(8, 8, 24);
        wxMemoryDC dc(scratch);
        dc.SetFont(font);
        const wxSize zero = dc.GetTextExtent("0");
        ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, kTemplateWidth, kTemplateHeight}, zero.x,
                              zero.y, TheCellLayouts());
    }
    // The grid's window and bitmap are sized from the last cell's right and bottom edges plus a
    // margin of 4, so the layout must already be filled.
    const CellRect& last = TheCellLayouts().ChanCellRect[DEVICE_GRID_CELLS - 1];
    const wxSize gridSize(last.right + 4, last.bottom + 4);

    DeviceCueShow f;
    std::atomic<int32_t> quit{0};
    ConsoleContext context(quit);
    // The context borrows these pointers from the show, which is declared earlier and so outlives
    // it. The grid view is built on the context, and the frame is destroyed before either leaves
    // scope.
    context.store = f.store.get();
    context.live = f.live.get();
    context.transport = f.transport.get();

    // The parts are stacked with gaps of 4: the list starts at 24, the movers at 228 and the grid
    // at 272.
    const int listHeight = 200, moversTop = 24 + listHeight + 4, gridTop = moversTop + kMoverHeight + 4;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Device Cues", wxPoint(0, 0),
                              wxSize(std::max(gridSize.x, 16 * kMoverWidth) + 20, gridTop + gridSize.y + 40));
    new wxWindow(frame, kHeaderPlace, wxPoint(0, 0), wxSize(1000, 24));
    new wxWindow(frame, kListPlace, wxPoint(0, 24), wxSize(1000, listHeight));
    for (int i = 0; i < 16; ++i)
        new wxWindow(frame, kFirstMoverPlace + i, wxPoint(i * kMoverWidth, moversTop),
                     wxSize(kMoverWidth, kMoverHeight));
    new wxWindow(frame, kGridPlace, wxPoint(0, gridTop), gridSize);
    frame->Show();
    auto* header = new CQZNXDEVCueHeader();
    auto* list = new CQZNXDEVCueView();
    auto* grid = new CQZNXDEVOutView(context);
    std::vector<CQZNXDeviceMoverView*> movers;
    // The chain stops at the first view that fails, and the mover loop then does not start. Past
    // the check below, the vector holds all sixteen movers.
    bool made = header->CreateOverPlaceholder(frame, kHeaderPlace) &&
                list->CreateOverPlaceholder(frame, kListPlace, *f.transport) &&
                grid->CreateOverPlaceholder(frame, kGridPlace);
    for (int i = 0; i < 16 && made; ++i) {
        auto* view = new CQZNXDeviceMoverView();
        made = view->CreateOverPlaceholder(frame, kFirstMoverPlace + i, i);
        view->SetState(MOVERVIEW_RUNNING);
        movers.push_back(view);
    }
    if (!made) {
        std::printf("# bench_device_window: the views could not be made\n");
        return 1;
    }
    ui::PumpEvents(300);
    StandInTheMiddleOfAGo(f);
    RunSixteenMovers(*f.store);
    list->UpdateRowIndexes();

    wxBitmap bare(gridSize.x, gridSize.y, 24);
    std::vector<double> refreshMs, bareMs;
    for (int round = 0; round < rounds; ++round) {
        // The tick runs before the clock is read, so its work is not timed, yet the refresh has
        // newly stepped levels to show.
        Tick(f);
        const auto t0 = Clock::now();
        list->DrawRows();
        grid->RefreshCells();
        for (int i = 0; i < 16; ++i)
            movers[i]->SetTimeText(1 + (round * 7 + i) % 900);
        const auto t1 = Clock::now();
        {
            wxMemoryDC dc(bare);
            // The guard is taken inside the timed span because PaintBare reads the store directly.
            // Waiting for it would count towards the bare figure.
            TransportAccess access(f.transport->Guard());
            PaintBare(dc, font, *f.store, 0);
        }
        const auto t2 = Clock::now();
        refreshMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ui::PumpEvents(0);
    }
    const double p99 = Percentile(refreshMs, 0.99), b99 = Percentile(bareMs, 0.99);
    std::printf("BENCH device_window_refresh_p99 %.2f ms ratio=%.2f target=3\n", p99, p99 / b99);
    std::printf(
        "# bare paint of 64 cells p50 %.3f ms, p99 %.3f ms; refresh p50 %.3f ms; %d rounds at HI (%dx%d grid)\n",
        Percentile(bareMs, 0.5), b99, Percentile(refreshMs, 0.5), rounds, gridSize.x, gridSize.y);

    // The allocations of the list's and the grid's refreshes, then of the mover views' and of the
    // toolkit's paint, each apart.
    ui::PumpEvents(50);
    // Counting starts after the pump above has handled the repaints left from the timed rounds, so
    // they are not charged to the refreshes.
    platform::testing::countingAllocations = true;
    uint64_t before = platform::testing::allocationsCounted.load();
    // No events are pumped in this loop, so repaints asked for here wait for the later pump. The
    // tick is inside the count: an allocation made there would show in the refresh figure.
    for (int round = 0; round < rounds; ++round) {
        Tick(f);
        list->DrawRows();
        grid->RefreshCells();
    }
    const uint64_t refreshes = platform::testing::allocationsCounted.load() - before;
    before = platform::testing::allocationsCounted.load();
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 16; ++i)
            movers[i]->SetTimeText(1 + (round * 3 + i) % 900);
    const uint64_t moverViews = platform::testing::allocationsCounted.load() - before;
    // This last count covers the repaints left waiting by both loops, the list and grid as well as
    // the mover views.
    before = platform::testing::allocationsCounted.load();
    ui::PumpEvents(50);
    const uint64_t paint = platform::testing::allocationsCounted.load() - before;
    // Counting ends before the results are printed, so formatting them adds nothing to the totals.
    platform::testing::countingAllocations = false;
    const double perRefresh = double(refreshes) / rounds;
    // The target is zero allocations, so there is no baseline to divide by and the ratio field
    // repeats the figure itself.
    std::printf("BENCH device_window_allocations %.2f per_refresh ratio=%.2f target=0\n", perRefresh, perRefresh);
    // One refresh here means all sixteen views: a figure of 32 would be two allocations per view.
    const double perMoverRefresh = double(moverViews) / rounds;
    std::printf("BENCH device_window_mover_allocations %.2f per_refresh ratio=%.2f target=0\n", perMoverRefresh,
                perMoverRefresh);
    std::printf("# %llu allocations in %d refreshes of the list and the grid (ticks included); the 16 mover views "
                "%.2f per refresh; the toolkit's paint afterwards %llu\n",
                static_cast<unsigned long long>(refreshes), rounds, double(moverViews) / rounds,
                static_cast<unsigned long long>(paint));
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
