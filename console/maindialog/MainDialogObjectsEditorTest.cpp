// The objects editor run from the main dialog's "Editor" button over a console core: the refusal
// during a fade, the output hold and its exact return, the level operations, deletion, in-place
// editing and pasting, each checked in the show's tables.
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/maindialog/testsupport/RecordedBoxes.h"
#include "console/showfile/CueEditOps.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/views/objectseditor/testsupport/ObjectsEditorTestKit.h"
#include "ui/OwnerDraw.h"
#include "ui/PumpWait.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

using namespace facepack;
using Clock = std::chrono::steady_clock;
using ui::testing::PumpUntil;

// Bound by reference to the shared recorder, so the error boxes and the questions recorded below
// land in one list, in the order they were raised.
std::vector<std::string>& g_boxes = maindialog::test::RecordedBoxes();

// Waits as PumpUntil does, but outside any pumped wait: the editor's modal run then starts at
// the toolkit's own depth, and a popup that ends itself goes at once, as with the operator.
bool DispatchUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    // With no loop active, as when a test body calls this directly, one is created and made active
    // for the length of the wait. The activator is declared after the loop, so it is destroyed
    // first and hands activity back before the loop goes.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active == nullptr) {
        own.reset(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        activator = std::make_unique<wxEventLoopActivator>(own.get());
        active = own.get();
    }
    while (Clock::now() < end) {
        if (done())
            return true;
        active->YieldFor(wxEVT_CATEGORY_ALL);
        // Waits at most 10 ms for an event, so done() is asked again even when nothing arrives.
        active->DispatchTimeout(10);
    }
    // Asked once more after the deadline, so a condition met by the last dispatch still counts.
    return done();
}
std::deque<int> g_answers;  // the next questions' answers (1 yes); none left: no
// Run once inside the next question, after its text is recorded and before its answer is taken;
// this lets a test change the console's state while a box is open.
std::function<void()> g_whileAsking;

// Stands in for both question boxes: records the prefixed text, runs the hook, then takes one
// answer. With answers {1, 0} the first question gets yes, the second no and a third no as well.
int RecordQuestion(const char* prefix, const char* text)
{
    g_boxes.push_back(std::string(prefix) + text);
    if (g_whileAsking) {
        // The hook is taken out and cleared before it runs, so a question raised from inside it
        // does not run it again.
        auto during = std::move(g_whileAsking);
        g_whileAsking = nullptr;
        during();
    }
    if (g_answers.empty())
        return 0;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}
int RecordQuest(const char* text)
{
    return RecordQuestion("quest:", text);
}
int RecordQuestWarn(const char* text)
{
    return RecordQuestion("questwarn:", text);
}

// Cues 1, 2, 3, 12.3 and 12.34 with device cues of the same numbers; channels 1-5 lit in cues
// 1-3; each cue's out time its index times 10, its out delay its index.
class ObjectsEditorFixture : public maindialog::test::MainDialogFixture {
protected:
    // Starts the dialog at one size class and adds the device cues to match the cues. The box
    // list, the answers and the hook are globals that outlive a test, so they are emptied first.
    void StartOn(const char* suffix, int sizeClass)
    {
        g_boxes.clear();
        g_answers.clear();
        g_whileAsking = nullptr;
        // The box functions are set before Start, so boxes raised while the dialog comes up are
        // recorded too.
        boxes = {&maindialog::test::RecordErrorBox, &RecordQuestWarn, &RecordQuest};
        transportKeys = false;
        MainDialogFixture::Start(suffix, sizeClass);
        // A fatal assertion returns only from the function it stands in, so a failure during the
        // start has to be asked for here before the dialog is used.
        if (HasFatalFailure())
            return;
        dialog->FinishShowOpening();
        Settle(50);
        BetweenTicks([&] {
            DeviceCueRecord* devices = Show().deviceCues.load();
            // Entry i carries the number of cue i, with entry 0 for cue 0, so an index means the
            // same cue in both tables.
            const float numbers[] = {0.0F, 1.0F, 2.0F, 3.0F, 12.3F, 12.34F};
            for (int i = 0; i < 6; ++i) {
                // Times, links and names begin at zero, so a value found in a device cue later was
                // put there by the edit under test.
                std::memset(&devices[i], 0, sizeof devices[i]);
                devices[i].number = numbers[i];
            }
            Show().deviceCueCount.store(6);
            // Cleared last, after the setup's own writes, so a mark seen later comes from the
            // editor.
            Show().modified.store(0);
        });
    }
    void StartOn() { StartOn("ML", 1); }
    void AddCues() override
    {
        for (float number : {1.0F, 2.0F, 3.0F, 12.3F, 12.34F}) {
            CueRecord* cue = console->AddCue(number, 10);
            ASSERT_NE(cue, nullptr);
        }
        CueRecord* cues = console->Show().cues.load();
        // Cue 0 is included: out times run 0, 10, 20 up to 50 tenths and delays 0 to 5. With every
        // cue different, a value read from or stored into a neighbour shows up.
        for (int i = 0; i < 6; ++i) {
            cues[i].defaultOutTime = static_cast<uint16_t>(i * 10);
            cues[i].defaultOutDelay = static_cast<uint16_t>(i);
        }
        // The first five channels stand at 140, 180 and 220 in cues 1, 2 and 3.
        for (int i = 1; i <= 3; ++i)
            for (int c = 0; c < 5; ++c)
                cues[i].levels[c] = static_cast<uint8_t>(100 + i * 40);
        // High enough that adding 20 passes 255: 245 + 20 is 265, which would wrap to 9 in a byte
        // if it were not capped.
        cues[3].levels[2] = 245;
    }
    // Holds the transport guard while write runs, so a tick cannot see the tables or the live
    // state half changed.
    void BetweenTicks(const std::function<void()>& write)
    {
        TransportAccess access(console->Transport().Guard());
        write();
    }
    // The argument is a table index, not a cue number: Cue(4) is 12.3 at the start. After a
    // deletion the same index names the cue that moved into the slot.
    CueRecord& Cue(int index) { return Show().cues.load()[index]; }
    DeviceCueRecord& DeviceCue(int index) { return Show().deviceCues.load()[index]; }

