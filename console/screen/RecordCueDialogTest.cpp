// "Record Cue ..." as an operator meets it: numbers typed through the X server, the caption as the
// X server holds it (xdotool getwindowname), the show's two record indexes, the refusals, the
// quick help, the wait before it ends, and its frame on screen in every size class.
#include "console/screen/RecordCueDialog.h"
#include "platform/testsupport/ShellOutput.h"

#include "console/core/UiWait.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/testsupport/EditShowFixture.h"

#include "screenpack/Facepack.h"
#include "console/screen/testsupport/ToolkitAnimations.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Clock = std::chrono::steady_clock;

// Only newlines are stripped: the captions end in two blanks, which have to survive for the
// comparison.
std::string Output(const std::string& command)
{
    std::string out = platform::testing::ShellOutput(command);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// An application that is not a UiApp also reads as false, so only a true answer proves that the
// keys are on.
bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

// -1 means that no help page has been asked for yet; the script waits for it to become 0 or more.
int g_helpPage = -1;

using Script = screentest::ModalScript;

// Brings the process-wide state each test relies on to a known start: console keys on, no help
// page seen, and a help route that only notes the page number.
class RecordCueDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The keys start on, so that both the dialog's switching them off and its giving them back
        // can be observed.
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
        g_helpPage = -1;
        SetQuickHelpRoute([](wxWindow*, int page) { g_helpPage = page; });
    }
    void TearDown() override
    {
        SetQuickHelpRoute(nullptr);
        PackDialogTest::TearDown();
    }

    screentest::EditShowFixture show;
};

// Replaces the field's text as typed keys would.
void Retype(CRecordCueDialog& dialog, const char* text)
{
    // Simulated keys go to whichever window has the X focus; --sync waits until this dialog has it
    // before anything is typed.
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    CXPOPUPEditTextCtrl* edit = dialog.Edit();
    edit->SetFocus();
    // With everything selected the first key replaces the old text. Typing an empty string would
    // send no key at all, so that case deletes the selection with Backspace.
    edit->SelectAll();
    wxUIActionSimulator sim;
    if (*text)
        sim.Text(text);
    else
        sim.Char(WXK_BACK);
}

