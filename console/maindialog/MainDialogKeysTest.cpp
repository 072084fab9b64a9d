// The console's key table through the running main dialog: each key, with its modifiers, on its
// press or its release, reaches its one action; a held key's repeats and a stroke's release do not
// act twice; nothing acts while the keys are off; the application's key filter passes real keys
// and leaves a text field its keys while the console keys are off.
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/screen/EditPopups.h"
#include "console/views/submasters/SubMastersModule.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

using ui::testing::PumpUntil;

constexpr int VK_PRIOR = 33, VK_NEXT = 34, VK_HOME = 36, VK_UP = 38, VK_DOWN = 40;
constexpr int64_t DOWN = KEY_FLAG_PRESS | KEY_FLAG_FIRST;
constexpr int64_t UP = KEY_FLAG_FIRST;

// Counts the console commands posted to the main dialog and the desktop frame, and keeps those
// the test names from their handlers (an engine restart, the frame's quit).
class CommandTap : public wxEventFilter {
public:
    explicit CommandTap(std::initializer_list<uint64_t> held) : m_held(held) { wxEvtHandler::AddFilter(this); }
    ~CommandTap() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != ui::EVT_UI_MESSAGE)
            return Event_Skip;
        auto& message = static_cast<ui::UiMessageEvent&>(event);
        if (message.Id() != WM_CONSOLE_COMMAND)
            return Event_Skip;
        ++counts[message.WParam()];
        for (uint64_t held : m_held)
            if (held == message.WParam())
                return Event_Processed;
        return Event_Skip;
    }
    std::map<uint64_t, int> counts;

private:
    std::vector<uint64_t> m_held;
};

class MainDialogKeysTest : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        Start(kPackCases[1].suffix, kPackCases[1].sizeClass);
        if (HasFatalFailure() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        MainConsoleContext().ConsoleKeysEnabled.store(true);
    }
    void AddCues() override
    {
        for (int i = 1; i <= 3; ++i) {
            CueRecord* cue = console->AddCue(static_cast<float>(i), 1);
            ASSERT_NE(cue, nullptr);
            cue->levels[0] = static_cast<uint8_t>(80 * i);
        }
    }
    void Key(int code, int64_t flags)
    {
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, code | flags);
    }
    void Stroke(int code, int64_t modifiers = 0)
    {
        Key(code, DOWN | modifiers);
        Key(code, UP | modifiers);
    }
    // Every message posted until now handled.
    void Drain()
    {
        bool drained = false;
        dialog->CallAfter([&] { drained = true; });
        ASSERT_TRUE(PumpUntil([&] { return drained; }, 5000));
    }
    int EditLevel(int channel)
    {
        TransportAccess access(console->Transport().Guard());
        const LevelLayer* layer = console->Live().editLayer.load();
        return layer != nullptr ? layer->source[channel] : -1;
    }
    CueTransport& Transport() { return console->Transport(); }
    static bool Latched(const SubMasterBank& bank, int strip)
    {
        SubMasterStripView view{};
        bank.Strip(strip).ReadView(view);
        return view.buttonLatched != 0;
    }
};

TEST_F(MainDialogKeysTest, PageUpAndPageDownWrapBetweenTheFirstAndTheLastGridPage)
{
    const struct {
        int start;
        int key;
        int64_t modifiers;
        int expected;
    } rows[] = {
        {0, VK_PRIOR, 0, 384},
        {384, VK_NEXT, 0, 0},
        {0, VK_NEXT, 0, 128},
        {256, VK_PRIOR, 0, 128},
        {128, VK_NEXT, KEY_FLAG_SHIFT, 256},
    };
    for (const auto& row : rows) {
        dialog->ChannelGrid().SetPageStart(row.start);
        Key(row.key, DOWN | row.modifiers);
        EXPECT_EQ(dialog->ChannelGrid().PageStart(), row.expected) << row.start << " key " << row.key;
        // The release moves nothing.
        Key(row.key, UP | row.modifiers);
        EXPECT_EQ(dialog->ChannelGrid().PageStart(), row.expected) << row.start << " key " << row.key;
    }
}