    static CCueListEditorDialog* OpenEditor()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<CCueListEditorDialog*>(window); editor && editor->IsModal())
                return editor;
        return nullptr;
    }

    // Presses "Editor" and runs steps on the editor once it is up, then closes it; true when
    // the editor opened and ended.
    bool RunEditor(const std::function<void(CCueListEditorDialog&)>& steps)
    {
        bool opened = false;
        bool ended = false;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        ui::CallbackTimer timer;
        timer.SetCallback([&] {
            CCueListEditorDialog* editor = OpenEditor();
            // The timer fires once per start, so it is armed again every 30 ms until the editor is
            // on the screen. Past the deadline it is left alone, opened stays false and the run
            // reports failure.
            if (editor == nullptr || !editor->IsShownOnScreen()) {
                if (Clock::now() < deadline)
                    timer.StartOnce(30);
                return;
            }
            opened = true;
            steps(*editor);
            // The steps may have ended the editor themselves, so it is ended here only when it is
            // still the one running.
            if (OpenEditor() == editor)
                editor->EndDialog(ui::IDCANCEL);
        });
        timer.StartOnce(30);
        dialog->PostCommand(IDC_MAIN_EDITOR);
        // The test on opened is needed because no editor is found before the opening either;
        // without it the wait would end at once. The 40 seconds outlast the 30 allowed for the
        // opening.
        ended = DispatchUntil([&] { return opened && OpenEditor() == nullptr; }, 40000);
        // The callback refers to this function's locals, so it must not fire after the return.
        timer.Stop();
        return opened && ended;
    }

    // The grid's channels 0..count-1 selected, nothing else.
    static void SelectGridChannels(CCueListEditorDialog& editor, int first, int count)
    {
        // Indices count from zero: first 0 and count 5 mark channels 1 to 5. Only the selected bit
        // is changed, the other mark bits stay, and first + count must not pass CONSOLE_CHANNELS.
        uint8_t* marks = editor.Grid()->ChannelMarks();
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] &= static_cast<uint8_t>(~EDITOR_MARK_SELECTED);
        for (int c = first; c < first + count; ++c)
            marks[c] |= EDITOR_MARK_SELECTED;
    }
    static void SelectRows(CCueListEditorDialog& editor, std::initializer_list<long> rows)
    {
        CCueEditorList* list = editor.List();
        // Starts from an empty selection, so an empty row list leaves nothing selected. Rows
        // outside the list are skipped.
        list->DeselectAll();
        for (long row : rows)
            if (row >= 0 && row < list->GetItemCount())
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    static void SetCombo(CCueListEditorDialog& editor, int id, int choice) { editor.SelectComboEntry(id, choice); }
    static void SetLevelText(CCueListEditorDialog& editor, const char* text)
    {
        // ChangeValue, unlike SetValue, sends no text event, so the text is only read when a
        // command such as Apply looks at it.
        editor.Control<wxTextCtrl>(IDC_EDITOR_LEVEL)->ChangeValue(text);
    }
    static void SetCheck(CCueListEditorDialog& editor, int id, bool on)
    {
        editor.Control<wxCheckBox>(id)->SetValue(on);
        // Setting a check box from code sends no event, so its command is run by hand to let the
        // editor act on the new state.
        editor.RunCommand(id);
    }
};

class ObjectsEditorRun : public ObjectsEditorFixture {};

