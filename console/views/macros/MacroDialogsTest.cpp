// The macro panel and the macro editor over a frame of the test's own, in each screen pack: paging
// and starting under real mouse input (xdotool), the faces of the macro states on screen, the
// tooltip texts, and what the editor shows, stores, deletes and hands over to be run.
#include "console/views/macros/MacroDialogs.h"

#include "console/core/HeadlessConsole.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

// The window the panel and the editor report to: every console command it is sent, with a copy of
// the record of each run request taken when it arrived.
class Receiver : public wxFrame {
public:
    // The frame is never shown; it exists so that its handle can stand as the panel's and editor's
    // mainDialog and collect what they post.
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() != WM_CONSOLE_COMMAND)
                return;
            commands.push_back({event.WParam(), event.LParam()});
            // LParam carries the record's address as an integer. The record is copied on arrival,
            // because the test reads runs later, when the sender's own record may have changed or
            // gone.
            if (event.WParam() == CONSOLE_CMD_RUN_MACRO)
                runs.push_back(*reinterpret_cast<const MacroRecord*>(static_cast<intptr_t>(event.LParam())));
        });
    }
    // Counts by the command code in WParam alone; LParam is ignored, and each match adds 1 through
    // the bool.
    size_t Count(uint64_t subCode) const
    {
        size_t n = 0;
        for (const auto& command : commands)
            n += command.first == subCode;
        return n;
    }
    std::vector<std::pair<uint64_t, int64_t>> commands;
    std::vector<MacroRecord> runs;
};

// The console's key hook as it stands, left as it was.
bool KeysEnabled()
{
    // The exchange returns the earlier value, so the flag is read by writing false and then
    // putting the answer back. No events are pumped between the two calls.
    const bool was = ui::ExchangeConsoleKeysEnabled(false);
    ui::ExchangeConsoleKeysEnabled(was);
    return was;
}

