// The rename prompt as an operator meets it: the caller's texts shown (the caption as the X server
// holds it), a name typed through the X server with the name field's rules (30 characters at
// most, a trailing blank refused by a flash seen on screen), OK and Cancel, one object run twice
// with new texts, and its frame on screen in every size class.
#include "console/screen/RenameObjectDialog.h"
#include "platform/testsupport/ShellOutput.h"

#include "console/core/UiWait.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/testsupport/FieldInk.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/screen/testsupport/ToolkitAnimations.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

std::string Output(const std::string& command)
{
    std::string out = platform::testing::ShellOutput(command);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class RenameObjectDialogs : public screentest::PackDialogTest {
protected:
    // Opens the dialog in the bottom-right corner (other window tests may share the X server).
    bool Open(CRenameObjectDialog& dialog)
    {
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[CRenameObjectDialog::TEMPLATE_ENTRY]))
            return false;
        screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
        return true;
    }
};

std::string FieldText(CRenameObjectDialog& dialog)
{
    return dialog.Edit() ? dialog.Edit()->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

// Replaces the field's text as typed keys would; true once the field shows it (else typed again).
// A key for the dialog's field: the dialog is given the X focus first, as a key sent before it
// has it reaches no window.
void PressInField(CRenameObjectDialog& dialog, int key)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    dialog.Edit()->SetFocus();
    wxUIActionSimulator().Char(key);
}

bool Retype(CRenameObjectDialog& dialog, const std::string& text, const std::string& shown)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    CXPOPUPEditTextCtrl* edit = dialog.Edit();
    edit->SetFocus();
    edit->SelectAll();
    wxUIActionSimulator().Text(text.c_str());
    for (int i = 0; i < 100 && FieldText(dialog) != shown; ++i)
        ui::PumpEvents(20);
    return FieldText(dialog) == shown;
}

