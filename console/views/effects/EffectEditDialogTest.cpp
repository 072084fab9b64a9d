// The effect editor, the effect chooser and the effects list over a console core of their own:
// the channels taken from the grid's selection, steps recorded from the edit layer and timed with
// the mouse, the test run played by the tick, the recording into the show, the speed menu's byte,
// the edit layer given back at the end, and Start, Stop and closing against the running tick.
#include "console/views/effects/EffectEditDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/EffectDialogs.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/screen/testsupport/ShotLook.h"
#include "console/showfile/EffectPrimitives.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include "ui/OwnerDraw.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// Texts of the error and warning boxes in the order they were asked for. SetUp empties it, so a
// test can compare the whole vector and also catch a box it did not expect.
std::vector<std::string> g_boxes;
// Takes the place of both message boxes and of the dialogs' own box service. It opens no window,
// so no test blocks on a modal box, and 1 is the answer handed back to the caller.
int RecordBox(const char* text)
{
    g_boxes.push_back(text);
    return 1;
}

// The desktop frame's poster: the core's posts reach the windows.
void PostToUiWindow(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // ConsoleWindow is pointer-shaped but carries a window handle's number, hence the cast through
    // uintptr_t. The message is posted, not sent: its effect shows only after events are pumped,
    // so tests wait with PumpUntil instead of checking at once.
    ui::PostUiMessage(static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(window)), message, wParam, lParam);
}

// The console keys' flag as the application holds it (read by setting it back as it was).
bool KeysOn()
{
    // The exchange hands back the value it replaces. When the flag was off it is on for the moment
    // between the two calls, and the second call puts it back.
    const bool on = ui::ExchangeConsoleKeysEnabled(true);
    ui::ExchangeConsoleKeysEnabled(on);
    return on;
}

using ui::testing::PumpUntil;

// "Chase" as a builder writes it: channels 0-2, one at 255 per step, 1 s each.
EffectRecord BuiltChase()
{
    // Zeroed first because the recording test compares the whole record with memcmp: the rest of
    // the name, the unused channels and the unused steps all count.
    EffectRecord effect{};
    std::strcpy(effect.name, "Chase");
    effect.channelCount = 3;
    effect.stepCount = 3;
    effect.speed = 100;
    // stepLevels is indexed by step, then by place in the channel list. For s = 1: place 1 holds
    // channel 1, step 1 lights that place at 255, and its time is 10 tenths, shown as "1.0".
    for (int s = 0; s < 3; ++s) {
        effect.channels[s] = static_cast<uint16_t>(s);
        effect.stepLevels[s][s] = 255;
        effect.stepTimes[s] = 10;
    }
    return effect;
}

