// "Record ...", "Load ...", a cue as a group (528), the deletion notice (385), and "Goto" and
// "Next" with their popup, driven through the main dialog over a console core: clicks and keys
// through the X server, the dialogs' answers typed into them.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/CueRecording.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/PowerStatus.h"
#include "console/maindialog/testsupport/DesktopTeardown.h"
#include "console/maindialog/testsupport/FolderTestSupport.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/maindialog/testsupport/RecordedBoxes.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/CueLoadDialog.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/GoToDialog.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/RecordCueDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/startup/StartupTestKit.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/PumpWait.h"
#include "ui/TemplatePageProbe.h"
#include "ui/ControlBindings.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/ResourceModule.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace facepack;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using maindialog::test::ScratchFolder;

// A reference to the list that the recording box functions fill. It outlives a single test, so
// Start empties it.
std::vector<std::string>& g_boxes = maindialog::test::RecordedBoxes();

// SetStripRecordMaskSource takes a plain function without captures, so the mask lives at file
// level, where a test can change it after the fixture has started.
uint16_t g_stripMask = 0;
uint16_t StripMask()
{
    return g_stripMask;
}

using ui::testing::PumpUntil;

bool ConsoleKeysOn()
{
    // Without an app of this type the answer is false, so a check that the keys are back on fails
    // instead of crashing.
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

// Steps run from a timer on the modal dialog of class D that the main dialog opens: each step
// runs once its dialog is up and answers true once done (false: tried again at the next round).
// Past the limit the dialog ends with Cancel, so a test that goes wrong never hangs.
template <class D> class DialogDriver {
public:
    using Step = std::function<bool(D&)>;
    // Steps run strictly in the order they were added, and they should all be added before Start,
    // since Done compares the position with the present number of steps.
    void Then(Step step) { m_steps.push_back(std::move(step)); }
    void Start(int limitMs = 30000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        // The callback captures this, so the driver must stay where it is while the timer runs;
        // the tests call Stop before it goes out of scope.
        m_timer.SetCallback([this, deadline] {
            // A step may pump events itself, as the screenshot step does. The timer can then fire
            // inside the step, and without this flag the same step would start again within
            // itself.
            if (m_busy)
                return;
            D* dialog = Find();
            // No dialog yet is not an error: the round ends and the next one looks again. The
            // limit is checked only once a dialog is up, so a dialog that never opens is caught by
            // the caller's own PumpUntil.
            if (dialog == nullptr || !dialog->IsShownOnScreen())
                return;
            m_seen = true;
            // Also applies after the last step: a dialog that stays open although all steps are
            // done is cancelled at the limit. m_failed keeps the failure from being reported again
            // on each later round.
            if (Clock::now() > deadline) {
                if (!m_failed)
                    ADD_FAILURE() << "the dialog did not get through its steps (" << m_next << " done)";
                m_failed = true;
                dialog->EndDialog(ui::IDCANCEL);
                return;
            }
            if (m_next < m_steps.size()) {
                m_busy = true;
                if (m_steps[m_next](*dialog))
                    ++m_next;
                m_busy = false;
            }
        });
        m_timer.StartEvery(40);
    }
    void Stop() { m_timer.Stop(); }
    // With no steps this is true from the start, so tests that expect no dialog look at Seen
    // instead.
    bool Done() const { return m_next == m_steps.size(); }
    bool Seen() const { return m_seen; }
    static D* Find()
    {
        // A dialog that has ended can still be in wxWidgets' list of top-level windows until it is
        // destroyed. HasEnded skips it, so neither a step nor a wait takes it for an open one.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<D*>(window); dialog && dialog->IsModal() && !dialog->HasEnded())
                return dialog;
        return nullptr;
    }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_busy = false;
    bool m_failed = false;
    bool m_seen = false;
    ui::CallbackTimer m_timer;
};

// Replaces the text of a dialog's edit field as typed keys would.
void Retype(wxWindow& dialog, wxTextCtrl& edit, const char* text)
{
    // Simulated keys go to the window that has the X input focus, and SetFocus alone may not move
    // that between top-level windows. The result is ignored; if the focus did not move, the step
    // that checks the field's text keeps failing until the limit.
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    edit.SetFocus();
    // The typed text replaces the selection; otherwise it would be added to the number the dialog
    // proposed.
    edit.SelectAll();
    wxUIActionSimulator sim;
    sim.Text(text);
}

std::string FieldText(wxTextCtrl* edit)
{
    // The qualified call reads the base control's text even if the field's class overrides
    // GetValue. A missing field gives a text that equals no number, so a step that waits for one
    // keeps waiting.
    return edit != nullptr ? edit->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

// The main dialog over a console core with cues 1, 2, 3 (channel 7 with its own out time on 3), 5,
// 12.4 and 12.6, its show opened; errors and questions recorded (questions answered no), the
// strips' record mask from the test.
class CueRecordingFixture : public maindialog::test::MainDialogFixture {
protected:
    void Start(const char* suffix, int sizeClass)
    {
        // The box list and the mask are shared by all tests in the process, so what an earlier
        // test left there is cleared before anything can use it.
        g_boxes.clear();
        g_stripMask = 0;
        boxes = {&maindialog::test::RecordErrorBox, &maindialog::test::RecordQuestionAnsweredNo};
        transportKeys = false;
        SetStripRecordMaskSource(&StripMask);
        maindialog::test::MainDialogFixture::Start(suffix, sizeClass);
        // A fatal assertion returns only from the function it stands in, so a failed base Start
        // comes back here, and the dialog may not exist.
        if (HasFatalFailure())
            return;
        dialog->FinishShowOpening();
        Settle(50);
        // The keys are switched on so that a test can see a modal dialog turn them off and give
        // them back when it closes.
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
    }
    void AddCues() override
    {
        for (float number : {1.0f, 2.0f, 3.0f, 5.0f, 12.4f, 12.6f}) {
            // The cues take indexes 1 to 6, as index 0 comes before them: cue 3 is at index 3, but
            // cue 5 is at 4, 12.4 at 5 and 12.6 at 6. The count is therefore 7.
            CueRecord* cue = console->AddCue(number, 10);
            ASSERT_NE(cue, nullptr);
            // Channel 1 gets a level of its own in each cue, such as 20 for cue 2 and 50 for cue
            // 5.
            cue->levels[0] = static_cast<uint8_t>(number * 10);
        }
        CueRecord* cues = console->Show().cues.load();
        // Cue 2 carries out times so that a test can see them move to a cue recorded right after
        // it.
        cues[2].defaultOutTime = 40;
        cues[2].defaultOutDelay = 5;
        // Channel arrays count from 0, so index 6 is channel 7. Channel 10 is lit as well but has
        // no out time of its own, which shows that a load marks only channel 7.
        cues[3].levels[6] = 200;
        cues[3].outTimes[6] = 20;
        cues[3].levels[9] = 90;
        // Times are in tenths of a second: 3 s to go to a cue and 5 s for the default crossfade.
        // They differ so that a test can tell which one was used.
        console->Show().setup.gotoTime = 30;
        console->Show().setup.defaultCrossfadeTime = 50;
        console->Show().setup.gotoType = GOTO_WAY_DEFAULT_XFADE;
    }
    void TearDown() override
    {
        // The source is a program-wide pointer, so it is taken away here; otherwise later tests
        // would record with this file's mask.
        SetStripRecordMaskSource(nullptr);
        maindialog::test::MainDialogFixture::TearDown();
    }
    LiveOutputState& Live() { return console->Live(); }
    CueRecord& Cue(int index) { return Show().cues.load()[index]; }
    int32_t State() { return Live().transportState.load(); }
    // Writes of the test into what the tick reads, between two ticks.
    void BetweenTicks(const std::function<void()>& write)
    {
        // The guard is held until the write returns, so the tick sees all the changes of one call
        // or none of them.
        TransportAccess access(console->Transport().Guard());
        write();
    }
    int32_t CueIndexOf(float number) { return FindCueByNumber(Show(), number); }
};

class CueRecordingTest : public CueRecordingFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the dialog is started.
        if (IsSkipped())
            return;
        Start("ML", 1);
    }
    // "Record ...": the number typed and Enter, once the dialog is up.
    void RecordThroughDialog(const char* number, bool* frameMarked = nullptr)
    {
        DialogDriver<CRecordCueDialog> driver;
        // This step runs while OnRecordCue waits in its modal loop, the only time the Record frame
        // has its active colour, so the colour is read here and not after the click.
        driver.Then([&](CRecordCueDialog& record) {
            if (frameMarked != nullptr)
                if (CXOwnerDrawButton* button = dialog->Button(IDC_MAIN_RECORD))
                    *frameMarked = button->FrameColour() == static_cast<int64_t>(TheGridPaintTable().frameHighlighted);
            Retype(record, *record.Edit(), number);
            return true;
        });
        driver.Then([&](CRecordCueDialog& record) {
            // Typed keys arrive through the X server some time after they are sent. Enter waits
            // until the field shows the whole number, or the dialog could accept only part of it.
            if (FieldText(record.Edit()) != number)
                return false;
            wxUIActionSimulator().Char(WXK_RETURN);
            return true;
        });
        // Started before the click, since the click's handler runs the modal loop and does not
        // return until the steps have closed the dialog.
        driver.Start();
        Click(IDC_MAIN_RECORD);
        EXPECT_TRUE(
            PumpUntil([&] { return driver.Done() && DialogDriver<CRecordCueDialog>::Find() == nullptr; }, 30000));
        driver.Stop();
    }
};

