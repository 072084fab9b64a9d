// The OSC message manager as an operator meets it: names, addresses and arguments typed and added
// with the buttons, the console's warnings, the limits of a message, a delete that keeps the cues
// on their messages (in the show as saved and read back), Send Now heard by oscdump on loopback,
// and the window in its frame in every size class.
#include "console/setup/dialogs/OscMsgMngrDialog.h"
#include "console/setup/dialogs/testsupport/SetupDialogsTestHost.h"

#include "console/records/ShowObject.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/setup/OscPacketBuilder.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;
using setupdialogstest::TestSetupDialogHost;

// The boxes the host records are compared as whole strings, so these texts must match byte for
// byte. The accents are spelled as UTF-8 bytes, and "\\n" is a backslash followed by the letter n,
// not a line break.
const char* const DUPLICATE_WARNING = "box:warn:Ce nom est d\xC3\xA9j\xC3\xA0 utilis\xC3\xA9.\\nEntrez un nouveau nom.";
const char* const ADDRESS_WARNING =
    "box:warn:Une adresse OSC commence par /\\net ne contient pas d'espace ni  # * , ? [ ] { }";
const char* const ARGUMENT_WARNING = "box:warn:\\nType d'argument non reconnu.";

// The old value comes back only from an exchange, so the flag is switched off for a moment and the
// second call puts it back. Without that second call, asking would leave the keys disabled.
bool KeysEnabled()
{
    const bool now = ui::ExchangeConsoleKeysEnabled(false);
    ui::ExchangeConsoleKeysEnabled(now);
    return now;
}

// The colour comes back as text such as "#C00000", so a failed comparison prints something
// readable. The point counts from the image's top left corner and must lie inside it.
std::string Pixel(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

std::string FieldText(COSCMsgMngrDialog& dialog, int id)
{
    // The qualified call runs wxTextCtrl's own GetValue, whatever the field's class may do under
    // the same name.
    return dialog.Field(id)->wxTextCtrl::GetValue().utf8_string();
}

void FocusDialog(wxWindow& dialog)
{
    // Simulated keys go to the window that holds the X focus, so the focus is moved there first;
    // --sync makes xdotool wait for the change. Its exit status is ignored and its error output
    // dropped, so a failure shows only in the steps that follow.
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
}

// Types text over the field's content; true once the field shows it.
bool Retype(COSCMsgMngrDialog& dialog, int id, const std::string& text)
{
    FocusDialog(dialog);
    CXPOPUPEditTextCtrl* field = dialog.Field(id);
    field->SetFocus();
    // With everything selected, the first typed character replaces the old content. A repeated
    // call therefore starts over instead of appending to a half-typed text.
    field->SelectAll();
    wxUIActionSimulator().Text(text.c_str());
    // The keystrokes arrive through the event loop, so the text appears only while events are
    // pumped. The loop stops as soon as the field matches and gives up after 100 rounds, when the
    // comparison below returns false.
    for (int i = 0; i < 100 && FieldText(dialog, id) != text; ++i)
        ui::PumpEvents(20);
    return FieldText(dialog, id) == text;
}

// A real click in the middle of the control.
void Click(wxWindow& dialog, int id)
{
    FocusDialog(dialog);
    wxWindow* control = static_cast<ui::TemplateDialog&>(dialog).Control(id);
    // The simulator's mouse works in screen coordinates, hence the screen rectangle. A control at
    // x 100 with width 40 is hit at x 120.
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    // The move is handled before the button goes down, so the control already has the pointer over
    // it when the click arrives.
    ui::PumpEvents(20);
    sim.MouseClick();
    ui::PumpEvents(20);
}

// A step that clicks the control until done() holds: a click may land before the dialog takes it.
void ClickUntil(Script& script, wxWindow& dialog, int id, std::function<bool()> done)
{
    // The step runs after this function has returned, so done is captured by value. The dialog is
    // held by reference and must outlive the script, as must whatever done itself refers to.
    script.Then([] { return true; },
                [&dialog, id, done] {
                    // The check comes before the click because the effect of an earlier click may
                    // show up late. Clicking regardless could run the command twice, for example
                    // deleting a second message.
                    if (!done())
                        Click(dialog, id);
                    return done();
                });
}

// The last step: Escape closes the dialog.
void CloseWithEscape(Script& script, wxWindow& dialog)
{
    // This goes in after all other steps, because the steps need the open dialog and Escape ends
    // the modal loop that RunWithScript waits on.
    script.Then([] { return true; },
                [&dialog] {
                    FocusDialog(dialog);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
}

// The dialog run modal while the script's steps play.
void RunWithScript(Script& script, COSCMsgMngrDialog& dialog)
{
    // The script has to start first: RunModal does not return until the dialog closes, and the
    // steps play inside its event loop.
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
}

// Fixture that gives each test its own headless console, a dialog host on top of it and a loopback
// OSC sender. The tests work on console->Show(), the same show the dialog changes, so they can
// inspect the table directly.
class OscManagers : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before anything is built on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The sender is put into the services before the console is constructed from them. The
        // callback is a plain function pointer, and context carries the sender object it belongs
        // to.
        services.context = &sender;
        services.sendOscPacket = &setupdialogstest::LoopbackOscSender::Send;
        console = std::make_unique<HeadlessConsole>(services);
        ASSERT_TRUE(console->Ready());
        host = std::make_unique<TestSetupDialogHost>(*console);
    }
    void TearDown() override
    {
        // The host was built on the console, so it goes first; the reverse order would leave it
        // referring to a destroyed console.
        host.reset();
        console.reset();
        PackDialogTest::TearDown();
    }
    bool Open(COSCMsgMngrDialog& dialog)
    {
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[COSCMsgMngrDialog::TEMPLATE_ENTRY]))
            return false;
        screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
        return true;
    }
    // Writes a message straight into the table, bypassing the dialog's checks. The caller keeps
    // the table below MAX_OSC_MESSAGES and passes a count that matches the text: "/i1/f0.5" goes
    // with 2, "" with 0. It returns void because the ASSERT macros require that.
    void AddMessage(const char* name, const char* address, const char* arguments, int count)
    {
        ShowObject& show = console->Show();
        OscMessageRecord& record = show.oscMessages[show.oscMessageCount++];
        std::snprintf(record.name, sizeof record.name, "%s", name);
        ASSERT_TRUE(BuildOscPacket(address, arguments, count, record.packet));
    }
    std::string ShotFile(const char* what)
    {
        // The process id and the size class suffix keep test processes running side by side from
        // overwriting each other's screenshot.
        return (std::filesystem::temp_directory_path() /
                ("brv-oscmgr-" + std::string(what) + std::to_string(getpid()) + GetParam().suffix + ".png"))
            .string();
    }

    // Declared before the console so that it is destroyed after it: the services hold this
    // object's address.
    setupdialogstest::LoopbackOscSender sender;
    WorkerServices services;
    std::unique_ptr<HeadlessConsole> console;
    std::unique_ptr<TestSetupDialogHost> host;
};