class EffectWindows : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base may skip the test. A return here leaves the pointers null, which is why
        // TearDown checks the editor and the frame before touching them.
        if (IsSkipped())
            return;
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        SetConsoleMessagePoster(&PostToUiWindow);
        context = std::make_unique<ConsoleContext>(quit);
        context->store = &console->Store();
        context->live = &console->Live();
        context->transport = &console->Transport();
        context->clock = &console->Clock();
        context->programSetup = &setup;
        context->boxes.errorBox = &RecordBox;
        context->boxes.warnBox = &RecordBox;
        context->ConnectEffectTestRun();
        g_boxes.clear();
        // The editor places itself by this frame's bottom-right corner, so the frame's position
        // and size decide where the simulated mouse and the screen grabs find it.
        frame = new wxFrame(nullptr, wxID_ANY, "desk", wxPoint(0, 0), wxSize(1200, 760));
        frame->Show();
        // Its handle is given to the editor and the dialogs as the main dialog, so the notices
        // meant for that dialog land here.
        mainWindow = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
        // Keeps each command as "wParam:lParam", for example "768:1" for sub-code 768 with value
        // 1. Other messages are ignored.
        mainWindow->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                told.push_back(std::to_string(event.WParam()) + ":" + std::to_string(event.LParam()));
        });
        // Submaster 3 is edited: its layer is what the grid's levels change.
        SelectLiveEditTarget(console->Live(), 3, 0);
    }
    void TearDown() override
    {
        // The editor goes first, while the console and the context still exist, because its
        // closing gives levels back to the edit layer. A test whose editor closes by itself sets
        // the pointer to null beforehand, so the window is not destroyed twice.
        if (editor != nullptr)
            ui::DestroyWindow(editor);
        editor = nullptr;
        if (frame != nullptr)
            frame->Destroy();
        // A top-level window's Destroy is deferred, so the event loop has to run for the frame and
        // its child mainWindow to be deleted.
        ui::PumpEvents(20);
        // The poster is taken out before the core goes, and the context before the console, since
        // it holds pointers into the console.
        SetConsoleMessagePoster(nullptr);
        context.reset();
        console.reset();
        PackDialogTest::TearDown();
    }
    EffectDialogServices Services()
    {
        // Filled by position, so the order must follow the struct's fields. The functions are the
        // real show primitives; only the message box is replaced.
        return {&console->Show(), &pack,         &RecordBox,       ui::HandleOf(mainWindow),
                &AddEffect,       &DeleteEffect, &FindEffectByName};
    }
    CEffectEditDialog* Open(int mode, int index, const char* name)
    {
        // Mode, index, name and owner rectangle are all set before Create, as the editor requires.
        // snprintf cuts a name too long for the 32-byte field at 31 characters and still
        // terminates it. A null result means the window could not be made.
        EffectEditorSetting setting{context.get(), &pack, GetParam().sizeClass, ui::HandleOf(mainWindow)};
        editor = new CEffectEditDialog(setting);
        editor->mode = mode;
        editor->effectIndex = index;
        std::snprintf(editor->name, sizeof editor->name, "%s", name);
        editor->ownerRect = frame->GetScreenRect();
        if (!editor->Create(frame))
            return nullptr;
        ui::PumpEvents(30);
        return editor;
    }
    // Loads the atomic pointer anew at each call, so it follows the current edit target, which
    // SetUp makes submaster 3.
    LevelLayer& Edited() { return *console->Live().editLayer.load(); }
    void SetEditLevel(int channel, uint8_t level)
    {
        // Taken for the write because the last test calls this while the tick thread runs. Only
        // the source level is set; the output level is left alone.
        TransportAccess access(console->Transport().Guard());
        Edited().source[channel] = level;
    }
    void SelectChannels(int first, int count)
    {
        // fetch_or adds the selection bit and keeps the channel's other flags, such as the device
        // or effect marks.
        for (int c = first; c < first + count; ++c)
            console->Live().channelFlags[c].fetch_or(CHF_SELECTED);
    }
    // The channel of 0..2 that the effect layer lights (-1 none, -2 several).
    int Lit()
    {
        // Only a level of exactly 255 counts as lit. With channel 1 alone lit the result is 1;
        // with channels 0 and 1 lit, the second find turns 0 into -2, and a third keeps it at -2.
        int lit = -1;
        for (int c = 0; c < 3; ++c)
            if (console->Live().effectLayer.source[c] == 255)
                lit = lit == -1 ? c : -2;
        return lit;
    }
    wxPoint CellCentre(int row, int column)
    {
        // In screen coordinates, which is what the mouse simulator takes.
        const wxRect cell = ReportCellOnScreen(*editor->List(), row, column);
        return cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2);
    }
    void Mouse(wxPoint at, int button, bool twice)
    {
        // Events are pumped after the move so that the window under the pointer has seen it before
        // the button goes down, and again afterwards so that the click is handled. Callers still
        // poll for the result, as the toolkit may need longer.
        wxUIActionSimulator sim;
        sim.MouseMove(at);
        ui::PumpEvents(40);
        if (twice)
            sim.MouseDblClick(button);
        else
            sim.MouseClick(button);
        ui::PumpEvents(40);
    }

    // Members are destroyed in reverse order, so the context goes before the quit flag it was
    // built with and before the console it points into.
    std::unique_ptr<HeadlessConsole> console;
    std::atomic<int32_t> quit{0};
    std::unique_ptr<ConsoleContext> context;
    ProgramSetup2035 setup{};
    wxFrame* frame = nullptr;
    wxWindow* mainWindow = nullptr;
    // Not owned through this pointer: the window deletes itself once it closes, so it must be null
    // from the moment a test lets the editor close.
    CEffectEditDialog* editor = nullptr;
    std::vector<std::string> told;
};