TEST_F(CueRecordingTest, TheGroupOwnsItsSubCodesAndButtons)
{
    // An overlap with another group's codes or buttons would be listed in Clashes, so the
    // ownership checks below mean something only when that list is empty.
    const CommandTable& table = dialog->Commands();
    EXPECT_TRUE(table.Clashes().empty()) << ::testing::PrintToString(table.Clashes());
    for (uint64_t subCode : {CONSOLE_CMD_CUE_DELETED, CONSOLE_CMD_LOAD_CUE})
        EXPECT_EQ(table.SubCodeOwner(subCode)->Name(), "Cue recording") << subCode;
    for (int id : {IDC_MAIN_RECORD, IDC_MAIN_LOAD, IDC_MAIN_GOTO, IDC_MAIN_NEXT})
        EXPECT_EQ(table.ButtonOwner(id)->Name(), "Cue recording") << id;
}

TEST_F(CueRecordingTest, RecordAtTheStageLeavesOutAMarkedStripAndTakesTheOutTimesOfTheCueBefore)
{
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    BetweenTicks([&] {
        // The merge takes each strip's output levels.
        Live().subMasterLayers[2].output[4] = 210;  // strip 3, marked
        Live().subMasterLayers[0].output[5] = 150;  // strip 1
        Live().subMasterLayers[2].output[5] = 250;
        Show().currentCue.store(2);
        Show().nextCue.store(3);
        // A universe has 512 slots, so index 600 lies in the second one, at offset 88.
        console->Store().editFrame.load()[600] = 77;  // the second universe
    });
    // Set after the fixture has started, because Start puts the mask back to 0. Bit 2 stands for
    // strip 3.
    g_stripMask = 1u << 2;
    ::testing::internal::CaptureStderr();
    bool frameMarked = false;
    RecordThroughDialog("2.5", &frameMarked);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(frameMarked);
    EXPECT_EQ(dialog->Button(IDC_MAIN_RECORD)->FrameColour(), static_cast<int64_t>(TheGridPaintTable().frameNormal));
    EXPECT_TRUE(ConsoleKeysOn());

    const int32_t recorded = CueIndexOf(2.5f);
    // 2.5 belongs between cue 2 at index 2 and cue 3 at index 3, so it takes index 3 and cue 3
    // moves to 4. The new cue becomes current, and the next index goes from 3 to 4 to keep naming
    // cue 3.
    ASSERT_EQ(recorded, 3);
    EXPECT_EQ(Cue(3).kind, 3);
    EXPECT_EQ(Cue(3).levels[4], 0);
    EXPECT_EQ(Cue(3).levels[5], 150);
    EXPECT_EQ(Cue(3).defaultOutTime, 40);
    EXPECT_EQ(Cue(3).defaultOutDelay, 5);
    // The out times are moved, not copied: cue 2 ends up with none.
    EXPECT_EQ(Cue(2).defaultOutTime, 0);
    EXPECT_EQ(Cue(2).defaultOutDelay, 0);
    EXPECT_EQ(Cue(3).deviceCueNumber, 2.5f);
    const int32_t device = FindDeviceCueByNumber(Show(), 2.5f);
    // The show starts with one device cue entry, at index 0, so the first one recorded gets index
    // 1.
    ASSERT_EQ(device, 1);
    EXPECT_EQ(Show().deviceCues.load()[device].levels[600], 77);
    EXPECT_EQ(Show().deviceCues.load()[device].recordMode, 3);
    EXPECT_EQ(Show().currentCue.load(), 3);
    EXPECT_EQ(Show().nextCue.load(), 4);
    EXPECT_EQ(Show().currentDeviceCue.load(), 1);
    EXPECT_NE(printed.find("transport:0:3:4"), std::string::npos) << printed;
    EXPECT_EQ(Show().modified.load(), 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CueRecordingTest, RecordRefusedWhenLockedOrAwayFromTheStageOnlyRefreshesTheEditor)
{
    const struct {
        const char* name;
        int target;
        int locked;
    } rows[] = {{"locked", EDIT_TARGET_STAGE, 1}, {"a submaster", 3, 0}, {"an independent", 21, 0}};
    // Each row has one reason to be refused: the first has a recordable target but a locked show,
    // the others an unlocked show but a target that cannot be recorded.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->SetEditTarget(row.target, 0);
        Show().setup.recordCueLocked = row.locked;
        const int32_t count = Show().cueCount.load();
        DialogDriver<CRecordCueDialog> driver;
        // The driver has no steps. It only notes whether a dialog appeared, and it would cancel
        // one after 3 s so that the click could return.
        driver.Start(3000);
        // Read after the target and the lock are set, so that only changes made by the click
        // itself count.
        const int32_t modified = Show().modified.load();
        Click(IDC_MAIN_RECORD);
        driver.Stop();
        EXPECT_FALSE(driver.Seen());
        EXPECT_EQ(Show().cueCount.load(), count);
        EXPECT_EQ(Show().deviceCueCount.load(), 1);
        EXPECT_EQ(Show().modified.load(), modified);
        EXPECT_EQ(dialog->Button(IDC_MAIN_RECORD)->FrameColour(),
                  static_cast<int64_t>(TheGridPaintTable().frameNormal));
    }
    Show().setup.recordCueLocked = 0;
}