TEST_F(MainDialogKeysTest, TheArrowsShiftTheSelectionAndTheEditorShowsTheLevel)
{
    CNXChannelsEditorDialog* editor = dialog->LevelEditorPanel();
    ASSERT_NE(editor, nullptr);
    const auto shown = [&](int level) {
        return std::to_string(editor->DmxUnit() ? level : static_cast<int>(level * 100 / 255.0 + 0.5));
    };
    Show().setup.defaultLevelStep = 10;
    Show().setup.defaultLevel = 200;
    dialog->SetChannelLevelFromRemote(4, 100);
    ASSERT_TRUE(PumpUntil([&] { return EditLevel(4) == 100; }));
    const struct {
        int key;
        int64_t modifiers;
        int expected;
    } rows[] = {
        {VK_UP, 0, 110},
        {VK_UP, KEY_FLAG_CTRL, 112},
        {VK_DOWN, 0, 102},
        {VK_DOWN, KEY_FLAG_CTRL, 100},
        {VK_DOWN, KEY_FLAG_SHIFT | KEY_FLAG_CTRL, 100},  // nothing
        {VK_UP, KEY_FLAG_SHIFT, 200},                    // the default level
        {VK_DOWN, KEY_FLAG_SHIFT, 0},
        {VK_UP, KEY_FLAG_SHIFT | KEY_FLAG_CTRL, 255},
    };
    for (const auto& row : rows) {
        Stroke(row.key, row.modifiers);
        EXPECT_TRUE(PumpUntil([&] { return EditLevel(4) == row.expected; })) << row.key << " " << row.modifiers;
        EXPECT_TRUE(PumpUntil([&] { return editor->LevelField()->GetValue() == shown(row.expected); }))
            << row.key << " " << row.modifiers << " shows " << editor->LevelField()->GetValue();
    }
    // Delete empties the field and gives it the focus; the levels stay.
    Stroke(46);
    EXPECT_TRUE(editor->LevelField()->GetValue().empty());
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor->LevelField(); }));
    EXPECT_EQ(EditLevel(4), 255);
}

// One stroke, one action: the restart, the sequence restart's question and the crossfade popup
// come on the press and never again on the release.
TEST_F(MainDialogKeysTest, CtrlHomeIAndLActOnceAStrokeOnThePress)
{
    CommandTap tap({CONSOLE_CMD_ENGINE_RESTART});
    static int questions = 0;
    questions = 0;
    Transport().Services().confirmRestart = [](void*) {
        ++questions;
        return false;
    };
    Key(VK_HOME, DOWN | KEY_FLAG_CTRL);
    Drain();
    EXPECT_EQ(tap.counts[CONSOLE_CMD_ENGINE_RESTART], 1);
    Key(VK_HOME, UP | KEY_FLAG_CTRL);
    Drain();
    EXPECT_EQ(tap.counts[CONSOLE_CMD_ENGINE_RESTART], 1);
    // Home without Ctrl is no restart.
    Stroke(VK_HOME);
    Drain();
    EXPECT_EQ(tap.counts[CONSOLE_CMD_ENGINE_RESTART], 1);

    Stroke('I');
    EXPECT_EQ(questions, 1);

    // The popup is modal: both halves of the stroke are posted, as the keyboard gives them, and
    // every popup that opens meanwhile is counted and cancelled.
    int popups = 0;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window);
                popup != nullptr && popup->IsShown() && !popup->HasEnded()) {
                ++popups;
                popup->EndDialog(wxID_CANCEL);
            }
        closer.StartOnce(20);
    });
    closer.StartOnce(20);
    ui::PostUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, 'L' | DOWN);
    ui::PostUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, 'L' | UP);
    EXPECT_TRUE(PumpUntil([&] { return popups >= 1; }, 5000));
    Drain();
    closer.Stop();
    EXPECT_EQ(popups, 1);
}

TEST_F(MainDialogKeysTest, SpaceGoesOnTheReleaseAndARepeatDoesNothing)
{
    const int32_t before = Show().currentCue.load();
    Key(VK_SPACE, DOWN);
    EXPECT_TRUE(dialog->Button(facepack::IDC_MAIN_GO)->ShownPressed());
    Key(VK_SPACE, KEY_FLAG_PRESS);  // the keyboard's repeat
    Key(VK_SPACE, KEY_FLAG_PRESS);
    EXPECT_EQ(Show().currentCue.load(), before);
    Key(VK_SPACE, UP);
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == before + 1; }));
    EXPECT_FALSE(dialog->Button(facepack::IDC_MAIN_GO)->ShownPressed());
    // Alt+Space is the device window's, never a GO.
    Stroke(VK_SPACE, KEY_FLAG_ALT);
    Drain();
    EXPECT_EQ(Show().currentCue.load(), before + 1);
}