// A refusal has to leave everything as it was, and the acceptance that follows in the same editor
// shows that a refusal does not block a later try.
TEST_P(EffectWindows, SetEffChannelsRefusesDevicesAndTakesTheFirst32OfTheSelection)
{
    ASSERT_NE(Open(EFFECT_EDIT_NEW, -1, "Chase"), nullptr);
    // One selected device channel is enough to refuse the whole selection.
    console->Live().channelFlags[11].fetch_or(CHF_DEVICE | CHF_SELECTED);
    editor->SetEffectChannels();
    EXPECT_EQ(g_boxes, std::vector<std::string>{"\nDevices non support\xE9s dans les effets."});
    EXPECT_EQ(editor->Working().channelCount, 0);
    EXPECT_TRUE(console->Live().channelFlags[11].load() & CHF_SELECTED) << "nothing changes";
    EXPECT_FALSE(editor->Control(IDC_EFFECT_REC_STEP)->IsEnabled());

    // Clears the device mark and the selection together, so channel 11 does not join the next
    // attempt.
    console->Live().channelFlags[11].store(0);
    // Channels 20 to 59, 40 in all. The first 32 are 20 to 51, so place 31 holds channel 51.
    // Channels 52 to 59 are left out of the effect and get no effect mark, yet they lose their
    // selection too.
    SelectChannels(20, 40);
    editor->SetEffectChannels();
    EXPECT_EQ(editor->Working().channelCount, 32);
    EXPECT_EQ(editor->Working().channels[0], 20);
    EXPECT_EQ(editor->Working().channels[31], 51);
    for (int c = 20; c < 60; ++c) {
        const int32_t flags = console->Live().channelFlags[c].load();
        EXPECT_FALSE(flags & CHF_SELECTED) << c;
        EXPECT_EQ((flags & CHF_EFFECT_CHANNEL) != 0, c < 52) << c;
    }
    // Recording steps needs channels, and the channels can be taken only once: the two buttons
    // swap their states.
    EXPECT_TRUE(editor->Control(IDC_EFFECT_REC_STEP)->IsEnabled());
    EXPECT_FALSE(editor->Control(IDC_EFFECT_SET_CHANNELS)->IsEnabled());
    EXPECT_TRUE(PumpUntil([&] { return !told.empty() && told.back() == "64:0"; }));
}

// Follows an effect from the channel selection to the show and expects the same bytes as
// BuiltChase, so a stray level, time or mode bit anywhere in the record fails it.
TEST_P(EffectWindows, StepsRecordedAndTimedWithTheMousePlayOnTheTickAndRecordIntoTheShow)
{
    ASSERT_NE(Open(EFFECT_EDIT_NEW, -1, "Chase"), nullptr);
    SelectChannels(0, 3);
    editor->SetEffectChannels();
    // Nothing sets the previous channel back to 0 here. RecStep moves on to the next row, whose
    // dark levels replace those in the edit layer, so each step ends with one lit channel. After
    // three steps, row 3 is selected.
    for (int s = 0; s < 3; ++s) {
        SetEditLevel(s, 255);
        editor->RecStep();
    }
    EXPECT_EQ(editor->Working().stepCount, 3);
    // A newly recorded step gets the shortest time, one tenth of a second.
    EXPECT_EQ(editor->List()->GetItemText(0, EFFECT_COLUMN_TIME).ToStdString(), "0.1");
    EXPECT_EQ(editor->List()->GetItemText(2, EFFECT_COLUMN_REC).ToStdString(), "R");
    EXPECT_EQ(editor->SelectedRow(), 3);

    // "1" typed into the first time cell, then pasted into the others with the right button.
    editor->Raise();
    Mouse(CellCentre(0, EFFECT_COLUMN_TIME), wxMOUSE_BTN_LEFT, true);
    ASSERT_TRUE(PumpUntil([&] { return editor->TimePopup().IsOpen(); }));
    // The console keys are off while the time field is open, so that typed digits go into the
    // field and do not act as console commands.
    EXPECT_FALSE(KeysOn());
    CXPOPUPEditTextCtrl* field = editor->TimePopup().Edit();
    ASSERT_NE(field, nullptr);
    // Simulated typing goes to whichever window has the focus, so the field must have it before
    // the first key is sent.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; }));
    EXPECT_EQ(field->GetValue().ToStdString(), "0.1");
    field->SelectAll();
    {
        wxUIActionSimulator sim;
        sim.Text("1");
    }
    // Return is sent only once the typed text has arrived; otherwise the old "0.1" could be
    // accepted.
    ASSERT_TRUE(PumpUntil([&] { return field->GetValue() == "1"; })) << field->GetValue().ToStdString();
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
    }
    // "1" is read as seconds and stored as 10 tenths. The editor also keeps it as the last time,
    // which the right button pastes below.
    ASSERT_TRUE(PumpUntil([&] { return editor->Working().stepTimes[0] == 10; }));
    EXPECT_EQ(editor->LastTime(), 10);
    for (int row : {1, 2}) {
        Mouse(CellCentre(row, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
        ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == row; }));
        Mouse(CellCentre(row, EFFECT_COLUMN_TIME), wxMOUSE_BTN_RIGHT, false);
        ASSERT_TRUE(PumpUntil([&] { return editor->Working().stepTimes[row] == 10; })) << row;
    }
    EXPECT_EQ(editor->List()->GetItemText(2, EFFECT_COLUMN_TIME).ToStdString(), "1.0");

    // Start: 10 frames a step, the step's row selected.
    editor->Start();
    // The first reading is taken after Start and before any tick, since Start itself already
    // lights step 0. With 29 ticks more there are 30 readings: three steps of 10 frames.
    std::vector<int> lit{Lit()};
    for (int t = 0; t < 29; ++t) {
        console->Clock().RunPlaybackTick();
        lit.push_back(Lit());
    }
    std::vector<int> expected;
    for (int s = 0; s < 3; ++s)
        expected.insert(expected.end(), 10, s);
    EXPECT_EQ(lit, expected);
    // The row follows the tick through posted messages, so it can lag behind the levels; the last
    // step reached is 2.
    EXPECT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 2; }));
    editor->Stop();
    // Read without pumping: Stop must have darkened the whole effect layer by the time it returns,
    // not only the effect's three channels.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ASSERT_EQ(console->Live().effectLayer.source[c], 0) << c;

    // Record: the show's effect is the builder's, 2560 names it, the editor goes.
    ShowObject& show = console->Show();
    // Taken while the editor still exists. After Record the pointer may dangle, but the handle can
    // still be asked whether its window is there.
    const ui::WindowHandle handle = ui::HandleOf(editor);
    editor->Record();
    ASSERT_EQ(show.effectCount.load(), 1);
    const EffectRecord built = BuiltChase();
    EXPECT_EQ(std::memcmp(&show.effects[0], &built, sizeof built), 0);
    EXPECT_TRUE(PumpUntil([&] {
        // Searched for anywhere in the list, because other notices may arrive before or after it.
        // The 0 is the new effect's index.
        return std::find(told.begin(), told.end(), std::to_string(CONSOLE_CMD_EFFECT_CHANGED) + ":0") != told.end();
    }));
    editor = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(handle) == nullptr; }));
}

