// The ASCII light-cue export driven as the operator drives it: the dialect picked on the combo,
// a kind of record cleared, "Export ...", a name typed into Panelkit's save box; then the progress
// dialog's outcome as the screen shows it, and the folder kept in the program settings.
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "console/masters/testsupport/ScreenShot.h"
#include "console/showfile/dialogs/AsciiExportDialogs.h"
#include "console/showfile/dialogs/ProgramSetupTestSupport.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "cuetext/Cueforge.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "screenpack/FacepackIds.h"
#include "syslib/testsupport/FileBoxDriver.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

// The box driver and the xdotool search both find the save box by this title, so it has to match
// the title the export dialog gives its box.
constexpr char SAVE_BOX_TITLE[] = "Export Show to ASCII Light Cue File";

// Each test starts with a show that has been through its file, an empty "Ascii" folder and loaded
// program settings whose export folder is the folder above it.
class AsciiExportDialogs : public ShowDialogSite {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // checked again before the tree and the show are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        show = showfile_test::MakeEmptyShow();
        // The cue goes into slot 1 and the count is 2, so the count takes in slot 0 as well. Level
        // index 2 at 255 is what the export test later looks for as "CHAN 3/HFF": channels count
        // from 1 and the level is written in hex.
        CueRecord* cues = show->cues.load();
        std::memset(&cues[1], 0, sizeof cues[1]);
        cues[1].number = 1;
        cues[1].levels[2] = 255;
        show->cueCount.store(2);
        std::strcpy(show->groups[0].name, "Front");
        show->groupCount = 1;
        // The host opens the show as the console does: from its file.
        SetupFoldersNVX folders = tree.Folders();
        ASSERT_EQ(WriteNewShowFile(*show, folders, "Gala"), 1);
        // A fresh object replaces the one just written, so what the tests export can have come
        // only through the file.
        show = showfile_test::MakeEmptyShow();
        ASSERT_EQ(ReadShowFile(*show, folders, "Gala"), 1);
        ASSERT_EQ(show->cueCount.load(), 2);
        folder = tree.Root() / "Ascii";
        std::filesystem::create_directories(folder);
        // The export folder starts at the tree's root.
        ProgramSetup2035 saved{};
        // The start folder is the root and not "Ascii", so a name typed as "Ascii/congo" has to
        // change the setting. A setting that merely stayed as it was would fail the test.
        std::strcpy(saved.folders[SETUP_FOLDER_ASCII_EXPORT], tree.Root().c_str());
        int loaded = 0;
        setupFile = UseProgramSetupOfTree(tree, saved, loaded);
        ASSERT_EQ(loaded, 1);
    }
    // This runs even when SetUp returned early. The settings and the folder pointer belong to the
    // process and not to the fixture, so they are reset before the base class takes its part down
    // and the next test starts without them.
    void TearDown() override
    {
        ForgetProgramSetup();
        ConsoleSetupFolders().CurrentSetupFolders = nullptr;
        ShowDialogSite::TearDown();
    }

    // Moves the focused combo down to the dialect with the arrow key, until the dialog holds that
    // dialect: the key is sent again, a second apart, when it did not land. (Return would press
    // "Export ...".)
    static void PickDialect(CASCIIExportDialog& dialog, int dialect, Steps& steps)
    {
        // The step runs after this function has returned, so the counter lives in a shared pointer
        // that the lambda copies. The dialog is held by reference and has to outlive the steps.
        auto ticks = std::make_shared<int>(0);
        steps.Then(
            [&dialog, dialect, ticks] {
                if (dialog.Dialect() == dialect)
                    return true;
                // 25 ticks of 40 ms make one round of a second. Tick 0 asks for the focus, tick 5
                // sends the key 200 ms later if the focus has arrived, and the other ticks let the
                // dialog take the key before another one could move past the wanted dialect.
                const int tick = (*ticks)++ % 25;  // the steps tick every 40 ms
                if (tick == 0)
                    dialog.Control(IDC_ASCII_EXPORT_DIALECT)->SetFocus();
                else if (tick == 5 && wxWindow::FindFocus() == dialog.Control(IDC_ASCII_EXPORT_DIALECT))
                    panelkit_test::Shell("xdotool key Down");
                return false;
            },
            [] {});
    }

    std::unique_ptr<ShowObject> show;
    std::filesystem::path folder;
    std::filesystem::path setupFile;
    // A reference to the program's own settings record, not a copy: the dialogs change it and the
    // test then saves the settings and reads the file back.
    ProgramSetup2035& setup = SystemInit().ProgramSetup;
};

