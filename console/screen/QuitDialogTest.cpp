// The quit dialog as an operator meets it, in every size class: its caption, the three choices
// with the first one selected, the keys given to the console again once it has gone, the choice
// taken with the arrow keys (its picture shown on screen) and Enter or Esc; the exit action it
// records.
#include "console/screen/QuitDialog.h"

#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "platform/testsupport/ShellOutput.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

constexpr int32_t kRestart = 815;  // an exit action set before the dialog

class QuitDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        pack.Unload();
        // LoadUiImages below reads the same bitmap and icon id tables that are handed over here,
        // so the pack is loaded first.
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(LoadUiImages(pack, bitmapIds.data(), iconIds.data()), 1);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so this can be reached without any images
        // loaded.
        ReleaseUiImages();
        PackDialogTest::TearDown();
    }

    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
};

// Colours are compared as "#RRGGBB" text, which makes a failed expectation readable.
std::string Html(const wxColour& colour)
{
    return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

std::string Pixel(const wxImage& shot, wxPoint p)
{
    // The text matches no colour, so a point off the screenshot fails the comparison instead of
    // reading outside the image.
    if (!shot.IsOk() || p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
        return "(outside)";
    return Html(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)));
}

// The picture's centre pixel as the bitmap of that choice holds it.
std::string PictureCentre(int choice, wxSize shown)
{
    const wxImage image = QuitPictureFor(choice, shown).ConvertToImage();
    // Each side takes the smaller of control and image: a control of 200 by 100 with an image of
    // 120 by 80 gives the point 60, 40.
    const wxPoint centre(std::min(shown.x, image.GetWidth()) / 2, std::min(shown.y, image.GetHeight()) / 2);
    return Pixel(image, centre);
}

// Also false when the application is no ui::UiApp; the test rules that case out before it relies
// on the answer.
bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

void Key(wxWindow& dialog, int key)
{
    // The simulator types into whichever window has the focus. The call waits until the dialog has
    // it, so the key cannot go elsewhere.
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    wxUIActionSimulator().Char(key);
}