// Closes with Escape in the middle of a test run, the case where the most has to be undone: the
// run, the edit layer, the channel marks and the console keys.
TEST_P(EffectWindows, ClosingGivesAScaledSubmasterBackBothItsLevelsAndTheMarksAndKeys)
{
    LevelLayer& sub = Edited();
    {
        // At 50 percent a source of 200 gives an output of 100. The two arrays differ, so giving
        // back only one of them, or copying one into the other, is noticed. The braces release the
        // guard before the editor opens.
        TransportAccess access(console->Transport().Guard());
        sub.scaled = 1;
        sub.percent = 50.0;
        for (int c = 0; c < 6; ++c) {
            sub.source[c] = 200;
            sub.output[c] = 100;
        }
    }
    // Copies of all channels, not just the six that were set, so a change elsewhere in the layer
    // is caught as well.
    const std::vector<uint8_t> source(sub.source, sub.source + CONSOLE_CHANNELS);
    const std::vector<uint8_t> output(sub.output, sub.output + CONSOLE_CHANNELS);
    ASSERT_NE(Open(EFFECT_EDIT_NEW, -1, "Chase"), nullptr);
    SelectChannels(0, 3);
    editor->SetEffectChannels();
    // Changes the edit layer on purpose; without a difference from the opening levels, the
    // comparison after closing would prove nothing.
    SetEditLevel(0, 255);
    editor->RecStep();
    editor->Start();
    console->Clock().RunPlaybackTick();
    // Escape reaches the editor only if its window is in front and has the focus.
    editor->Raise();
    editor->SetFocus();
    ui::PumpEvents(30);
    // The handle is kept and the pointer cleared before the key is sent, so TearDown leaves the
    // window alone even if the wait below fails.
    const ui::WindowHandle handle = ui::HandleOf(editor);
    editor = nullptr;
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_ESCAPE);
    }
    ASSERT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(handle) == nullptr; }));
    EXPECT_EQ(std::vector<uint8_t>(sub.source, sub.source + CONSOLE_CHANNELS), source);
    EXPECT_EQ(std::vector<uint8_t>(sub.output, sub.output + CONSOLE_CHANNELS), output);
    EXPECT_FALSE(context->EffectTestRunning());
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ASSERT_FALSE(console->Live().channelFlags[c].load() & CHF_EFFECT_CHANNEL) << c;
    EXPECT_TRUE(KeysOn());
    EXPECT_EQ(console->Show().effectCount.load(), 0);
}

