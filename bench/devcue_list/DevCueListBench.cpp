// The device-cue list's refresh: the six-row model taken during a GO (the next row live), beside
// snprintf of the same 54 cells in the same run; then the heap allocations of 600 refreshes of the
// list view (the model, the rows painted into the back buffer and the repaint asked for), counted
// with a replaced operator new. The toolkit's own paint of the window is counted apart: it is not
// the refresh's.
#include "bench/common/Figures.h"

#include "console/devices/DeviceCrossfade.h"
#include "console/screen/ColorBrushTable.h"
#include "console/views/devicecues/DeviceCueViews.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/testsupport/DeviceCueShow.h"
#include "platform/testsupport/CountedAllocations.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using screentest::DeviceCueShow;
constexpr int kRuns = 200, kModelsPerRun = 200, kRefreshes = 600;

// The same 54 cells as the model, each by one snprintf: number, name, mark, link, five times.
void PlainCells(const DeviceCueShow& f, char (&cells)[DEVICE_CUE_ROWS][DEVICE_CUE_COLUMNS][32])
{
    const DeviceCueRecord* cues = f.show->deviceCues.load();
    const int count = f.show->deviceCueCount.load();
    for (int r = 0; r < DEVICE_CUE_ROWS; ++r) {
        const int i = f.transport->Views().deviceCueRows.rows[r].load(std::memory_order_relaxed);
        const DeviceCueRecord& cue = cues[(i >= 0 && i < count) ? i : 0];
        const uint32_t times[] = {cue.waitTime, cue.inDelay, cue.inTime, cue.outDelay, cue.outTime};
        std::snprintf(cells[r][0], 32, "%6.1f", double(cue.number));
        std::snprintf(cells[r][1], 32, "%s", cue.name);
        std::snprintf(cells[r][2], 32, "%c", cue.moveInBlackUsed ? 'x' : ' ');
        std::snprintf(cells[r][3], 32, "%.1f", double(cue.link));
        for (int c = 0; c < DEVICE_CUE_TIME_COLUMNS; ++c)
            std::snprintf(cells[r][4 + c], 32, "%3u.%u", times[c] / 10, times[c] % 10);
    }
}

// Ten device cues, the fourth active: all six rows hold a device cue, the next one live in a GO.
void StandInTheMiddleOfAGo(DeviceCueShow& f)
{
    DeviceCueRecord* cues = f.show->deviceCues.load();
    constexpr int count = 10;
    for (int i = 4; i < count; ++i) {
        cues[i] = cues[i % 3 + 1];
        cues[i].number = float(i) + 0.5f;
    }
    f.show->deviceCueCount.store(count);
    TransportAccess access(f.transport->Guard());
    f.show->currentDeviceCue.store(3);
    f.show->nextDeviceCue.store(4);
    LoadDeviceCuePair(*f.store, *f.show, f.Rows());
    DeviceCueGo(*f.store, *f.show, f.Rows());
}

void RowModelFigure()
{
    DeviceCueShow f;
    StandInTheMiddleOfAGo(f);
    DeviceCueRowModel model;
    static char cells[DEVICE_CUE_ROWS][DEVICE_CUE_COLUMNS][32];
    std::vector<double> modelUs, plainUs;
    for (int run = 0; run < kRuns; ++run) {
        StepDeviceCrossfade(*f.store);
        const auto t0 = Clock::now();
        for (int i = 0; i < kModelsPerRun; ++i) {
            TransportAccess access(f.transport->Guard());
            BuildDeviceCueRowModel(*f.store, f.show.get(), f.Rows(), FormatCueLinkText, model);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kModelsPerRun; ++i)
            PlainCells(f, cells);
        const auto t2 = Clock::now();
        modelUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kModelsPerRun);
        plainUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kModelsPerRun);
    }
    const double m = bench::Median(modelUs), p = bench::Median(plainUs);
    std::printf("BENCH devcue_row_model %.2f us ratio=%.2f target=3\n", m, m / p);
    int shown = 0;
    for (const DeviceCueRowText& row : model.rows)
        shown += row.shown;
    std::printf("# snprintf of the 54 cells %.2f us (medians of %d runs of %d); %d rows shown, state %d\n", p, kRuns,
                kModelsPerRun, shown, int(model.state));
}

bool AllocationFigure(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_devcue_list: no display (run under Xvfb): no allocation figure\n");
        return false;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return false;
    RegisterViewWindowClasses();
    SetListFontForClass(3);
    DeviceCueShow f;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Device Cues", wxPoint(0, 0), wxSize(900, 260));
    new wxWindow(frame, 1038, wxPoint(0, 0), wxSize(880, 24));
    new wxWindow(frame, 1039, wxPoint(0, 30), wxSize(880, 200));
    frame->Show();
    auto* header = new CQZNXDEVCueHeader();
    auto* list = new CQZNXDEVCueView();
    if (!header->CreateOverPlaceholder(frame, 1038) || !list->CreateOverPlaceholder(frame, 1039, *f.transport)) {
        std::printf("# bench_devcue_list: the views could not be made\n");
        return false;
    }
    ui::PumpEvents(300);
    StandInTheMiddleOfAGo(f);
    list->DrawRows();
    ui::PumpEvents(50);
    platform::testing::countingAllocations = true;
    const uint64_t before = platform::testing::allocationsCounted.load();
    for (int i = 0; i < kRefreshes; ++i) {
        StepDeviceCrossfade(*f.store);
        list->DrawRows();
    }
    const uint64_t counted = platform::testing::allocationsCounted.load() - before;
    // The toolkit's paints of what the refreshes asked for.
    const uint64_t beforePaint = platform::testing::allocationsCounted.load();
    ui::PumpEvents(50);
    const uint64_t paint = platform::testing::allocationsCounted.load() - beforePaint;
    platform::testing::countingAllocations = false;
    const double perRefresh = double(counted) / kRefreshes;
    std::printf("BENCH view_refresh_allocations %.2f per_refresh ratio=%.2f target=0\n", perRefresh, perRefresh);
    std::printf("# %llu allocations in %d refreshes; the toolkit's paint afterwards %llu\n",
                static_cast<unsigned long long>(counted), kRefreshes, static_cast<unsigned long long>(paint));
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    RowModelFigure();
    AllocationFigure(argc, argv);
    return 0;
}
