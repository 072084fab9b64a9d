// The setup and the recorder over a frame of the test's own, on a headless console core (its
// transport, clock and show): the setup's outcomes and refusals, the recorder's name and clock,
// a recording started, stopped and cancelled between ticks, and recordings started and ended
// again and again against a tick that runs on its own thread (run it under ThreadSanitizer).
#include "console/views/vseq/VSeqDialogs.h"
#include "console/views/vseq/VSeqModule.h"
#include "console/views/vseq/VSeqTable.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;

// Pumps until done holds or the time is up (a bound by time, not by rounds).
bool Reached(const std::function<bool()>& done, int seconds = 10)
{
    // The steady clock keeps the bound true when the system time is changed. The condition is
    // tested once more on return, so one that comes true during the last pump still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        ui::PumpEvents(10);
    return done();
}

// The message boxes raised so far, in order, as UTF-8 with the prefix error: or warn:. The list is
// global and outlives a test, so SetUp empties it.
std::vector<std::string> g_boxes;
// Takes the place of the error box: it notes the text and answers 1 at once, so no test waits for
// a click.
int ErrorBox(const char* text)
{
    g_boxes.push_back("error:" + platform::Cp1252ToUtf8(text));
    return 1;
}
int WarnBox(const char* text)
{
    g_boxes.push_back("warn:" + platform::Cp1252ToUtf8(text));
    return 1;
}

std::string LabelOf(ui::TemplateDialog& dialog, int id)
{
    wxWindow* control = dialog.Control(id);
    return control != nullptr ? control->GetLabel().utf8_string() : "<none>";
}

