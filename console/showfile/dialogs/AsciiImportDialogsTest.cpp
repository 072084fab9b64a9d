// The ASCII light-cue import as the operator sees it: the options dialog with its text, kinds and
// dialects; the progress dialog's outcome, its messages beside the file's lines, a message clicked
// scrolling the lines to its own, and the failure boxes once it shows.
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "console/masters/testsupport/ScreenShot.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/dialogs/AsciiImportDialogs.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

// Gives each test an empty show, a way to write the file to be imported, and a settings record of
// its own that starts zeroed.
class AsciiImportDialogs : public ShowDialogSite {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        // The base SetUp can skip or fail without stopping this one, so its outcome is checked
        // before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        show = showfile_test::MakeEmptyShow();
    }

    std::string WriteFile(const std::string& text)
    {
        const std::string path = (tree.Root() / "Gala.ASC").string();
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when the path is returned. The name is fixed, so a later call replaces the
        // earlier file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::unique_ptr<ShowObject> show;
    ProgramSetup2035 setup{};
};

// The pixels of colour inside a control of a shot.
long PixelsOf(const wxImage& shot, const wxRect& r, const wxColour& colour)
{
    long count = 0;
    // GetBottom and GetRight are the last pixels inside the rectangle, so both loops include them.
    for (int y = r.y; y <= r.GetBottom(); ++y)
        for (int x = r.x; x <= r.GetRight(); ++x)
            count += gallery::ColourAt(shot, x, y) == colour;
    return count;
}

std::string Label(const CImportASCDialog& dialog, int id)
{
    return dialog.Control(id)->GetLabel().utf8_string();
}

std::string CueLines(int count)
{
    // The text has two lines for each cue, plus IDENT and ENDDATA: 4,100 cues give 2 * 4,100 + 2 =
    // 8,202 lines, the number the test expects on the label.
    std::string text = "IDENT 3:0\r\n";
    for (int cue = 1; cue <= count; ++cue)
        text += "CUE " + std::to_string(cue) + "\r\nCHAN 1/50\r\n";
    return text + "ENDDATA\r\n";
}

// The reader's size limit: 3,999,994 comment lines and ENDDATA, 7,999,996 bytes.
std::string CommentLines()
{
    std::string text;
    // 3,999,994 lines of two bytes make 7,999,988 bytes, and "ENDDATA\n" adds 8. With the room
    // reserved, the loop appends without growing the string again.
    text.reserve(7999996);
    for (int line = 0; line < 3999994; ++line)
        text += "!\n";
    return text + "ENDDATA\n";
}