TEST_F(CueRecordingTest, AFullCueTableGivesTheErrorBoxAndTheDeviceCueIsStillRecorded)
{
    dialog->SetEditTarget(EDIT_TARGET_CAPTURE, 0);
    BetweenTicks([&] {
        CueRecord* cues = Show().cues.load();
        // The free entries are filled up to the limit with rising numbers, 107 at index 7 and so
        // on. The table stays sorted, 7.5 is not yet in it, and recording it needs an entry that
        // is not there.
        for (int i = Show().cueCount.load(); i < MAX_CUES; ++i) {
            std::memset(&cues[i], 0, sizeof cues[i]);
            cues[i].number = 100.0f + static_cast<float>(i);
        }
        Show().cueCount.store(MAX_CUES);
    });
    RecordThroughDialog("7.5");
    // Exactly one box: the channel cue failed, while the device cue has its own table with room
    // left and reports nothing.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("error:") + CUE_CREATE_ERROR);
    EXPECT_EQ(Show().cueCount.load(), MAX_CUES);
    EXPECT_EQ(FindDeviceCueByNumber(Show(), 7.5f), 1);
    EXPECT_TRUE(ConsoleKeysOn());
}

TEST_F(CueRecordingTest, AnUpdateNeverWritesCueZeroAndACaptureInsertKeepsTheSameCueCurrent)
{
    CueTransport& transport = console->Transport();
    BetweenTicks([&] {
        // The target is stored directly, because this test calls the recording functions without
        // going through the dialog.
        Live().editTarget.store(EDIT_TARGET_CAPTURE);
        Live().captureLayer.scaled = 0;
        Live().captureLayer.source[3] = 99;
        Show().currentCue.store(3);
        Show().nextCue.store(4);
    });
    const uint8_t before = Cue(0).levels[3];
    const RecordOutcome zero = RecordCueLevels(transport, 0.0f, 3, 1, 0);
    // Number 0 does find the entry at index 0 and its index is returned, but the captured level of
    // 99 must not reach it.
    EXPECT_EQ(zero.index, 0);
    EXPECT_EQ(Cue(0).levels[3], before);
    // A capture recorded before the current cue: the indexes follow the cue they named.
    const RecordOutcome inserted = RecordCueLevels(transport, 1.5f, 3, 0, 0);
    // 1.5 goes in after cue 1, at index 2, and pushes the rest up by one: current goes from 3 to 4
    // and still names cue 3. At the stage the recorded cue itself would become current.
    EXPECT_EQ(inserted.index, 2);
    EXPECT_EQ(Cue(2).levels[3], 99);
    EXPECT_EQ(Cue(Show().currentCue.load()).number, 3.0f);
    EXPECT_EQ(Cue(Show().nextCue.load()).number, 5.0f);
    // An update of an existing number overwrites only its levels.
    BetweenTicks([&] { Live().captureLayer.source[3] = 11; });
    const RecordOutcome updated = RecordCueLevels(transport, 5.0f, 3, 1, 0);
    EXPECT_EQ(updated.index, CueIndexOf(5.0f));
    EXPECT_EQ(Cue(updated.index).levels[3], 11);
    EXPECT_EQ(RecordCueIndex(Show()), updated.index);
    // No cue has the number 4, and an update does not create one, so the result is -1.
    // RecordCueIndex follows the last recording and goes from cue 5's index to -1.
    EXPECT_EQ(RecordCueLevels(transport, 4.0f, 3, 1, 0).index, -1);
    EXPECT_EQ(RecordCueIndex(Show()), -1);
}

