// The status panel's refresh: the status clock's side (flash countdown, clock texts) and the
// panel's paint from one reading of the word, every slot showing an icon, beside a bare toolkit
// paint of the same black fill, two texts and eleven icons. Then the heap allocations of the
// status clock's side over 600 periods.
#include "bench/common/Figures.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/StateView.h"
#include "console/screen/UiImageTable.h"

#include "platform/testsupport/CountedAllocations.h"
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Percentile;
constexpr int kRuns = 400, kPeriods = 600;
constexpr int kWidth = 102, kHeight = 92;  // the panel's place in the main console, smallest class

wxIcon SolidIcon(int index)
{
    wxBitmap bitmap(16, 16, 24);
    {
        // A bitmap still selected into a memory DC must not be used elsewhere, so this scope ends
        // the DC before the icon copies the pixels.
        wxMemoryDC dc(bitmap);
        // The indexes 12 to 58 used below keep each channel in range: red runs from 76 to 214,
        // green from 176 down to 84.
        dc.SetBackground(wxBrush(wxColour(40 + index * 3, 200 - index * 2, 90)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_status_line: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 0;
    RegisterViewWindowClasses();
    for (int i = 12; i < 59; ++i)
        TheUiImageTable().viewIcons[i].Reset(SolidIcon(i));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "status", wxPoint(0, 0), wxSize(300, 200));
    // A wxFrame stretches its only child over the whole client area; this second child keeps the
    // placeholder at 102 by 92.
    new wxWindow(frame, wxID_ANY, wxPoint(200, 0), wxSize(1, 1));
    new wxWindow(frame, facepack::IDC_MAIN_STATUS_LINE, wxPoint(0, 0), wxSize(kWidth, kHeight));
    frame->Show();
    // One word shared by address: the flashes and the panel's parts both point here, so it has to
    // outlive the panel.
    std::atomic<uint64_t> word{STATUS_DMX_OK | STATUS_SHOW_NOT_SAVED | STATUS_AUTOSAVE_ON | STATUS_MIDI_ON |
                               STATUS_NET_ON | STATUS_POWER_MAINS | STATUS_REMOTE_MODE1 | STATUS_SOUNDS_ON |
                               STATUS_AUDIO_MODE1 | STATUS_SHOW_SAVING};
    StatusFlashes flashes;
    flashes.word.store(&word);
    StatusLineParts parts;
    parts.word = &word;
    parts.flashes = &flashes;
    auto* line = new CQZNXStateView();
    if (!line->CreateOverPlaceholder(frame, facepack::IDC_MAIN_STATUS_LINE, parts)) {
        std::printf("# bench_status_line: the panel could not be made\n");
        return 0;
    }
    // Lets the events of showing the frame run before the first timed round.
    ui::PumpEvents(300);

    // Both paints draw into this one bitmap, so they fill the same pixels at the same depth.
    wxBitmap screen(kWidth, kHeight, 24);
    const wxFont font = MakeListFont();
    std::vector<double> viewMs, bareMs;
    for (int run = 0; run < kRuns; ++run) {
        // Even runs flash one bit and odd runs the other; the call comes before t0, so its cost is
        // not in the panel's figure.
        flashes.Flash((run & 1) ? STATUS_MIDI_IN : STATUS_NET_OUT);
        auto t0 = Clock::now();
        line->OnStatusClock();
        line->DrawStatus();
        {
            wxMemoryDC dc(screen);
            line->Draw(dc);
        }
        // Ends the panel's span and starts the bare paint's; each span includes making and
        // releasing its own memory DC.
        auto t1 = Clock::now();
        {
            wxMemoryDC dc(screen);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.DrawRectangle(0, 0, kWidth, kHeight);
            dc.SetFont(font);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.SetTextForeground(ui::FromColorRef(0xA0A0A0));
            dc.DrawLabel(line->DateText(), line->DateRect(), wxALIGN_CENTRE);
            dc.SetTextForeground(ui::FromColorRef(0xFFA0A0));
            dc.DrawLabel(line->TimeText(), line->TimeRect(), wxALIGN_CENTRE);
            // Slot 0 takes icon 13, slot 1 icon 14 and so on, all from the range filled above.
            for (int k = 0; k < STATUS_SLOT_COUNT; ++k)
                dc.DrawIcon(TheUiImageTable().viewIcons[13 + k].Get(),
                            line->SlotRect(static_cast<StatusSlot>(k)).GetTopLeft());
            dc.DrawIcon(TheUiImageTable().viewIcons[50].Get(), line->SlotRect(StatusSlot::FileOperation).GetTopLeft());
        }
        auto t2 = Clock::now();
        viewMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Events queued during the run are handled here, outside both spans, so they do not add to
        // the next run's time.
        ui::PumpEvents(0);
    }
    const double p50 = Percentile(viewMs, 0.5), p99 = Percentile(viewMs, 0.99);
    const double b50 = Percentile(bareMs, 0.5), b99 = Percentile(bareMs, 0.99);
    // The ratio sets tail against tail: 0.6 ms over a bare 0.4 ms would print 1.50.
    std::printf("BENCH status_line_refresh_p99 %.3f ms ratio=%.2f target=2\n", p99, p99 / b99);
    std::printf("# panel p50 %.3f ms; bare toolkit paint p50 %.3f ms, p99 %.3f ms; %d refreshes each\n", p50, b50, b99,
                kRuns);

    // The status clock's side, on a thread of its own as the status clock runs it.
    std::thread warm([&] { line->OnStatusClock(); });
    warm.join();
    // Counting starts only after the warming call has ended, which keeps first-call allocations
    // out of the figure.
    platform::testing::countingAllocations = true;
    const uint64_t before = platform::testing::allocationsCounted.load();
    std::thread clock([&] {
        for (int i = 0; i < kPeriods; ++i) {
            // A new flash every period keeps a countdown running; whatever this call allocates is
            // counted too.
            flashes.Flash(STATUS_MIDI_OUT);
            line->OnStatusClock();
        }
    });
    // The main thread waits here without pumping events, so no paint runs during the count, and
    // all periods are done before the counter is read.
    clock.join();
    const uint64_t counted = platform::testing::allocationsCounted.load() - before;
    platform::testing::countingAllocations = false;
    // One allocation in every period gives 1.00, while a single one in all 600 gives 0.0017 and
    // prints as 0.00.
    const double perPeriod = double(counted) / kPeriods;
    // With a target of zero there is no baseline to divide by, so the ratio repeats the figure.
    std::printf("BENCH status_clock_allocations %.2f per_refresh ratio=%.2f target=0\n", perPeriod, perPeriod);

    // Destroy only queues a top-level window for deletion; the pump below lets that happen while
    // the toolkit is still up.
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