bool Xdo(const std::string& command)
{
    // The call blocks until the command ends and its output is discarded, so the exit status is
    // the only sign of failure.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives screen coordinates, as the mouse tool needs: a client area of 100 by 20 yields the screen
// position of its point (50, 10).
wxPoint CentreOf(wxWindow* control)
{
    const wxSize size = control->GetClientSize();
    return control->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
}

// Button numbers are those of X: 1 is left, 3 is right. True means only that xdotool sent the
// click. The program handles it when events are next pumped, so callers pump or wait before
// checking the effect.
bool ClickAt(const wxPoint& p, int button = 1)
{
    return Xdo("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click " +
               std::to_string(button));
}

void SetMacro(MacroRecord& macro, int32_t state, int32_t key, const char* name, const char* text)
{
    // Zeroing the whole record first keeps the bytes after each text zero. As strncpy copies at
    // most size - 1 bytes, both texts stay terminated even when the source is too long.
    std::memset(&macro, 0, sizeof macro);
    macro.state = state;
    macro.shortcutKey = key;
    std::strncpy(macro.name, name, sizeof macro.name - 1);
    std::strncpy(macro.text, text, sizeof macro.text - 1);
}

class MacroWindows : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be tested
        // again here.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        ASSERT_EQ(CreateColorBrushes(), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // All 64 records start zeroed. The vector is not resized afterwards, so addresses such as
        // &macros[17], held as the pending macro, stay valid for the whole test.
        macros.assign(MACRO_COUNT, MacroRecord{});
        owner = new wxFrame(nullptr, wxID_ANY, "Brevantor main", wxPoint(40, 30), wxSize(720, 560));
        owner->Show();
        receiver = new Receiver();
        ASSERT_TRUE(PumpUntil([&] { return owner->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The panel is looked up by handle because a test may already have closed it; the lookup
        // then finds no window and a stale pointer is never touched. It goes before its owner,
        // which would otherwise take it down as a child.
        if (wxWindow* window = ui::WindowFromHandle(panel))
            window->Destroy();
        if (owner)
            owner->Destroy();
        if (receiver)
            receiver->Destroy();
        // Destroying a top-level window only queues its deletion. Pumping lets that happen while
        // the console and the pack still exist.
        ui::PumpEvents(20);
        // The pending pointer may still point into the fixture's macros, so it is cleared before
        // the console is torn down.
        console->Transport().pendingMacro.store(nullptr);
        console.reset();
        pack.Unload();
    }
    // The callbacks capture the fixture, so no window given them may outlive it. Here starts
    // counts accepted requests only, while modified counts every call of the change protocol.
    MacroCalls Calls()
    {
        MacroCalls calls;
        calls.macros = [this] { return macros.data(); };
        calls.start = [this](MacroRecord* macro) {
            const bool started = console->Transport().RequestMacro(macro);
            starts += started ? 1 : 0;
            return started;
        };
        calls.markModified = [this] { ++modified; };
        calls.mainDialog = ui::HandleOf(receiver);
        return calls;
    }
    // The panel at the owner's bottom-right corner, shown.
    CMacroDialog* Open()
    {
        ownerRect = owner->GetScreenRect();
        // The panel pages through the fixture's own firstIndex, which lets a test watch that
        // variable to learn when a page change has been handled.
        auto* dialog = new CMacroDialog(Calls(), &firstIndex);
        // EXPECT is used here since the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(dialog->Create(owner, pack, ownerRect));
        panel = ui::HandleOf(dialog);
        dialog->Show();
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        // The window manager's placement is asked for again: the request is what is checked.
        dialog->Move(ownerRect.GetRight() + 1 - dialog->GetSize().x, ownerRect.GetBottom() + 1 - dialog->GetSize().y);
        dialog->Update();
        return dialog;
    }
    // Resolved from the handle on each call, so it gives null once the panel is gone, which is how
    // a test sees that it closed.
    CMacroDialog* Panel() const { return dynamic_cast<CMacroDialog*>(ui::WindowFromHandle(panel)); }
    // An empty result can mean an empty label, an unknown id or a closed panel.
    std::string LabelText(int id) const
    {
        auto* label = Panel() ? Panel()->Control<wxStaticText>(id) : nullptr;
        return label ? label->GetLabel().utf8_string() : std::string();
    }
    // The editor of macro (1..64), made over the panel's owner and shown without its modal loop.
    std::unique_ptr<CMacroEditDialog> Editor(int macro)
    {
        auto editor = std::make_unique<CMacroEditDialog>(Calls(), macro);
        // Without a modal loop the test keeps control and can drive the editor through RunCommand,
        // then read its result directly.
        EXPECT_TRUE(editor->CreateFromTemplate(owner, pack, CMacroEditDialog::TEMPLATE_ID));
        editor->Show();
        EXPECT_TRUE(PumpUntil([&] { return editor->IsShownOnScreen(); }));
        return editor;
    }

    ui::ResourceModule pack;
    std::unique_ptr<HeadlessConsole> console;
    std::vector<MacroRecord> macros;
    int firstIndex = 0;
    int starts = 0;
    int modified = 0;
    wxRect ownerRect;
    wxFrame* owner = nullptr;
    Receiver* receiver = nullptr;
    ui::WindowHandle panel = ui::kNoWindow;
};

TEST_P(MacroWindows, PanelOpensAtTheOwnersCornerAndPagesWithinItsSixtyFourMacros)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // Each name carries its macro's number, so a button that shows the wrong record after paging
    // is caught by its label.
    for (int i = 0; i < MACRO_COUNT; ++i) {
        const std::string name = "M" + std::to_string(i + 1);
        SetMacro(macros[i], MACRO_READY, 0, name.c_str(), "#GO");
    }
    CMacroDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Macros");
    EXPECT_EQ(dialog->GetRect().GetRight(), ownerRect.GetRight());
    EXPECT_EQ(dialog->GetRect().GetBottom(), ownerRect.GetBottom());
    EXPECT_EQ(LabelText(IDC_MACRO_LABEL1), "1");
    EXPECT_EQ(LabelText(IDC_MACRO_LABEL8), "8");
    EXPECT_EQ(dialog->Button(0)->GetLabel(), "M1");

    wxWindow* previous = dialog->Control(IDC_MACRO_PREVIOUS);
    wxWindow* next = dialog->Control(IDC_MACRO_NEXT);
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    // "<<" on the first page does nothing.
    ASSERT_TRUE(ClickAt(CentreOf(previous)));
    // Nothing is expected to change, so there is no condition to wait for; a short pump gives the
    // click time to be handled before the index is checked.
    ui::PumpEvents(50);
    EXPECT_EQ(firstIndex, 0);
    // Two pages on: macros 17 to 24; the second button reads 18 and starts macro 18.
    for (int expected : {8, 16}) {
        ASSERT_TRUE(ClickAt(CentreOf(next)));
        ASSERT_TRUE(PumpUntil([&] { return firstIndex == expected; }, 5000));
    }
    EXPECT_EQ(LabelText(IDC_MACRO_LABEL2), "18");
    EXPECT_EQ(dialog->Button(1)->Macro(), 18);
    EXPECT_EQ(dialog->Button(1)->GetLabel(), "M18");
    ASSERT_TRUE(ClickAt(CentreOf(dialog->Button(1))));
    ASSERT_TRUE(PumpUntil([&] { return starts == 1; }, 5000));
    // First index 16 plus button 1 gives record index 17, whose macro number is 18.
    EXPECT_EQ(console->Transport().pendingMacro.load(), &macros[17]);
    console->Transport().pendingMacro.store(nullptr);
    // On to the last page, where ">>" does nothing.
    for (int expected : {24, 32, 40, 48, 56}) {
        ASSERT_TRUE(ClickAt(CentreOf(next)));
        ASSERT_TRUE(PumpUntil([&] { return firstIndex == expected; }, 5000));
    }
    ASSERT_TRUE(ClickAt(CentreOf(next)));
    ui::PumpEvents(50);
    // 56 is 64 - 8, so the last page is full and shows macros 57 to 64.
    EXPECT_EQ(firstIndex, 56);
    EXPECT_EQ(LabelText(IDC_MACRO_LABEL8), "64");
    EXPECT_EQ(dialog->Button(7)->GetLabel(), "M64");
    // And back to the first page, where "<<" does nothing again.
    for (int expected : {48, 40, 32, 24, 16, 8, 0}) {
        ASSERT_TRUE(ClickAt(CentreOf(previous)));
        ASSERT_TRUE(PumpUntil([&] { return firstIndex == expected; }, 5000));
    }
    ASSERT_TRUE(ClickAt(CentreOf(previous)));
    ui::PumpEvents(50);
    EXPECT_EQ(firstIndex, 0);
    EXPECT_EQ(LabelText(IDC_MACRO_LABEL1), "1");

    // Enter closes the panel, which asks for the level editor's refresh.
    ASSERT_TRUE(Xdo("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog))));
    dialog->SetFocus();
    ASSERT_TRUE(Xdo("xdotool key Escape"));
    // The wait asks Panel() and not dialog, because dialog may point to a deleted window from here
    // on. The close notice is a posted message, so it gets a wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return Panel() == nullptr; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return receiver->Count(CONSOLE_CMD_REFRESH_LEVEL_EDITOR) == 1; }, 5000));
}

TEST_P(MacroWindows, ButtonFacesFollowTheRunOnScreen)
{
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "ImageMagick's import is not installed";
    SetMacro(macros[0], MACRO_READY, 0, "", "#WAIT 5000");
    SetMacro(macros[2], MACRO_OFF, 0, "", "");
    SetMacro(macros[9], MACRO_READY, 0, "", "");  // on another page
    CMacroDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // A point of the face away from the centred name.
    const auto faceAt = [&](int button) {
        CMacroButton* control = dialog->Button(button);
        // Three pixels in from the left edge, at half height.
        return control->ClientToScreen(wxPoint(3, control->GetClientSize().y / 2));
    };
    const auto colourOn = [&](const std::string& name, const wxPoint& p) {
        // Refresh only marks the window dirty and Update paints it at once; the pump then lets the
        // drawing reach the screen before the grab.
        dialog->Refresh();
        dialog->Update();
        ui::PumpEvents(20);
        // The pack's suffix is part of the file name, so a run with one pack does not overwrite
        // the pictures of another.
        const wxImage shot = ui::testing::GrabScreen(name + "-" + std::string(GetParam().suffix) + ".png");
        EXPECT_TRUE(shot.IsOk());
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight());
        return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
    };

    // The runner has set macro 1 running (its WAIT): green.
    StoreMacroState(macros[0], MACRO_RUNNING);
    dialog->ShowRunningMacro(&macros[0]);
    EXPECT_EQ(colourOn("macro-running", faceAt(0)), wxColour(0x00, 0xFF, 0x00));
    // Its end: red again. Macro 3 (off) keeps the default face.
    StoreMacroState(macros[0], MACRO_READY);
    dialog->ShowRunningMacro(&macros[0]);
    // The colour constants hold red in the low byte, so 0x0000FF appears as (FF, 00, 00) here.
    EXPECT_EQ(colourOn("macro-ready", faceAt(0)), wxColour(0xFF, 0x00, 0x00));
    // The default face's colour is not fixed by the test, so the pixel is only required to be
    // neither state colour; FaceColour gives the exact answer, -1.
    const wxColour off = colourOn("macro-off", faceAt(2));
    EXPECT_NE(off, wxColour(0xFF, 0x00, 0x00));
    EXPECT_NE(off, wxColour(0x00, 0xFF, 0x00));
    EXPECT_EQ(dialog->Button(2)->FaceColour(), -1);

    // A run of a macro off the page, or of a record not among the 64 (the editor's copy), changes
    // nothing shown.
    StoreMacroState(macros[9], MACRO_RUNNING);
    // Index 9 lies on the page of indices 8 to 15, while the panel shows 0 to 7.
    dialog->ShowRunningMacro(&macros[9]);
    // The copy matches macro 1 in everything but its state, so only its address tells the panel
    // that it is not one of the show's records. If contents were compared, button 0 could turn
    // green.
    MacroRecord copy = macros[0];
    StoreMacroState(copy, MACRO_RUNNING);
    dialog->ShowRunningMacro(&copy);
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i)
        EXPECT_NE(dialog->Button(i)->ShownState(), MACRO_RUNNING) << i;
}

TEST_P(MacroWindows, ASecondStartWhileOneIsPendingOrRunningIsDropped)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    SetMacro(macros[0], MACRO_READY, 0, "run", "#GO");
    SetMacro(macros[1], MACRO_OFF, 0, "off", "#GO");
    CMacroDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const wxPoint first = CentreOf(dialog->Button(0));
    ASSERT_TRUE(ClickAt(first));
    ASSERT_TRUE(PumpUntil([&] { return starts == 1; }, 5000));
    // Pending: the second click is dropped.
    ASSERT_TRUE(ClickAt(first));
    // The first request is still pending, because nothing in this test takes it; that alone must
    // refuse the second click.
    ui::PumpEvents(50);
    // Taken by the runner and running: dropped too.
    console->Transport().pendingMacro.store(nullptr);
    // With the pending slot emptied, the running state is the only thing left to refuse the third
    // click.
    StoreMacroState(macros[0], MACRO_RUNNING);
    ASSERT_TRUE(ClickAt(first));
    // A macro off never starts.
    ASSERT_TRUE(ClickAt(CentreOf(dialog->Button(1))));
    ui::PumpEvents(50);
    // Checked once after all four clicks: only the first was accepted, and the empty slot shows
    // that neither later click left a request behind.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(console->Transport().pendingMacro.load(), nullptr);
}