// Covers two separate things in one editor: where the speed choice is read and written, and what
// Record does when the show has no place left.
TEST_P(EffectWindows, TheSpeedMenuWritesByteTwoAndAFullTableRefusesTheRecording)
{
    // The bytes hold different values so that a mix-up shows. At creation the editor takes table
    // 1, from channelEditorSpeed, although effectSubmasterSpeed is still 0; the menu later writes
    // only effectSubmasterSpeed.
    setup.channelEditorSpeed = 1;
    setup.outputsViewSpeed = 0;
    ASSERT_NE(Open(EFFECT_EDIT_NEW, -1, "Full"), nullptr);
    EXPECT_EQ(editor->SpeedAcceleration(), SpinAccelTables[1]) << "byte 0 at creation";
    // The right button on the speed control (enabled with the channels): the menu, "Fast" chosen
    // with the keys.
    SelectChannels(0, 3);
    editor->SetEffectChannels();
    editor->Raise();
    bool keysSent = false;
    // An open popup menu keeps control until it closes, so the code after the click cannot send
    // the keys. This timer still fires inside the menu's loop, and keysSent makes it send them
    // only once. Three Downs reach the third entry, which is stored as 2.
    ui::CallbackTimer menuKeys([&] {
        if (!keysSent && editor->SpeedMenuOpen()) {
            keysSent = true;
            std::system("xdotool key --delay 80 Down Down Down Return 2>/dev/null");
        }
    });
    menuKeys.StartEvery(40);
    Mouse(editor->Control(IDC_EFFECT_SPEED)->GetScreenRect().GetPosition() + wxPoint(3, 3), wxMOUSE_BTN_RIGHT, false);
    // Waits for both conditions: the menu being closed alone would also be true before it had
    // opened.
    ASSERT_TRUE(PumpUntil([&] { return keysSent && !editor->SpeedMenuOpen(); }));
    menuKeys.Stop();
    EXPECT_EQ(setup.effectSubmasterSpeed, 2);
    EXPECT_EQ(setup.channelEditorSpeed, 1);
    EXPECT_EQ(setup.outputsViewSpeed, 0);
    EXPECT_EQ(editor->SpeedAcceleration(), SpinAccelTables[2]);
    EXPECT_TRUE(PumpUntil([&] { return !told.empty() && told.back() == "768:1"; }));

    ShowObject& show = console->Show();
    EffectRecord filler = BuiltChase();
    // Starts from the present count and gives each filler its own name, since effect names have to
    // be unique, until the table is full.
    for (int i = show.effectCount.load(); i < MAX_EFFECTS; ++i) {
        std::snprintf(filler.name, sizeof filler.name, "E%d", i);
        int added = 0;
        ASSERT_EQ(AddEffect(show, filler, added), 1);
    }
    editor->Record();
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the
    // "a" of "ation" would become part of the character code.
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Erreur.\nCr\xE9"
                                                "ation d'effet."});
    // A failed recording adds nothing and leaves the window open, so the user's steps are not
    // lost.
    EXPECT_EQ(show.effectCount.load(), MAX_EFFECTS);
    EXPECT_TRUE(editor->IsShown()) << "the editor stays";
}

// Works on five effects whose names match their positions, so after a deletion the name at an
// index tells which one went.
TEST_P(EffectWindows, TheChooserRefusesANameInUseAndTheListDeletesTheThirdOfFive)
{
    ShowObject& show = console->Show();
    EffectRecord effect = BuiltChase();
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        std::snprintf(effect.name, sizeof effect.name, "%s", name);
        int added = 0;
        ASSERT_EQ(AddEffect(show, effect, added), 1);
    }
    // The function returns the text of the refusal, or null when the name may be used. An empty
    // name and one that begins with a tab are both invalid.
    EXPECT_STREQ(EffectNameRefusal(Services(), "C"), "Erreur.\nNom d'effet d\xE9j\xE0 utilis\xE9.");
    EXPECT_EQ(EffectNameRefusal(Services(), "c"), nullptr) << "names compare case-sensitively";
    EXPECT_STREQ(EffectNameRefusal(Services(), ""), "Erreur.\nNom d'effet invalide.");
    EXPECT_STREQ(EffectNameRefusal(Services(), "\tx"), "Erreur.\nNom d'effet invalide.");

    CEffectListDialog list(Services());
    list.use = EFFECT_LIST_PICK_OR_DELETE;
    ASSERT_TRUE(list.CreateFromTemplate(frame, pack, IDD_EFFECTS_LIST));
    auto* names = list.Control<CListBoxExtend>(IDC_EFFECTS_LIST_NAMES);
    ASSERT_EQ(names->Count(), 5u);
    names->SetSelection(2);
    list.RunCommand(IDC_EFFECTS_LIST_DELETE);
    // Deleting index 2, "C", closes the gap: "D" moves from 3 to 2 and "E" from 4 to 3. The list
    // is filled again with its first row selected, and the notice carries the index that was
    // deleted.
    EXPECT_EQ(show.effectCount.load(), 4);
    EXPECT_STREQ(show.effects[2].name, "D");
    EXPECT_EQ(names->Count(), 4u);
    EXPECT_EQ(names->GetSelection(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !told.empty() && told.back() == "2561:2"; }));
    list.Destroy();
}