// Each row opens a fresh dialog, presses Down the given number of times and then Enter or Esc. The
// Esc row moves down once first, so that an unchanged exit action proves the choice was dropped
// and not merely never made.
TEST_P(QuitDialogs, TheChoiceTakenWithTheKeysIsTheExitActionAndEscKeepsTheOldOne)
{
    const struct {
        int downs;
        int key;
        int result;
        int32_t action;
    } rows[] = {
        {0, WXK_RETURN, ui::IDOK, 800},
        {1, WXK_RETURN, ui::IDOK, 803},
        {2, WXK_RETURN, ui::IDOK, 802},
        {1, WXK_ESCAPE, ui::IDCANCEL, kRestart},
    };
    // The process id and the size class suffix keep test processes running side by side from
    // overwriting each other's screenshot.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-quit-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
            .string();
    const std::string frameRed = Html(wxColour(0xC0, 0x00, 0x00));
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    ASSERT_NE(app, nullptr);
    app->SetConsoleKeysEnabled(true);  // as the main dialog leaves them
    std::vector<std::string> picturesSeen;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.downs) + " down, key " + std::to_string(row.key));
        // Declared before the dialog, which holds a reference to it, and reset for each row so
        // that no earlier result can pass for this one.
        int32_t exitAction = kRestart;
        CQuitDialog dialog(exitAction);
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CQuitDialog::TEMPLATE_ENTRY]));
        screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
        auto* combo = dialog.Control<wxComboBox>(IDC_QUIT_CHOICE);
        wxWindow* picture = dialog.Control(IDC_QUIT_PICTURE);
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(picture, nullptr);
        std::string caption, frameSeen, pictureSeen, pictureWanted;
        std::vector<std::string> texts;
        // Neither an index nor the -1 of no selection, so the check below fails if the first step
        // did not run. keysWhileOpen starts as true for the same reason.
        int firstSelection = -2;
        bool keysWhileOpen = true;
        Script script;
        // The steps capture the locals of this pass by reference, so they must run before the pass
        // ends; RunModal returns and the script is stopped within it.
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] {
                        caption = platform::testing::ShellOutput(
                            "xdotool getwindowname " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null");
                        // The command's output ends in a newline that is not part of the caption.
                        while (!caption.empty() && caption.back() == '\n')
                            caption.pop_back();
                        for (unsigned i = 0; i < combo->GetCount(); ++i)
                            texts.push_back(combo->GetString(i).utf8_string());
                        firstSelection = combo->GetSelection();
                        keysWhileOpen = ConsoleKeysOn();
                    });
        // i is captured by value, because the loop has moved on by the time the step runs.
        for (int i = 0; i < row.downs; ++i)
            script.Then([] { return true; },
                        [&, i] {
                            // The dialog opens with the focus on its OK button, so the combo needs
                            // it before Down can change the choice.
                            combo->SetFocus();
                            Key(dialog, WXK_DOWN);
                            // The key arrives as an event, so up to 100 rounds of pumping wait for
                            // the picture to change. The picture starts at 0, hence the first Down
                            // leads to 1.
                            for (int t = 0; t < 100 && dialog.PictureShown() != i + 1; ++t)
                                ui::PumpEvents(20);
                            return dialog.PictureShown() == i + 1;
                        });
        // The frame and the chosen picture as the X server shows them.
        script.Then([] { return true; },
                    [&] {
                        // PictureShown is -1 until a picture was chosen; the bound keeps the index
                        // into quit valid.
                        const int choice = std::max(dialog.PictureShown(), 0);
                        pictureWanted = PictureCentre(choice, picture->GetSize());
                        const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
                        const wxSize size = picture->GetSize();
                        const wxPoint centre =
                            picture->GetScreenPosition() +
                            wxPoint(std::min(size.x, TheUiImageTable().quit[choice]->GetWidth()) / 2,
                                    std::min(size.y, TheUiImageTable().quit[choice]->GetHeight()) / 2);
                        // Painting lags behind the events, so the screen is grabbed up to 50 times
                        // until both pixels match. If they do not, the last values seen go into
                        // the expectations below. Raising the dialog each time keeps other windows
                        // from covering it.
                        for (int attempt = 0; attempt < 50 && (frameSeen != frameRed || pictureSeen != pictureWanted);
                             ++attempt) {
                            dialog.Raise();
                            ui::PumpEvents(20);
                            const wxImage shot = ui::testing::GrabScreen(file);
                            frameSeen = Pixel(shot, origin + wxPoint(1, 1));
                            pictureSeen = Pixel(shot, centre);
                        }
                        // Sent last, because it closes the dialog and nothing could be grabbed
                        // after it.
                        Key(dialog, row.key);
                    });
        script.Start(dialog);
        const int result = dialog.RunModal();
        script.Stop();
        // One step for the opening, one for each Down and one for the screenshot: a row with 2
        // downs makes 4.
        EXPECT_EQ(script.Done(), static_cast<size_t>(row.downs) + 2);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(exitAction, row.action);
        EXPECT_EQ(caption, "Brevantor    -    Quit");
        EXPECT_EQ(texts, (std::vector<std::string>{"Quit Brevantor", "Quit Brevantor    &    Power Off System",
                                                   "Quit Brevantor    &    Reboot System"}));
        EXPECT_EQ(firstSelection, 0);
        EXPECT_FALSE(keysWhileOpen);
        EXPECT_EQ(frameSeen, frameRed);
        EXPECT_EQ(pictureSeen, pictureWanted);
        // The dialog object outlives its modal run, so the picture can still be asked for after
        // Enter or Esc.
        EXPECT_EQ(dialog.PictureShown(), row.downs);
        picturesSeen.push_back(pictureSeen);
    }
    // The three pictures tell the choices apart where they were looked at.
    EXPECT_NE(picturesSeen[0], picturesSeen[1]);
    // The first three rows stand at pictures 0, 1 and 2. The Esc row shows picture 1 again and is
    // left out.
    EXPECT_NE(picturesSeen[1], picturesSeen[2]);
    // Checked after the loop, when the last row's dialog has been destroyed as well.
    EXPECT_TRUE(ConsoleKeysOn());
    std::filesystem::remove(file);
}

// Without a pack nothing opens and nothing is recorded; a runner put in its place answers.
TEST(QuitDialogRun, WithoutAPackItCancelsAndARunnerAnswersInItsPlace)
{
    int32_t action = kRestart;
    EXPECT_EQ(RunQuitDialog(nullptr, nullptr, IDD_QUIT, action), ui::IDCANCEL);
    EXPECT_EQ(action, kRestart);
    SetQuitDialogRunner([](wxWindow*, int32_t& exitAction) {
        exitAction = 803;
        // The cast makes the lambda's return type int, which it needs to convert to a
        // QuitDialogRunner.
        return int(ui::IDOK);
    });
    EXPECT_EQ(RunQuitDialog(nullptr, nullptr, IDD_QUIT, action), ui::IDOK);
    // The runner is global to the process, so it is removed before later tests can meet it.
    SetQuitDialogRunner(nullptr);
    EXPECT_EQ(action, 803);
}

// Runs the fixture's test once for each entry of kPackCases and names each run after its case.
INSTANTIATE_TEST_SUITE_P(EveryClass, QuitDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