// The window's screenshot (import -window), or an invalid image.
wxImage ShotOf(wxWindow& window)
{
    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's shot.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-vseq-shot-" + std::to_string(getpid()) + ".png")).string();
    // Painting has to be finished before another program reads the window, so the repaint is
    // forced and the events pumped first.
    window.Update();
    ui::PumpEvents(40);
    const std::string id = std::to_string(ui::NativeWindowId(&window));
    // A missing tool, a failed grab and the ten-second limit all give a nonzero status. The caller
    // then gets an invalid image and may try again.
    if (std::system(("timeout 10 import -window " + id + " '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage shot(file, wxBITMAP_TYPE_PNG);
    std::filesystem::remove(file);
    return shot;
}

uint32_t RgbAt(const wxImage& shot, int x, int y)
{
    // A packed pixel uses only the low 24 bits, so this value for a point outside the shot can
    // equal no real colour.
    if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
        return 0xFFFFFFFF;
    return uint32_t(shot.GetRed(x, y)) << 16 | shot.GetGreen(x, y) << 8 | shot.GetBlue(x, y);
}

// Gives each test a headless console, a context that points into it, the module and a parent
// frame. The context only borrows the console's parts and the module refers to the context, so
// TearDown takes them apart in the reverse order.
class VSeqWindows : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The base class may skip the test. Nothing is built then, which is why TearDown checks
        // the module and the frame before using them.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        CreateColorBrushes();
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        CueRecord* cue = console->AddCue(1.0f, 30);
        ASSERT_NE(cue, nullptr);
        cue->levels[0] = 255;
        console->Restart();
        context.live = &console->Live();
        context.store = &console->Store();
        context.transport = &console->Transport();
        context.clock = &console->Clock();
        context.boxes.errorBox = &ErrorBox;
        context.boxes.warnBox = &WarnBox;
        g_boxes.clear();
        // The module keeps a reference to the pack pointer, not a copy. It therefore has to be a
        // member that outlives the module; passing &pack directly would bind the reference to a
        // temporary.
        module = std::make_unique<VSeqModule>(context, packPointer);
        frame = new wxFrame(nullptr, wxID_ANY, "Brevantor frame", wxPoint(40, 30), wxSize(700, 500));
        frame->Show();
    }
    void TearDown() override
    {
        // Disconnect takes the clock's guard, so it must run while the console lives. The module
        // goes next and destroys its recorder before the parent frame. The pump lets the toolkit
        // finish the frame's delayed destruction before the console and the pack go.
        if (module)
            module->Disconnect();
        module.reset();
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        console.reset();
        pack.Unload();
    }
    ShowObject& Show() { return console->Show(); }
    PlaybackClock& Clock() { return console->Clock(); }
    void SetSequences(const std::vector<const char*>& names)
    {
        // Starting from count 0 makes the table hold exactly the given names, in their order,
        // whatever it held before.
        Show().virtualSeqCount.store(0);
        for (const char* name : names) {
            VirtualSeqRecord record;
            std::memset(&record, 0, sizeof record);
            SetVSeqName(record, name);
            ASSERT_EQ(AppendVirtualSeq(Show(), record), 1);
        }
    }
    CVSRecDialog* OpenRecorder(const char* name)
    {
        // The buffer must be set before Make, which returns null without one. Make also destroys
        // an earlier recorder, so this can be called again and again. The result is null when no
        // window could be made.
        VirtualSeqRecord* scratch = Show().recordingSeq;
        std::memset(scratch, 0, sizeof *scratch);
        SetVSeqName(*scratch, name);
        module->SetBuffer(scratch);
        module->Make({frame, wxID_ANY, wxDefaultPosition, wxDefaultSize});
        return module->Recorder();
    }
    std::unique_ptr<CVSeqSetupDialog> MakeSetup()
    {
        // The caller must release the pointer and call Destroy on the dialog, because the toolkit
        // deletes its windows itself. The check is an EXPECT since a fatal assertion cannot be
        // used in a function that returns a value.
        auto setup = std::make_unique<CVSeqSetupDialog>(context);
        EXPECT_TRUE(setup->CreateFromTemplate(frame, pack, IDD_VSEQ_SETUP));
        return setup;
    }

    ui::ResourceModule pack;
    const ui::ResourceSource* packPointer = &pack;
    std::unique_ptr<HeadlessConsole> console;
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    std::unique_ptr<VSeqModule> module;
    wxFrame* frame = nullptr;
};

TEST_P(VSeqWindows, TheSetupNamesANewSequenceAndRefusesANameInUseIgnoringCase)
{
    SetSequences({"Seq1", "Other"});
    auto setup = MakeSetup();
    auto* field = setup->Control<CXPOPUPEditTextCtrl>(IDC_VSEQ_SETUP_NAME);
    auto* list = setup->Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2u);
    EXPECT_EQ(field->GetValue().utf8_string(), "Seq1") << "line 0 selected, its name in the field";

    // Differs from the existing "Seq1" in case only, so an exact comparison would let it through.
    field->SetValidatedText("seq1");
    setup->OnNew();
    EXPECT_FALSE(setup->HasEnded());
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"warn:Ce nom est déjà utilisé.\nEntrez un autre nom."}));

    field->SetValidatedText("Seq2");
    setup->OnNew();
    EXPECT_TRUE(setup->HasEnded());
    EXPECT_EQ(setup->Result(), VSEQ_SETUP_NEW);
    EXPECT_STREQ(setup->name, "Seq2");
    // A new sequence has no line in the list, so the index keeps its initial -1.
    EXPECT_EQ(setup->listIndex, -1);
    setup->Destroy();
    setup.release();
}

TEST_P(VSeqWindows, TheSetupRecordsAgainOrEditsTheSelectedLineAndDeletesTheThirdOfFive)
{
    SetSequences({"A", "B", "C", "D", "E"});
    Show().virtualSeqs[3].mode = 1;
    {
        auto setup = MakeSetup();
        auto* list = setup->Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
        list->SetSelection(3);
        // The handler is called by hand, so the test does not depend on SetSelection raising an
        // event.
        setup->OnSelectionChanged();
        setup->OnModifyOrEdit(VSEQ_SETUP_RECORD_AGAIN);
        EXPECT_EQ(setup->Result(), VSEQ_SETUP_RECORD_AGAIN);
        EXPECT_EQ(setup->listIndex, 3);
        EXPECT_STREQ(setup->name, "D");
        EXPECT_EQ(setup->type, 1) << "the line's mode";
        setup.release()->Destroy();
    }
    auto setup = MakeSetup();
    auto* list = setup->Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    list->SetSelection(2);
    setup->OnDelete();
    EXPECT_FALSE(setup->HasEnded());
    std::vector<std::string> lines;
    for (size_t i = 0; i < list->Count(); ++i)
        lines.push_back(list->ItemText(i).utf8_string());
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "D", "E"}));
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(Show().virtualSeqCount.load(), 4);
    setup.release()->Destroy();
}