std::string FileText(const std::filesystem::path& path)
{
    // Binary mode keeps the CR LF pairs that the checks look for. A file that cannot be opened
    // gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the two dialogs one after the other, as a caller would: the dialect, options, name and path
// left by the options dialog are handed to the progress dialog, and the written file is then read
// back.
TEST_F(AsciiExportDialogs, ExportsInThePickedDialectWithoutTheClearedRecords)
{
    CASCIIExportDialog dialog(screen, show.get(), "My Show 1", setup);
    std::string info;
    // The flags start at the opposite of what is expected, so a step that did not run fails the
    // checks instead of passing them.
    bool keysWhileOpen = true;
    int groupTicks = 0;
    int optionsAtOk = 0;
    bool checkAtOk = true;
    Steps steps;
    // Each step is a condition asked again and again while the dialog runs, and an action done
    // once when it holds. The next step starts after that.
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   info = dialog.Control<wxTextCtrl>(IDC_ASCII_EXPORT_INFO)->GetValue().utf8_string();
                   keysWhileOpen = ConsoleKeysEnabled();
               });
    PickDialect(dialog, ASCII_DIALECT_AVAB_CONGO, steps);
    steps.Then([&] { return true; }, [&] { Click(dialog.Control(IDC_ASCII_EXPORT_GROUPS)); });
    steps.Then(
        [&] {
            if (dialog.Options() == (ASCII_EXPORT_ALL & ~ASCII_EXPORT_GROUPS))
                return true;
            // A second click would set the check again, so the options are tested first and the
            // click is repeated only on every 25th tick that still finds the old options.
            if (++groupTicks % 25 == 0)
                Click(dialog.Control(IDC_ASCII_EXPORT_GROUPS));  // the click went before the check took it
            return false;
        },
        [&] {
            optionsAtOk = dialog.Options();
            checkAtOk = dialog.Control<wxCheckBox>(IDC_ASCII_EXPORT_GROUPS)->GetValue();
        });
    // "Export ..." and a name typed into the save box, relative to the folder it starts in and
    // without its extension. Keys that did not land leave the box open until the driver closes it
    // with Escape, which keeps this dialog open: then the box is asked for again.
    std::unique_ptr<panelkit_test::BoxDriver> driver;
    int boxes = 0;
    steps.Then(
        [&] {
            // While a driver is at work the step waits. Once it has finished, either the dialog
            // has ended with a file and the step is done, or the box was closed without one and a
            // new round starts.
            if (driver && !driver->Finished())
                return false;
            if (dialog.HasEnded())
                return true;
            if (driver)
                driver->Join();
            // Four boxes are tried. On the fifth round the step gives up, and a failed assertion
            // below then reports "5 boxes".
            if (++boxes > 4)
                return true;
            // The driver is made before the click, so it is already there when the box opens.
            driver = std::make_unique<panelkit_test::BoxDriver>(SAVE_BOX_TITLE,
                                                                panelkit_test::TypeNameAndEnter("Ascii/congo"));
            Click(dialog.Control(ui::IDOK));
            return false;
        },
        [] {});
    steps.Start(90000);
    // DoModal blocks until the dialog ends, and the steps run meanwhile. It is an ASSERT because
    // everything below needs the chosen path.
    ASSERT_EQ(dialog.DoModal(nullptr), ui::IDOK) << boxes << " boxes";
    driver->Join();
    EXPECT_EQ(optionsAtOk, ASCII_EXPORT_ALL & ~ASCII_EXPORT_GROUPS);
    EXPECT_FALSE(checkAtOk);
    EXPECT_EQ(dialog.Options(), ASCII_EXPORT_ALL & ~ASCII_EXPORT_GROUPS);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(ConsoleKeysEnabled());
    // rfind from position 0 equals 0 only when the text begins with this line. The accented word
    // looked for next shows that the text was converted to Unicode correctly.
    EXPECT_EQ(info.rfind("Fichiers au format ASC  (ASCII Light Cues)\n", 0), 0u) << info;
    EXPECT_NE(info.find("paramètres des Subs"), std::string::npos);
    EXPECT_EQ(dialog.Dialect(), ASCII_DIALECT_AVAB_CONGO);
    // The name was typed without an extension: the path gains ".ASC", while the file name comes
    // back without folder or extension.
    EXPECT_EQ(dialog.FilePath(), (folder / "congo.ASC").string());
    EXPECT_EQ(dialog.FileName(), "congo");
    EXPECT_STREQ(setup.folders[SETUP_FOLDER_ASCII_EXPORT], folder.c_str());
    // The settings' save keeps it at byte 1344 of ProgramSetup.bin.
    DesktopValues desktop{};
    ASSERT_EQ(SaveProgramSetup(desktop), 1);
    const std::string saved = FileText(setupFile);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    // One byte more than the folder's length is compared, so the terminating NUL is checked too
    // and the tail of a longer path would be noticed.
    EXPECT_EQ(saved.substr(1344, folder.string().size() + 1), folder.string() + '\0');

    CExportASCDialog progress(screen, show.get(), dialog.FileName(), dialog.FilePath(), dialog.Dialect(),
                              dialog.Options(), &LinkedCueforge());
    // The fault text starts non-empty and is cleared only by a good shot, so a run in which no
    // shot can be taken fails the check below.
    std::string lines, status, faults = "no shot";
    Steps closing;
    closing.Then([&] { return progress.IsShown(); },
                 [&] {
                     // The export runs while the dialog opens, so the labels already hold the
                     // final values once it is shown.
                     lines = progress.Control(IDC_EXPORT_ASC_LINES)->GetLabel().utf8_string();
                     status = progress.Control(IDC_EXPORT_ASC_STATUS)->GetLabel().utf8_string();
                 });
    closing.Then(
        [&] {
            if (!gallery::CanShoot())
                return true;
            const wxImage shot = gallery::Shoot(&progress, "ascii-export-status");
            if (!shot.IsOk())
                return false;
            const wxRect r = progress.Control(IDC_EXPORT_ASC_STATUS)->GetRect();
            long green = 0;
            // Both rectangle ends are inclusive, hence the "<=". Each comparison adds 0 or 1, so
            // the sum is the number of pure green pixels; fewer than ten means the text is not
            // painted yet and the shot is taken again.
            for (int y = r.y; y <= r.GetBottom(); ++y)
                for (int x = r.x; x <= r.GetRight(); ++x)
                    green += gallery::ColourAt(shot, x, y) == wxColour(0x00, 0x80, 0x00);
            // The pixel one in from the bottom right corner stands for the background. It is
            // compared with the colour the control itself answers, so the test does not fix a
            // colour of its own.
            const wxColour face = gallery::ColourAt(shot, r.GetRight() - 1, r.GetBottom() - 1);
            faults = green < 10 ? "the status holds " + std::to_string(green) + " green pixels" : "";
            ui::CtlColors answered;
            progress.Control<CStaticTextExtend>(IDC_EXPORT_ASC_STATUS)->AnswerCtlColor(ui::CTLCOLOR_STATIC, answered);
            if (face != answered.back)
                faults += " the status face is " + face.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
            return faults.empty();
        },
        [&] { Click(progress.Control(ui::IDCANCEL)); });
    closing.Start(30000);
    EXPECT_EQ(progress.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(faults, "");
    EXPECT_TRUE(progress.Succeeded());
    EXPECT_EQ(status, "SUCCESS");
    const std::string text = FileText(folder / "congo.ASC");
    // The label, the exporter's count and the file are compared with each other, with a lower
    // bound in place of an exact number of lines.
    EXPECT_EQ(lines, std::to_string(progress.LineCount()));
    EXPECT_GT(progress.LineCount(), 1000);
    EXPECT_EQ(text.find("\r\nGROUP 1\r\n$$ATTRIBUTETIMES"), std::string::npos);  // the record, not the fixed texts
    EXPECT_NE(text.find("\r\nCUE 1.0\r\n$$CUEPARAMS"), std::string::npos);
    EXPECT_NE(text.find("E:\\congo\\congo.ASC"), std::string::npos);
    EXPECT_NE(text.find("CHAN 3/HFF\r\n"), std::string::npos);
}

