// The Outputs / Dimmers window over the console's main dialog, its frames going to DrivexV:
// - a page of the grid painted from one reading of the override levels and the patch, through the
//   view base's back buffer, beside a bare wxDC paint of the same 128 cells and three texts in the
//   same window (ratio against the bare paint);
// - from a Send to the first frame of the engine's block that carries the level, read as an
//   onlooker maps it, the Sends falling at random points of the tick (ratio against the tick
//   period measured in the same run).
//
//   bench_outdimm [--sends N] [--paints N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/textctrl.h>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "console/patchedit/OutDimmerView.h"
#include "console/patchedit/OutDimmersDialog.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"

namespace {

using bench::FrameWatch;
using bench::PumpUntil;
using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The same 128 cells as plain wxDC calls: black ground, the number part's fill and frame, the
// level and channel lines' fills, the three texts.
double BarePaint(CQZNXOutDimmerView& grid, wxBitmap& bitmap, const OutDimmerPageFrame& frame)
{
    const auto t0 = Clock::now();
    wxMemoryDC dc(bitmap);
    dc.SetFont(grid.GetFont());
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(wxPoint(0, 0), bitmap.GetSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int place = 0; place < OUT_DIMMER_PAGE_CELLS; ++place) {
        const OutDimmerCell& cell = frame.cells[place];
        dc.SetBrush(wxBrush(wxColour(0x70, 0x70, 0x70)));
        dc.DrawRectangle(grid.CellFrame(place));
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(grid.LevelRect(place));
        dc.SetBrush(wxBrush(wxColour(0x00, 0x00, 0x80)));
        dc.DrawRectangle(grid.ChannelRect(place));
        dc.DrawLabel(wxString::Format("%03d", cell.output), grid.NumberRect(place), wxALIGN_CENTRE);
        dc.DrawLabel(wxString::Format("%03d", cell.level), grid.LevelRect(place), wxALIGN_CENTRE);
        dc.DrawLabel(wxString::Format("%d", cell.channel), grid.ChannelRect(place), wxALIGN_CENTRE);
    }
    dc.SelectObject(wxNullBitmap);
    return MillisSince(t0);
}

void MeasureRepaint(COutDimmersDialog& dialog, HeadlessConsole& console, int paints)
{
    CQZNXOutDimmerView& grid = *dialog.Grid();
    wxBitmap bitmap(grid.GetClientSize().x, grid.GetClientSize().y, 24);
    std::vector<double> ours, bare;
    OutDimmerPageFrame frame;
    for (int round = 0; round < paints; ++round) {
        const auto t0 = Clock::now();
        FillOutDimmerPage(console.Show().patch, console.Live().outputOverrideLevels, (round % 4) * 128, 3, frame);
        grid.Present(frame);
        ours.push_back(MillisSince(t0));
        bare.push_back(BarePaint(grid, bitmap, frame));
    }
    const double p50 = bench::Percentile(ours, 0.5), p99 = bench::Percentile(ours, 0.99);
    const double b50 = bench::Percentile(bare, 0.5), b99 = bench::Percentile(bare, 0.99);
    std::printf("BENCH outdimm_repaint_p50 %.3f ms ratio=%.2f target=0.5\n", p50, b50 > 0 ? p50 / b50 : 0.0);
    std::printf("BENCH outdimm_repaint_p99 %.3f ms ratio=%.2f target=1\n", p99, b99 > 0 ? p99 / b99 : 0.0);
    std::printf("# bare paint of the same 128 cells p50 %.3f ms, p99 %.3f ms; %d rounds\n", b50, b99, paints);
}

// Sends alternate two levels to output 1, so each changes the engine's frame.
int MeasureSendToFrame(COutDimmersDialog& dialog, HeadlessConsole& console, FrameWatch& watch, int sends)
{
    dialog.Model().Select(0);
    wxTextCtrl& field = *dialog.LevelField();
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> phase(0, 100);
    std::vector<double> latencies;
    int missed = 0;
    const uint64_t ticksStart = console.Clock().ticksRun.load();
    const uint64_t wallStart = platform::MonotonicNanos();
    for (int i = 0; i < sends; ++i) {
        const int level = i % 2 ? 200 : 100;
        const uint64_t ticks = console.Clock().ticksRun.load();
        PumpUntil([&] { return console.Clock().ticksRun.load() >= ticks + 2; }, 5000);
        const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
        PumpUntil([&] { return platform::MonotonicNanos() >= settle; }, 1000);
        field.ChangeValue(wxString::Format("%d", level));
        watch.Arm();
        const uint64_t sent = platform::MonotonicNanos();
        dialog.RunCommand(facepack::IDC_OUT_DIMM_SEND);
        if (PumpUntil([&] { return watch.ChangedAt() != 0 && watch.Level(0) == level; }, 2000))
            latencies.push_back(static_cast<double>(watch.ChangedAt() - sent) / 1e6);
        else
            ++missed;
    }
    const double tickMs = static_cast<double>(platform::MonotonicNanos() - wallStart) / 1e6 /
                          static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
    const double p50 = bench::Percentile(latencies, 0.5), p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH outdimm_send_to_frame_p50 %.1f ms ratio=%.3f target=0.6\n", p50, p50 / tickMs);
    std::printf("BENCH outdimm_send_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / tickMs);
    std::printf("# %zu of %d Sends reached the engine within 2 s; tick period %.2f ms measured\n", latencies.size(),
                sends, tickMs);
    return missed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int sends = bench::IntOption(argc, argv, "--sends", 200, 1);
    const int paints = bench::IntOption(argc, argv, "--paints", 400, 1);
    bench::PrivateRuntime runtime("outdimm");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_outdimm: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&bench::BuildTwoCueShow);
        FrameWatch watch;
        if (!failed.empty() || !watch.Open()) {
            std::fprintf(stderr, "bench_outdimm: %s\n", failed.empty() ? "the engine's block" : failed.c_str());
            status = 1;
        } else {
            watch.Start();
            HeadlessConsole& console = host.Console();
            OutDimmersSetting setting;
            setting.targets =
                PatchTargets{&console.Show(), &console.Store(), &console.Live(), &console.Transport().Guard()};
            setting.ticksRun = &console.Clock().ticksRun;
            {
                COutDimmersDialog dialog(setting);
                if (!dialog.CreateFromTemplate(host.Dialog(), host.Pack(), facepack::IDD_OUTPUTS)) {
                    std::fprintf(stderr, "bench_outdimm: the window cannot be made\n");
                    status = 1;
                } else {
                    dialog.Show();
                    ui::PumpEvents(200);
                    MeasureRepaint(dialog, console, paints);
                    status = MeasureSendToFrame(dialog, console, watch, sends);
                    dialog.RunCommand(ui::IDCANCEL);
                }
            }
            watch.Stop();
        }
    }
    bench::StopToolkit();
    return status;
}