TEST_F(ObjectsEditorRun, RefusedDuringAFadeAndOpensIdleOnTheCurrentCueWithTheOutputHeld)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    LiveOutputState& live = console->Live();
    TransportViews& views = console->Transport().Views();
    // Each of these transport states has to be refused. The boxes are cleared and idle is put back
    // in every round, so entry 0 is always this round's message.
    for (int32_t state : {1, 4, 8, 3}) {
        g_boxes.clear();
        BetweenTicks([&] { live.transportState.store(state); });
        dialog->PostCommand(IDC_MAIN_EDITOR);
        ASSERT_TRUE(PumpUntil([&] { return !g_boxes.empty(); }, 10000)) << state;
        EXPECT_EQ(g_boxes[0], "error:\nFonction indisponible pendant un transfert.") << state;
        EXPECT_EQ(OpenEditor(), nullptr);
        BetweenTicks([&] { live.transportState.store(TRANSPORT_IDLE); });
    }
    // The current cue decides the row selected at the opening: cue 2 gives row 2, and its five lit
    // channels give the 5 in the summary.
    BetweenTicks([&] { Show().currentCue.store(2); });
    const bool ran = RunEditor([&](CCueListEditorDialog& editor) {
        EXPECT_EQ(editor.GetTitle(), "Objects Editor  -  Cues");
        EXPECT_EQ(editor.List()->FirstSelectedRow(), 2);
        EXPECT_EQ(editor.List()->GetItemCount(), 6);
        // The column shows one decimal, so 12.3 and 12.34 read the same in rows 4 and 5. The text
        // of a row therefore cannot tell which cue it stands for.
        EXPECT_EQ(editor.List()->GetItemText(4, OE_COL_CUE), "12.3");
        EXPECT_EQ(editor.List()->GetItemText(5, OE_COL_CUE), "12.3");
        EXPECT_EQ(editor.List()->GetItemText(0, OE_COL_CUE), "");
        // The out time shown in a row is that of the cue before it: row 2 shows cue 1's 10 tenths,
        // where cue 2's own 20 would read 2.0.
        EXPECT_EQ(editor.List()->GetItemText(2, OE_COL_OUT_TIME), "  1.0");
        // The hold is visible in two places, the blackout flag and the freeze mark; both must be
        // set while the editor is up and back at 0 once it closes.
        EXPECT_EQ(live.xoutBlackoutOn.load(), 1);
        EXPECT_EQ(views.freezeMark.load(), 1);
        EXPECT_EQ(editor.ControlText(IDC_EDITOR_SUMMARY), " Cue 2.0 / 5 chan");
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(live.xoutBlackoutOn.load(), 0);
    EXPECT_EQ(views.freezeMark.load(), 0);
    EXPECT_EQ(Show().modified.load(), 0) << "opened and closed unedited";
}

TEST_F(ObjectsEditorRun, AnXoutBOOnBeforeStaysOnWithItsSnapshot)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    LiveOutputState& live = console->Live();
    TransportViews& views = console->Transport().Views();
    BetweenTicks([&] {
        // A recognisable pattern fills the snapshot, so if opening or closing the editor took a
        // new one, the byte check at the end would find it.
        std::memset(live.xoutBlackoutSnapshot, 0x5A, sizeof live.xoutBlackoutSnapshot);
        live.xoutBlackoutOn.store(1);
        views.xoutBlackoutMark.store(1);
    });
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog&) { EXPECT_EQ(live.xoutBlackoutOn.load(), 1); }));
    EXPECT_EQ(live.xoutBlackoutOn.load(), 1);
    EXPECT_EQ(views.xoutBlackoutMark.load(), 1);
    // The freeze mark belongs to the editor's hold and goes with it, while the operator's own
    // blackout and its mark stay.
    EXPECT_EQ(views.freezeMark.load(), 0);
    for (uint8_t byte : live.xoutBlackoutSnapshot)
        ASSERT_EQ(byte, 0x5A);
}

TEST_F(ObjectsEditorRun, LevelOperationsOnTheSelectedChannelsOfTheSelectedCues)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        // "+ Level" 20 in DMX on rows 0-3, channels 1-5: cue 0 is never touched.
        SelectGridChannels(editor, 0, 5);
        // In DMX the text is a raw level, so 20 makes 140 into 160 and 180 into 200; in percent
        // the same text would mean a share of 255.
        SetCheck(editor, IDC_EDITOR_DMX, true);
        SetCombo(editor, IDC_EDITOR_LEVEL_OP, LEVEL_OP_ADD);
        SetLevelText(editor, "20");
        SelectRows(editor, {0, 1, 2, 3});
        editor.RunCommand(IDC_EDITOR_APPLY);
        EXPECT_EQ(Cue(1).levels[0], 160);
        EXPECT_EQ(Cue(2).levels[4], 200);
        EXPECT_EQ(Cue(3).levels[2], 255) << "capped";
        EXPECT_EQ(Cue(3).levels[1], 240);
        EXPECT_EQ(Cue(0).levels[0], 0);
        // Index 5 is channel 6, the first one outside the selection.
        EXPECT_EQ(Cue(1).levels[5], 0);
        // Four rows were selected but cue 0 is left out of the count as well as of the change.
        EXPECT_EQ(editor.ControlText(IDC_EDITOR_RESULT), "\n3  ops  -  Ok.");
        EXPECT_EQ(Show().modified.load(), 1);

        // In percent: out of range or wrapping numbers do nothing, 50 sets 128.
        SetCheck(editor, IDC_EDITOR_DMX, false);
        SetCombo(editor, IDC_EDITOR_LEVEL_OP, LEVEL_OP_SET);
        // 4294967346 is 2 to the 32nd plus 50: cut to 32 bits it would pass as a valid 50 and set
        // 128, so the unchanged 160 shows it was refused.
        for (const char* text : {"101", "4294967346"}) {
            SetLevelText(editor, text);
            SelectRows(editor, {1});
            editor.RunCommand(IDC_EDITOR_APPLY);
            EXPECT_EQ(Cue(1).levels[0], 160) << text;
        }
        // Half of 255 is 127.5, stored as 128.
        SetLevelText(editor, "50");
        SelectRows(editor, {1, 2});
        // One question is asked per cue in row order: yes changes cue 1, no leaves cue 2 at the
        // 200 it got from the addition.
        g_answers = {1, 0};
        SetCheck(editor, IDC_EDITOR_PROMPT, true);
        editor.RunCommand(IDC_EDITOR_APPLY);
        EXPECT_EQ(Cue(1).levels[0], 128);
        EXPECT_EQ(Cue(2).levels[0], 200) << "answered no";
        ASSERT_GE(g_boxes.size(), 2U);
        EXPECT_EQ(g_boxes[g_boxes.size() - 1], "quest:Cue  2.0\n\nModify ?");
        // Turned off again because the answers are used up: any further question would be answered
        // no and the operations below would do nothing.
        SetCheck(editor, IDC_EDITOR_PROMPT, false);

        // Swap and Equal of channels 1 and 2 (picked as the grid does).
        BetweenTicks([&] { Cue(2).levels[1] = 7; });
        editor.OnGridFirstChannel(0, 0);
        editor.OnGridSecondChannel(1, 0);
        SetCombo(editor, IDC_EDITOR_MODE, OE_MODE_SWAP);
        EXPECT_EQ(editor.ControlText(IDC_EDITOR_CHANNELS), "001  <==>  002");
        SelectRows(editor, {2});
        editor.RunCommand(IDC_EDITOR_APPLY);
        EXPECT_EQ(Cue(2).levels[0], 7);
        EXPECT_EQ(Cue(2).levels[1], 200);
        // The first channel takes the second one's level: after the swap they hold 7 and 200, and
        // Equal makes the first 200 again.
        SetCombo(editor, IDC_EDITOR_MODE, OE_MODE_EQUAL);
        SelectRows(editor, {2});
        editor.RunCommand(IDC_EDITOR_APPLY);
        EXPECT_EQ(Cue(2).levels[0], 200);
        SetCombo(editor, IDC_EDITOR_MODE, OE_MODE_SET);

        // No row: the warning.
        g_boxes.clear();
        SelectRows(editor, {});
        editor.RunCommand(IDC_EDITOR_APPLY);
        ASSERT_EQ(g_boxes.size(), 1U);
        // The accented letters are single bytes in the recorded text, not UTF-8 pairs.
        EXPECT_EQ(g_boxes[0], "error:\nAucun objet s\xe9lectionn\xe9 !");
    }));
}