TEST_F(MainDialogKeysTest, FunctionKeysReachStripsIndependentsAndMacros)
{
    SubMasterBank* bank = dialog->SubPages().Bank();
    ASSERT_NE(bank, nullptr);
    SubMasterSlot slot{};
    std::strcpy(slot.name, "Eleven");
    slot.levels[0] = 255;
    slot.presetLevel = 100;
    dialog->SubPages().LoadStrip(10, slot);
    // Shift+F3: strip 11 held while the key is down.
    Key(VK_F1 + 2, DOWN | KEY_FLAG_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return Latched(*bank, 10); }));
    EXPECT_FALSE(Latched(*bank, 2));
    Key(VK_F1 + 2, UP | KEY_FLAG_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return !Latched(*bank, 10); }));
    // Shift let go before F3: the release still goes to strip 11, not to strip 3.
    Key(VK_F1 + 2, DOWN | KEY_FLAG_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return Latched(*bank, 10); }));
    Key(VK_F1 + 2, UP);
    EXPECT_TRUE(PumpUntil([&] { return !Latched(*bank, 10); }));

    // F10: macro 12, the first ready one with that key; none while another is pending.
    MacroRecord& macro = Show().macros[11];
    macro.shortcutKey = VK_F1 + 9;
    std::strcpy(macro.text, "#GO");
    StoreMacroState(macro, MACRO_READY);
    MacroRecord& other = Show().macros[3];
    Transport().pendingMacro.store(&other);
    const int32_t before = Show().currentCue.load();
    Stroke(VK_F1 + 9);
    EXPECT_EQ(Transport().pendingMacro.load(), &other);
    Transport().pendingMacro.store(nullptr);
    Drain();
    EXPECT_EQ(Show().currentCue.load(), before);
    Stroke(VK_F1 + 9);
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == before + 1; }));
    EXPECT_TRUE(PumpUntil([&] { return Transport().pendingMacro.load() == nullptr; }));
    EXPECT_EQ(Show().currentCue.load(), before + 1);
}

TEST_F(MainDialogKeysTest, NoKeyActsWhileTheKeysAreOff)
{
    dialog->ChannelGrid().SetPageStart(0);
    CommandTap tap({CONSOLE_CMD_ENGINE_RESTART});
    MainConsoleContext().ConsoleKeysEnabled.store(false);
    const int32_t before = Show().currentCue.load();
    for (int key : {VK_PRIOR, VK_NEXT, VK_SPACE})
        Stroke(key);
    Stroke(VK_HOME, KEY_FLAG_CTRL);
    Stroke('Q', KEY_FLAG_CTRL);
    Drain();
    EXPECT_EQ(dialog->ChannelGrid().PageStart(), 0);
    EXPECT_EQ(Show().currentCue.load(), before);
    EXPECT_EQ(tap.counts[CONSOLE_CMD_ENGINE_RESTART], 0);
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 0);
    MainConsoleContext().ConsoleKeysEnabled.store(true);
}

TEST_F(MainDialogKeysTest, CtrlQQuitsOnTheReleaseAndTellsTheFrame)
{
    CommandTap tap({CONSOLE_CMD_QUIT});
    Key('Q', DOWN | KEY_FLAG_CTRL);
    Drain();
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 0);
    ConsoleEnd().ConsoleErrorCode.store(7);
    Key('Q', UP | KEY_FLAG_CTRL);
    EXPECT_TRUE(PumpUntil([&] { return tap.counts[CONSOLE_CMD_QUIT] == 1; }));
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 1);
    EXPECT_EQ(ConsoleEnd().ConsoleErrorCode.load(), 0);
    // A second stroke finds the quit under way: nothing more is posted.
    Stroke('Q');
    Drain();
    EXPECT_EQ(tap.counts[CONSOLE_CMD_QUIT], 1);
}

// Real keys through the application's filter: Page Up reaches the table; a text field over the
// console takes console keys as text while the keys are off.
TEST_F(MainDialogKeysTest, TheKeyFilterPassesTableKeysAndLeavesAFieldItsText)
{
    dialog->ChannelGrid().SetPageStart(0);
    dialog->Button(facepack::IDC_MAIN_QUIT)->SetFocus();
    wxUIActionSimulator sim;
    const wxRect quit = dialog->Button(facepack::IDC_MAIN_QUIT)->GetScreenRect();
    sim.MouseMove(quit.GetPosition() + wxPoint(quit.width / 2, quit.height / 2));
    Settle(100);
    sim.Char(WXK_PAGEUP);
    EXPECT_TRUE(PumpUntil([&] { return dialog->ChannelGrid().PageStart() == 384; }, 5000));

    auto* box = new wxDialog(dialog, wxID_ANY, "field");
    auto* field = new wxTextCtrl(box, wxID_ANY);
    box->Show();
    box->Raise();
    ASSERT_TRUE(PumpUntil([&] { return field->IsShownOnScreen(); }, 5000));
    const wxRect place = field->GetScreenRect();
    sim.MouseMove(place.GetPosition() + wxPoint(place.width / 2, place.height / 2));
    MainConsoleContext().ConsoleKeysEnabled.store(false);
    field->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; }, 5000));
    sim.Text("sz");
    sim.Char(WXK_PAGEUP);
    EXPECT_TRUE(PumpUntil([&] { return field->GetValue() == "sz"; }, 5000)) << field->GetValue();
    Drain();
    EXPECT_EQ(dialog->ChannelGrid().PageStart(), 384);
    MainConsoleContext().ConsoleKeysEnabled.store(true);
    box->Destroy();
}

}  // namespace