TEST_F(CueRecordingTest, LoadThreeGivesOnlyChannelSevenItsOwnTimeAndBecomesTheClickedCue)
{
    dialog->SetEditTarget(EDIT_TARGET_BLIND, 0);
    // Channel 3 starts with the flag although cue 3 gives it no time of its own, so the load has
    // to clear old flags as well as set new ones.
    BetweenTicks([&] { Live().channelFlags[2].fetch_or(CHF_OWN_TIME); });
    DialogDriver<CCueLoadDialog> driver;
    driver.Then([&](CCueLoadDialog& load) {
        auto* list = dynamic_cast<CListBoxExtend*>(load.FindWindow(IDC_LOAD_CUE_LIST));
        if (list == nullptr)
            return false;
        // The list leaves out index 0, so line n stands for cue index n + 1.
        list->SetSelection(2);  // line 2: cue index 3
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&load)) + " 2>/dev/null").c_str());
        wxUIActionSimulator().Char(WXK_RETURN);
        return true;
    });
    driver.Start();
    Click(IDC_MAIN_LOAD);
    EXPECT_TRUE(PumpUntil([&] { return driver.Done() && DialogDriver<CCueLoadDialog>::Find() == nullptr; }, 30000));
    driver.Stop();
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ((Live().channelFlags[ch].load() & CHF_OWN_TIME) != 0, ch == 6) << ch;
    EXPECT_EQ(Live().currentCueLayer.source[6], 200);
    EXPECT_EQ(Live().currentCueLayer.source[9], 90);
    // The same address, not equal contents: the outgoing cue is the record in the table itself.
    EXPECT_EQ(Live().outgoingCue.load(), &Cue(3));
    EXPECT_EQ(console->Transport().Views().clickedCueIndex.load(), 3);
    EXPECT_TRUE(ConsoleKeysOn());
}