TEST_F(ObjectsEditorRun, DeletionTakesEachRowsExactNumberAndItsDeviceCue)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    // Makes row 1 the active cue, which is asked about with the warning box even while the prompt
    // setting is not in use.
    BetweenTicks([&] { Show().currentCue.store(1); });
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        // The current cue asks once; cue 0 takes its out time and delay.
        g_answers = {1};
        // Row 5 is 12.34, which reads 12.3 in the list; deleting by the displayed text could take
        // the wrong cue.
        SelectRows(editor, {1, 5});
        editor.RunCommand(IDC_EDITOR_DELETE);
        ASSERT_GE(g_boxes.size(), 1U);
        EXPECT_EQ(g_boxes[0], "questwarn:Le Cue  1.0  est le Cue actif.\nSupprimer ?");
        EXPECT_EQ(g_boxes.size(), 1U);
        // The count includes cue 0: six entries less two leaves cues 0, 2, 3 and 12.3, and the
        // later ones move down to fill the gap.
        EXPECT_EQ(Show().cueCount.load(), 4);
        EXPECT_EQ(Cue(1).number, 2.0F);
        EXPECT_EQ(Cue(3).number, 12.3F) << "12.34 went, 12.3 stays";
        // A row shows the out time of the cue before it, so cue 0 taking over cue 1's 10 and 1
        // keeps what cue 2's row showed before cue 1 went.
        EXPECT_EQ(Cue(0).defaultOutTime, 10);
        EXPECT_EQ(Cue(0).defaultOutDelay, 1);
        EXPECT_EQ(Show().deviceCueCount.load(), 4);
        EXPECT_EQ(DeviceCue(1).number, 2.0F);
        EXPECT_EQ(DeviceCue(3).number, 12.3F);

        // With the prompt setting on, each cue is asked for.
        BetweenTicks([&] { Show().currentCue.store(0); });
        g_boxes.clear();
        programSetup.promptDeleteCue = 1;
        g_answers = {0};
        SelectRows(editor, {1});
        editor.RunCommand(IDC_EDITOR_DELETE);
        ASSERT_EQ(g_boxes.size(), 1U);
        EXPECT_EQ(g_boxes[0], "quest:\nCue  2.0\nSupprimer  ?");
        EXPECT_EQ(Show().cueCount.load(), 4);

        // A fade started while the question is open: the warning, nothing deleted.
        g_boxes.clear();
        g_answers = {1};
        // The answer is yes, yet the transport has left idle by then, so the state has to be
        // looked at again after the question and not only before it.
        g_whileAsking = [&] { BetweenTicks([&] { console->Live().transportState.store(TRANSPORT_GO); }); };
        SelectRows(editor, {1});
        editor.RunCommand(IDC_EDITOR_DELETE);
        ASSERT_EQ(g_boxes.size(), 2U);
        EXPECT_EQ(g_boxes[1], "error:\nFonction indisponible pendant un transfert.");
        EXPECT_EQ(Show().cueCount.load(), 4);
        // Idle and the prompt setting are put back, or the next deletion would be refused or asked
        // about.
        BetweenTicks([&] { console->Live().transportState.store(TRANSPORT_IDLE); });
        programSetup.promptDeleteCue = 0;

        // A show with fewer device cues than cues: the cue goes alone.
        BetweenTicks([&] { Show().deviceCueCount.store(2); });
        g_boxes.clear();
        SelectRows(editor, {3});
        editor.RunCommand(IDC_EDITOR_DELETE);
        EXPECT_EQ(Show().cueCount.load(), 3);
        EXPECT_EQ(Show().deviceCueCount.load(), 2);
        EXPECT_TRUE(g_boxes.empty());
    }));
}