std::string FieldText(CRecordCueDialog& dialog)
{
    // The placeholder tells a missing field from an empty one, which the script waits for as a
    // text of its own.
    return dialog.Edit() ? dialog.Edit()->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

std::string XCaption(CRecordCueDialog& dialog)
{
    return Output("xdotool getwindowname " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null");
}

// The script runs inside RunModal: each step waits for its condition, then acts and sets up the
// next one. What the steps see is collected in locals and compared after the dialog has ended.
TEST_P(RecordCueDialogs, CaptionLookupRefusalsAndTheEnd)
{
    // 5 is in both tables, 7 only among the cues, and 12.34 is a near miss for the 12.3 typed
    // later; 9 is in neither table.
    const int cue5 = show.AddCue(5.0f, "Five");
    const int cue7 = show.AddCue(7.0f);
    show.AddCue(12.34f);
    const int device5 = show.AddDeviceCue(5.0f);
    ShowObject& s = show.Show();

    CRecordCueDialog dialog(s);
    dialog.RecordMode = RECORD_MODE_BOTH;
    dialog.EditTarget = 17;
    // In neither table, so the dialog opens on a new record and the index checks start from -1.
    dialog.CueNumber = 8.0f;
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CRecordCueDialog::TEMPLATE_ENTRY]));
    // Other window tests may share the X server: keep to the bottom-right corner.
    screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);

    const wxColour frameRed(0xC0, 0x00, 0x00), flashRed(0xE0, 0x00, 0x00);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-record-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    auto pixel = [](const wxImage& shot, wxPoint p) {
        return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
            .GetAsString(wxC2S_HTML_SYNTAX);
    };
    bool keysWhileOpen = true;
    std::string shown, frameSeen, groundSeen;
    std::vector<std::string> captions;
    std::vector<int32_t> cueIndexes, deviceIndexes, updates;
    // Called once for each of the four numbers typed, so entry i of every list belongs to the same
    // number.
    auto note = [&] {
        captions.push_back(XCaption(dialog));
        cueIndexes.push_back(RecordCueIndex(s));
        deviceIndexes.push_back(RecordDeviceCueIndex(s));
        updates.push_back(dialog.UpdatesExisting);
    };
    // A refusal: the field flashes (seen red on screen) and the dialog stays.
    int flashesSeen = 0;
    // Armed just before Enter and cleared once a flash is seen, so the 10 ms timer counts one
    // refusal once.
    bool lookingForFlash = false;
    ui::CallbackTimer flashWatch([&] {
        CXPOPUPEditTextCtrl* edit = dialog.Edit();
        if (!lookingForFlash || !edit || edit->GetBackgroundColour() != flashRed)
            return;
        // The field's colour property changes before its pixels do; pumping events lets the
        // repaint reach the screen before the grab.
        ui::PumpEvents(60);
        const wxPoint probe = edit->GetScreenPosition() + wxPoint(3, edit->GetSize().y / 2);
        const wxImage shot = ui::testing::GrabScreen(file);
        if (shot.IsOk() && pixel(shot, probe) == flashRed.GetAsString(wxC2S_HTML_SYNTAX)) {
            ++flashesSeen;
            lookingForFlash = false;
        }
    });
    flashWatch.StartEvery(10);
    auto typed = [&](const char* text) { return [&dialog, text] { return FieldText(dialog) == text; }; };
    // Typed, and the X server holds the caption the dialog gave itself for it.
    auto captioned = [&](const char* text) {
        // The text pointer is copied because the returned condition outlives this call; the dialog
        // itself lives until the script is done.
        return [&dialog, text] {
            return FieldText(dialog) == text && XCaption(dialog) == dialog.GetTitle().utf8_string();
        };
    };
    int ticks = 0;
    ui::CallbackTimer fiftyMs([&] { ++ticks; });
    Clock::time_point okPressed;

    Script script;
    script.Then(
        [&] { return dialog.IsShownOnScreen(); },
        [&] {
            shown = FieldText(dialog);
            keysWhileOpen = ConsoleKeysOn();
            // The frame: two rows of palette entry 12 inside the client edge, the ground inside.
            const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
            // The window may still be unpainted or covered by another, so it is raised and grabbed
            // up to 50 times until the frame's red shows.
            for (int attempt = 0; attempt < 50 && frameSeen != frameRed.GetAsString(wxC2S_HTML_SYNTAX); ++attempt) {
                dialog.Raise();
                ui::PumpEvents(20);
                const wxImage shot = ui::testing::GrabScreen(file);
                if (!shot.IsOk())
                    continue;
                frameSeen = pixel(shot, origin + wxPoint(1, 1));
                // Four pixels from the right edge and three down, which is clear of the two-pixel
                // frame on both sides.
                groundSeen = pixel(shot, origin + wxPoint(dialog.GetClientSize().x - 4, 3));
                // Set the variable to a directory to keep a picture of each size class for looking
                // at by eye.
                if (const char* keep = std::getenv("BREVANTOR_KEEP_SHOTS"); keep && *keep)
                    shot.SaveFile(std::string(keep) + "/record-cue-" + GetParam().suffix + ".png", wxBITMAP_TYPE_PNG);
            }
            Retype(dialog, "9");
        });
    script.Then(captioned("9"), [&] {
        note();
        Retype(dialog, "5");
    });
    script.Then(captioned("5"), [&] {
        note();
        Retype(dialog, "7");
    });
    script.Then(captioned("7"), [&] {
        note();
        // On the way the field passes through 1, 12 and 12., none of which is in a table. The
        // caption stays the one 7 had, so the wait needs the field's text as well.
        Retype(dialog, "12.3");
    });
    script.Then(captioned("12.3"), [&] {
        note();
        Retype(dialog, "");
    });
    // The caption is the same as before, so the text alone shows that the field has been emptied.
    script.Then(typed(""), [&] {
        lookingForFlash = true;
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    // Moving on only after the flash was seen on screen proves that the dialog is still open after
    // the refusal.
    script.Then([&] { return flashesSeen == 1; }, [&] { Retype(dialog, "0"); });
    script.Then(typed("0"), [&] {
        lookingForFlash = true;
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    script.Then([&] { return flashesSeen == 2; }, [&] { wxUIActionSimulator().Char(WXK_F1); });
    // Back to a number in both tables, so that the accepted OK ends on an update with both indexes
    // set.
    script.Then([&] { return g_helpPage >= 0; }, [&] { Retype(dialog, "5"); });
    script.Then(typed("5"), [&] {
        fiftyMs.StartEvery(50);
        ticks = 0;
        // Taken before the key is sent, so the measured time includes its delivery; that is why
        // only a lower bound is checked below.
        okPressed = Clock::now();
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    script.Start(dialog);
    const int result = dialog.RunModal();
    const double okMs = std::chrono::duration<double, std::milli>(Clock::now() - okPressed).count();
    fiftyMs.Stop();
    script.Stop();
    flashWatch.Stop();

    EXPECT_EQ(result, ui::IDOK);
    // All eleven steps ran; a smaller count means that the dialog ended before the script did.
    EXPECT_EQ(script.Done(), 11u);
    EXPECT_EQ(shown, "8.0");
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(frameSeen, frameRed.GetAsString(wxC2S_HTML_SYNTAX));
    EXPECT_EQ(groundSeen, "#000000");
    // In the order typed: 9, 5, 7 and 12.3. Only 5 is in both tables, so only 5 updates.
    const std::vector<std::string> expected = {"Record New Cue    [ Stage ]  ", "Update Existing Cue    [ Stage ]  ",
                                               "Record New Cue    [ Stage ]  ", "Record New Cue    [ Stage ]  "};
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(cueIndexes, (std::vector<int32_t>{-1, cue5, cue7, -1}));
    // For 7 the cue index is set while this one is -1, which is why its update flag below is 0.
    EXPECT_EQ(deviceIndexes, (std::vector<int32_t>{-1, device5, -1, -1}));
    EXPECT_EQ(updates, (std::vector<int32_t>{0, 1, 0, 0}));
    EXPECT_EQ(flashesSeen, 2);
    EXPECT_EQ(g_helpPage, CRecordCueDialog::HELP_PAGE);
    // The end: 300 ms after OK, the window's timers running meanwhile.
    EXPECT_GE(okMs, 300.0);
    // A 300 ms wait has room for six ticks of 50 ms; asking for four leaves slack for a slow
    // machine, while a wait that blocked the event loop would give none.
    EXPECT_GE(ticks, 4);
    EXPECT_EQ(dialog.CueNumber, 5.0f);
    EXPECT_EQ(dialog.UpdatesExisting, 1);
    EXPECT_EQ(RecordCueIndex(s), cue5);
    EXPECT_EQ(RecordDeviceCueIndex(s), device5);
}

// Needs no modal run: creating the window already runs OnInitDialog, so the caption and index can
// be read straight away.
TEST_P(RecordCueDialogs, DeviceCueModeNamesDeviceCuesAndKeysComeBack)
{
    show.AddDeviceCue(3.0f);
    ShowObject& s = show.Show();
    {
        // The inner scope destroys the dialog before the last check, as it is the destructor that
        // turns the keys on again.
        CRecordCueDialog dialog(s);
        dialog.RecordMode = RECORD_MODE_DEVICE_CUE;
        dialog.EditTarget = 20;
        dialog.CueNumber = 3.0f;
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CRecordCueDialog::TEMPLATE_ENTRY]));
        EXPECT_EQ(dialog.GetTitle().utf8_string(), "Update Existing Device-Cue    [ Indp 1 ]  ");
        // Index 1, because record 0 of the table is cue 0.
        EXPECT_EQ(RecordDeviceCueIndex(s), 1);
        // Called directly in place of typing; 4 is valid but absent, so the lookup runs and
        // overwrites the index with -1.
        dialog.UpdateCaption(4.0f);
        EXPECT_EQ(dialog.GetTitle().utf8_string(), "Record New Device-Cue    [ Indp 1 ]  ");
        EXPECT_EQ(RecordDeviceCueIndex(s), -1);
        // A refused text reads -1: not valid, the index stays.
        RecordDeviceCueIndex(s) = 1;
        dialog.UpdateCaption(-1.0f);
        EXPECT_EQ(RecordDeviceCueIndex(s), 1);
        EXPECT_EQ(dialog.UpdatesExisting, 0);
        EXPECT_FALSE(ConsoleKeysOn());
    }
    EXPECT_TRUE(ConsoleKeysOn());
}

// Runs both tests once for each pack case, whose name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(EveryClass, RecordCueDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