TEST_F(CueRecordingTest, ACueAsAGroupSelectsItsLitChannelsWithOrWithoutItsLevels)
{
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    for (bool withLevels : {false, true}) {
        SCOPED_TRACE(withLevels ? "with levels" : "selection only");
        // Both rounds use the same show, so the selection and the levels are cleared first.
        // Otherwise the second round could pass on what the first one left behind.
        BetweenTicks([&] {
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                Live().channelFlags[ch].fetch_and(~CHF_SELECTED);
            std::memset(Live().currentCueLayer.source, 0, CONSOLE_CHANNELS);
        });
        DialogDriver<CCueLoadDialog> driver;
        driver.Then([&](CCueLoadDialog& load) {
            auto* list = dynamic_cast<CListBoxExtend*>(load.FindWindow(IDC_LOAD_CUE_LIST));
            if (list == nullptr)
                return false;
            list->SetSelection(2);
            // The box is left alone in the first round, so that round also relies on it being
            // unticked when the dialog opens.
            if (withLevels)
                ui::SetControlChecked(load.FindWindow(IDC_LOAD_CUE_LEVELS), true);
            load.RunCommand(ui::IDOK);
            return true;
        });
        driver.Start();
        // The send returns only after the command is handled, so the dialog opens and closes
        // within this call, driven by the timer.
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_LOAD_CUE, 0);
        EXPECT_TRUE(PumpUntil([&] { return driver.Done(); }, 30000));
        driver.Stop();
        // In cue 3 channels 1, 7 and 10 are lit, at 30, 200 and 90. Channel 2 is dark and must
        // stay unselected.
        for (int ch : {0, 6, 9})
            EXPECT_TRUE(Live().channelFlags[ch].load() & CHF_SELECTED) << ch;
        EXPECT_FALSE(Live().channelFlags[1].load() & CHF_SELECTED);
        // Without levels the layer keeps the 0 written above, which shows that selecting alone
        // does not touch it.
        EXPECT_EQ(Live().currentCueLayer.source[6], withLevels ? 200 : 0);
        EXPECT_TRUE(ConsoleKeysOn());
    }
}

TEST_F(CueRecordingTest, ADeletionBeforeTheCurrentCueKeepsItCurrentAndAnIndexOutsideChangesNothing)
{
    BetweenTicks([&] {
        Show().currentCue.store(3);
        Show().nextCue.store(4);
    });
    const struct {
        const char* name;
        int64_t deleted;
        bool removes;
        // The rows build on each other. The first three change nothing, the fourth removes cue 1
        // and moves both indexes down by one, and the last starts from that state.
        int32_t current, next;
    } rows[] = {
        {"past the list", 40, false, 3, 4},
        {"below 0", -1, false, 3, 4},
        {"far outside", int64_t{1} << 40, false, 3, 4},
        {"cue 1, before the current", 1, true, 2, 3},
        {"after the next cue", 5, true, 2, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const float currentNumber = Cue(Show().currentCue.load()).number;
        // The notice reports a deletion that has already happened, so the entry is taken out
        // first. For index 1 of 7 entries, 7 - 1 - 1 = 5 records move down.
        if (row.removes)
            BetweenTicks([&] {
                CueRecord* cues = Show().cues.load();
                const int32_t count = Show().cueCount.load();
                std::memmove(&cues[row.deleted], &cues[row.deleted + 1],
                             sizeof(CueRecord) * static_cast<size_t>(count - row.deleted - 1));
                Show().cueCount.store(count - 1);
            });
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_CUE_DELETED, row.deleted);
        EXPECT_EQ(Show().currentCue.load(), row.current);
        EXPECT_EQ(Show().nextCue.load(), row.next);
        // The index moved, but the number read through it is the same: the current cue is still
        // the one it was before the deletion.
        EXPECT_EQ(Cue(Show().currentCue.load()).number, currentNumber);
        if (row.removes) {
            EXPECT_EQ(console->Transport().Views().cueRows[1].load(), row.current);
        }
    }
}

