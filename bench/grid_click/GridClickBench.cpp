// From a click on a channel cell to the frame that shows it selected: the X server's click, the
// grid's handler, the display refresh's picture and post from a worker thread, and the paint of the
// delivered frame; beside a bare toolkit window that repaints one rectangle on a click.
#include "bench/common/Figures.h"
#include "bench/common/GridBenchWindow.h"

#include <wx/dcclient.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
constexpr int kWidth = bench::GridBenchWindow::kWidth, kHeight = bench::GridBenchWindow::kHeight, kClicks = 200;

// Keeps the event loop turning on this thread until the condition holds or three seconds pass. The
// condition is asked once more at the end, so one met by the last pump still counts.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!done() && Clock::now() < until)
        ui::PumpEvents(0);
    return done();
}

// One rectangle repainted on each click, the plainest way.
class BareWindow : public wxWindow {
public:
    BareWindow(wxWindow* parent, const wxPoint& pos) : wxWindow(parent, wxID_ANY, pos, wxSize(kWidth, kHeight))
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // The press only marks the rectangle stale; the picture changes when the paint event is
        // handled, so a caller has to pump after the click.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            ++clicks;
            RefreshRect(wxRect(10, 10, 40, 30), false);
        });
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBrush(clicks % 2 ? *wxRED_BRUSH : *wxBLUE_BRUSH);
            dc.DrawRectangle(10, 10, 40, 30);
            // Notes which click this picture shows. Two clicks that fall into one paint raise it
            // by two, so a waiter compares with greater-than, not equality.
            painted = clicks;
        });
    }
    int clicks = 0;
    int painted = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    bench::GridBenchWindow window;
    // Room for both windows side by side: the bare one starts 20 pixels beyond the grid's width.
    if (!window.Start(argc, argv, "bench_grid_click", 2 * kWidth + 40))
        return 0;
    auto& owner = window.owner;
    CQZNXChannelView* grid = window.grid;
    auto* bare = new BareWindow(window.frame, wxPoint(kWidth + 20, 0));
    ui::PumpEvents(100);

    wxUIActionSimulator sim;
    std::vector<double> gridMs, bareMs;
    for (int click = 0; click < kClicks; ++click) {
        const int channel = click % GRID_CELLS;
        const CellRect& cell = grid->CellFrame(channel);
        sim.MouseMove(grid->ClientToScreen(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2)));
        ui::PumpEvents(0);
        // Read before the click, so that a frame already delivered cannot satisfy the wait below.
        const uint64_t delivered = grid->Signal()->Delivered();
        auto t0 = Clock::now();
        sim.MouseClick();
        const bool selected = PumpUntil([&] { return (LoadChannelFlags(*owner.live, channel) & CHF_SELECTED) != 0; });
        // The picture is drawn off the UI thread, and the pump that follows waits for its
        // delivery. This thread stands in join meanwhile, so DrawPage has to finish without it.
        std::thread refresh([&] { grid->DrawPage(); });
        refresh.join();
        const bool shown = PumpUntil([&] { return grid->Signal()->Delivered() > delivered; });
        // Paints what is still pending at once, so that the stop time below includes the paint.
        grid->Update();
        auto t1 = Clock::now();
        // A wait that ran out would enter as three seconds or more; such clicks are left out and
        // show only in the landed count.
        if (selected && shown)
            gridMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());

        sim.MouseMove(bare->ClientToScreen(wxPoint(20, 20)));
        ui::PumpEvents(0);
        const int before = bare->painted;
        auto t2 = Clock::now();
        sim.MouseClick();
        if (PumpUntil([&] { return bare->painted > before; }))
            bareMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t2).count());
    }
    if (gridMs.empty() || bareMs.empty()) {
        std::printf("# bench_grid_click: the clicks did not land\n");
        return 1;
    }
    const double p99 = Percentile(gridMs, 0.99), b99 = Percentile(bareMs, 0.99);
    std::printf("BENCH grid_click_to_paint_p99 %.2f ms ratio=%.2f target=1.5\n", p99, p99 / b99);
    std::printf("# bare window p99 %.2f ms; %zu and %zu clicks landed of %d\n", b99, gridMs.size(), bareMs.size(),
                kClicks);
    return 0;
}