std::string Pixel(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

TEST_P(RenameObjectDialogs, TypedNameWithinTheRulesAndTheRefusalFlash)
{
    CRenameObjectDialog dialog;
    dialog.SetTexts("Rename Device Manufacturer", "Acme\nCe nom existe d\xE9j\xE0.", "Acme");
    dialog.fieldRules = &StockEditFieldSpecs[EDITSPEC_NAME30];
    ASSERT_TRUE(Open(dialog));
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-rename-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    const wxColour frameRed(0xC0, 0x00, 0x00), flashRed(0xE0, 0x00, 0x00);
    std::string shown, message, caption, frameSeen, longTyped;
    int flashesSeen = 0;
    bool lookingForFlash = false;
    ui::CallbackTimer flashWatch([&] {
        CXPOPUPEditTextCtrl* edit = dialog.Edit();
        if (!lookingForFlash || !edit || edit->GetBackgroundColour() != flashRed)
            return;
        ui::PumpEvents(60);
        const wxImage shot = ui::testing::GrabScreen(file);
        if (shot.IsOk() && Pixel(shot, edit->GetScreenPosition() + wxPoint(3, edit->GetSize().y / 2)) ==
                               flashRed.GetAsString(wxC2S_HTML_SYNTAX)) {
            ++flashesSeen;
            lookingForFlash = false;
        }
    });
    flashWatch.StartEvery(10);

    Script script;
    script.Then(
        [&] { return dialog.IsShownOnScreen(); },
        [&] {
            shown = FieldText(dialog);
            caption = Output("xdotool getwindowname " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null");
            if (wxWindow* text = dialog.Control(IDC_RENAME_OLD_NAME))
                message = text->GetLabel().utf8_string();
            const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
            for (int attempt = 0; attempt < 50 && frameSeen != frameRed.GetAsString(wxC2S_HTML_SYNTAX); ++attempt) {
                dialog.Raise();
                ui::PumpEvents(20);
                const wxImage shot = ui::testing::GrabScreen(file);
                if (shot.IsOk())
                    frameSeen = Pixel(shot, origin + wxPoint(1, 1));
            }
        });
    // 31 characters typed: the field keeps 30.
    const std::string thirtyOne(31, 'x');
    script.Then([] { return true; }, [&] { return Retype(dialog, thirtyOne, std::string(30, 'x')); });
    script.Then([] { return true; },
                [&] {
                    longTyped = FieldText(dialog);
                    return Retype(dialog, "Acme ", "Acme ");
                });
    script.Then([] { return true; },
                [&] {
                    lookingForFlash = true;
                    wxUIActionSimulator().Char(WXK_RETURN);
                });
    script.Then([&] { return flashesSeen == 1; }, [&] { return Retype(dialog, "Acme2", "Acme2"); });
    // The typed name shows on screen in the dialog's edit colours.
    shot_look::Look typed;
    script.Then([] { return true; },
                [&] {
                    typed = shot_look::FieldTextOnScreen(dialog, *dialog.Edit(), file);
                    wxUIActionSimulator().Char(WXK_RETURN);
                });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    flashWatch.Stop();

    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(script.Done(), 6u);
    EXPECT_EQ(shown, "Acme");
    EXPECT_EQ(caption, "Rename Device Manufacturer");
    EXPECT_EQ(message, "Acme\nCe nom existe d\xC3\xA9j\xC3\xA0.");
    EXPECT_EQ(frameSeen, frameRed.GetAsString(wxC2S_HTML_SYNTAX));
    EXPECT_EQ(longTyped, std::string(30, 'x'));
    EXPECT_EQ(flashesSeen, 1);
    EXPECT_STREQ(dialog.name, "Acme2");
    EXPECT_EQ(shot_look::Html(typed.face),
              shot_look::Html(ui::FromColorRef(TheColorBrushTable().At(0, SCHEME_EDIT).back)));
    EXPECT_GE(typed.strongest, 3.0) << "ink " << shot_look::Html(typed.inkColour) << " on "
                                    << shot_look::Html(typed.face);
}

// The importers' form: one prompt object asked twice. The windows it makes are found by their
// caption as the X server holds it.
TEST_P(RenameObjectDialogs, OnePromptAsksTwiceWithNewTextsAndCancelKeepsTheName)
{
    RenameObjectPrompt prompt(nullptr, pack, IDD_RENAME, &StockEditFieldSpecs[EDITSPEC_NAME30]);
    std::vector<std::string> shown;
    // Acts on the prompt's window of the moment: the top-level dialog with that caption.
    auto current = [](const char* caption) -> CRenameObjectDialog* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<CRenameObjectDialog*>(window);
                dialog && dialog->IsShownOnScreen() && dialog->GetTitle().utf8_string() == caption)
                return dialog;
        return nullptr;
    };
    int step = 0;
    bool busy = false;
    std::chrono::steady_clock::time_point pressed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ui::CallbackTimer driver([&] {
        if (busy)
            return;
        // A test gone wrong never hangs: past the limit each prompt ends with Cancel.
        if (std::chrono::steady_clock::now() > deadline) {
            for (const char* caption : {"Rename Device Manufacturer", "Rename Device Model"})
                if (CRenameObjectDialog* d = current(caption)) {
                    ADD_FAILURE() << caption << " was not answered";
                    d->EndDialog(ui::IDCANCEL);
                }
            return;
        }
        busy = true;
        const auto now = std::chrono::steady_clock::now();
        if (CRenameObjectDialog* d = step == 0 ? current("Rename Device Manufacturer") : nullptr) {
            // The unchanged clashing name is the dialog's to accept; the caller asks again.
            if (FieldText(*d) == "Acme") {
                shown.push_back(FieldText(*d));
                ++step;
                pressed = now;
                PressInField(*d, WXK_RETURN);
            }
        } else if (CRenameObjectDialog* d = step == 1 ? current("Rename Device Manufacturer") : nullptr) {
            // Still open long after its Enter: the key was lost on a slow machine, so again.
            if (now - pressed > std::chrono::seconds(5)) {
                pressed = now;
                PressInField(*d, WXK_RETURN);
            }
        } else if (CRenameObjectDialog* m = step == 1 ? current("Rename Device Model") : nullptr) {
            if (FieldText(*m) == "Spot" && Retype(*m, "Other", "Other")) {
                shown.push_back(FieldText(*m));
                ++step;
                pressed = now;
                PressInField(*m, WXK_ESCAPE);
            }
        } else if (CRenameObjectDialog* m = step == 2 ? current("Rename Device Model") : nullptr) {
            if (now - pressed > std::chrono::seconds(5)) {
                pressed = now;
                PressInField(*m, WXK_ESCAPE);
            }
        }
        busy = false;
    });
    driver.StartEvery(40);
    char manufacturer[32] = "Acme";
    char model[32] = "Spot";
    EXPECT_EQ(
        prompt.Run("Rename Device Manufacturer", "Acme\nCe nom existe d\xE9j\xE0.", manufacturer, sizeof manufacturer),
        ui::IDOK);
    EXPECT_EQ(prompt.Run("Rename Device Model", "Spot\nCe nom existe d\xE9j\xE0.", model, sizeof model), ui::IDCANCEL);
    driver.Stop();
    EXPECT_EQ(shown, (std::vector<std::string>{"Acme", "Other"}));
    EXPECT_STREQ(manufacturer, "Acme");
    EXPECT_STREQ(model, "Spot");
}

// The prompt where it opens by itself, as its size class's own screen shows it: whole on the
// screen (in the own-screen runs), its red frame.
TEST_P(RenameObjectDialogs, ShowsWholeInItsFrameOnScreen)
{
    CRenameObjectDialog dialog;
    dialog.SetTexts("Rename Device Model", "Spot\nCe nom existe d\xE9j\xE0.", "Spot");
    dialog.fieldRules = &StockEditFieldSpecs[EDITSPEC_NAME30];
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CRenameObjectDialog::TEMPLATE_ENTRY]));
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-renameshot-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    const std::string frameRed = wxColour(0xC0, 0x00, 0x00).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    std::string frameSeen;
    wxRect onScreen;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    onScreen = dialog.GetScreenRect();
                    const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
                    for (int attempt = 0; attempt < 50 && frameSeen != frameRed; ++attempt) {
                        dialog.Raise();
                        ui::PumpEvents(20);
                        const wxImage shot = ui::testing::GrabScreen(file);
                        if (shot.IsOk())
                            frameSeen = Pixel(shot, origin + wxPoint(1, 1));
                    }
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    std::filesystem::remove(file);
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(frameSeen, frameRed);
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
}

TEST(RenameObjectDialogScreens, ShowsWholeOnEachSizeClasssOwnScreen)
{
    screentest::RunOnEachOwnScreen("RenameObjectDialogs.ShowsWholeInItsFrameOnScreen");
}

INSTANTIATE_TEST_SUITE_P(EveryClass, RenameObjectDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