// The rules, the table and the packet do not change with the size class: one class runs them.
class OscManagerInOneClass : public OscManagers {};

TEST_P(OscManagers, TypedMessagesAreCheckedAndAddedWithTheButtons)
{
    COSCMsgMngrDialog dialog(*host);
    ASSERT_TRUE(Open(dialog));
    const std::string file = ShotFile("add");
    const std::string frameRed = wxColour(0xC0, 0x00, 0x00).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    std::string frameSeen;
    // Both start with values the expectations below reject, so a first step that never ran cannot
    // pass unnoticed.
    bool keysWhileOpen = true;
    int autoSaveWhileOpen = -1;
    wxRect onScreen;
    ShowObject& show = console->Show();
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    keysWhileOpen = KeysEnabled();
                    autoSaveWhileOpen = host->autoSaveArmed;
                    onScreen = dialog.GetScreenRect();
                    const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
                    // The window may not be on top or painted yet, so it is raised and captured
                    // again, up to 50 times, until the pixel one in from the client area's corner
                    // has the frame colour.
                    for (int attempt = 0; attempt < 50 && frameSeen != frameRed; ++attempt) {
                        dialog.Raise();
                        ui::PumpEvents(20);
                        const wxImage shot = ui::testing::GrabScreen(file);
                        if (shot.IsOk())
                            frameSeen = Pixel(shot, origin + wxPoint(1, 1));
                    }
                });
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_OSC_NAME, "Go"); });
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_OSC_ADDRESS, "/Brevantor/Playback/Go"); });
    ClickUntil(script, dialog, IDC_OSC_ADD, [&] { return show.oscMessageCount == 1; });
    // The same name again: the warning, nothing added.
    ClickUntil(script, dialog, IDC_OSC_ADD, [&] { return !host->boxes.empty(); });
    // Adding leaves the fields as they were, so only the name is retyped and the second message
    // takes the same address. "go" differs from "Go" in case alone and is accepted: names are
    // compared with case.
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_OSC_NAME, "go"); });
    // Arguments typed and added with ">".
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_OSC_ARGUMENT, "i-5"); });
    ClickUntil(script, dialog, IDC_OSC_ARG_ADD, [&] { return dialog.Arguments().size() == 1; });
    ClickUntil(script, dialog, IDC_OSC_ADD, [&] { return show.oscMessageCount == 2; });
    CloseWithEscape(script, dialog);
    RunWithScript(script, dialog);
    std::filesystem::remove(file);

    // One step for the frame, four for typing, four for clicking and the closing Escape. A smaller
    // number means the script got stuck, and the results below would mislead.
    EXPECT_EQ(script.Done(), 10u);
    EXPECT_EQ(frameSeen, frameRed);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(autoSaveWhileOpen, 0);
    EXPECT_EQ(host->autoSaveArmed, 1) << "set back from the enabled copy at close";
    ASSERT_EQ(show.oscMessageCount, 2);
    EXPECT_STREQ(show.oscMessages[0].name, "Go");
    EXPECT_STREQ(show.oscMessages[1].name, "go");
    char address[OSC_ADDRESS_BYTES], arguments[OSC_ARGUMENT_TEXT_BYTES];
    ASSERT_TRUE(DecodeOscPacket(show.oscMessages[1].packet, address, sizeof address, arguments, sizeof arguments));
    EXPECT_STREQ(address, "/Brevantor/Playback/Go");
    // The decoded text puts a slash before each argument, while the list in the dialog holds plain
    // "i-5".
    EXPECT_STREQ(arguments, "/i-5");
    EXPECT_EQ(host->boxes, (std::vector<std::string>{DUPLICATE_WARNING}));
    // One post for each message added; the refused duplicate posts nothing.
    EXPECT_EQ(host->posts, (std::vector<std::string>{"256:1", "256:1"}));
    // Still 1 after two additions: the field marks the show as changed and does not count changes.
    EXPECT_EQ(show.modified.load(), 1);
    // The position is checked only when the run has a screen of its own size class; otherwise
    // OwnScreen gives null and the check is left out.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
}

