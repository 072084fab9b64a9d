// "Device Personality / Template Editor" as an operator meets it, in every size class: the list,
// the fields and the parameter list's columns as it opens (console keys off), then clicks and
// typing through the X server: Copy, New Device, the names and count typed and Enter (Set), Paste,
// Add (the new template selected at its sorted place), Set again (the name is taken), Delete (line
// 0 selected), Save Now (the library file written only then, the status line with the new time),
// and Escape. The parameter list's ground is checked on screen.
#include "console/views/devicetemplates/DeviceTemplateDialog.h"

#include "console/core/UiWait.h"
#include "console/devices/DeviceTemplateFiles.h"
#include "console/devices/testsupport/TestTemplates.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/FieldInk.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/screen/testsupport/ToolkitAnimations.h"
#include "console/setup/DeviceAddressing.h"
#include "console/views/devicetemplates/TemplateParameterPopup.h"
#include "console/views/devicetemplates/testsupport/TemplateWindowInput.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Panelkit's unpacking, linked from its static part.
extern "C" int EXTT_UnzipDirectoryTree(const char* archivePath, const char* destinationPath);

namespace {

namespace fs = std::filesystem;
using namespace facepack;
using Script = screentest::ModalScript;

// Answers false too when the application object is not a UiApp, so a test that expects the keys on
// also proves that the right application is running.
bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

// Gives a test its own library of two templates and a folder of its own, for the size class named
// by the parameter. The library's entries live in the show tables held by areas.
class DeviceTemplateDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base set-up may skip or fail. Returning here leaves the folder name empty and may
        // leave the tables unallocated, and TearDown tests for both.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Turned on first, so that a test can see the dialog turn them off.
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
        if (!areas.deviceTemplates) {
            ASSERT_TRUE(AllocateShowTableAreas(areas));
        }
        // The process id and the size class's suffix keep runs side by side out of each other's
        // files.
        folder = ::testing::TempDir() + "/tpldlg-" + std::to_string(getpid()) + GetParam().suffix;
        fs::remove_all(folder);
        fs::create_directories(folder);
        InitDeviceTemplateLibrary(library, areas.deviceTemplates, folder.c_str(), TEST_TEMPLATE_VERSION);
        // These boxes write a line instead of opening a window. The lines are shared between
        // tests, so they are cleared here.
        library.boxes = TestTemplateBoxes::Boxes();
        TestTemplateBoxes::Lines().clear();
        ASSERT_EQ(AddDeviceTemplate(library, TestWash("Zeta", "A")), 1);
        ASSERT_EQ(AddDeviceTemplate(library, TestWash("acme", "Beam")), 1);
        SortDeviceTemplateLibrary(library);
    }
    void TearDown() override
    {
        PackDialogTest::TearDown();
        // An empty name means that SetUp stopped early and made no folder.
        if (!folder.empty())
            fs::remove_all(folder);
        if (areas.deviceTemplates)
            FreeShowTableAreas(areas);
    }

    ShowTableAreas areas{};
    DeviceTemplateLibrary library;
    std::string folder;
};

using templatetest::ClickUntil;
using templatetest::Reached;
using templatetest::Text;

// Replaces a field's text as typed keys would; true once the field shows it.
bool Retype(CDeviceTemplateDialog& dialog, int id, const std::string& text)
{
    return templatetest::Retype(dialog, dialog.Field(id), text);
}

std::string Line(CDeviceTemplateDialog& dialog, int line)
{
    wxListBox* list = dialog.Library();
    return line >= 0 && line < static_cast<int>(list->GetCount()) ? list->GetString(line).utf8_string() : "<none>";
}

std::string Cell(CDeviceTemplateDialog& dialog, int row, int column)
{
    CXReportList* list = dialog.Parameters();
    return row < list->GetItemCount() ? list->GetItemText(row, column).utf8_string() : "<none>";
}

std::string Status(CDeviceTemplateDialog& dialog)
{
    wxWindow* status = dialog.Control(IDC_TEMPLATE_STATUS);
    return status ? status->GetLabel().utf8_string() : "<none>";
}

// New Device, "Acme", "Spot" and "3" typed, Enter (Set): three empty rows.
void ThenNewSpotOfThreeParameters(Script& script, CDeviceTemplateDialog& dialog)
{
    // Adds five steps to the script, which counts them in Done(). A step is a condition and an
    // action, and an action that answers false is tried again. The steps run later, inside
    // RunModal, and refer to the caller's dialog, which must live until then.
    script.Then([] { return true; },
                [&] {
                    // Clearing the manufacturer is the sign that New Device ran, so the click is
                    // repeated until the field is empty.
                    return ClickUntil(dialog, IDC_TEMPLATE_NEW,
                                      [&] { return Text(dialog.Field(IDC_TEMPLATE_MANUFACTURER)).empty(); });
                });
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_TEMPLATE_MANUFACTURER, "Acme"); });
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_TEMPLATE_MODEL, "Spot"); });
    script.Then([] { return true; }, [&] { return Retype(dialog, IDC_TEMPLATE_COUNT, "3"); });
    script.Then([] { return true; },
                [&] {
                    // Return reaches OnOK, which runs Set. Three rows with an empty type cell show
                    // that the count was taken and the parameters start blank.
                    wxUIActionSimulator().Char(WXK_RETURN);
                    return Reached(
                        [&] { return dialog.Parameters()->GetItemCount() == 3 && Cell(dialog, 0, 1).empty(); });
                });
}