// A cancelled save box must not end the options dialog or change the export folder.
TEST_F(AsciiExportDialogs, StaysOpenWhenTheSaveBoxIsCancelled)
{
    CASCIIExportDialog dialog(screen, show.get(), "My Show 1", setup);
    std::unique_ptr<panelkit_test::BoxDriver> driver;
    bool openAfterBox = false;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   driver = std::make_unique<panelkit_test::BoxDriver>(SAVE_BOX_TITLE, "key --delay 300 Escape");
                   Click(dialog.Control(ui::IDOK));
               });
    // The box is not there yet on the first ticks. The step therefore remembers having seen it and
    // passes only when it has been visible and is gone again.
    bool seen = false;
    const std::string search = std::string("xdotool search --onlyvisible --name '") + SAVE_BOX_TITLE + "' >/dev/null";
    steps.Then(
        [&] {
            const bool shown = panelkit_test::Shell(search) == 0;
            seen |= shown;
            return seen && !shown;
        },
        [&] {
            // The state is read before Cancel is clicked, since that click ends the dialog.
            openAfterBox = dialog.IsShown() && !dialog.HasEnded();
            Click(dialog.Control(ui::IDCANCEL));
        });
    steps.Start(60000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    driver->Join();
    EXPECT_TRUE(openAfterBox);
    EXPECT_STREQ(setup.folders[SETUP_FOLDER_ASCII_EXPORT], tree.Root().c_str());
}