TEST(OscManagerScreens, AddsTypedMessagesOnEachSizeClasssOwnScreen)
{
    screentest::RunOnEachOwnScreen([](const screentest::OwnScreenClass& screen) {
        // This must equal the name gtest builds from the instantiation prefix, the suite, the test
        // and the parameter name. Renaming any of them means changing it here too.
        return "EveryClass/OscManagers.TypedMessagesAreCheckedAndAddedWithTheButtons/" + std::string(screen.suffix);
    });
}

// The rules of the fields, run through the dialog's commands (the typing is the test above).
TEST_P(OscManagerInOneClass, AddressesArgumentsAndTheLimitsOfAMessage)
{
    // This dialog is never run modal: commands are called directly, so no focus, mouse or event
    // timing is involved. The parts below build on one another, since the table and the fields
    // carry over.
    COSCMsgMngrDialog dialog(*host);
    ASSERT_TRUE(Open(dialog));
    ShowObject& show = console->Show();
    auto set = [&](int id, const std::string& text) { dialog.Field(id)->ChangeValue(wxString::FromUTF8(text)); };

    // In order: too short, a blank, no leading slash, braces, and one that is accepted.
    const struct {
        const char* address;
        bool warned;
    } addresses[] = {{"/", true}, {"/a b", true}, {"a", true}, {"/a{b}", true}, {"/ok", false}};
    // Each row gets a fresh name, m0 to m4, so the duplicate warning cannot stand in for the
    // address warning. Only m4 ends up in the table.
    int n = 0;
    for (const auto& row : addresses) {
        SCOPED_TRACE(row.address);
        host->boxes.clear();
        set(IDC_OSC_NAME, "m" + std::to_string(n++));
        set(IDC_OSC_ADDRESS, row.address);
        const int before = show.oscMessageCount;
        dialog.RunCommand(IDC_OSC_ADD);
        EXPECT_EQ(host->boxes, row.warned ? std::vector<std::string>{ADDRESS_WARNING} : std::vector<std::string>{});
        EXPECT_EQ(show.oscMessageCount, before + (row.warned ? 0 : 1));
    }

    // Refused are a decimal point in an integer, an unknown type letter, a type without a value,
    // and an exponent, since "e" is not among the characters allowed for a float.
    const struct {
        const char* argument;
        bool taken;
    } arguments[] = {{"i-5", true}, {"f+0.5", true}, {"i5.0", false}, {"x5", false}, {"i", false}, {"f1e3", false}};
    for (const auto& row : arguments) {
        SCOPED_TRACE(row.argument);
        host->boxes.clear();
        // The list is emptied for each row, so it holds either just this row's argument or
        // nothing.
        dialog.RunCommand(IDC_OSC_ARG_CLEAR);
        set(IDC_OSC_ARGUMENT, row.argument);
        dialog.RunCommand(IDC_OSC_ARG_ADD);
        EXPECT_EQ(dialog.Arguments(), row.taken ? std::vector<std::string>{row.argument} : std::vector<std::string>{});
        EXPECT_EQ(host->boxes, row.taken ? std::vector<std::string>{} : std::vector<std::string>{ARGUMENT_WARNING});
    }

    // Sixteen arguments at most: a seventeenth is ignored.
    dialog.RunCommand(IDC_OSC_ARG_CLEAR);
    for (int i = 1; i <= 17; ++i) {
        set(IDC_OSC_ARGUMENT, "i" + std::to_string(i));
        dialog.RunCommand(IDC_OSC_ARG_ADD);
    }
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_EQ(dialog.Arguments().size(), 16u);
    EXPECT_EQ(dialog.Arguments().back(), "i16");

    // A 152-character address with one argument does not fit 160 bytes: silently not stored.
    host->boxes.clear();
    dialog.RunCommand(IDC_OSC_ARG_CLEAR);
    set(IDC_OSC_ARGUMENT, "i1");
    dialog.RunCommand(IDC_OSC_ARG_ADD);
    // The slash and 151 letters make 152, the field limit. OSC ends strings with a zero and pads
    // them to a multiple of 4, so the address takes 156 bytes, the type tags ",i" take 4 and the
    // integer 4: 164 in all, over 160.
    const std::string longAddress = "/" + std::string(151, 'a');
    set(IDC_OSC_NAME, "long");
    set(IDC_OSC_ADDRESS, longAddress);
    // Shows that the field kept the whole address, so the refusal comes from the packet size and
    // not from a shortened text.
    EXPECT_EQ(FieldText(dialog, IDC_OSC_ADDRESS), longAddress);
    const int before = show.oscMessageCount;
    dialog.RunCommand(IDC_OSC_ADD);
    EXPECT_EQ(show.oscMessageCount, before);
    EXPECT_TRUE(host->boxes.empty());

    // A name with a trailing blank fails the shared text check: nothing added, no box.
    set(IDC_OSC_NAME, "trail ");
    set(IDC_OSC_ADDRESS, "/t");
    dialog.RunCommand(IDC_OSC_ADD);
    EXPECT_EQ(show.oscMessageCount, before);
    EXPECT_TRUE(host->boxes.empty());

    // A template fills the name, the address and the legend.
    auto* templates = dialog.Control<wxComboBox>(IDC_OSC_TEMPLATES);
    ASSERT_EQ(templates->GetCount(), 33u);
    // Selecting from code sends no event in wxWidgets, so the command has to be run explicitly
    // afterwards. The same holds for the message list further down.
    templates->SetSelection(14);
    dialog.RunCommand(IDC_OSC_TEMPLATES);
    dialog.ChooseTemplate();
    EXPECT_EQ(FieldText(dialog, IDC_OSC_NAME), "SubMaster/Volume");
    EXPECT_EQ(FieldText(dialog, IDC_OSC_ADDRESS), "/Brevantor/SubMaster/s/Volume/v");
    EXPECT_EQ(dialog.Control(IDC_OSC_LEGEND)->GetLabel().utf8_string(), "s-submasterNo\t\t\tv-volume (0-100)");

    // Modify rewrites the selected message in place, name and list entry included; Clear empties
    // the fields and leaves the table.
    auto* list = dialog.Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    list->SetSelection(0);
    dialog.ShowSelectedMessage();
    // Entry 0 is m4 because the four rows before it were refused.
    EXPECT_EQ(FieldText(dialog, IDC_OSC_NAME), "m4");
    set(IDC_OSC_NAME, "renamed");
    set(IDC_OSC_ADDRESS, "/moved");
    dialog.RunCommand(IDC_OSC_ARG_CLEAR);
    set(IDC_OSC_ARGUMENT, "f2.5");
    dialog.RunCommand(IDC_OSC_ARG_ADD);
    dialog.RunCommand(IDC_OSC_MODIFY);
    EXPECT_STREQ(show.oscMessages[0].name, "renamed");
    EXPECT_EQ(list->GetString(0).utf8_string(), "renamed");
    EXPECT_EQ(FieldText(dialog, IDC_OSC_ADDRESS), "/moved");
    // The argument was typed as "f2.5". After Modify the list shows it as decoded from the stored
    // packet, where floats are written with four decimals.
    EXPECT_EQ(dialog.Arguments(), (std::vector<std::string>{"f2.5000"}));
    dialog.RunCommand(IDC_OSC_CLEAR);
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(FieldText(dialog, IDC_OSC_NAME), "");
    EXPECT_TRUE(dialog.Arguments().empty());
    // The count taken before the oversized message still holds: the refused additions, Modify and
    // Clear all leave it unchanged.
    EXPECT_EQ(show.oscMessageCount, before);
    dialog.Destroy();
}