TEST_P(DeviceTemplateDialogs, OpensOnTheLibraryAndEditsItThroughRealInput)
{
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass);
    // Creating the dialog already runs OnInitDialog, so the checks up to the script need no window
    // on screen.
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    EXPECT_FALSE(ConsoleKeysOn());
    EXPECT_EQ(dialog.GetTitle().utf8_string(), "Device Personality / Template Editor");
    EXPECT_FALSE(dialog.Control(IDC_TEMPLATE_UP)->IsShown());
    EXPECT_FALSE(dialog.Control(IDC_TEMPLATE_DOWN)->IsShown());
    EXPECT_FALSE(dialog.Control(IDC_TEMPLATE_PASTE)->IsEnabled());
    std::vector<int> widths, expectedWidths;
    for (std::size_t c = 0; c < CDeviceTemplateDialog::COLUMN_WIDTHS.size(); ++c) {
        // Compared as whole lists, so a failure prints all six widths together.
        widths.push_back(dialog.Parameters()->GetColumnWidth(static_cast<int>(c)));
        expectedWidths.push_back(ScaleDialogWidth(CDeviceTemplateDialog::COLUMN_WIDTHS[c], GetParam().sizeClass));
    }
    EXPECT_EQ(widths, expectedWidths);
    // The dash stands where the time of the last save will be, as this library has not been saved
    // yet.
    EXPECT_EQ(Status(dialog), "Local Library Modified :        -    2 devices");
    EXPECT_EQ(Line(dialog, 0), "acme < Beam");
    EXPECT_EQ(Line(dialog, 1), "Zeta < A");
    EXPECT_EQ(dialog.SelectedLine(), 0);
    EXPECT_EQ(Text(dialog.Field(IDC_TEMPLATE_MANUFACTURER)), "acme");
    // Row 1 is the second parameter and column 2 its mode.
    EXPECT_EQ(Cell(dialog, 1, 2), "L F 16bC");

    const std::string shotFile =
        (fs::temp_directory_path() / ("brv-tpldlg-" + std::to_string(getpid()) + GetParam().suffix + ".png")).string();
    std::string ground;
    const std::string libraryFile = folder + "/" + DEVICE_LIBRARY_FILE_NAME;
    // Starts as true, so the check at the end fails if the step that reads it never ran.
    bool fileBeforeSave = true;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    // The parameter list's ground below its rows, polled until the list is drawn.
                    ground = templatetest::ListGroundOnScreen(dialog, *dialog.Parameters(), shotFile, "#303030");
                });
    script.Then([] { return true; },
                [&] {
                    // Paste is off until a copy succeeds, so its being enabled proves that Copy
                    // took the four parameters of "acme < Beam".
                    return ClickUntil(dialog, IDC_TEMPLATE_COPY,
                                      [&] { return dialog.Control(IDC_TEMPLATE_PASTE)->IsEnabled(); });
                });
    ThenNewSpotOfThreeParameters(script, dialog);
    // The new template has three parameters, so it gets the first three of the four copied; the
    // first is "Dimmer".
    script.Then([] { return true; },
                [&] { return ClickUntil(dialog, IDC_TEMPLATE_PASTE, [&] { return Cell(dialog, 0, 1) == "Dimmer"; }); });
    script.Then([] { return true; },
                [&] { return ClickUntil(dialog, IDC_TEMPLATE_ADD, [&] { return library.templateCount == 3; }); });
    // The names still in the fields now belong to the template just added, so Set warns instead of
    // clearing the rows.
    script.Then(
        [] { return true; },
        [&] { return ClickUntil(dialog, IDC_TEMPLATE_SET, [&] { return !TestTemplateBoxes::Lines().empty(); }); });
    script.Then([] { return true; },
                [&] {
                    // Read before Delete and before Save Now: Add alone must not have written the
                    // library file.
                    fileBeforeSave = fs::exists(libraryFile);
                    return ClickUntil(dialog, IDC_TEMPLATE_DELETE, [&] { return library.templateCount == 2; });
                });
    script.Then([] { return true; },
                [&] {
                    // The status line gains an "@" once the library has been saved. SaveNow blanks
                    // the line for a moment first, so the new text is waited for.
                    return ClickUntil(dialog, IDC_TEMPLATE_SAVE,
                                      [&] { return Status(dialog).find("@") != std::string::npos; });
                });
    script.Then([] { return true; }, [&] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    std::vector<std::string> afterAdd;
    int selectedAfterAdd = -1, selectedAfterDelete = -1;
    // What the lists showed after Add and after Delete, taken as the script gets there.
    ui::CallbackTimer watch([&] {
        // Taken once, at the first tick that sees three templates. The steps go on to delete the
        // template again, so looking after the run would be too late.
        if (afterAdd.empty() && library.templateCount == 3) {
            afterAdd = {Line(dialog, 0), Line(dialog, 1), Line(dialog, 2)};
            selectedAfterAdd = dialog.SelectedLine();
        }
        // Needs the snapshot after Add first, since the library also holds two templates before
        // Add.
        if (!afterAdd.empty() && selectedAfterDelete < 0 && library.templateCount == 2)
            selectedAfterDelete = dialog.SelectedLine();
    });
    watch.StartEvery(10);
    // Started before RunModal, which returns only when the dialog has ended.
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    watch.Stop();

    EXPECT_EQ(result, ui::IDCANCEL);
    // Eight steps of this test and the five of the new template. A smaller number means that the
    // script stopped on the way.
    EXPECT_EQ(script.Done(), 13u);
    EXPECT_EQ(ground, "#303030");
    // "Acme < Spot" falls between the others because the case of the manufacturer is ignored and
    // the model then decides: "Beam" before "Spot".
    EXPECT_EQ(afterAdd, (std::vector<std::string>{"acme < Beam", "Acme < Spot", "Zeta < A"}));
    EXPECT_EQ(selectedAfterAdd, 1);
    // One line only: the warning from the second Set. Add, Delete and Save Now opened no box.
    EXPECT_EQ(TestTemplateBoxes::Lines(), std::vector<std::string>{"box:warn:\\nNom de Device d\xE9j\xE0 utilis\xE9."});
    EXPECT_EQ(selectedAfterDelete, 0);
    EXPECT_FALSE(fileBeforeSave);
    // The file grows by one whole record for a template, so its size shows that two were written
    // and that the deleted one was not.
    EXPECT_EQ(fs::file_size(libraryFile), 84u + 2u * sizeof(DeviceTemplateRecord));
    // Delete took the selected "Acme < Spot".
    EXPECT_STREQ(library.templates[0].model, "Beam");
    EXPECT_STREQ(library.templates[1].model, "A");
}