TEST_F(ObjectsEditorRun, InPlaceEditsAndPastesStoreIntoTheCueAndItsDeviceCue)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        // Types into one cell the way the operator does: opens it, replaces the text, confirms and
        // waits for the commit. The commit count is read before OK so that the commit cannot be
        // missed.
        const auto type = [&](long row, int column, const char* text) {
            editor.EditCell(row, column);
            ASSERT_TRUE(editor.TextPopup().IsOpen()) << column;
            const int commits = editor.Commits();
            editor.TextPopup().Edit()->ChangeValue(text);
            editor.TextPopup().OnOK();
            ASSERT_TRUE(PumpUntil([&] { return editor.Commits() > commits; }, 5000)) << text;
            EXPECT_FALSE(editor.TextPopup().IsOpen()) << text;
        };
        // Times are typed in seconds and kept in tenths: 5 is stored as 50 in both records and
        // shown as 5.0.
        type(2, OE_COL_IN_TIME, "5");
        EXPECT_EQ(Cue(2).defaultInTime, 50);
        EXPECT_EQ(DeviceCue(2).inTime, 50);
        EXPECT_EQ(editor.List()->GetItemText(2, OE_COL_IN_TIME), "  5.0");
        type(2, OE_COL_OUT_TIME, "3");
        EXPECT_EQ(Cue(1).defaultOutTime, 30) << "Tout of row 2 is cue 1's";
        EXPECT_EQ(DeviceCue(1).outTime, 30);
        // A right click pastes the last time.
        editor.PasteCell(3, OE_COL_WAIT);
        EXPECT_EQ(Cue(3).wait, 30);
        EXPECT_EQ(DeviceCue(3).waitTime, 30);
        // A cue link goes into both; a device-cue link (10000 and above) into the cue alone.
        type(2, OE_COL_LINK, "3");
        EXPECT_EQ(Cue(2).link, 3.0F);
        EXPECT_EQ(DeviceCue(2).link, 3.0F);
        // The device cue keeps the 3.0 of the link typed before, which shows the second link did
        // not reach it.
        type(2, OE_COL_LINK, "D3");
        EXPECT_GE(Cue(2).link, 10000.0F);
        EXPECT_EQ(DeviceCue(2).link, 3.0F);
        type(3, OE_COL_NAME, "Storm");
        EXPECT_STREQ(Cue(3).text, "Storm");
        EXPECT_STREQ(DeviceCue(3).name, "Storm");
        // The name paste brings the last name entered, kept apart from the last time pasted above.
        editor.PasteCell(1, OE_COL_NAME);
        EXPECT_STREQ(Cue(1).text, "Storm");
        // "A" and "CT" open their own popups, not the text popup, each closing the other; a
        // channel-time commit recomputes the mark.
        editor.EditCell(2, OE_COL_ACTIONS);
        EXPECT_FALSE(editor.TextPopup().IsOpen());
        EXPECT_NE(editor.ActionsPopup(), nullptr);
        editor.EditCell(2, OE_COL_CHANNEL_TIMES);
        EXPECT_FALSE(editor.TextPopup().IsOpen());
        EXPECT_NE(editor.TimePopup(), nullptr);
        // The first popup goes a little after the second opens, so its end is waited for and not
        // read at once.
        EXPECT_TRUE(PumpUntil([&] { return editor.ActionsPopup() == nullptr; }, 5000));
        BetweenTicks([&] {
            Cue(2).timeGroupCount = 1;
            Cue(2).timeGroups[0].inTime = 4;
        });
        // The cue is written directly, then the message a popup sends on applying is delivered by
        // hand. It is handled before the call returns, so the mark can be read on the next line:
        // one group with an in time gives "I".
        ui::SendUiMessage(editor.Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_POPUP_APPLIED, 0);
        EXPECT_EQ(editor.List()->GetItemText(2, OE_COL_CHANNEL_TIMES), "I");
        // Escape leaves the cue as it was.
        const uint16_t before = Cue(3).defaultInDelay;
        editor.EditCell(3, OE_COL_IN_DELAY);
        ASSERT_TRUE(editor.TextPopup().IsOpen());
        editor.TextPopup().Edit()->ChangeValue("9");
        editor.TextPopup().OnCancel();
        // Events are run before the check, so a commit still queued after the cancel would show.
        ui::PumpEvents(30);
        EXPECT_FALSE(editor.TextPopup().IsOpen());
        EXPECT_EQ(Cue(3).defaultInDelay, before);
    }));
}

TEST_F(ObjectsEditorRun, TheActionsCellsPopupOpensOnTheMidiPaneAndOkWritesTheBlocksBetweenTicks)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    BetweenTicks([&] {
        // One message is put in before the editor opens; the popup must come up on the MIDI pane,
        // and the message gives Delete something to remove.
        Cue(2).midiMessageCount = 1;
        Cue(2).midiMessages[0] = {0x90, 60, 127, 0};
    });
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        editor.EditCell(2, OE_COL_ACTIONS);
        CXPOPUPAutoSubCtrlChild* popup = editor.ActionsPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->ShownPane(), CUE_ACTIONS_PANE_MIDI);
        // "X" writes nothing and leaves no popup.
        popup->Midi()->RunCommand(IDC_CUEMIDI_DELETE);
        popup->Cancel();
        ASSERT_TRUE(PumpUntil([&] { return editor.ActionsPopup() == nullptr; }, 5000));
        EXPECT_EQ(Cue(2).midiMessageCount, 1);
        // OK: the three blocks written, the row's mark recomputed, one commit.
        editor.EditCell(2, OE_COL_ACTIONS);
        popup = editor.ActionsPopup();
        ASSERT_NE(popup, nullptr);
        popup->Midi()->RunCommand(IDC_CUEMIDI_DELETE);
        const int commits = editor.Commits();
        popup->Apply();
        ASSERT_TRUE(PumpUntil([&] { return editor.Commits() == commits + 1; }, 5000));
        EXPECT_EQ(editor.ActionsPopup(), nullptr);
        EXPECT_EQ(Cue(2).midiMessageCount, 0);
        EXPECT_EQ(Cue(2).midiMessages[0].status, 0);
        EXPECT_EQ(editor.List()->GetItemText(2, OE_COL_ACTIONS), CueActionsMark(Cue(2)));
        // Runs the events once more, so a second commit from the same OK would be caught.
        ui::PumpEvents(30);
        EXPECT_EQ(editor.Commits(), commits + 1);
    }));
}