TEST_P(MacroWindows, EditorShowsTheMacroAndItsBoxRulesTheFields)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // The empty name makes the editor supply a default one, and key 122 should select list entry
    // 3, as 120 is entry 1.
    SetMacro(macros[4], MACRO_READY, 122, "", "#GO\r\n#WAIT 2000\r\n#GO");
    auto editor = Editor(5);
    EXPECT_EQ(editor->GetTitle(), "Macro Editor");
    // The open editor keeps the console's key hook off; the end of this test checks that
    // destroying it turns the hook on again.
    EXPECT_FALSE(KeysEnabled());
    auto* label = editor->Control<wxStaticText>(IDC_MACRO_EDIT_LABEL);
    auto* name = editor->Control<wxTextCtrl>(IDC_MACRO_NAME);
    auto* text = editor->Control<wxTextCtrl>(IDC_MACRO_TEXT);
    auto* keys = editor->Control<wxComboBox>(IDC_MACRO_KEY);
    auto* enabled = editor->Control<wxCheckBox>(IDC_MACRO_ENABLED);
    ASSERT_TRUE(label && name && text && keys && enabled);
    EXPECT_EQ(label->GetLabel(), "Macro 5  Name : ");
    EXPECT_EQ(name->GetValue(), "Macro  5");
    // The text control separates lines with a bare LF, while the record holds CR LF, so the editor
    // converts in both directions.
    EXPECT_EQ(text->GetValue(), "#GO\n#WAIT 2000\n#GO");
    ASSERT_EQ(keys->GetCount(), 5u);
    EXPECT_EQ(keys->GetString(0), "");
    EXPECT_EQ(keys->GetString(4), "[F12]");
    EXPECT_EQ(keys->GetSelection(), 3);
    EXPECT_TRUE(enabled->GetValue());
    for (int id : {IDC_MACRO_NAME, IDC_MACRO_TEXT, IDC_MACRO_KEY, IDC_MACRO_EXECUTE})
        EXPECT_TRUE(editor->Control(id)->IsEnabled()) << id;

    // The box unticked by a real click: the fields and Execute Now go grey.
    ASSERT_TRUE(ClickAt(enabled->ClientToScreen(wxPoint(6, enabled->GetClientSize().y / 2))));
    ASSERT_TRUE(PumpUntil([&] { return !enabled->GetValue(); }, 5000));
    // The box's value can change before its command is handled, so the greying is waited for
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return !editor->Control(IDC_MACRO_NAME)->IsEnabled(); }, 5000));
    for (int id : {IDC_MACRO_NAME, IDC_MACRO_TEXT, IDC_MACRO_KEY, IDC_MACRO_EXECUTE})
        EXPECT_FALSE(editor->Control(id)->IsEnabled()) << id;
    // Record and Delete stay usable with the box unticked, otherwise a macro could not be stored
    // as off.
    EXPECT_TRUE(editor->Control(ui::IDOK)->IsEnabled());
    EXPECT_TRUE(editor->Control(IDC_MACRO_DELETE)->IsEnabled());

    // Record: state 0, the name as shown, the key and the lines in the record's CR LF form.
    editor->RunCommand(ui::IDOK);
    EXPECT_EQ(editor->Result(), ui::IDOK);
    EXPECT_EQ(LoadMacroState(macros[4]), MACRO_OFF);
    EXPECT_STREQ(macros[4].name, "Macro  5");
    EXPECT_EQ(macros[4].shortcutKey, 122);
    EXPECT_STREQ(macros[4].text, "#GO\r\n#WAIT 2000\r\n#GO");
    EXPECT_EQ(modified, 1);
    editor.reset();
    ui::PumpEvents(20);
    EXPECT_TRUE(KeysEnabled());
    EXPECT_GE(receiver->Count(CONSOLE_CMD_REFRESH_LEVEL_EDITOR), 1u);
}