// With the table full, Add shows the error box and the table stays.
TEST_P(OscManagerInOneClass, AFullTableRefusesOneMore)
{
    // The names n0, n1 and so on are all different, and so is "extra", so only the full table can
    // be the reason for the refusal.
    for (int i = 0; i < MAX_OSC_MESSAGES; ++i)
        AddMessage(("n" + std::to_string(i)).c_str(), "/n", "", 0);
    COSCMsgMngrDialog dialog(*host);
    ASSERT_TRUE(Open(dialog));
    dialog.Field(IDC_OSC_NAME)->ChangeValue("extra");
    dialog.Field(IDC_OSC_ADDRESS)->ChangeValue("/extra");
    dialog.RunCommand(IDC_OSC_ADD);
    EXPECT_EQ(host->boxes, (std::vector<std::string>{"box:error:\\nErreur. Ajout de Message OSC."}));
    EXPECT_EQ(console->Show().oscMessageCount, MAX_OSC_MESSAGES);
    // Nothing changed, so no change is posted.
    EXPECT_TRUE(host->posts.empty());
    dialog.Destroy();
}

// Message 0 of two goes: cue 1 (which sent it) loses it, cue 2 sends the former message 1, now 0,
// as the show file written and read back holds them.
TEST_P(OscManagerInOneClass, DeletingTheFirstMessageKeepsEachCueOnItsMessageInTheSavedShow)
{
    AddMessage("First", "/first", "", 0);
    AddMessage("Second", "/second", "/i2", 1);
    CueRecord* one = console->AddCue(1.0f, 10);
    CueRecord* two = console->AddCue(2.0f, 10);
    one->netMessageCount = 1;
    // The pair is the message kind and the index into the OSC table. Cue 1 points at entry 0 and
    // cue 2 at entry 1, so deleting entry 0 must treat them differently.
    one->netMessages[0] = {512, 0};
    two->netMessageCount = 1;
    two->netMessages[0] = {512, 1};
    ASSERT_TRUE(console->StartThreads());

    COSCMsgMngrDialog dialog(*host);
    ASSERT_TRUE(Open(dialog));
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] { return dialog.Control<wxListBox>(IDC_OSC_MESSAGE_LIST)->GetSelection() == 0; });
    ClickUntil(script, dialog, IDC_OSC_DELETE, [&] { return console->Show().oscMessageCount == 1; });
    CloseWithEscape(script, dialog);
    RunWithScript(script, dialog);
    // The threads are stopped before the show is examined and written, so nothing else works on it
    // meanwhile.
    console->StopThreads();
    ASSERT_EQ(script.Done(), 3u);
    EXPECT_EQ(host->posts, (std::vector<std::string>{"256:1"}));

    const std::string path =
        (std::filesystem::temp_directory_path() / ("brv-oscmgr-show-" + std::to_string(getpid()) + ".bin")).string();
    {
        // The inner scope closes the stream, and so flushes it, before the file is opened for
        // reading.
        std::ofstream out(path, std::ios::binary);
        ASSERT_EQ(WriteShowFileSections(console->Show(),
                                        [&](const void* data, std::size_t size) {
                                            out.write(static_cast<const char*>(data), std::streamsize(size));
                                            // The stream's state is the callback's result, so a
                                            // failed write, such as on a full disk, reaches the
                                            // section writer.
                                            return bool(out);
                                        }),
                  1);
    }
    // A second console starts with its own show, so the values checked below can only come from
    // the file.
    HeadlessConsole reread;
    ASSERT_TRUE(reread.Ready());
    ShowFileSource file;
    ASSERT_TRUE(file.Open(path));
    const ShowSectionIndex sections[] = {SECTION_CUES, SECTION_OSC_MESSAGES};
    ASSERT_EQ(ReadChosenShowSections(reread.Show(), file, sections), 1);
    file.Close();
    std::filesystem::remove(path);
    const ShowObject& saved = reread.Show();
    ASSERT_EQ(saved.oscMessageCount, 1);
    EXPECT_STREQ(saved.oscMessages[0].name, "Second");
    // Entries 1 and 2 are read below, so at least three must exist.
    ASSERT_GE(saved.cueCount.load(), 3);
    const CueRecord* cues = saved.cues.load();
    EXPECT_EQ(cues[1].netMessageCount, 0);
    ASSERT_EQ(cues[2].netMessageCount, 1);
    EXPECT_EQ(cues[2].netMessages[0].kind, 512);
    // The index moved from 1 to 0 together with "Second", so cue 2 still sends the same message.
    EXPECT_EQ(cues[2].netMessages[0].oscIndex, 0);
}