class ObjectsEditorLook : public ObjectsEditorFixture, public ::testing::WithParamInterface<PackCase> {};

TEST_P(ObjectsEditorLook, ColumnsAreTheBaseWidthsTimesTheSizeFactorAndTheListIsDark)
{
    StartOn(GetParam().suffix, GetParam().sizeClass);
    ASSERT_FALSE(HasFatalFailure());
    // Rows are size classes 0 to 3 and follow factors 1, 1.125, 1.25 and 1.375 with halves rounded
    // up: 64 becomes 72, 80 and 88, and 34 becomes 38, 43 (from 42.5) and 47.
    const std::vector<std::vector<int>> expected = {{4, 64, 176, 24, 72, 34, 56},
                                                    {5, 72, 198, 27, 81, 38, 63},
                                                    {5, 80, 220, 30, 90, 43, 70},
                                                    {6, 88, 242, 33, 99, 47, 77}};
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(editor.List()->GetColumnWidth(c), expected[GetParam().sizeClass][c]) << c;
        // The whole dialog lies on the screen.
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        EXPECT_TRUE(screen.Contains(editor.GetScreenRect())) << editor.GetScreenRect().width;
        // On the screen: the list's free area below its six rows in the dark list colour.
        CCueEditorList& list = *editor.List();
        const wxRect lastRow = ReportCellOnScreen(list, list.GetItemCount() - 1, OE_COL_NAME);
        const wxRect client(list.ClientToScreen(wxPoint(0, 0)), list.GetClientSize());
        ASSERT_FALSE(lastRow.IsEmpty());
        // The probe lies midway between the last row and the bottom of the list. The check below
        // demands more than 8 pixels there, so the point cannot fall on a row.
        const wxPoint probe(lastRow.x + lastRow.width / 2, (lastRow.GetBottom() + client.GetBottom()) / 2);
        ASSERT_GT(client.GetBottom() - lastRow.GetBottom(), 8) << "no free area below the rows";
        // The process number in the name keeps test processes running side by side from
        // overwriting each other's picture.
        const std::string file = "/tmp/brv-objects-editor-" + std::to_string(getpid()) + ".png";
        const auto until = Clock::now() + std::chrono::seconds(10);
        bool dark = false;
        // Painting reaches the screen some time after the events are run, so the screen is grabbed
        // repeatedly for up to 10 seconds.
        while (!dark && Clock::now() < until) {
            ui::PumpEvents(100);
            const wxImage shot = ui::testing::GrabScreen(file);
            // A pixel may only be read from a valid picture that reaches as far as the probe.
            if (shot.IsOk() && shot.GetWidth() > probe.x && shot.GetHeight() > probe.y)
                dark = shot.GetRed(probe.x, probe.y) == 0x30 && shot.GetGreen(probe.x, probe.y) == 0x30 &&
                       shot.GetBlue(probe.x, probe.y) == 0x30;
        }
        EXPECT_TRUE(dark) << "at " << probe.x << "," << probe.y;
    }));
}