TEST_P(MacroWindows, EditorRecordsDeletesClosesAndHandsOverACopy)
{
    const MacroRecord zero{};
    struct Row {
        const char* name;
        int command;
        bool stored;  // the show's record changed
    };
    const Row rows[] = {
        {"close", ui::IDCANCEL, false}, {"delete", IDC_MACRO_DELETE, true}, {"execute", IDC_MACRO_EXECUTE, false}};
    // Each row starts from a freshly written record and cleared counters, so the outcome of one
    // command cannot leak into the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetMacro(macros[6], MACRO_READY, 120, "Blue", "#GO");
        const MacroRecord before = macros[6];
        modified = 0;
        receiver->runs.clear();
        auto editor = Editor(7);
        auto* name = editor->Control<wxTextCtrl>(IDC_MACRO_NAME);
        auto* text = editor->Control<wxTextCtrl>(IDC_MACRO_TEXT);
        ASSERT_TRUE(name && text);
        EXPECT_EQ(name->GetValue(), "Blue");
        // ChangeValue sets the text without sending a change event. The edits differ from the
        // stored record, so a close or execute that stored them would show in the byte comparison
        // below.
        name->ChangeValue("Rouge");
        text->ChangeValue("#SUBMASTER 3 4 80\n#GO");
        editor->RunCommand(row.command);
        if (row.command == IDC_MACRO_DELETE) {
            // Delete ends the editor with OK just as Record does, which is the result on which the
            // panel refreshes its buttons.
            EXPECT_EQ(editor->Result(), ui::IDOK);
            // The record is cleared in every byte, not merely switched off, so no old name, key or
            // text remains.
            EXPECT_EQ(std::memcmp(&macros[6], &zero, sizeof zero), 0);
            EXPECT_EQ(modified, 1);
        } else {
            EXPECT_EQ(std::memcmp(&macros[6], &before, sizeof before), 0);
            EXPECT_EQ(modified, 0);
        }
        if (row.command == IDC_MACRO_EXECUTE) {
            // Handed over at once, with what the fields hold, before the editor can go.
            ASSERT_EQ(receiver->runs.size(), 1u);
            EXPECT_STREQ(receiver->runs[0].name, "Rouge");
            EXPECT_STREQ(receiver->runs[0].text, "#SUBMASTER 3 4 80\r\n#GO");
            EXPECT_EQ(receiver->runs[0].shortcutKey, 120);
            // The box was left ticked, so the copy is handed over as ready; its key comes from the
            // list, its name and lines from the edited fields.
            EXPECT_EQ(receiver->runs[0].state, MACRO_READY);
            // Execute Now leaves the editor open, so the macro can be tried, changed and tried
            // again before it is recorded.
            EXPECT_FALSE(editor->HasEnded());
        } else {
            EXPECT_TRUE(receiver->runs.empty());
        }
        editor.reset();
        ui::PumpEvents(20);
    }
}

