// The channel grid's refresh and repaint: a page holding every colour row, the level texts and the
// trend icons, refreshed as the display refresh thread does it and painted through the coalescing
// view base, beside a bare toolkit paint of the same cells and texts in that window. Then the heap
// allocations of 600 refreshes (the worker's side: the picture and its one post).
#include "bench/common/Figures.h"
#include "bench/common/GridBenchWindow.h"

#include "platform/testsupport/CountedAllocations.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
// With 300 runs about three samples lie above the 99th percentile, so far fewer would leave that
// figure to a single slow paint.
constexpr int kRuns = 300, kRefreshes = 600;

// Every colour row on the page, levels across the range, half the cells rising or falling.
void FillPage(screentest::RecordingGridOwner& owner, int run)
{
    // Thirteen entries, the last with no flag for the plain row. A cell keeps its flags in every
    // run, as the index depends on the channel alone.
    constexpr int32_t rowFlags[] = {CHF_SELECTED,
                                    CHF_INDEPENDENT,
                                    CHF_PARKED,
                                    CHF_SNAP_MARK,
                                    CHF_SUBMASTER_OWNED,
                                    CHF_EFFECT_CHANNEL,
                                    CHF_COLOUR_MARK,
                                    CHF_MOVE_IN_BLACK,
                                    CHF_DEVICE,
                                    CHF_OWN_DELAY,
                                    CHF_OWN_TIME,
                                    CHF_TOUCHED,
                                    0};
    LiveOutputState& live = *owner.live;
    for (int ch = 0; ch < GRID_CELLS; ++ch) {
        live.channelFlags[ch].store(rowFlags[ch % std::size(rowFlags)]);
        // Neighbouring cells differ by 7 and each run adds 1, wrapping at 256, so every cell gets
        // a new level before each repaint. In run 3, channel index 40 has 283 % 256 = 27, shown by
        // the bare paint as 10.
        live.grandMasterLayer.source[ch] = live.grandMasterLayer.output[ch] = uint8_t((run + ch * 7) % 256);
        // Stays at 0, 100 or 200 while the current level moves, so a cell at 100 or 200 is below
        // its current level in some runs and above it in others.
        live.nextCueLayer.source[ch] = uint8_t((ch % 3) * 100);
    }
}