// The go-to popup: the typed number, the way and Enter, once it is up.
class GoToTest : public CueRecordingTest {
protected:
    struct Seen {
        wxPoint place;
        wxRect button;
        // Stays -1 if the list is not found or has no selection, which no expected way equals.
        int way = -1;
        int flashes = 0;
    };
    // The texts in refused are each entered first and must leave the popup open; then number and
    // way are entered and must close it.
    void RunPopup(int button, const std::vector<std::string>& refused, const char* number, int way, Seen& seen)
    {
        DialogDriver<CGoToDialog> driver;
        driver.Then([&](CGoToDialog& popup) {
            seen.place = popup.GetScreenPosition();
            seen.button = dialog->FindWindow(button)->GetScreenRect();
            if (auto* list = dynamic_cast<wxListBox*>(popup.FindWindow(IDC_GOTO_CUE_LIST)))
                seen.way = list->GetSelection();
            return true;
        });
        for (const std::string& text : refused) {
            // The text is captured by value: the step runs later from the timer, when the loop has
            // moved on.
            driver.Then([&, text](CGoToDialog& popup) {
                Retype(popup, *popup.Edit(), text.c_str());
                return true;
            });
            driver.Then([&, text](CGoToDialog& popup) {
                if (FieldText(popup.Edit()) != text)
                    return false;
                wxUIActionSimulator().Char(WXK_RETURN);
                // The refusal flashed and returned: the popup is still up.
                ++seen.flashes;
                return true;
            });
        }
        driver.Then([&](CGoToDialog& popup) {
            // The way is set before typing, since Retype puts the focus in the number field, where
            // Enter is then pressed.
            if (auto* list = dynamic_cast<wxListBox*>(popup.FindWindow(IDC_GOTO_CUE_LIST)))
                list->SetSelection(way);
            Retype(popup, *popup.Edit(), number);
            return true;
        });
        driver.Then([&](CGoToDialog& popup) {
            if (FieldText(popup.Edit()) != number)
                return false;
            wxUIActionSimulator().Char(WXK_RETURN);
            return true;
        });
        driver.Start();
        Click(button);
        EXPECT_TRUE(PumpUntil([&] { return driver.Done() && DialogDriver<CGoToDialog>::Find() == nullptr; }, 30000));
        driver.Stop();
    }
};

TEST_F(GoToTest, GotoOpensUnderTheButtonRefusesUnknownCuesAndCutsToCueFive)
{
    Seen seen;
    // 12.5 lies between the cues 12.4 and 12.6 and must not be rounded to either. 0.0 has an entry
    // at index 0 but is not a cue one can go to.
    RunPopup(IDC_MAIN_GOTO, {"12.5", "0.0"}, "5", GOTO_WAY_CUT, seen);
    EXPECT_EQ(seen.place, CGoToDialog::PlaceFor(seen.button));
    // GetBottom is the last row inside the button, so + 1 gives its lower edge. A button at y 100
    // with height 40 ends at 140, and the popup starts at 140 - 10 = 130.
    EXPECT_EQ(seen.place.y, seen.button.GetBottom() + 1 - seen.button.height / 4);
    // Read before the test picks a way, so this is the popup's own preselection, taken from the
    // show's gotoType.
    EXPECT_EQ(seen.way, GOTO_WAY_DEFAULT_XFADE);
    EXPECT_EQ(seen.flashes, 2);
    const int32_t five = CueIndexOf(5.0f);
    // Cut: one tick, then cue 5 is current.
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == five && State() == TRANSPORT_IDLE; }, 10000));
    EXPECT_TRUE(ConsoleKeysOn());
}