// Shows how the editor fills a gap between recorded rows, how the trigger affects the speed
// control, and what happens when the effect being modified no longer exists.
TEST_P(EffectWindows, RowsOneAndThreeRecordedGiveThreeStepsAndTapTempoGreysTheSpeed)
{
    ShowObject& show = console->Show();
    EffectRecord effect = BuiltChase();
    int added = 0;
    ASSERT_EQ(AddEffect(show, effect, added), 1);
    ASSERT_NE(Open(EFFECT_EDIT_MODIFY, 0, "Chase"), nullptr);
    // An existing effect already has its channels, so they cannot be taken again.
    EXPECT_FALSE(editor->Control(IDC_EFFECT_SET_CHANNELS)->IsEnabled());
    editor->ClearAll();
    EXPECT_EQ(editor->Working().stepCount, 0);
    SetEditLevel(0, 255);
    editor->RecStep();
    // The third row picked with the pointer and recorded: the row between plays as an inserted step.
    editor->Raise();
    Mouse(CellCentre(2, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 2; }));
    SetEditLevel(2, 255);
    editor->RecStep();
    // Recording at row 2 makes the count 3, because the recorded rows must run from 0 without a
    // hole. Row 1 is filled in as a dark step of one tenth and carries the "R" mark like the
    // others.
    EXPECT_EQ(editor->Working().stepCount, 3);
    EXPECT_EQ(editor->Working().stepTimes[1], 1u);
    EXPECT_EQ(editor->Working().stepLevels[1][0], 0);
    EXPECT_EQ(editor->List()->GetItemText(1, EFFECT_COLUMN_REC).ToStdString(), "R");

    // wxItemContainer is not derived from wxWindow, so only a dynamic_cast gets from the control
    // to its list interface.
    auto* trigger = dynamic_cast<wxItemContainer*>(editor->Control(IDC_EFFECT_TRIGGER));
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(editor->Control(IDC_EFFECT_SPEED)->IsEnabled());
    // SetSelection sends no event, so the choice is announced by hand below; without that the
    // editor would not apply the trigger's rule.
    trigger->SetSelection(1);
    wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_EFFECT_TRIGGER);
    chosen.SetInt(1);
    chosen.SetEventObject(editor->Control(IDC_EFFECT_TRIGGER));
    editor->Control(IDC_EFFECT_TRIGGER)->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_FALSE(editor->Control(IDC_EFFECT_SPEED)->IsEnabled()) << "TapTempo drives the steps";

    // The effect went from the show meanwhile: the modification is refused, the editor stays.
    show.effectCount.store(0);
    editor->Record();
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Erreur.\nModification d'effet."});
    EXPECT_TRUE(editor->IsShown());
}