// The names and the count typed through the X server show in the dialog's edit colours: grey text
// on the edits' dark blue, read on screen inside each field (the fields' own description gives black
// on black, which the dialog's colours stand over).
TEST_P(DeviceTemplateDialogs, TypedNamesAndCountShowInTheEditColours)
{
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    const std::string shotFile =
        (fs::temp_directory_path() / ("brv-tplink-" + std::to_string(getpid()) + GetParam().suffix + ".png")).string();
    const int fields[] = {IDC_TEMPLATE_MANUFACTURER, IDC_TEMPLATE_MODEL, IDC_TEMPLATE_COUNT};
    std::vector<shot_look::Look> looks;
    Script script;
    // Typed through the same steps as in the first test, so the fields hold text that came from
    // the keyboard and not from a call.
    ThenNewSpotOfThreeParameters(script, dialog);
    script.Then([] { return true; },
                [&] {
                    // The three fields are read in the step that also sends Escape, while the
                    // dialog is still on screen.
                    for (int id : fields)
                        looks.push_back(shot_look::FieldTextOnScreen(dialog, *dialog.Field(id), shotFile));
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    std::filesystem::remove(shotFile);

    const ColorBrush& edit = TheColorBrushTable().At(0, SCHEME_EDIT);
    // The run must stop here if a look is missing, as the loop below pairs the looks with the
    // field ids by index.
    ASSERT_EQ(looks.size(), 3u);
    for (std::size_t f = 0; f < looks.size(); ++f) {
        SCOPED_TRACE(fields[f]);
        EXPECT_EQ(shot_look::Html(looks[f].face), shot_look::Html(ui::FromColorRef(edit.back)));
        EXPECT_GE(looks[f].strongest, 3.0)
            << "ink " << shot_look::Html(looks[f].inkColour) << " on " << shot_look::Html(looks[f].face);
        // An empty ink area would mean that no text was found in the field, whatever the colours
        // say.
        EXPECT_FALSE(looks[f].ink.IsEmpty());
    }
}

// The dialog as its size class's own screen shows it (BREVANTOR_OWN_SCREEN names that screen, as the
// screen-size runs below set it): whole on the screen, its red frame, the library list's and the
// parameter list's grounds at their computed places, and a parameter row's ground and ink.
TEST_P(DeviceTemplateDialogs, ShowsWholeInItsColoursOnScreen)
{
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    const std::string shotFile =
        (fs::temp_directory_path() / ("brv-tplshot-" + std::to_string(getpid()) + GetParam().suffix + ".png")).string();
    const auto html = [](uint32_t colorRef) { return shot_look::Html(ui::FromColorRef(colorRef)); };
    // Palette entry 12 is the number the dialog passes to InitDialogFrame.
    const std::string frameWanted = html(FramePalette[12]);
    const std::string libraryWanted = html(TheColorBrushTable().At(0, SCHEME_LISTBOX).back);
    std::string frame, libraryGround, parameterGround;
    templatetest::RowColours parameterRow;
    wxRect onScreen;
    Script script;
    script.Then(
        [&] { return dialog.IsShownOnScreen(); },
        [&] {
            onScreen = dialog.GetScreenRect();
            // The point one pixel in from the client area's corner lies on the frame's edge. The
            // wanted colour is passed along so that the reading can wait until it appears.
            frame = templatetest::ColourOnScreen(dialog, dialog.ClientToScreen(wxPoint(1, 1)), shotFile, frameWanted);
            libraryGround = templatetest::ListGroundOnScreen(dialog, *dialog.Library(), shotFile, libraryWanted);
            parameterGround = templatetest::ListGroundOnScreen(dialog, *dialog.Parameters(), shotFile, "#303030");
            parameterRow = templatetest::RowColoursOnScreen(dialog, *dialog.Parameters(), 2, shotFile, "#303030");
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    std::filesystem::remove(shotFile);

    EXPECT_EQ(script.Done(), 1u);
    // Checked only when the run has a screen of its own, because a display shared by the classes
    // need not have the size this class is made for.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
    // Compared as colour texts, so a failure prints the colour found beside the one wanted.
    EXPECT_EQ(frame, frameWanted);
    EXPECT_EQ(libraryGround, libraryWanted);
    EXPECT_EQ(parameterGround, "#303030");
    // A parameter's row: A0 A0 A0 on 30 30 30 (the smallest font's strokes may stop a step short of
    // their ink; never past it).
    EXPECT_EQ(parameterRow.ground, "#303030");
    EXPECT_TRUE(parameterRow.ink == "#a0a0a0" || parameterRow.ink == "#9f9f9f" || parameterRow.ink == "#9e9e9e")
        << parameterRow.ink;
}

// The same on each size class's own screen, with the pack of that class.
TEST(DeviceTemplateDialogScreens, ShowsWholeOnEachSizeClasssOwnScreen)
{
    // The test is picked by its name as text, which the compiler cannot check: renaming that test
    // means changing this string too.
    screentest::RunOnEachOwnScreen("DeviceTemplateDialogs.ShowsWholeInItsColoursOnScreen");
}

TEST_P(DeviceTemplateDialogs, ConsoleKeysComeBackWhenItCloses)
{
    {
        // The inner block ends the dialog's life before the keys are looked at again, as it is the
        // destructor that turns them on.
        CDeviceTemplateDialog dialog(library, GetParam().sizeClass);
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
        EXPECT_FALSE(ConsoleKeysOn());
    }
    EXPECT_TRUE(ConsoleKeysOn());
    // A count of zero makes the library empty for the dialog, though the old records still lie in
    // its table.
    library.templateCount = 0;
    CDeviceTemplateDialog empty(library, GetParam().sizeClass);
    ASSERT_TRUE(empty.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    EXPECT_EQ(Status(empty), "Local Library Modified :        -    0 devices");
    // No line, no selection and blank fields: LoadSelected falls back to an empty record when no
    // line is selected.
    EXPECT_EQ(empty.Library()->GetCount(), 0u);
    EXPECT_TRUE(Text(empty.Field(IDC_TEMPLATE_MANUFACTURER)).empty());
}

// Ctrl+double click on a parameter row: the erase menu, chosen by the keyboard (Down until the
// entry is lit, then Return; the menu runs a loop of its own from the list's handler). Erase
// empties that parameter and its row but the number; Erase All every parameter of the template.
TEST_P(DeviceTemplateDialogs, CtrlDoubleClickErasesOneParameterThenAll)
{
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    // The loops below read four rows and four records, so the test stops here if the template has
    // another count.
    ASSERT_EQ(dialog.Working().parameterCount, 4);
    templatetest::MenuWatch menu(dialog);
    auto last = std::chrono::steady_clock::time_point{};
    // Selects the row by a plain click, then double-clicks it with Ctrl held; again every two
    // seconds until the menu is open.
    bool ctrlHeld = false;
    // The list reads Ctrl as it takes the double click: the key goes up only once the menu is
    // open (or before the next try).
    auto releaseCtrl = [&] {
        // The flag pairs each key-up with a key-down sent from here, so the function can be called
        // at any time.
        if (ctrlHeld)
            wxUIActionSimulator().KeyUp(WXK_CONTROL);
        ctrlHeld = false;
    };
    auto openMenu = [&](int row) {
        if (menu.Open())
            return true;
        // Gives the last double click two seconds to bring up the menu before another is sent.
        if (std::chrono::steady_clock::now() - last < std::chrono::seconds(2))
            return false;
        CXReportList& list = *dialog.Parameters();
        wxRect cell;
        list.GetSubItemRect(row, 1, cell);
        dialog.Raise();
        // The keys are sent to the window that has the focus, so the dialog is given it first; the
        // timeout keeps a stuck call from hanging the test.
        std::system(
            ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null")
                .c_str());
        releaseCtrl();
        wxUIActionSimulator sim;
        // Aims six pixels in from the left edge of the type cell, at half its height.
        sim.MouseMove(list.ClientToScreen(cell.GetPosition() + wxPoint(6, cell.height / 2)));
        ui::PumpEvents(30);
        // The dialog's command uses the selected row, so a try that finds another row selected
        // only selects the right one. The double click follows on a later try.
        if (list.SelectedRow() != row) {
            sim.MouseClick();
            Reached([&] { return list.SelectedRow() == row; });
            return false;
        }
        // Stamped only for a real double click, so the try that merely selects the row is not
        // followed by the two-second wait.
        last = std::chrono::steady_clock::now();
        sim.KeyDown(WXK_CONTROL);
        ctrlHeld = true;
        sim.MouseDblClick();
        return false;
    };
    // Ctrl goes up before the menu's keys are sent, so that they arrive as plain Down and Return.
    auto choose = [&](int command) {
        releaseCtrl();
        return menu.Choose(command);
    };
    std::vector<std::string> afterErase, afterEraseAll;
    bool nameCellEmptyOnScreen = false;
    const std::string shotFile =
        (fs::temp_directory_path() / ("brv-tplerase-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
            .string();
    // Reads four rows of six cells into one list, so the cell of a row and column stands at row *
    // 6 + column.
    auto rows = [&] {
        std::vector<std::string> cells;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column)
                cells.push_back(Cell(dialog, row, column));
        return cells;
    };
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, [&] { return openMenu(1); });
    script.Then([] { return true; },
                [&] { return choose(CDeviceTemplateDialog::MenuItemOf(CDeviceTemplateDialog::ID_ERASE_PARAMETER)); });
    // Waits on the record, not on the table, and takes the cells before the menu opens a second
    // time.
    script.Then([&] { return dialog.Working().parameters[1].kind == 0; },
                [&] {
                    afterErase = rows();
                    return openMenu(1);
                });
    script.Then(
        [] { return true; },
        [&] { return choose(CDeviceTemplateDialog::MenuItemOf(CDeviceTemplateDialog::ID_ERASE_ALL_PARAMETERS)); });
    // The last of the four parameters being empty shows that Erase All went to the end and did not
    // stop at the selected row.
    script.Then(
        [&] { return dialog.Working().parameters[3].kind == 0; },
        [&] {
            afterEraseAll = rows();
            // On screen: the name cell of row 3 (not selected) is list ground only, polled
            // until the list has drawn its rows again.
            CXReportList& list = *dialog.Parameters();
            wxRect cell;
            list.GetSubItemRect(2, 1, cell);
            // Three pixels are left out on each side, because the table draws rules between its
            // cells and they would not match the ground.
            const wxRect inside(list.ClientToScreen(cell.GetPosition()) + wxPoint(3, 3), cell.GetSize() - wxSize(6, 6));
            // Fifty tries of 20 ms give the list at least a second to draw. A failed grab counts
            // as a try.
            for (int attempt = 0; attempt < 50 && !nameCellEmptyOnScreen; ++attempt) {
                ui::PumpEvents(20);
                const wxImage shot = ui::testing::GrabScreen(shotFile);
                if (!shot.IsOk())
                    continue;
                bool ground = true;
                // Both loops end at the first pixel of another colour, so one left-over stroke of
                // the name is enough to try again.
                for (int y = inside.y; ground && y < inside.GetBottom(); ++y)
                    for (int x = inside.x; ground && x < inside.GetRight(); ++x)
                        ground = shot.GetRed(x, y) == 0x30 && shot.GetGreen(x, y) == 0x30 && shot.GetBlue(x, y) == 0x30;
                nameCellEmptyOnScreen = ground;
            }
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    // If the script stopped with Ctrl held, the key would stay down on the display for the tests
    // that follow.
    releaseCtrl();
    fs::remove(shotFile);
    EXPECT_EQ(script.Done(), 5u);
    EXPECT_TRUE(nameCellEmptyOnScreen);
    ASSERT_EQ(afterErase.size(), 24u);
    // Index 6 is row 1, column 0: the row number, which erasing must keep.
    EXPECT_EQ(afterErase[6], "2");
    for (int column = 1; column < 6; ++column)
        EXPECT_EQ(afterErase[6 + column], "") << "column " << column;
    EXPECT_NE(afterErase[1], "");  // the rows around it stay
    // Index 13 is row 2, column 1, the name just below the erased row; index 1 above is the name
    // of row 0.
    EXPECT_NE(afterErase[13], "");
    ASSERT_EQ(afterEraseAll.size(), 24u);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(afterEraseAll[row * 6], std::to_string(row + 1));
        for (int column = 1; column < 6; ++column)
            EXPECT_EQ(afterEraseAll[row * 6 + column], "") << "row " << row << " column " << column;
    }
    // Compared byte by byte, so a field of the record that has no column in the table must be
    // empty as well.
    DeviceParameterRecord empty{};
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ(std::memcmp(&dialog.Working().parameters[a], &empty, sizeof empty), 0) << "parameter " << a;
}

// A plain double click on a parameter row opens the parameter popup on it; its OK fills the row
// and the partner row of a 16-bit pair, and the list has the focus again.
TEST_P(DeviceTemplateDialogs, PlainDoubleClickEditsAParameterInThePopup)
{
    // The pack is passed here because without it a plain double click opens nothing.
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass, &pack);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    CXReportList& list = *dialog.Parameters();
    // The popup is a local of the dialog's own method and is gone once it closes. Each step
    // therefore looks it up among the open windows instead of keeping a pointer.
    auto openPopup = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CPopupDevTemplParam*>(window); popup && popup->IsShownOnScreen())
                return popup;
        return static_cast<CPopupDevTemplParam*>(nullptr);
    };
    std::vector<std::string> emptyRow, rows;
    bool listFocused = false;
    templatetest::Retried tries;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, [] {});
    ThenNewSpotOfThreeParameters(script, dialog);
    script.Then([] { return true; },
                [&] {
                    // Kept before the popup can change anything: the row as Set left it, with only
                    // its number.
                    emptyRow = {Cell(dialog, 0, 0), Cell(dialog, 0, 1), Cell(dialog, 0, 2), Cell(dialog, 0, 5)};
                    return tries.Until([&] { return openPopup() != nullptr; },
                                       [&] {
                                           templatetest::DoubleClickCell(dialog, list, 0, 1,
                                                                         [&] { return list.SelectedRow() == 0; });
                                       });
                });
    script.Then([] { return true; },
                [&] {
                    CPopupDevTemplParam* popup = openPopup();
                    return popup &&
                           templatetest::ChooseEntry(*popup, *popup->List(IDC_PARAM_KIND), PARAM_KIND_PAN, [&] {
                               // The precedence list moving to its LTP entry shows that the popup
                               // has taken in the new kind.
                               return popup->List(IDC_PARAM_PRECEDENCE)->GetSelection() == PRECEDENCE_LTP;
                           });
                });
    script.Then([] { return true; },
                [&] {
                    CPopupDevTemplParam* popup = openPopup();
                    // The 16-bit fields appear only after the coarse size is taken, and the next
                    // steps type into them.
                    return popup &&
                           templatetest::ChooseEntry(*popup, *popup->List(IDC_PARAM_SIZE), SIZE_16BIT_COARSE,
                                                     [&] { return popup->Field(IDC_PARAM_WORD_MIN)->IsShown(); });
                });
    // The id and the text are captured by value, as the loop's variables are gone when the steps
    // run.
    for (auto [id, text] : {std::pair{IDC_PARAM_WORD_MIN, "0"}, std::pair{IDC_PARAM_WORD_MAX, "65535"},
                            std::pair{IDC_PARAM_WORD_HOME, "32768"}})
        script.Then([] { return true; },
                    [&, id, text] {
                        CPopupDevTemplParam* popup = openPopup();
                        return popup && templatetest::Retype(*popup, popup->Field(id), text);
                    });
    script.Then([] { return true; },
                [&] {
                    CPopupDevTemplParam* popup = openPopup();
                    if (!popup)
                        return false;
                    wxUIActionSimulator().Char(WXK_RETURN);
                    ui::PumpEvents(20);
                    return popup->HasEnded();
                });
    // Waits for the second row, which nobody edited directly: its name appears only if the partner
    // of the coarse parameter was filled too.
    script.Then([&] { return openPopup() == nullptr && Cell(dialog, 1, 1) == "Pan Fine"; },
                [&] {
                    for (int row = 0; row < 2; ++row)
                        for (int column = 1; column < 6; ++column)
                            rows.push_back(Cell(dialog, row, column));
                    // The dialog gives the table the focus after the popup has closed, which may
                    // take a moment, so it is waited for.
                    listFocused = Reached([&] { return wxWindow::FindFocus() == &list; });
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    // One step for the window, five for the new template and eight for the popup and its result.
    EXPECT_EQ(script.Done(), 14u);
    EXPECT_EQ(emptyRow, (std::vector<std::string>{"1", "", "", ""}));
    // The 16-bit values split into high and low bytes: 65535 gives 255 and 255, and 32768 is 128 *
    // 256 + 0, so the coarse home is 128 and the fine home 0.
    EXPECT_EQ(rows, (std::vector<std::string>{"Pan", "L F 16bC", "0", "255", "128", "Pan Fine", "L F 16bF", "0", "255",
                                              "0"}));
    EXPECT_TRUE(listFocused);
    EXPECT_EQ(dialog.Working().parameters[1].kind, PARAM_KIND_PAN_FINE);
    // The pair takes parameters 0 and 1 only, so the third stays empty.
    EXPECT_EQ(dialog.Working().parameters[2].kind, 0);
}

// The file boxes as the "=" menu's commands run them: each asked box is kept as a line, and the
// next answer given (an empty one cancels).
struct FakeFileBoxes {
    std::vector<std::string> asked;
    std::vector<std::string> answers;
    // The information box is a plain function pointer and cannot carry an object, so this is
    // static and writes to the shared lines.
    static int Info(const char* text)
    {
        TestTemplateBoxes::Lines().push_back(TestTemplateBoxes::Line("info", text));
        return 1;
    }
    TemplateFileServices Services(const std::string& documents)
    {
        TemplateFileServices files;
        // The function keeps a pointer to this object, which must therefore outlive the dialog
        // that was given the services.
        files.fileBox = [this](TemplateFileServices::Box box, const char* title, const char*, const std::string& folder,
                               const char* extension, std::string& path) {
            asked.push_back(std::string(box == TemplateFileServices::Box::Save ? "save:" : "open:") + title + ":" +
                            folder + ":" + extension);
            // Having no answers left counts as a cancelled box, so an unexpected extra box shows
            // up in the list of those asked and changes nothing else.
            if (answers.empty())
                return false;
            path = answers.front();
            answers.erase(answers.begin());
            return !path.empty();
        };
        // The folder's name is copied into the function, so it does not depend on the caller's
        // string.
        files.documentsFolder = [documents] { return documents; };
        files.temporaryFolder = documents;
        files.infoBox = &Info;
        return files;
    }
};

// The "=" menu opened by a real click (again until it shows) and one of its commands chosen.
class FileMenu {
public:
    explicit FileMenu(CDeviceTemplateDialog& dialog) : m_dialog(dialog), m_watch(dialog) {}
    bool Open()
    {
        // The click is repeated until the watch sees the menu, as a click sent too early may be
        // lost.
        return m_tries.Until([&] { return m_watch.Open(); }, [&] { templatetest::Click(m_dialog, IDC_TEMPLATE_MENU); });
    }
    bool Shown() { return m_watch.Open(); }
    // Takes the dialog's command number and turns it into the menu item: 32921 becomes 21.
    bool Choose(int command) { return m_watch.Choose(CDeviceTemplateDialog::FileMenuItemOf(command)); }

private:
    CDeviceTemplateDialog& m_dialog;
    templatetest::MenuWatch m_watch;
    templatetest::Retried m_tries;
};

// The "=" menu, chosen by the keyboard: Export writes the selected template's file; Import reads it
// back, asks a new manufacturer, then the model, and adds it selected at its sorted place; a .pac
// that cannot be read is refused with the import's error; a cancelled box does nothing.
TEST_P(DeviceTemplateDialogs, FileMenuExportsAndImportsThroughTheBoxes)
{
    CDeviceTemplateDialog dialog(library, GetParam().sizeClass, &pack);
    FakeFileBoxes boxes;
    const std::string exported = folder + "/beam.dvt";
    // Answered in the order the steps ask: the file to export to, the same file to import, an
    // archive that does not exist, and an empty answer that cancels the last box.
    boxes.answers = {exported, exported, folder + "/missing.pac", ""};
    dialog.SetFileServices(boxes.Services(folder));
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    FileMenu menu(dialog);
    auto openMenu = [&] { return menu.Open(); };
    auto choose = [&](int command) { return menu.Choose(command); };
    auto openPrompt = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* prompt = dynamic_cast<CRenameObjectDialog*>(window); prompt && prompt->IsShownOnScreen())
                return prompt;
        return static_cast<CRenameObjectDialog*>(nullptr);
    };
    std::vector<std::string> captions;
    // Builds a step for one prompt. The caption and text are captured by value, because this call
    // is over by the time the step runs.
    auto answerPrompt = [&](const char* caption, const std::string& text) {
        return [&, caption, text] {
            CRenameObjectDialog* prompt = openPrompt();
            // Both prompts are windows of the same class, so the title tells the model's prompt
            // from the manufacturer's, which may still be closing.
            if (!prompt || prompt->GetTitle().utf8_string() != caption)
                return false;
            if (!templatetest::Retype(*prompt, prompt->Edit(), text))
                return false;
            captions.push_back(caption);
            wxUIActionSimulator().Char(WXK_RETURN);
            return true;
        };
    };
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, openMenu);
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_EXPORT_TEMPLATE); });
    // The import reads the exported file, so the menu is not opened again before the file is
    // there.
    script.Then([&] { return fs::exists(exported); }, openMenu);
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_IMPORT_TEMPLATE); });
    // The file holds "acme < Beam", which the library already has, so the import asks for names.
    // Changing the manufacturer and keeping the model is enough to make it new.
    script.Then([] { return true; }, answerPrompt("Rename Device Manufacturer", "Acme2"));
    script.Then([] { return true; }, answerPrompt("Rename Device Model", "Beam"));
    // The count can rise while a prompt is still closing, so both are waited for before the next
    // click.
    script.Then([&] { return library.templateCount == 3 && openPrompt() == nullptr; }, openMenu);
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_IMPORT_PACKED); });
    script.Then([&] { return !TestTemplateBoxes::Lines().empty(); }, openMenu);
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_EXPORT_TEMPLATE); });
    // The last answer being used up shows that the cancelled box was asked. The menu must be
    // closed too, or Escape would go to it and not to the dialog.
    script.Then([&] { return boxes.answers.empty() && !menu.Shown(); },
                [&] {
                    ui::PumpEvents(50);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    std::string selectedAfterImport;
    ui::CallbackTimer watch([&] {
        // Kept at the first tick that sees the third template, so it is the import's own selection
        // and not a later one.
        if (selectedAfterImport.empty() && library.templateCount == 3)
            selectedAfterImport = Line(dialog, dialog.SelectedLine());
    });
    watch.StartEvery(10);
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    watch.Stop();

    EXPECT_EQ(script.Done(), 11u);
    const std::string documents = folder;
    // The kind of box, its title, the folder and the extension of the four boxes, in order. They
    // all open in the folder given as Documents.
    EXPECT_EQ(boxes.asked, (std::vector<std::string>{"save:Export Device Template:" + documents + ":dvt",
                                                     "open:Import Device Template:" + documents + ":dvt",
                                                     "open:Import Packed Device Templates:" + documents + ":pac",
                                                     "save:Export Device Template:" + documents + ":dvt"}));
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_EQ(fs::file_size(exported), DEVICE_TEMPLATE_FILE_SIZE);
    EXPECT_EQ(captions, (std::vector<std::string>{"Rename Device Manufacturer", "Rename Device Model"}));
    // Two templates from the start and one import: the unreadable archive and the cancelled export
    // added nothing.
    ASSERT_EQ(library.templateCount, 3);
    EXPECT_EQ(selectedAfterImport, "Acme2 < Beam");
    // A single line: neither the successful import nor the cancelled box may open one.
    EXPECT_EQ(TestTemplateBoxes::Lines(),
              std::vector<std::string>{"box:error:Erreur\\nImportation de Device Template(s)."});
    EXPECT_EQ(Line(dialog, 0), "acme < Beam");
    EXPECT_EQ(Line(dialog, 1), "Acme2 < Beam");
}

// Every line of list 1000 names the library's template of its place, and no more lines.
std::vector<std::string> ListBesideLibrary(CDeviceTemplateDialog& dialog, const DeviceTemplateLibrary& library)
{
    // Mismatches are collected as texts, so a failed check prints which lines differ and not
    // merely that some do.
    std::vector<std::string> mismatches;
    const int lines = static_cast<int>(dialog.Library()->GetCount());
    if (lines != library.templateCount)
        mismatches.push_back(std::to_string(lines) + " lines for " + std::to_string(library.templateCount));
    // Goes only as far as the shorter of the two, so a difference in length is reported without
    // reading past either.
    for (int i = 0; i < std::min(lines, library.templateCount); ++i) {
        // The text is put together from the record here, so the list is not checked against the
        // function that filled it.
        const std::string name = std::string(library.templates[i].manufacturer) + " < " + library.templates[i].model;
        if (Line(dialog, i) != name)
            mismatches.push_back(std::to_string(i) + ": " + Line(dialog, i) + " for " + name);
    }
    return mismatches;
}

// An import that adds rebuilds the list on the re-sorted library: after a .dvt the imported
// template is the line selected at its sorted place; after a .pac (zip -r of one template, unpacked
// by Panelkit's routine) the template selected before stays selected.
TEST_P(DeviceTemplateDialogs, AnImportRebuildsTheListOnTheLibrary)
{
    const std::string dvt = folder + "/mid.dvt";
    ASSERT_TRUE(WriteDeviceTemplateFile(dvt, TestWash("Mid", "Wash"), TEST_TEMPLATE_VERSION));
    // The archive holds one folder of a fixed name, with the template files and an id file inside.
    const std::string packed = folder + "/src/" + PACKED_TEMPLATE_FOLDER;
    fs::create_directories(packed);
    ASSERT_TRUE(WriteDeviceTemplateFile(packed + "/beta.dvt", TestWash("Beta", "Spot"), TEST_TEMPLATE_VERSION));
    // Opened as binary so that the line ends are written exactly as given, a carriage return and a
    // line feed.
    std::ofstream(packed + "/" + PACKED_TEMPLATE_ID_FILE, std::ios::binary) << PACKED_TEMPLATE_ID_TEXT << "\r\n"
                                                                            << TEST_TEMPLATE_VERSION << "\r\n";
    const std::string pac = folder + "/beta.pac";
    // Run from inside the source folder, so the names in the archive begin with the template
    // folder and not with the path of this test.
    ASSERT_EQ(std::system(("cd '" + folder + "/src' && zip -qr ../beta.pac " + PACKED_TEMPLATE_FOLDER).c_str()), 0);

    CDeviceTemplateDialog dialog(library, GetParam().sizeClass, &pack);
    FakeFileBoxes boxes;
    boxes.answers = {dvt, pac};
    TemplateFileServices files = boxes.Services(folder);
    // A work folder apart from the test's own files, so that it can be checked for being empty at
    // the end.
    fs::create_directories(folder + "/tmp");
    files.temporaryFolder = folder + "/tmp";
    // Fits the unpacking routine to the service: it returns 1 for success, which becomes true
    // here.
    files.unpack = [](const std::string& archive, const std::string& destination) {
        return EXTT_UnzipDirectoryTree(archive.c_str(), destination.c_str()) == 1;
    };
    dialog.SetFileServices(std::move(files));
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CDeviceTemplateDialog::TEMPLATE_ID));
    FileMenu menu(dialog);
    auto openMenu = [&] { return menu.Open(); };
    auto choose = [&](int command) { return menu.Choose(command); };
    std::vector<std::string> afterDvt;
    std::string selectedAfterDvt;
    std::vector<std::string> afterPac;
    std::string selectedAfterPac;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, openMenu);
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_IMPORT_TEMPLATE); });
    // The library's count and the list's are both waited for, as the list is rebuilt only after
    // the template has been added.
    script.Then([&] { return library.templateCount == 3 && dialog.Library()->GetCount() == 3; },
                [&] {
                    afterDvt = ListBesideLibrary(dialog, library);
                    selectedAfterDvt = Line(dialog, dialog.SelectedLine());
                    return openMenu();
                });
    script.Then([] { return true; }, [&] { return choose(CDeviceTemplateDialog::ID_IMPORT_PACKED); });
    // The information box is the last thing the packed import does, after the list has been
    // rebuilt, so its line means that the list can be read.
    script.Then([&] { return !TestTemplateBoxes::Lines().empty(); },
                [&] {
                    afterPac = ListBesideLibrary(dialog, library);
                    selectedAfterPac = Line(dialog, dialog.SelectedLine());
                    ui::PumpEvents(50);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(script.Done(), 5u);
    EXPECT_EQ(afterDvt, std::vector<std::string>{});
    EXPECT_EQ(selectedAfterDvt, "Mid < Wash");
    ASSERT_EQ(library.templateCount, 4);
    EXPECT_EQ(afterPac, std::vector<std::string>{});
    EXPECT_EQ(selectedAfterPac, "Mid < Wash");
    EXPECT_EQ(Line(dialog, 1), "Beta < Spot");
    // The box counts the one template of the archive. The import of the single file before it
    // opened no box.
    EXPECT_EQ(TestTemplateBoxes::Lines(),
              std::vector<std::string>{"box:info:\\n1  Device(s) Template(s) import\xE9s."});
    // A directory iterator equals the default one when there is nothing to list, so this holds
    // only if the import removed what it had unpacked.
    EXPECT_EQ(fs::directory_iterator(folder + "/tmp"), fs::directory_iterator()) << "the work folder stayed";
}

// Runs the tests of the fixture once for each entry of kPackCases, named after it.
INSTANTIATE_TEST_SUITE_P(EveryClass, DeviceTemplateDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