// Runs one dialog for each case, and compares what it shows with the table and with the import's
// own stores.
TEST_F(AsciiImportDialogs, ShowsTheOutcomeTheLinesTheSourceAndTheFailures)
{
    // The expected outcome of one file. The status colour is looked for in a screen shot, and the
    // boxes are the full list in their order.
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        bool succeeded;
        const char* lines;
        const char* source;
        bool messages;
        wxColour status;
        std::vector<std::string> boxes;
    };
    // The cases cover success, a file that ends without ENDDATA, a missing file, more cues than
    // can be created and the largest size. The 4,100 cues still count as a success: ENDDATA was
    // reached, and the cue failure is told in one box of its own.
    const std::vector<Case> cases = {
        {"a good file",
         "IDENT 3:0\nMANUFACTURER KELMARIN\nCONSOLE BREVANTOR\nCUE 1\nUP 5\nCHAN 1/50\nENDDATA\n",
         true,
         "7",
         "KELMARIN    BREVANTOR",
         true,
         wxColour(0x00, 0x80, 0x00),
         {}},
        {"no ENDDATA", "IDENT 3:0\r\nCUE 1\r\nCHAN 1/50\r\n", false, "3", "", true, wxColour(0xA0, 0x00, 0x00), {}},
        {"no file", "", false, "0", "", false, wxColour(0xA0, 0x00, 0x00), {}},
        {"4,100 cues",
         CueLines(4100),
         true,
         "8202",
         "",
         true,
         wxColour(0x00, 0x80, 0x00),
         {"error:Erreur.\nEchec de création de Cue."}},
        {"the largest file", CommentLines(), true, "3999995", "", true, wxColour(0x00, 0x80, 0x00), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded boxes are shared between the cases, so those of the case before are removed
        // first.
        Lines().clear();
        // The import writes into the show, so each case needs an empty one.
        show = showfile_test::MakeEmptyShow();
        std::string path = (tree.Root() / "Missing.ASC").string();
        if (!c.text.empty())
            path = WriteFile(c.text);
        // -1 differs from both results, so a finish hook that was not called fails the check.
        int finished = -1;
        CImportASCDialog dialog(screen, show.get(), "Gala", path, ASCII_DIALECT_STANDARD, ASCII_IMPORT_ALL,
                                [&](bool succeeded) { finished = succeeded ? 1 : 0; });
        // This text stays when no shot can be taken, and the check for an empty string then fails.
        std::string status, lines, source, shown, faults = "no shot";
        size_t messageRows = 0, rawRows = 0;
        bool rawEnabled = true, rawAtEnd = false;
        std::vector<std::string> boxesAtReport;
        Steps steps;
        // Waiting for the report, and not just for the window, makes sure that the boxes have been
        // recorded before they are copied.
        steps.Then([&] { return dialog.IsShown() && dialog.Reported(); },
                   [&] {
                       status = Label(dialog, IDC_IMPORT_ASC_STATUS);
                       lines = Label(dialog, IDC_IMPORT_ASC_LINES);
                       source = Label(dialog, IDC_IMPORT_ASC_SOURCE);
                       shown = Label(dialog, IDC_IMPORT_ASC_SHOW);
                       messageRows = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_MESSAGES)->Count();
                       rawRows = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES)->Count();
                       rawEnabled = dialog.Control(IDC_IMPORT_ASC_RAW_LINES)->IsEnabled();
                       auto* raw = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES);
                       // The end of the visible rows is one past the last visible row, so it
                       // equals the count exactly when the last row is in view.
                       rawAtEnd = raw->GetVisibleRowsEnd() == raw->Count();
                       boxesAtReport = Lines();
                   });
        steps.Then(
            [&] {
                if (!gallery::CanShoot())
                    return true;
                const wxImage shot = gallery::Shoot(&dialog, "ascii-import-status");
                if (!shot.IsOk())
                    return false;
                // The wanted colour differs by case, green for success and dark red for an error.
                // Ten pixels of it are enough to show that the text is painted; until then the
                // shot is taken again.
                const long pixels = PixelsOf(shot, dialog.Control(IDC_IMPORT_ASC_STATUS)->GetRect(), c.status);
                faults = pixels < 10 ? "the status holds " + std::to_string(pixels) + " pixels of its colour" : "";
                return faults.empty();
            },
            [&] { Click(dialog.Control(ui::IDCANCEL)); });
        steps.Start(90000);
        EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
        EXPECT_EQ(faults, "");
        EXPECT_EQ(finished, c.succeeded ? 1 : 0);
        EXPECT_EQ(status, c.succeeded ? "SUCCESS" : "ERROR");
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(shown, "Gala");
        // The rows are compared with the stores they are drawn from, and the table only says
        // whether there are messages at all. The missing file is the one case without them.
        EXPECT_EQ(messageRows, dialog.Import().messages.Count());
        EXPECT_EQ(messageRows > 0, c.messages);
        EXPECT_EQ(rawRows, dialog.Import().rawLines.Count());
        EXPECT_FALSE(rawEnabled);
        // The newest message is selected: ENDDATA's brings the raw lines to their end.
        if (c.succeeded)
            EXPECT_TRUE(rawAtEnd);
        EXPECT_EQ(boxesAtReport, c.boxes);
        EXPECT_TRUE(ConsoleKeysEnabled());
    }
}

