// The device-cue editor's fill of a full device-cue table (4,096 device cues): the editor's rows
// (FillDeviceCueEditorRows) beside a bare toolkit report list given the same texts, both in the
// same window. Medians of several runs in the same process.
#include "bench/common/Figures.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/views/devicecues/DeviceCueEditOps.h"
#include "console/views/devicecues/DeviceCuesEditorDialog.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Fills the show's own device-cue array in place up to its last index. The moduli give
// neighbouring rows different texts: row 7 gets number 3.5, wait 15, link 2.0 and no move-in-black
// mark.
void FullTable(ShowObject& show)
{
    DeviceCueRecord* cues = show.deviceCues.load();
    for (int i = 0; i < MAX_DEVICE_CUES; ++i) {
        DeviceCueRecord& cue = cues[i];
        cue.number = static_cast<float>(i) * 0.5F;
        std::snprintf(cue.name, sizeof cue.name, "Device cue %d", i);
        cue.inTime = static_cast<uint16_t>(i % 900);
        cue.outTime = static_cast<uint16_t>(i % 300);
        cue.waitTime = static_cast<uint16_t>(i % 3 == 0 ? 0 : 15);
        cue.moveInBlackUsed = i % 5 == 0 ? 1 : 0;
        cue.link = i % 7 == 0 ? 2.0F : 0.0F;
    }
    // The count goes in after the records, so it does not cover a row before that row is filled.
    show.deviceCueCount.store(MAX_DEVICE_CUES);
}

}  // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    FullTable(*show);
    // The toolkit cannot start without a display, so the run ends here with exit code 0: a skipped
    // figure does not count as a failure.
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_device_cue_editor: no display (run under Xvfb): no fill figure\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    SetListFontForClass(1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Device Cues Editor", wxPoint(0, 0), wxSize(900, 400));
    auto* list = new CXReportList();
    list->Create(frame, 1130, wxPoint(0, 0), wxSize(880, 180));
    auto* bare = new wxListCtrl(frame, 1131, wxPoint(0, 190), wxSize(880, 180), wxLC_REPORT);
    for (int c = 0; c < DCE_COLUMN_COUNT; ++c) {
        list->AppendColumn("c", wxLIST_FORMAT_LEFT, DeviceCuesEditorColumnWidth(c, 1));
        bare->AppendColumn("c", wxLIST_FORMAT_LEFT, DeviceCuesEditorColumnWidth(c, 1));
    }
    list->ApplyListLook(2, 1);
    frame->Show();
    ui::PumpEvents(200);
    // This untimed fill supplies the row count and the texts for the bare list, and the seven
    // timed fills then start from a list that has been filled before.
    FillDeviceCueEditorRows(*list, *show);
    const int rows = list->GetItemCount();
    // The texts are read out ahead of the timing, so the bare list's figure does not include the
    // cost of GetItemText.
    std::vector<std::vector<wxString>> texts(static_cast<size_t>(rows), std::vector<wxString>(DCE_COLUMN_COUNT));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < DCE_COLUMN_COUNT; ++c)
            texts[static_cast<size_t>(r)][static_cast<size_t>(c)] = list->GetItemText(r, c);
    std::vector<double> fillMs, bareMs;
    for (int run = 0; run < 7; ++run) {
        auto t0 = Clock::now();
        FillDeviceCueEditorRows(*list, *show);
        fillMs.push_back(MsSince(t0));
        t0 = Clock::now();
        // Freeze holds back repainting until Thaw, and both lie inside the timed span. In the
        // first run the bare list is still empty, so there is nothing to delete.
        bare->Freeze();
        bare->DeleteAllItems();
        for (int r = 0; r < rows; ++r) {
            // InsertItem creates the row together with its column 0 text, so the inner loop starts
            // at column 1.
            bare->InsertItem(r, texts[static_cast<size_t>(r)][0]);
            for (int c = 1; c < DCE_COLUMN_COUNT; ++c)
                bare->SetItem(r, c, texts[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        }
        bare->Thaw();
        bareMs.push_back(MsSince(t0));
    }
    const double f = bench::Median(fillMs), b = bench::Median(bareMs);
    std::printf("BENCH device_cue_editor_fill %.2f ms ratio=%.2f target=2\n", f, f / b);
    std::printf("# bare report list of the same texts %.2f ms (medians of 7 runs, %d rows)\n", b, rows);
    // A top-level window is deleted later, from the event loop, so events are pumped before the
    // application shuts down.
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