// Send Now puts the selected message on the wire through the OSC send thread.
TEST_P(OscManagerInOneClass, SendNowIsHeardByOscdump)
{
    if (!ui::testing::ProgramOnPath("oscdump"))
        GTEST_SKIP() << "oscdump is not installed";
    // Spreads parallel runs over ports 20000 to 39999: process 45678 gets 20000 + 5678 = 25678.
    const int port = 20000 + int(getpid() % 20000);
    sender.port = port;
    const std::string log = "/tmp/brv-oscmgr-dump-" + std::to_string(getpid()) + ".log";
    netsvc::testing::BackgroundProgram dump;
    ASSERT_TRUE(dump.Start({"oscdump", "-L", std::to_string(port)}, log));
    AddMessage("Probe", "/probe", "", 0);
    AddMessage("A", "/a", "/i1/f0.5", 2);
    ASSERT_TRUE(console->StartThreads());

    COSCMsgMngrDialog dialog(*host);
    ASSERT_TRUE(Open(dialog));
    auto* list = dialog.Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    Script script;
    // oscdump listens a moment after it starts: the probe goes until it is heard.
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    if (list->GetSelection() != 0) {
                        list->SetSelection(0);
                        dialog.ShowSelectedMessage();
                    }
                    // Each round sends the probe again, because a datagram sent before oscdump has
                    // opened its port is simply lost.
                    Click(dialog, IDC_OSC_SEND_NOW);
                    return dump.WaitForLog("/probe", 200);
                });
    script.Then([] { return true; },
                [&] {
                    list->SetSelection(1);
                    dialog.ShowSelectedMessage();
                    return dialog.Arguments() == std::vector<std::string>{"i1", "f0.5000"};
                });
    script.Then([] { return true; },
                [&] {
                    Click(dialog, IDC_OSC_SEND_NOW);
                    // oscdump prints the address, the type letters and then the values, with
                    // floats to six decimals. That is why 0.5 reads "0.5000" in the dialog and
                    // "0.500000" here.
                    return dump.WaitForLog("/a if 1 0.500000", 1000);
                });
    CloseWithEscape(script, dialog);
    RunWithScript(script, dialog);
    console->StopThreads();
    EXPECT_EQ(script.Done(), 4u) << dump.Log();
    EXPECT_NE(dump.Log().find("/a if 1 0.500000"), std::string::npos) << dump.Log();
    dump.Stop();
    std::remove(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(LO, OscManagerInOneClass, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });
// The prefix "EveryClass" is part of the test name that OscManagerScreens puts together, so the
// two must stay the same.
INSTANTIATE_TEST_SUITE_P(EveryClass, OscManagers, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