TEST_F(GoToTest, NextSetsTheNextCueAndStaysIdleAndAManualCrossfadeRefusesBoth)
{
    Seen seen;
    // "TdefXF": the show's crossfade time (5 s), not its go-to time (3 s).
    RunPopup(IDC_MAIN_NEXT, {}, "3", GOTO_WAY_DEFAULT_XFADE, seen);
    EXPECT_EQ(Show().nextCue.load(), CueIndexOf(3.0f));
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    uint16_t inTime = 0;
    // The tick uses these times too, so the read takes the guard just as a write does.
    BetweenTicks([&] { inTime = Live().inTimes[0]; });
    EXPECT_EQ(inTime, 50);

    BetweenTicks([&] { Live().transportState.store(TRANSPORT_MANUAL_XF); });
    for (int id : {IDC_MAIN_GOTO, IDC_MAIN_NEXT}) {
        // An empty driver again serves only to see whether a popup appears, and would cancel it so
        // that the click cannot hang.
        DialogDriver<CGoToDialog> driver;
        driver.Start(3000);
        Click(id);
        driver.Stop();
        EXPECT_FALSE(driver.Seen()) << id;
    }
    // Put back to idle so that teardown does not run with a manual crossfade in progress.
    BetweenTicks([&] { Live().transportState.store(TRANSPORT_IDLE); });
}

TEST_F(CueRecordingTest, EscapeOnEachDialogGivesTheConsoleItsKeysBackAndChangesNothing)
{
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    const int32_t count = Show().cueCount.load();
    const int32_t current = Show().currentCue.load(), next = Show().nextCue.load();
    auto escape = [](wxWindow& open) {
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&open)) + " 2>/dev/null").c_str());
        wxUIActionSimulator().Char(WXK_ESCAPE);
        return true;
    };
    auto run = [&](auto& driver, int id, auto find) {
        // Starts as true, so that a step that never ran fails the check below instead of passing
        // it.
        bool keysWhileOpen = true;
        driver.Then([&](auto& open) {
            keysWhileOpen = ConsoleKeysOn();
            return escape(open);
        });
        driver.Start();
        Click(id);
        EXPECT_TRUE(PumpUntil([&] { return driver.Done() && find() == nullptr; }, 30000)) << id;
        // Each driver is stopped before the next button is clicked, so its timer does not run on
        // beside the next one.
        driver.Stop();
        EXPECT_FALSE(keysWhileOpen) << id;
        EXPECT_TRUE(ConsoleKeysOn()) << id;
    };
    DialogDriver<CRecordCueDialog> record;
    run(record, IDC_MAIN_RECORD, &DialogDriver<CRecordCueDialog>::Find);
    DialogDriver<CCueLoadDialog> load;
    run(load, IDC_MAIN_LOAD, &DialogDriver<CCueLoadDialog>::Find);
    DialogDriver<CGoToDialog> goTo;
    run(goTo, IDC_MAIN_GOTO, &DialogDriver<CGoToDialog>::Find);
    EXPECT_EQ(Show().cueCount.load(), count);
    EXPECT_EQ(Show().currentCue.load(), current);
    EXPECT_EQ(Show().nextCue.load(), next);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    EXPECT_EQ(dialog->Button(IDC_MAIN_RECORD)->FrameColour(), static_cast<int64_t>(TheGridPaintTable().frameNormal));
}

// The tick merges and fades while records, loads and deletions rewrite the cue table and the
// layers it reads: every write waits for the tick's end.
TEST_F(CueRecordingTest, RecordsLoadsAndDeletionsWhileAFadeRunsKeepTheirTableWhole)
{
    CueTransport& transport = console->Transport();
    BetweenTicks([&] { Live().editTarget.store(EDIT_TARGET_STAGE); });
    // Go starts a fade, so the tick is at work on the tables during the loop; later calls at each
    // tenth round keep starting new ones.
    transport.OnGo();
    for (int i = 0; i < 60; ++i) {
        const float number = 20.0f + static_cast<float>(i);
        // The numbers run from 20 to 79, above all existing cues, and i serves as the strip mask,
        // so a different set of strips is left out each time.
        const RecordOutcome cue = RecordCueLevels(transport, number, 3, 0, static_cast<uint16_t>(i));
        const RecordOutcome device = RecordDeviceCueLevels(transport, number, 3, 0);
        ASSERT_GE(cue.index, 1);
        ASSERT_GE(device.index, 1);
        LinkRecordedCues(transport, cue.index, device.index);
        // Picks the indexes 1, 2 and 3 in turn, which stay valid throughout because the table
        // never gets shorter than it was at the start.
        LoadCueIntoEditTarget(transport, 1 + i % 3);
        // Each fourth round removes the first numbered cue: 60 recordings less 15 deletions leave
        // the table 45 entries longer.
        if (i % 4 == 3) {
            BetweenTicks([&] {
                CueRecord* cues = Show().cues.load();
                const int32_t count = Show().cueCount.load();
                std::memmove(&cues[1], &cues[2], sizeof(CueRecord) * static_cast<size_t>(count - 2));
                Show().cueCount.store(count - 1);
            });
            // The notice comes after the entry is gone and the guard is released, in the same
            // order as in the main dialog.
            FollowCueDeletion(transport, 1, true);
        }
        if (i % 10 == 0)
            transport.OnGo();
        // Lets the window's events and timers run between the rounds, so that they mix with the
        // table changes too.
        ui::PumpEvents(5);
    }
    // The table stays sorted and every index names a cue.
    const CueRecord* cues = Show().cues.load();
    for (int i = 1; i < Show().cueCount.load(); ++i)
        EXPECT_LE(cues[i - 1].number, cues[i].number) << i;
    EXPECT_LT(Show().currentCue.load(), Show().cueCount.load());
    EXPECT_LT(Show().nextCue.load(), Show().cueCount.load());
}