// No steps are needed: the dialog ends by itself with IDCANCEL, and the console keys must be
// enabled afterwards.
TEST_F(AsciiExportDialogs, EndsAtOnceWithoutAShow)
{
    CASCIIExportDialog dialog(screen, nullptr, "", setup);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_TRUE(ConsoleKeysEnabled());
}

// Makes the export stop part of the way through and checks that an earlier file of the same name
// keeps its content.
TEST_F(AsciiExportDialogs, ShowsAnErrorAndTheLinesSoFarWhenTheExportFails)
{
    const std::filesystem::path path = folder / "kept.ASC";
    {
        // The inner block closes the stream, so the text is on disk before the dialog runs.
        std::ofstream out(path, std::ios::binary);
        out << "earlier\r\n";
    }
    CueforgeCalls withoutCueHeader = LinkedCueforge();
    // In a copy of the library's calls, code 3 reports a size of 0 and every other code still goes
    // to the library. The export thus gets as far as eight lines before it fails.
    withoutCueHeader.standardSize = [](int code) { return code == 3 ? 0 : CFRG_STANDARDASC_GetTextSize(code); };
    CExportASCDialog progress(screen, show.get(), "kept", path.string(), ASCII_DIALECT_STANDARD, ASCII_EXPORT_ALL,
                              &withoutCueHeader);
    std::string lines, status;
    Steps steps;
    steps.Then([&] { return progress.IsShown(); },
               [&] {
                   lines = progress.Control(IDC_EXPORT_ASC_LINES)->GetLabel().utf8_string();
                   status = progress.Control(IDC_EXPORT_ASC_STATUS)->GetLabel().utf8_string();
                   Click(progress.Control(ui::IDCANCEL));
               });
    steps.Start(30000);
    EXPECT_EQ(progress.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(status, "ERROR");
    EXPECT_EQ(lines, "8");
    EXPECT_EQ(FileText(path), "earlier\r\n");
}

}  // namespace