TEST_P(MacroWindows, RightClickRunsTheEditorAndOkRefreshesThePanel)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    SetMacro(macros[2], MACRO_OFF, 0, "Old", "#GO");
    CMacroDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // While the editor's modal loop runs, a one-shot timer finds it, names the macro and records.
    wxTimer timer;
    bool recorded = false;
    const auto started = std::chrono::steady_clock::now();
    // The right click enters the editor's modal loop from inside PumpUntil, so the test body
    // cannot go on until the editor ends. The timer still fires in that inner loop and does the
    // editing from there.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* editor = dynamic_cast<CMacroEditDialog*>(window);
            if (editor == nullptr || !editor->IsShownOnScreen())
                continue;
            editor->Control<wxTextCtrl>(IDC_MACRO_NAME)->ChangeValue("New");
            // No click event is sent by this, so the enabled rule does not run; Record reads the
            // box's value itself.
            editor->Control<wxCheckBox>(IDC_MACRO_ENABLED)->SetValue(true);
            editor->RunCommand(ui::IDOK);
            recorded = true;
            // Returns at once, since ending the editor may change the window list being walked,
            // and the timer is not started again.
            return;
        }
        // Until the editor is on screen the timer rearms itself every 20 ms, and it gives up after
        // 20 s so that a missing editor cannot keep it going for ever.
        if (std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            timer.StartOnce(20);
    });
    timer.StartOnce(20);
    ASSERT_TRUE(ClickAt(CentreOf(dialog->Button(2)), 3));
    ASSERT_TRUE(PumpUntil([&] { return recorded; }, 20000));
    // The label changes only after the modal loop has returned and the panel has refreshed, which
    // is later than recorded turning true.
    ASSERT_TRUE(PumpUntil([&] { return dialog->Button(2)->GetLabel() == "New"; }, 5000));
    EXPECT_EQ(dialog->Button(2)->ShownState(), MACRO_READY);
    EXPECT_EQ(LoadMacroState(macros[2]), MACRO_READY);
}