// Insert, Delete, Up, Down and Clear All by real input: rows picked with clicks and the list's
// arrow keys, the buttons clicked or pressed with the space bar, and after each the rows as the
// screen shows them (the times, the "R" marks, the selected row's face) and the edit layer
// holding the selected step.
TEST_P(EffectWindows, TheStepButtonsAndTheListsKeysEditTheRowsOnScreen)
{
    ShowObject& show = console->Show();
    EffectRecord effect = BuiltChase();
    // Each step can now be told by its time and by the channel it lights: "1.0" lights channel 0,
    // "2.0" channel 1 and "3.0" channel 2. The checks below trace the steps by these pairs.
    for (int s = 0; s < 3; ++s)
        effect.stepTimes[s] = static_cast<uint32_t>(10 * (s + 1));  // "1.0", "2.0", "3.0"
    int added = 0;
    ASSERT_EQ(AddEffect(show, effect, added), 1);
    ASSERT_NE(Open(EFFECT_EDIT_MODIFY, 0, "Chase"), nullptr);
    editor->Raise();
    ui::PumpEvents(30);
    CXReportList* list = editor->List();
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's picture.
    const std::string shotFile =
        (std::filesystem::temp_directory_path() / ("bv-effect-steps-" + std::to_string(getpid()) + ".png")).string();

    // A failed ASSERT inside a lambda leaves only the lambda, so the test goes on and stops at the
    // next wait instead. The enabled check also shows that Up on the first row is not greyed: it
    // is clicked and does nothing.
    auto click = [&](int id) {
        wxWindow* button = editor->Control(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled()) << id;
        const wxRect r = button->GetScreenRect();
        Mouse(r.GetPosition() + wxPoint(r.width / 2, r.height / 2), wxMOUSE_BTN_LEFT, false);
    };
    auto key = [&](int code) {
        wxUIActionSimulator sim;
        sim.Char(code);
        ui::PumpEvents(40);
    };
    // The steps' times as the list shows them, up to the first empty row.
    auto timesShown = [&] {
        std::vector<std::string> times;
        for (int r = 0; r < EFFECT_LIST_ROWS; ++r) {
            const std::string text = list->GetItemText(r, EFFECT_COLUMN_TIME).ToStdString();
            if (text.empty())
                break;
            times.push_back(text);
        }
        return times;
    };
    // Which of channels 0..2 the edit layer lights (-1 none).
    auto editLit = [&] {
        for (int c = 0; c < 3; ++c)
            if (Edited().source[c] == 255)
                return c;
        return -1;
    };
    // The screen: the selected row's face stands apart from the other rows', and the "R" column
    // holds ink on the recorded rows only. Polled, as the toolkit paints when it gets to it.
    auto screenShows = [&](int selected, int recorded) {
        std::string fault;
        const bool shown = PumpUntil([&] {
            const wxImage shot = ui::testing::GrabScreen(shotFile);
            if (!shot.IsOk())
                return false;
            const wxRect whole(0, 0, shot.GetWidth(), shot.GetHeight());
            // An unselected row to compare with: row 0, or row 1 when row 0 is the selected one.
            // Deflating the cells keeps their borders out of the reading.
            const int other = selected == 0 ? 1 : 0;
            const wxRect chosen = ReportCellOnScreen(*list, selected, EFFECT_COLUMN_STEP).Deflate(2);
            const wxRect plain = ReportCellOnScreen(*list, other, EFFECT_COLUMN_STEP).Deflate(2);
            if (!whole.Contains(chosen) || !whole.Contains(plain)) {
                fault = "the rows are off the screen";
                return false;
            }
            const shot_look::Look chosenLook = shot_look::LookAt(shot, chosen);
            const shot_look::Look plainLook = shot_look::LookAt(shot, plain);
            if (chosenLook.face == plainLook.face) {
                fault = "row " + std::to_string(selected) + " does not look selected";
                return false;
            }
            // Looks at the recorded rows and the first one after them. With 3 recorded, rows 0 to
            // 2 must show ink and row 3 none; with all 32 recorded, the second bound stops at the
            // last row.
            for (int r = 0; r <= recorded && r < EFFECT_LIST_ROWS; ++r) {
                const wxRect mark = ReportCellOnScreen(*list, r, EFFECT_COLUMN_REC).Deflate(2);
                const bool inked = shot_look::LookAt(shot, mark).strongest > 2.0;
                if (inked != (r < recorded)) {
                    fault = "row " + std::to_string(r) + (inked ? " shows a mark" : " shows no mark");
                    return false;
                }
            }
            fault.clear();
            return true;
        });
        std::remove(shotFile.c_str());
        return shown ? std::string() : fault;
    };

    // The second row picked with the pointer, Up clicked: it is the first now, and selected.
    Mouse(CellCentre(1, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 1; }));
    // Selecting a row loads its levels into the edit layer, so the lit channel shows which step is
    // selected.
    EXPECT_EQ(editLit(), 1);
    click(IDC_EFFECT_STEP_UP);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 0; }));
    // The step "2.0" traded places with "1.0" and the selection went along with it, so the edit
    // layer still lights channel 1.
    EXPECT_EQ(timesShown(), (std::vector<std::string>{"2.0", "1.0", "3.0"}));
    EXPECT_EQ(editLit(), 1);
    EXPECT_EQ(screenShows(0, 3), "");

    // The list's Down key to the second row, Down clicked: "1.0" goes last.
    Mouse(CellCentre(0, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    // The arrow key goes to the focused window, so the click on the first row serves to give the
    // list the focus.
    ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); }));
    key(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 1; }));
    EXPECT_EQ(editLit(), 0);
    click(IDC_EFFECT_STEP_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 2; }));
    EXPECT_EQ(timesShown(), (std::vector<std::string>{"2.0", "3.0", "1.0"}));
    EXPECT_EQ(screenShows(2, 3), "");

    // Insert at the first row: a dark step of 0.1 s before the others.
    Mouse(CellCentre(0, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 0; }));
    click(IDC_EFFECT_INSERT_STEP);
    ASSERT_TRUE(PumpUntil([&] { return editor->Working().stepCount == 4; }));
    // The new step takes the selected row's place and the recorded rows move down by one. The
    // selection stays on row 0, which is now the dark step.
    EXPECT_EQ(timesShown(), (std::vector<std::string>{"0.1", "2.0", "3.0", "1.0"}));
    EXPECT_EQ(editor->SelectedRow(), 0);
    EXPECT_EQ(editLit(), -1) << "the inserted step is dark";
    EXPECT_EQ(screenShows(0, 4), "");

    // Delete pressed with the space bar on the third row: "3.0" goes.
    Mouse(CellCentre(2, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 2; }));
    editor->Control(IDC_EFFECT_DELETE_STEP)->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return editor->Control(IDC_EFFECT_DELETE_STEP)->HasFocus(); }));
    key(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return editor->Working().stepCount == 3; }));
    // The step "1.0" moves up into the deleted row. The selection stays at row 2, so the edit
    // layer now shows that step and lights channel 0.
    EXPECT_EQ(timesShown(), (std::vector<std::string>{"0.1", "2.0", "1.0"}));
    EXPECT_EQ(editor->SelectedRow(), 2);
    EXPECT_EQ(editLit(), 0);
    EXPECT_EQ(screenShows(2, 3), "");

    // Up on the first row and Down on the last recorded one change nothing.
    Mouse(CellCentre(0, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 0; }));
    click(IDC_EFFECT_STEP_UP);
    Mouse(CellCentre(2, EFFECT_COLUMN_STEP), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(PumpUntil([&] { return editor->SelectedRow() == 2; }));
    // Row 3 is empty, and a step moves only among the recorded rows.
    click(IDC_EFFECT_STEP_DOWN);
    EXPECT_EQ(timesShown(), (std::vector<std::string>{"0.1", "2.0", "1.0"}));
    EXPECT_EQ(editor->SelectedRow(), 2);

    // Clear All: no step left, no mark, the first row selected and the edit layer dark.
    click(IDC_EFFECT_CLEAR_ALL);
    ASSERT_TRUE(PumpUntil([&] { return editor->Working().stepCount == 0; }));
    EXPECT_TRUE(timesShown().empty());
    EXPECT_EQ(editor->SelectedRow(), 0);
    EXPECT_EQ(editLit(), -1);
    EXPECT_EQ(screenShows(0, 0), "");
    EXPECT_EQ(show.effects[0].stepCount, 3) << "the show's effect waits for Record";
}

