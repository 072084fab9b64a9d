// Repaint of a 512-cell channel grid (1024 x 512 pixels, a frame and two numbers per cell) through
// the coalescing view base, beside a bare toolkit paint of the same cells with text draws. Both paint
// into a bitmap of the window's size, so the figure is the painting, not the X server's copy.
#include "ui/DialogExample.h"
#include "ui/UiApp.h"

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
constexpr int kWidth = 1024, kHeight = 512, kRuns = 300;

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The same cells drawn the plain way: a rectangle and two text draws each.
void PaintBare(wxDC& dc, const std::vector<int>& levels)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(wxColour(0xA0, 0xA0, 0xA0));
    dc.SetPen(wxPen(wxColour(0x40, 0x40, 0x60)));
    dc.SetBrush(*wxBLACK_BRUSH);
    const int w = kWidth / 32, h = kHeight / 16;
    for (int channel = 0; channel < 512; ++channel) {
        int x = (channel % 32) * w, y = (channel / 32) * h;
        dc.DrawRectangle(x, y, w, h);
        dc.DrawText(wxString::Format("%d", channel + 1), x + 2, y + 1);
        dc.DrawText(wxString::Format("%d", levels[channel]), x + 2, y + 12);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_ui_grid: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    auto levels = std::make_shared<ui::example::ChannelLevels>();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(kWidth + 40, kHeight + 60));
    auto* grid = new ui::example::ChannelGridView();
    grid->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight), levels);
    frame->Show();
    wxBitmap screen(kWidth, kHeight, 24);
    std::vector<int> bare(512);
    std::vector<double> viewMs, bareMs;
    for (int run = 0; run < kRuns; ++run) {
        // Every cell changes every frame: the worst case of a full fade.
        for (int channel = 0; channel < 512; ++channel) {
            levels->level[channel].store(uint8_t((run + channel) % 256), std::memory_order_relaxed);
            bare[channel] = (run + channel) % 256;
        }
        auto t0 = Clock::now();
        grid->RenderFrame();
        {
            wxMemoryDC dc(screen);
            grid->Draw(dc);
        }
        auto t1 = Clock::now();
        {
            wxMemoryDC dc(screen);
            PaintBare(dc, bare);
        }
        auto t2 = Clock::now();
        viewMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    double p50 = Percentile(viewMs, 0.5), p99 = Percentile(viewMs, 0.99);
    double b50 = Percentile(bareMs, 0.5), b99 = Percentile(bareMs, 0.99);
    std::printf("BENCH ui_grid_repaint_p50 %.2f ms ratio=%.2f target=0.25\n", p50, p50 / b50);
    std::printf("BENCH ui_grid_repaint_p99 %.2f ms ratio=%.2f target=0.5\n", p99, p99 / b99);
    std::printf("# bare toolkit paint p50 %.2f ms, p99 %.2f ms; %d full repaints each\n", b50, b99, kRuns);
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