// Takes its rectangles from the grid and its colours from the same table, so both paints cover the
// same cells. It keeps nothing between calls and draws every cell anew; the trend icons are not
// part of it.
void PaintBare(wxDC& dc, const CQZNXChannelView& grid, const screentest::RecordingGridOwner& owner)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Without this the labels could fill their own background over the coloured tab drawn just
    // before them.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int ch = 0; ch < GRID_CELLS; ++ch) {
        const GridRowColours& colours = GridRowColourTable[ChannelColourRow(*owner.live, ch)];
        const CellRect& n = grid.NumberLine(ch);
        const CellRect& l = grid.LevelLine(ch);
        const CellRect& f = grid.CellFrame(ch);
        // The previous cell left its frame pen selected, which would outline this tab, so the pen
        // is cleared for each cell.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ui::FromColorRef(colours.tab)));
        dc.DrawRectangle(n.left, n.top, n.right - n.left, n.bottom - n.top);
        dc.SetTextForeground(ui::FromColorRef(colours.number));
        dc.DrawLabel(wxString::Format("%03d", ch + 1), wxRect(n.left, n.top, n.right - n.left, n.bottom - n.top),
                     wxALIGN_CENTRE);
        dc.SetTextForeground(ui::FromColorRef(colours.level));
        // Integer division rounds down: 255 gives 100, 127 gives 49 and 2 gives 00.
        dc.DrawLabel(wxString::Format("%02d", owner.live->grandMasterLayer.output[ch] * 100 / 255),
                     wxRect(l.left, l.top, l.right - l.left, l.bottom - l.top), wxALIGN_CENTRE);
        // The frame is drawn last, over the finished cell, so its inside must stay unfilled or it
        // would cover the texts.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ui::FromColorRef(colours.frame)));
        dc.DrawRectangle(f.left, f.top, f.right - f.left, f.bottom - f.top);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bench::GridBenchWindow window;
    // A window that cannot be started ends the bench with exit code 0 and no BENCH lines, so the
    // run does not count as a failure.
    if (!window.Start(argc, argv, "bench_channel_grid", bench::GridBenchWindow::kWidth + 40))
        return 0;
    auto& owner = window.owner;
    CQZNXChannelView* grid = window.grid;

    wxBitmap screen(bench::GridBenchWindow::kWidth, bench::GridBenchWindow::kHeight, 24);
    std::vector<double> viewMs, bareMs;
    for (int run = 0; run < kRuns; ++run) {
        // The new levels are set before the clock starts, so neither paint is charged for them.
        FillPage(owner, run);
        auto t0 = Clock::now();
        grid->DrawPage();
        grid->RenderFrame();
        {
            // The inner scope ends the device context before the time is taken, which also
            // releases the bitmap: it may be selected into only one memory context at a time, and
            // the bare paint uses the same one.
            wxMemoryDC dc(screen);
            grid->Draw(dc);
        }
        // Ends the view's span and starts the bare one. The view's share includes DrawPage and
        // RenderFrame as well as the final Draw.
        auto t1 = Clock::now();
        {
            wxMemoryDC dc(screen);
            PaintBare(dc, *grid, owner);
        }
        auto t2 = Clock::now();
        viewMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Handles the events waiting after each run, outside both spans, so they do not pile up
        // over the 300 runs.
        ui::PumpEvents(0);
    }
    const double p50 = Percentile(viewMs, 0.5), p99 = Percentile(viewMs, 0.99);
    const double b50 = Percentile(bareMs, 0.5), b99 = Percentile(bareMs, 0.99);
    // Each percentile is divided by the same percentile of the bare paint; 0.25 means a quarter of
    // its time.
    std::printf("BENCH channel_grid_repaint_p50 %.2f ms ratio=%.2f target=0.25\n", p50, p50 / b50);
    std::printf("BENCH channel_grid_repaint_p99 %.2f ms ratio=%.2f target=0.5\n", p99, p99 / b99);
    std::printf("# bare toolkit paint p50 %.2f ms, p99 %.2f ms; %d repaints each\n", b50, b99, kRuns);

    // The refresh as the display refresh thread runs it; the first made the post's queue.
    const uint64_t deliveredBefore = grid->Signal()->Delivered();
    // A first refresh from a second thread, joined before counting starts, keeps one-time
    // allocations of that first call out of the figure.
    std::thread warm([&] { grid->DrawPage(); });
    warm.join();
    platform::testing::countingAllocations = true;
    const uint64_t before = platform::testing::allocationsCounted.load();
    // The main thread waits in join and pumps no events during the refreshes, so painting on its
    // side does not mix into the count. Creating the thread does fall between the two counter
    // readings.
    std::thread worker([&] {
        for (int i = 0; i < kRefreshes; ++i)
            grid->DrawPage();
    });
    worker.join();
    // The counter is read after the join, so all 600 refreshes are in it, and as a difference, so
    // earlier counts do not matter.
    const uint64_t counted = platform::testing::allocationsCounted.load() - before;
    platform::testing::countingAllocations = false;
    const double perRefresh = double(counted) / kRefreshes;
    // With a target of 0 there is nothing to divide by, so the ratio repeats the figure. Two stray
    // allocations in 600 refreshes still print as 0.00, which is why the raw count follows.
    std::printf("BENCH channel_grid_heap_allocations %.2f per_refresh ratio=%.2f target=0\n", perRefresh, perRefresh);
    // The delivered count starts before the warming refresh, so its span is slightly wider than
    // that of the allocations.
    std::printf("# %llu allocations in %d refreshes; frames delivered meanwhile %llu\n",
                static_cast<unsigned long long>(counted), kRefreshes,
                static_cast<unsigned long long>(grid->Signal()->Delivered() - deliveredBefore));
    return 0;
}