TEST_P(VSeqWindows, TheRecorderShowsItsNameAndTheClockTheTickPublishes)
{
    CVSRecDialog* recorder = OpenRecorder("Seq1");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(LabelOf(*recorder, IDC_VSREC_NAME), "Seq1");
    EXPECT_EQ(LabelOf(*recorder, IDC_VSREC_CLOCK), "0:00.0");
    // Each control lies inside the window's client area.
    const wxSize client = recorder->GetClientSize();
    for (int id : {IDC_VSREC_START, IDC_VSREC_NAME, IDC_VSREC_CLOCK}) {
        const wxRect rect = recorder->Control(id)->GetRect();
        EXPECT_TRUE(wxRect(wxPoint(0, 0), client).Contains(rect)) << id;
    }

    module->StartRecording();
    EXPECT_EQ(Clock().recordingSequence.load(), Show().recordingSeq);
    // Ticks are run by hand on this thread, so the count is exact. No event is pumped meanwhile,
    // so the first tick's post stays pending and the other 24 only raise the count.
    for (int i = 0; i < 25; ++i)
        Clock().RunPlaybackTick();
    EXPECT_EQ(Show().recordingSeq->frameIndex, 25);
    // The recorder learns the count from a posted message, so events must be pumped before it can
    // show 25. A count is a tenth of a second: 25 gives 0:02.5.
    ASSERT_TRUE(Reached([&] { return recorder->Counter() == 25; }));
    EXPECT_EQ(LabelOf(*recorder, IDC_VSREC_CLOCK), "0:02.5");

    EXPECT_EQ(module->StopTarget(), Show().recordingSeq);
    Clock().RunPlaybackTick();
    EXPECT_EQ(Show().recordingSeq->frameIndex, 25) << "no frame once the target is cleared";
    // The first call already exchanged the target for null, so a second one finds no recording.
    EXPECT_EQ(module->StopTarget(), nullptr);
}

TEST_P(VSeqWindows, TheRecorderClosedWhileRecordingStoresNothing)
{
    ASSERT_NE(OpenRecorder("Seq1"), nullptr);
    module->StartRecording();
    for (int i = 0; i < 5; ++i)
        Clock().RunPlaybackTick();
    // Goes in by the command entry, so the dispatch from code to CancelRecording is tested too.
    module->OnConsoleCommand(CONSOLE_CMD_VSEQ_REC_CANCEL, 0);
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    EXPECT_EQ(module->Window(), nullptr);
    EXPECT_EQ(module->Buffer(), nullptr);
    EXPECT_EQ(Show().virtualSeqCount.load(), 0);
    EXPECT_EQ(context.RecorderClock.window.load(), ui::kNoWindow);
    // Cancelling leaves the scratch record's contents alone, so the test compares with the frame
    // count at the end of the recording, not with 0.
    const int32_t frames = Show().recordingSeq->frameIndex;
    Clock().RunPlaybackTick();
    EXPECT_EQ(Show().recordingSeq->frameIndex, frames);
}