INSTANTIATE_TEST_SUITE_P(Packs, ObjectsEditorLook, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// Deletions, level operations and commits while another thread presses GO and Back: every write
// into the cue tables is made between ticks.
TEST_F(ObjectsEditorRun, EditsWhileAnotherThreadRunsTheTransport)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        std::atomic<bool> stop{false};
        // Fetched before the thread starts: the thread only posts to this handle, and the commands
        // themselves run on the main thread.
        const ui::WindowHandle main = dialog->Handle();
        std::thread presser([&] {
            while (!stop.load()) {
                ui::PostUiMessage(main, WM_CONSOLE_COMMAND, IDC_MAIN_GO, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                ui::PostUiMessage(main, WM_CONSOLE_COMMAND, IDC_MAIN_BACK, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        SelectGridChannels(editor, 0, 5);
        SetCheck(editor, IDC_EDITOR_DMX, true);
        SetCombo(editor, IDC_EDITOR_LEVEL_OP, LEVEL_OP_ADD);
        SetLevelText(editor, "1");
        for (int round = 0; round < 200; ++round) {
            SelectRows(editor, {1, 2, 3});
            editor.RunCommand(IDC_EDITOR_APPLY);
            editor.PasteCell(2, OE_COL_IN_TIME);
            // Lets the posted GO and Back commands run between two edits, so the transport changes
            // state while the rounds go on.
            ui::PumpEvents(1);
            // Deletes the last row only while idle, as a deletion during a fade is refused, and
            // stops at two entries so that cue 0 and one cue remain.
            if (Show().cueCount.load() > 2 && console->Live().transportState.load() == TRANSPORT_IDLE) {
                SelectRows(editor, {Show().cueCount.load() - 1});
                editor.RunCommand(IDC_EDITOR_DELETE);
            }
            // Cues 5, 6 and 7 are put back when the table has run down, so deletions can go on
            // through all the rounds; the count check keeps the table within MAX_CUES.
            if (Show().cueCount.load() <= 2) {
                BetweenTicks([&] {
                    for (float n : {5.0F, 6.0F, 7.0F})
                        if (Show().cueCount.load() < MAX_CUES)
                            InsertCue(Show(), [&] {
                                CueRecord cue{};
                                cue.number = n;
                                return cue;
                            }());
                });
                // The cues were inserted behind the editor's back, so its rows are filled again
                // before the next round selects any.
                editor.FillRows(1);
            }
        }
        // The thread uses stop by reference and a std::thread destroyed while joinable ends the
        // program, so both lines must be reached on every way out of these steps.
        stop.store(true);
        presser.join();
    }));
}

}  // namespace

namespace {

// Real input: a double click on row 2's Tin cell opens the field over it (cue 2 holds 1.0 s); its
// text replaced by "5" and Enter store 5.0 s in cue 2 and device cue 2.
TEST_F(ObjectsEditorRun, ADoubleClickedTimeCellTakesTypedTenths)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        CCueEditorList& list = *editor.List();
        const wxRect cell = ReportCellOnScreen(list, 2, OE_COL_IN_TIME);
        ASSERT_FALSE(cell.IsEmpty());
        const wxPoint centre = cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2);
        // The two clicks are 80 ms apart so that they count as one double click. The call blocks
        // this thread; the clicks are handled in the wait that follows.
        std::system(("xdotool mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                     " click --repeat 2 --delay 80 1")
                        .c_str());
        // Keys go to whatever has the focus, so nothing is typed before the field is open.
        ASSERT_TRUE(PumpUntil([&] { return editor.TextPopup().IsOpen(); }, 10000));
        const int commits = editor.Commits();
        // Selects the whole text, so the 5 replaces the old time and is not added to it.
        std::system("xdotool key ctrl+a");
        std::system("xdotool type --delay 40 5");
        std::system("xdotool key Return");
        ASSERT_TRUE(PumpUntil([&] { return editor.Commits() > commits; }, 10000));
        EXPECT_EQ(Cue(2).defaultInTime, 50);
        EXPECT_EQ(DeviceCue(2).inTime, 50);
    }));
}

}  // namespace

namespace {

// Real input in each class: the grid's channels 1-5 picked by a click and a Shift+click, the DMX
// box clicked, "20" typed into the level field, rows 0-3 picked by a click and a Shift+click and
// Apply clicked: the lit channels rise, capped, cue 0 untouched, the picked cells drawn in the
// selected colour. Then the row of 12.34 clicked and Delete clicked: 12.34 goes, 12.3 stays.
class ObjectsEditorInput : public ObjectsEditorFixture, public ::testing::WithParamInterface<PackCase> {
protected:
    static void Xdo(const std::string& arguments)
    {
        // The time limit keeps a stuck xdotool from hanging the test; its output is dropped.
        std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str());
    }
    // A click at p, with a modifier held when one is named; the pointer moves without waiting, as
    // a synced move to where it already lies never ends.
    static void ClickAt(const wxPoint& p, const std::string& modifier = "")
    {
        const std::string at = std::to_string(p.x) + " " + std::to_string(p.y);
        if (modifier.empty())
            Xdo("mousemove " + at + " click 1");
        else
            Xdo("mousemove " + at + " keydown " + modifier + " click 1 keyup " + modifier);
    }
    static wxPoint CentreOf(const wxRect& r) { return r.GetPosition() + wxPoint(r.width / 2, r.height / 2); }
    static wxPoint CellOnScreen(CCueListEditorDialog& editor, int channel)
    {
        // The grid gives its cells in its own client coordinates, while the pointer needs screen
        // coordinates.
        const CellRect& fill = editor.Grid()->FillRect(channel);
        return editor.Grid()->ClientToScreen(wxPoint((fill.left + fill.right) / 2, (fill.top + fill.bottom) / 2));
    }
    static wxPoint RowOnScreen(CCueListEditorDialog& editor, long row)
    {
        return CentreOf(ReportCellOnScreen(*editor.List(), row, OE_COL_CUE));
    }
    static wxPoint ButtonOnScreen(CCueListEditorDialog& editor, int id)
    {
        return CentreOf(editor.FindWindow(id)->GetScreenRect());
    }
};