// Start, Stop and closing take turns with a running tick: run under ThreadSanitizer.
TEST_P(EffectWindows, AThousandStartsStopsAndClosingsAgainstTheRunningTick)
{
    ASSERT_TRUE(console->StartThreads());
    // 50 rounds with 19 starts in the loop and one before closing make 1000 starts, along with 10
    // stops and one closing per round.
    for (int round = 0; round < 50; ++round) {
        ASSERT_NE(Open(EFFECT_EDIT_NEW, -1, "Chase"), nullptr);
        SelectChannels(0, 3);
        editor->SetEffectChannels();
        for (int s = 0; s < 3; ++s) {
            SetEditLevel(s, 255);
            editor->RecStep();
        }
        for (int i = 0; i < 19; ++i) {
            editor->Start();
            ui::PumpEvents(1);
            // Stops only after even turns, so the Start of turns 2, 4 and so on meets a test that
            // is still running, while the others begin from a stopped one.
            if (i % 2 == 0)
                editor->Stop();
        }
        // Closing while the test runs.
        editor->Start();
        // No Stop comes first: destroying the window has to end the test run by itself, and the
        // check below expects that in every round.
        ui::DestroyWindow(editor);
        editor = nullptr;
        ui::PumpEvents(1);
        ASSERT_FALSE(context->EffectTestRunning());
    }
    // The threads end before the layer is read, so no tick can write to it during the final check.
    console->StopThreads();
    TransportAccess access(console->Transport().Guard());
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ASSERT_EQ(console->Live().effectLayer.source[c], 0) << c;
}

// The tests run once for each case listed here, at that case's screen size class; another PackCase
// added to Values would run the whole suite on it as well.
INSTANTIATE_TEST_SUITE_P(Packs, EffectWindows, ::testing::Values(PackCase{"ML", 1}),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
