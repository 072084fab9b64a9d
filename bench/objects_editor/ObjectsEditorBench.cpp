// The objects editor's two bulk paths on a full cue table (4,095 cues besides cue 0): the rows of
// the list filled (FillCueEditorRows) beside a bare toolkit report list given the same texts, and
// "Set" over every cue's 512 channels (ApplyLevelRuleToLevels) beside a plain loop over the same
// bytes. Medians of several runs in the same process.
#include "bench/common/Figures.h"

#include "console/screen/ColorBrushTable.h"
#include "console/showfile/CueEditOps.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/views/objectseditor/ObjectsEditorDialog.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Entry i gets cue number i, so entry 0 is cue 0, and the texts, times and waits differ from row
// to row so that the cells are not all alike. Levels run as (i + c) % 256: cue 1 starts 1, 2, 3
// and reaches 0 at channels 255 and 511, which gives the "above zero" condition something to
// refuse.
void FullTable(ShowObject& show)
{
    CueRecord* cues = show.cues.load();
    for (int i = 0; i < MAX_CUES - 1; ++i) {
        CueRecord& cue = cues[i];
        cue.number = static_cast<float>(i);
        std::snprintf(cue.text, sizeof cue.text, "Cue %d", i);
        cue.defaultInTime = static_cast<uint16_t>(i % 700);
        cue.defaultOutTime = static_cast<uint16_t>(i % 300);
        cue.wait = static_cast<uint16_t>(i % 3 == 0 ? 0 : 15);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            cue.levels[c] = static_cast<uint8_t>((i + c) % 256);
    }
    // The count includes cue 0, hence the loops from 1 and the count - 1 in the level figure's
    // report.
    show.cueCount.store(MAX_CUES - 1);
}

// Both loops change the same levels in place, one after the other in each run, so values climb by
// 20 a pass until they stay at 255, while zeros stay zero. The plain loop goes on testing and
// storing every marked channel above zero even then.
void LevelOpFigure(ShowObject& show)
{
    uint8_t marks[CONSOLE_CHANNELS];
    // Every sixteenth channel has the top bit set as well, and the plain loop passes over it: 32
    // of 512 channels are left out, 480 remain.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        marks[c] = c % 16 == 15 ? 0x81 : 0x01;
    CueRecord* cues = show.cues.load();
    const int count = show.cueCount.load();
    std::vector<double> ruleMs, plainMs;
    for (int run = 0; run < 15; ++run) {
        auto t0 = Clock::now();
        for (int i = 1; i < count; ++i)
            ApplyLevelRuleToLevels(cues[i].levels, marks, 20, LEVEL_IF_ABOVE_ZERO, LEVEL_OP_ADD);
        ruleMs.push_back(MsSince(t0));
        t0 = Clock::now();
        for (int i = 1; i < count; ++i) {
            uint8_t* levels = cues[i].levels;
            for (int c = 0; c < CONSOLE_CHANNELS; ++c)
                if ((marks[c] & 0x81) == 0x01 && levels[c] > 0)
                    levels[c] = static_cast<uint8_t>(levels[c] + 20 >= 255 ? 255 : levels[c] + 20);
        }
        plainMs.push_back(MsSince(t0));
    }
    const double r = bench::Median(ruleMs), p = bench::Median(plainMs);
    std::printf("BENCH objects_editor_level_op %.2f ms ratio=%.2f target=1.5\n", r, r / p);
    std::printf("# plain loop over the same bytes %.2f ms (medians of 15 runs, %d cues x 512)\n", p, count - 1);
}

// False means that no figure was printed.
bool FillRowsFigure(int argc, char** argv, const ShowObject& show)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_objects_editor: no display (run under Xvfb): no fill figure\n");
        return false;
    }
    ui::UiApp::PrepareEnvironment();
    // The instance has to be set before wxEntryStart, which would otherwise look for an
    // application object of its own.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return false;
    SetListFontForClass(1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Objects Editor", wxPoint(0, 0), wxSize(900, 400));
    auto* list = new CCueEditorList();
    list->Create(frame, 1820, wxPoint(0, 0), wxSize(880, 180));
    auto* bare = new wxListCtrl(frame, 1821, wxPoint(0, 190), wxSize(880, 180), wxLC_REPORT);
    for (int c = 0; c < OE_COLUMN_COUNT; ++c) {
        list->AppendColumn("c", wxLIST_FORMAT_LEFT, ObjectsEditorColumnWidth(c, 1));
        bare->AppendColumn("c", wxLIST_FORMAT_LEFT, ObjectsEditorColumnWidth(c, 1));
    }
    list->ApplyListLook(2, 1);
    frame->Show();
    // Lets the frame come up before anything is timed.
    ui::PumpEvents(200);
    // The same texts, made once: the bare list only stores them.
    FillCueEditorRows(*list, show);
    const int rows = list->GetItemCount();
    std::vector<std::vector<wxString>> texts(static_cast<size_t>(rows), std::vector<wxString>(OE_COLUMN_COUNT));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < OE_COLUMN_COUNT; ++c)
            texts[static_cast<size_t>(r)][static_cast<size_t>(c)] = list->GetItemText(r, c);
    std::vector<double> fillMs, bareMs;
    for (int run = 0; run < 7; ++run) {
        auto t0 = Clock::now();
        FillCueEditorRows(*list, show);
        fillMs.push_back(MsSince(t0));
        t0 = Clock::now();
        bare->Freeze();
        // In the first run the bare list is still empty; from the second on it has a full set of
        // rows to drop.
        bare->DeleteAllItems();
        for (int r = 0; r < rows; ++r) {
            // Inserting creates the row with its first column, so SetItem begins at column 1.
            bare->InsertItem(r, texts[static_cast<size_t>(r)][0]);
            for (int c = 1; c < OE_COLUMN_COUNT; ++c)
                bare->SetItem(r, c, texts[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        }
        // Thaw is inside the timed part, so whatever it costs to release the held repainting
        // counts.
        bare->Thaw();
        bareMs.push_back(MsSince(t0));
    }
    const double f = bench::Median(fillMs), b = bench::Median(bareMs);
    std::printf("BENCH objects_editor_fill_rows %.2f ms ratio=%.2f target=2\n", f, f / b);
    std::printf("# bare report list of the same texts %.2f ms (medians of 7 runs, %d rows)\n", b, rows);
    frame->Destroy();
    // Destroy only queues a top-level window for deletion; pumping events lets that happen before
    // the toolkit is shut down.
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    FullTable(*show);
    // The result is not looked at: without a display the level figure, which needs no window, is
    // still measured.
    FillRowsFigure(argc, argv, *show);
    LevelOpFigure(*show);
    return 0;
}