TEST_P(ObjectsEditorInput, ClicksAndKeysRaiseTheSelectedLevelsAndDeleteTheClickedRow)
{
    StartOn(GetParam().suffix, GetParam().sizeClass);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog& editor) {
        // Brings the editor to the front, as a real click goes to whichever window lies on top at
        // that point.
        editor.Raise();
        CQZNXEditorChannelView& grid = *editor.Grid();
        ClickAt(CellOnScreen(editor, 0));
        ClickAt(CellOnScreen(editor, 4), "shift");
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Checks one channel beyond the range too: 0 to 4 must be marked and 5 must not.
                // Each input is waited for like this because xdotool returns before the dialog has
                // handled it.
                for (int c = 0; c < 6; ++c)
                    if (((grid.ChannelMarks()[c] & EDITOR_MARK_SELECTED) != 0) != (c < 5))
                        return false;
                return true;
            },
            10000));
        ClickAt(ButtonOnScreen(editor, IDC_EDITOR_DMX));
        ASSERT_TRUE(PumpUntil([&] { return editor.Control<wxCheckBox>(IDC_EDITOR_DMX)->GetValue(); }, 10000));
        SetCombo(editor, IDC_EDITOR_LEVEL_OP, LEVEL_OP_ADD);
        ClickAt(ButtonOnScreen(editor, IDC_EDITOR_LEVEL));
        // Empties the field first, so the typed 20 stands alone.
        Xdo("key --clearmodifiers ctrl+a BackSpace");
        Xdo("type --delay 30 20");
        ASSERT_TRUE(PumpUntil([&] { return editor.ControlText(IDC_EDITOR_LEVEL) == "20"; }, 10000));
        ClickAt(RowOnScreen(editor, 0));
        ClickAt(RowOnScreen(editor, 3), "shift");
        ASSERT_TRUE(PumpUntil([&] { return editor.List()->GetSelectedItemCount() == 4; }, 10000));
        ClickAt(ButtonOnScreen(editor, IDC_EDITOR_APPLY));
        // The result text tells that Apply has finished, so the levels are read only after it.
        ASSERT_TRUE(PumpUntil([&] { return editor.ControlText(IDC_EDITOR_RESULT) == "\n3  ops  -  Ok."; }, 10000))
            << editor.ControlText(IDC_EDITOR_RESULT);
        EXPECT_EQ(Cue(1).levels[0], 160);
        EXPECT_EQ(Cue(2).levels[4], 200);
        EXPECT_EQ(Cue(3).levels[2], 255) << "capped";
        EXPECT_EQ(Cue(0).levels[0], 0);
        EXPECT_EQ(Cue(1).levels[5], 0);

        // On the screen: channel 1's cell corner in the selected colour.
        const uint32_t brush = EditorCellColoursOf(EditorCellState::Selected).brush;
        const CellRect& fill = grid.FillRect(0);
        const wxPoint corner = grid.ClientToScreen(wxPoint(fill.left + 1, fill.top + 1));
        const std::string file = "/tmp/brv-objects-input-" + std::to_string(getpid()) + ".png";
        std::string seen;
        const auto until = Clock::now() + std::chrono::seconds(10);
        bool shown = false;
        while (!shown && Clock::now() < until) {
            ui::PumpEvents(50);
            const wxImage shot = ui::testing::GrabScreen(file);
            if (!shot.IsOk() || corner.x >= shot.GetWidth() || corner.y >= shot.GetHeight())
                continue;
            const uint32_t rgb = static_cast<uint32_t>(shot.GetRed(corner.x, corner.y)) << 16 |
                                 static_cast<uint32_t>(shot.GetGreen(corner.x, corner.y)) << 8 |
                                 shot.GetBlue(corner.x, corner.y);
            shown = rgb == brush;
        }
        EXPECT_TRUE(shown) << "at " << corner.x << "," << corner.y;

        // Deletion of the clicked row 12.34.
        ClickAt(RowOnScreen(editor, 5));
        ASSERT_TRUE(PumpUntil([&] { return editor.List()->FirstSelectedRow() == 5; }, 10000));
        ClickAt(ButtonOnScreen(editor, IDC_EDITOR_DELETE));
        // Six entries become five. No answers are queued, so if a question came up it would get no
        // and the count would stay at 6.
        ASSERT_TRUE(PumpUntil([&] { return Show().cueCount.load() == 5; }, 10000));
        EXPECT_EQ(Cue(4).number, 12.3F) << "12.34 went, 12.3 stays";
        EXPECT_EQ(Show().deviceCueCount.load(), 5);
        EXPECT_EQ(DeviceCue(4).number, 12.3F);
    }));
}

INSTANTIATE_TEST_SUITE_P(Packs, ObjectsEditorInput, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace

namespace {

// AutoRun's GO (8193) posted while the editor is open: the GO runs, the output stays on the frame
// held at the opening with "[Freeze]" marked; after Close the output follows the cue again.
TEST_F(ObjectsEditorRun, AnAutoRunGoWhileOpenKeepsTheOutputHeldUntilClose)
{
    StartOn();
    ASSERT_FALSE(HasFatalFailure());
    LiveOutputState& live = console->Live();
    TransportViews& views = console->Transport().Views();
    // Reads one output level under the guard, so the value never comes from a frame a tick is
    // still writing.
    const auto outputs = [&](int index) {
        TransportAccess access(console->Transport().Guard());
        return live.outputFrame[index];
    };
    uint8_t held = 0;
    ASSERT_TRUE(RunEditor([&](CCueListEditorDialog&) {
        // Taken once the editor is up, so this is the level the hold has to keep.
        held = outputs(0);
        ui::PostUiMessage(dialog->Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_AUTORUN_START, 0);
        ASSERT_TRUE(PumpUntil([&] { return Show().currentCue.load() == 1; }, 10000));
        EXPECT_EQ(live.xoutBlackoutOn.load(), 1);
        EXPECT_EQ(views.freezeMark.load(), 1);
        // Waits for the fade to end, so the unchanged output below is due to the hold and not to a
        // fade that has hardly begun.
        ASSERT_TRUE(PumpUntil([&] { return live.transportState.load() == TRANSPORT_IDLE; }, 10000));
        EXPECT_EQ(outputs(0), held) << "held while the editor is open";
    }));
    // The held level must differ from cue 1's 140, or the wait below would succeed without the
    // output having moved.
    EXPECT_NE(held, Cue(1).levels[0]);
    EXPECT_TRUE(PumpUntil([&] { return outputs(0) == Cue(1).levels[0]; }, 10000)) << int(outputs(0));
    EXPECT_EQ(views.freezeMark.load(), 0);
}

}  // namespace