// The go-to popup on the screen of each size class: at the place computed from the Goto button,
// in its frame colour.
class GoToPopupInEachSize : public CueRecordingFixture, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        // Without a screen of its own this run builds no console and no dialog; the test body then
        // returns or skips before it uses either.
        if (!startuptest::OnOwnScreen())
            return;
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        // Both settings have to be in place before Start builds the main screen from them.
        desktop.MainIntrfPos = MAIN_POSITION_CENTRED;
        startOptions = START_OPTION_FULL_SCREEN;
        Start(GetParam().suffix, GetParam().sizeClass);
    }
    void TearDown() override
    {
        // The fixture's teardown needs the console, which does not exist when SetUp returned
        // early.
        if (console)
            CueRecordingFixture::TearDown();
    }
};

TEST_P(GoToPopupInEachSize, ThePopupStandsAQuarterOfTheButtonAboveItsBottomInItsFrame)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!startuptest::ScreenshotToolsPresent())
        GTEST_SKIP() << "screenshots need Xvfb and ImageMagick's import";
    // True ends the test here. Only a run on a screen of this class goes on, and the next
    // assertion checks that screen's size.
    if (startuptest::RanOnItsOwnScreen(screen))
        return;
    ASSERT_EQ(wxGetDisplaySize(), wxSize(screen.width, screen.height));
    // The process id and the suffix keep runs at the same time from overwriting each other's
    // picture.
    const std::string file =
        (fs::temp_directory_path() / ("bv-goto-" + std::to_string(getpid()) + GetParam().suffix + ".png")).string();
    const std::string frameRed = wxColour(0xC0, 0x00, 0x00).GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
    wxPoint place, expected;
    std::string frameSeen, aboveSeen;
    DialogDriver<CGoToDialog> driver;
    driver.Then([&](CGoToDialog& popup) {
        place = popup.GetScreenPosition();
        expected = CGoToDialog::PlaceFor(dialog->FindWindow(IDC_MAIN_GOTO)->GetScreenRect());
        const wxPoint origin = popup.ClientToScreen(wxPoint(0, 0));
        // The popup may not be painted when the first picture is taken, so up to 50 are tried,
        // until the frame colour shows. The timer can fire during the pumping, and the driver's
        // busy flag keeps this step from starting twice.
        for (int attempt = 0; attempt < 50 && frameSeen != frameRed; ++attempt) {
            popup.Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(file);
            if (!shot.IsOk())
                continue;
            auto pixel = [&](wxPoint p) {
                return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
                    .GetAsString(wxC2S_HTML_SYNTAX)
                    .ToStdString();
            };
            // One pixel in from the client area's corner, which lies on the frame when the popup
            // paints its own border.
            frameSeen = pixel(origin + wxPoint(1, 1));
            // Three pixels up would be off the picture for a popup in the top rows. The text then
            // stays empty, which also differs from the frame colour.
            if (origin.y > 2)
                aboveSeen = pixel(origin + wxPoint(1, -3));
            if (const char* keep = std::getenv("BREVANTOR_KEEP_SHOTS"); keep && *keep)
                shot.SaveFile(std::string(keep) + "/goto-popup-" + GetParam().suffix + ".png", wxBITMAP_TYPE_PNG);
        }
        wxUIActionSimulator().Char(WXK_ESCAPE);
        return true;
    });
    driver.Start();
    Click(IDC_MAIN_GOTO);
    EXPECT_TRUE(PumpUntil([&] { return driver.Done() && DialogDriver<CGoToDialog>::Find() == nullptr; }, 30000));
    driver.Stop();
    // Checked after the popup has closed, on values copied out by the step, so a mismatch cannot
    // leave the dialog open.
    EXPECT_EQ(place, expected);
    EXPECT_EQ(frameSeen, frameRed);
    // Just above the popup the main screen shows, not the frame.
    EXPECT_NE(aboveSeen, frameRed);
    EXPECT_TRUE(ConsoleKeysOn());
}

// One test for each pack case, named by PackCaseName so that a failure shows which screen size it
// concerns.
INSTANTIATE_TEST_SUITE_P(Packs, GoToPopupInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