// Runs every TEST_P above once for each pack case, with the case's name in the test's name.
INSTANTIATE_TEST_SUITE_P(EachPack, MacroWindows, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

TEST(MacroTexts, ToolTipsNameTheKeyOfAnEnabledMacroOnly)
{
    struct Row {
        int32_t state;
        int32_t key;
        const char* text;
    };
    const Row rows[] = {{MACRO_READY, 120, "[F9]"}, {MACRO_RUNNING, 121, "[F10]"}, {MACRO_READY, 123, "[F12]"},
                        {MACRO_READY, 0, ""},       {MACRO_OFF, 122, ""},          {MACRO_READY, 124, ""}};
    std::vector<MacroRecord> macros(MACRO_COUNT);
    // First index 8 plus button 1 gives record 9, the one each row rewrites; this shows that the
    // text follows the page and not just the button.
    int firstIndex = 8;
    MacroCalls calls;
    calls.macros = [&] { return macros.data(); };
    // The dialog is constructed but never created as a window: the tooltip text needs only the
    // records and the first index, so this test does without a pack or an owner.
    CMacroDialog dialog(calls, &firstIndex);
    for (const Row& row : rows) {
        SetMacro(macros[9], row.state, row.key, "", "");
        EXPECT_EQ(dialog.ToolTipText(1), row.text) << row.key;
    }
    // Entry n from 1 to 4 stands for key 119 + n, so entry 4 is 123 and key 121 is entry 2. Key
    // 119 lies just below the range and falls back to the empty entry 0.
    EXPECT_EQ(MacroKeyOfEntry(0), 0);
    EXPECT_EQ(MacroKeyOfEntry(4), 123);
    EXPECT_EQ(MacroEntryOfKey(121), 2);
    EXPECT_EQ(MacroEntryOfKey(119), 0);
}

}  // namespace