// The path under test runs from a real mouse click through the selection change to the scrolling
// of the other list.
TEST_F(AsciiImportDialogs, AClickedMessageBringsItsLineToTheTopOfTheRawLines)
{
    // Line 7 holds the bad level; forty comment lines after it let the raw lines scroll.
    std::string text = "IDENT 3:0\n! one\n! two\nCUE 1\nUP 2\n! six\nCHAN 1/300\n";
    // The file has 48 lines in all: seven before the padding, forty of padding and ENDDATA.
    // Without enough rows below it, the seventh line could not be brought to the top.
    for (int i = 0; i < 40; ++i)
        text += "! pad\n";
    text += "ENDDATA\n";
    const std::string path = WriteFile(text);
    CImportASCDialog dialog(screen, show.get(), "Gala", path, ASCII_DIALECT_STANDARD, ASCII_IMPORT_ALL);
    std::string firstMessage, topAfterClick;
    size_t topAtStart = 0, endAtStart = 0, rawCount = 0, topAfter = 0;
    int ticks = 0;
    Steps steps;
    steps.Then([&] { return dialog.IsShown() && dialog.Reported(); },
               [&] {
                   auto* messages = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_MESSAGES);
                   auto* raw = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES);
                   // The first row is the message about the bad level, the one that is clicked in
                   // the next step.
                   firstMessage = messages->RowText(0).utf8_string();
                   topAtStart = raw->GetVisibleRowsBegin();
                   endAtStart = raw->GetVisibleRowsEnd();
                   rawCount = raw->Count();
               });
    // The first message's row clicked, again now and then when the click went before the list took it.
    steps.Then(
        [&] {
            auto* messages = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_MESSAGES);
            // The selection is tested before each click, so clicking stops as soon as the list has
            // taken one.
            if (messages->GetSelection() == 0)
                return true;
            // The counter is raised after the test, so the first click comes at once and the next
            // ones on every 25th tick.
            if (ticks++ % 25 == 0) {
                const wxRect r = messages->GetScreenRect();
                wxUIActionSimulator sim;
                // The simulator moves the real pointer, so the position is in screen coordinates.
                // Two pixels plus half a character's height below the list's top edge falls within
                // the first row.
                sim.MouseMove(r.x + r.width / 2, r.y + 2 + messages->GetCharHeight() / 2);
                sim.MouseClick();
            }
            return false;
        },
        [&] {
            auto* raw = dialog.Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES);
            // The row at the top is read together with its text, so both the index and the line
            // itself can be checked.
            topAfter = raw->GetVisibleRowsBegin();
            topAfterClick = raw->RowText(topAfter).utf8_string();
            if (gallery::CanShoot())
                gallery::Shoot(&dialog, "ascii-import-clicked-message");
            Click(dialog.Control(ui::IDCANCEL));
        });
    steps.Start(90000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    // The number in the message is 8 although the bad level stands on the file's seventh line; the
    // scrolling still has to end at index 6.
    EXPECT_EQ(firstMessage, "(000008)  0221 - W -  Invalid level");
    // At first the newest message (ENDDATA's) is selected: the raw lines show their end.
    EXPECT_EQ(endAtStart, rawCount);
    // The list must start scrolled down, or a move to the seventh row would not show that the
    // click caused it.
    EXPECT_GT(topAtStart, 0u);
    // The seventh raw entry (index 6) at the top.
    EXPECT_EQ(topAfter, 6u);
    EXPECT_EQ(topAfterClick, "CHAN 1/300");
}

// Opens the options dialog, reads its controls and cancels it, so the values checked afterwards
// are the ones it starts with.
TEST_F(AsciiImportDialogs, OptionsDialogShowsItsTextEveryKindAndTheDialects)
{
    CASCIIImportDialog dialog(screen, setup);
    std::string info;
    std::vector<bool> checks;
    std::vector<std::string> dialects;
    // It starts as true and is expected to be false, so a step that did not run is noticed.
    bool keysWhileOpen = true;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   info = dialog.Control<wxTextCtrl>(IDC_ASCII_IMPORT_INFO)->GetValue().utf8_string();
                   for (int id : {IDC_ASCII_IMPORT_CUES, IDC_ASCII_IMPORT_GROUPS, IDC_ASCII_IMPORT_SUBMASTERS,
                                  IDC_ASCII_IMPORT_PATCH})
                       checks.push_back(dialog.Control<wxCheckBox>(id)->GetValue());
                   // If the control is not a combo box, the list stays empty and the comparison
                   // with the three names fails.
                   if (auto* combo = dialog.Control<wxComboBox>(IDC_ASCII_IMPORT_DIALECT))
                       for (unsigned i = 0; i < combo->GetCount(); ++i)
                           dialects.push_back(combo->GetString(i).utf8_string());
                   keysWhileOpen = ConsoleKeysEnabled();
                   Click(dialog.Control(ui::IDCANCEL));
               });
    steps.Start(60000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(info.rfind("Fichiers au format ASC  (ASCII Light Cues)\n", 0), 0u) << info;
    EXPECT_NE(info.find("  - Les fichiers de taille supérieure à 4MB sont rejetés.\n"), std::string::npos);
    EXPECT_NE(info.find("       Le fichier ASC n'est pas modifié."), std::string::npos);
    // All four kinds are checked at the start, which agrees with the option bits tested below.
    EXPECT_EQ(checks, std::vector<bool>(4, true));
    EXPECT_EQ(dialects, (std::vector<std::string>{"Standard ASC", "Avab Presto", "Avab Congo"}));
    EXPECT_EQ(dialog.Dialect(), ASCII_DIALECT_STANDARD);
    EXPECT_EQ(dialog.Options(), ASCII_IMPORT_ALL);
    // The console keys are off while the dialog is open and on again once it has ended.
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(ConsoleKeysEnabled());
}

}  // namespace