// A real click on Start: the recorder records, its button shows it; the shot shows the recorder's
// four-line frame (palette colour 0) along the client area's left edge, in every pack.
TEST_P(VSeqWindows, StartClickedTurnsTheRecorderOnAndItsFrameIsDrawn)
{
    CVSRecDialog* recorder = OpenRecorder("Seq1");
    ASSERT_NE(recorder, nullptr);
    recorder->Raise();
    ASSERT_TRUE(Reached([&] { return recorder->IsShownOnScreen(); }));
    wxWindow* start = recorder->Control(IDC_VSREC_START);
    ASSERT_NE(start, nullptr);
    // A click can miss while the window is still being placed or focused, hence up to five tries.
    // The loop tests Recording first, because a second click that lands would stop the recording
    // again.
    for (int attempt = 0; attempt < 5 && recorder->Recording() == 0; ++attempt) {
        std::system(
            ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(recorder)) + " 2>/dev/null")
                .c_str());
        wxUIActionSimulator sim;
        // The simulator takes screen coordinates: the button's top left corner plus half its size
        // is its centre.
        sim.MouseMove(start->GetScreenRect().GetPosition() + start->GetSize() / 2);
        ui::PumpEvents(30);
        sim.MouseClick();
        Reached([&] { return recorder->Recording() == 1; }, 3);
    }
    EXPECT_EQ(recorder->Recording(), 1);

    // The records hold blue in the high byte: 0xA04000 is blue A0, green 40, red 00, which RgbAt
    // packs as 0x0040A0.
    const uint32_t frameColour = 0x0040A0;  // palette 0 (0xA04000 as the records hold colours)
    // Pixels of the shot are counted from the window's outer corner, so client coordinates are
    // shifted by this offset.
    const wxPoint client = recorder->ClientToScreen(wxPoint(0, 0)) - recorder->GetScreenPosition();
    const wxSize size = recorder->GetClientSize();
    bool framed = false;
    uint32_t seen = 0;
    for (int attempt = 0; attempt < 20 && !framed; ++attempt) {
        const wxImage shot = ShotOf(*recorder);
        if (!shot.IsOk())
            continue;
        // Assumed true until one of twelve pixels differs: four columns at three heights. With a
        // client height of 200 the rows are 50, 100 and 150. A shot taken before the painting is
        // done fails here and is taken again.
        framed = true;
        for (int line = 0; line < 4; ++line)
            for (int y : {size.y / 4, size.y / 2, size.y * 3 / 4}) {
                seen = RgbAt(shot, client.x + line, client.y + y);
                framed = framed && seen == frameColour;
            }
    }
    EXPECT_TRUE(framed) << std::hex << seen;
}

INSTANTIATE_TEST_SUITE_P(Packs, VSeqWindows, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// The same fixture under its own name, so the long run against a ticking thread can be given a
// single pack instead of all of them.
class VSeqAgainstTheTick : public VSeqWindows {};

// 200 recordings, each started, let run a few ticks, then ended as the setup opened again ends it
// (target cleared, scratch record zeroed) or as the recorder's close does, while a thread ticks
// and GO fades run: no frame lands in the zeroed record.
TEST_P(VSeqAgainstTheTick, RecordingsStartedAndEndedAgainstTheRunningTickLoseAndLeakNoFrame)
{
    std::atomic<bool> stop{false};
    // Ticks without a pause, so starts and ends fall at arbitrary points of a tick.
    std::thread ticker([&] {
        while (!stop.load())
            Clock().RunPlaybackTick();
    });
    VirtualSeqRecord* scratch = Show().recordingSeq;
    int lateFrames = 0;
    for (int round = 0; round < 200; ++round) {
        // Rounds 0, 20, 40 and so on to 180 press GO, ten times in all.
        if (round % 20 == 0)
            console->Transport().Go();
        ASSERT_NE(OpenRecorder("Seq1"), nullptr);
        module->StartRecording();
        const uint64_t started = Clock().ticksRun.load();
        // From a count of 100 this waits for 103. A tick already under way accounts for one at
        // most, so others began after the target was set.
        ASSERT_TRUE(Reached([&] { return Clock().ticksRun.load() > started + 2; }));
        // Even rounds end in two steps, odd ones by the cancel command's path. Both clear the
        // target before the record is zeroed below.
        if (round % 2 == 0) {
            ASSERT_EQ(module->StopTarget(), scratch);
            module->CloseRecorder();
        } else {
            module->CancelRecording();
        }
        // Zeroed while the other thread keeps ticking, which is allowed only because the target
        // was cleared under the guard.
        std::memset(scratch, 0, sizeof *scratch);
        const uint64_t ended = Clock().ticksRun.load();
        ASSERT_TRUE(Reached([&] { return Clock().ticksRun.load() > ended + 2; }));
        // A tick that still wrote here would move frameIndex from 0 to 1. Late frames are counted,
        // not asserted, so all rounds run.
        if (scratch->frameIndex != 0 || scratch->frames[0][0] != 0)
            ++lateFrames;
    }
    stop.store(true);
    ticker.join();
    EXPECT_EQ(lateFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(Pack, VSeqAgainstTheTick, ::testing::Values(kPackCases[1]),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
