// The Sub Page dialog as an operator meets it, in every size class: a taken name (page 0's
// "SubMPage Main" included) typed through the X server flashes the field red on screen and keeps
// the dialog open, a free one ends it; the page list holds page 0 as an empty line, so that a
// line is its page, and neither Load nor Delete ends on page 0.
#include "console/screen/SubPageDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/SubContentDialog.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

// A show holding only its page table: page 0 unnamed, then the named pages.
struct PageShow {
    // The show points into the pages vector, so the vector must not grow and a PageShow must not
    // be copied. It has room for 8 names. The index is raised once per name, because the operand
    // of sizeof is not evaluated.
    explicit PageShow(std::initializer_list<const char*> names, int current)
    {
        show.subMasterPages = pages.data();
        show.subMasterPageCount = 0;
        for (const char* name : names)
            std::snprintf(pages[show.subMasterPageCount++].name, sizeof pages[0].name, "%s", name);
        show.setup.currentSubMasterPage = current;
    }
    std::vector<SubMasterPage> pages = std::vector<SubMasterPage>(8);
    ShowObject show;
};

class SubPageDialogs : public screentest::PackDialogTest {
protected:
    bool Open(CSubPageDialog& dialog)
    {
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[CSubPageDialog::TEMPLATE_ENTRY]))
            return false;
        screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
        return true;
    }
};

std::string FieldText(CSubPageDialog& dialog)
{
    return dialog.NameField() ? dialog.NameField()->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

// Types through the real input path. The simulator's keys go to whichever window has the focus, so
// xdotool focuses the dialog first, then the field takes the focus and its old text is selected to
// be replaced. Keys arrive asynchronously, so the text is polled for up to 100 rounds, and the
// result says whether it arrived. The dialog must have its name field.
bool Retype(CSubPageDialog& dialog, const std::string& text)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    dialog.NameField()->SetFocus();
    dialog.NameField()->SelectAll();
    wxUIActionSimulator().Text(text.c_str());
    for (int i = 0; i < 100 && FieldText(dialog) != text; ++i)
        ui::PumpEvents(20);
    return FieldText(dialog) == text;
}

// Gives the colour as "#RRGGBB", the form flashRed is turned into for the comparison: 0xE0, 0, 0
// reads "#E00000".
std::string Pixel(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

// Global because errorBox is a plain function pointer and cannot carry a capture. The test empties
// it before each row.
std::vector<std::string> g_boxes;

int RecordBox(const char* text)
{
    g_boxes.push_back(text);
    return 1;
}

// What a control's own event would give the dialog: a click on a button, a choice in a combo box.
void Fire(wxWindow* control, wxEventType type)
{
    // A missing control is passed over, so it shows up as a failed expectation later and not as a
    // crash.
    if (control == nullptr)
        return;
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    // A real choice carries the chosen line in the event, so it is copied in from the combo box.
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        event.SetInt(combo->GetSelection());
    // A command event that the control does not handle travels up to its parent, which is how the
    // dialog gets to see it.
    control->ProcessWindowEvent(event);
}

std::vector<std::string> Entries(wxComboBox* combo)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; combo != nullptr && i < combo->GetCount(); ++i)
        entries.push_back(combo->GetString(i).utf8_string());
    return entries;
}

// Also false when the application is not a ui::UiApp, so false alone does not prove that the keys
// were switched off.
bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

TEST_P(SubPageDialogs, ATakenNameFlashesTheFieldAndKeepsTheDialogOpen)
{
    PageShow pages({"", "SubMPage Main", "A"}, 2);
    CSubPageDialog dialog(pages.show, SUBPAGEDLG_ADD);
    ASSERT_TRUE(Open(dialog));
    // Process id and size class are part of the name, so that runs side by side do not overwrite
    // each other's screenshot.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-subpage-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    const wxColour flashRed(0xE0, 0x00, 0x00);
    int flashesSeen = 0;
    bool lookingForFlash = false, keysOffWhileOpen = false;
    std::string caption;
    // Polls for the flash, because it is a passing state that the script could miss. The colour
    // property is only the trigger: the flash counts once a screenshot shows the same red.
    ui::CallbackTimer flashWatch([&] {
        CXPOPUPEditTextCtrl* edit = dialog.NameField();
        if (!lookingForFlash || !edit || edit->GetBackgroundColour() != flashRed)
            return;
        // Lets the repaint reach the screen before the grab, since the property changes before the
        // pixels do.
        ui::PumpEvents(60);
        const wxImage shot = ui::testing::GrabScreen(file);
        // Samples the field 3 pixels in from its left edge at half its height.
        if (shot.IsOk() && Pixel(shot, edit->GetScreenPosition() + wxPoint(3, edit->GetSize().y / 2)) ==
                               flashRed.GetAsString(wxC2S_HTML_SYNTAX)) {
            ++flashesSeen;
            lookingForFlash = false;
        }
    });
    flashWatch.StartEvery(10);

    // RunModal does not return until the dialog ends, so the steps are queued beforehand and run
    // while it is open. Each step pairs a condition to wait for with an action.
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    caption = dialog.GetTitle().utf8_string();
                    keysOffWhileOpen = !ConsoleKeysOn();
                    return Retype(dialog, "SubMPage Main");
                });
    script.Then([] { return true; },
                [&] {
                    // Set before Return is sent, so that the watcher is already looking when the
                    // flash begins.
                    lookingForFlash = true;
                    wxUIActionSimulator().Char(WXK_RETURN);
                });
    // Waits for the refusal to be seen with the dialog still up. "Scene 2" is not in the page
    // table, so the next Return is accepted.
    script.Then([&] { return flashesSeen == 1 && dialog.IsShown(); }, [&] { return Retype(dialog, "Scene 2"); });
    script.Then([] { return true; }, [&] { wxUIActionSimulator().Char(WXK_RETURN); });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    flashWatch.Stop();
    std::filesystem::remove(file);

    EXPECT_EQ(result, ui::IDOK);
    // All 4 steps must have run; otherwise the dialog could have ended early without the refusal
    // being tested.
    EXPECT_EQ(script.Done(), 4u);
    EXPECT_EQ(caption, "Add New SubMastersPage");
    EXPECT_TRUE(keysOffWhileOpen);
    EXPECT_EQ(flashesSeen, 1);
    EXPECT_STREQ(dialog.Name, "Scene 2");
}

TEST_P(SubPageDialogs, TheListIsThePageTableAndPageZeroIsNeverChosen)
{
    struct Row {
        int32_t mode;
        int line;     // the line selected before OK
        int chosen;   // ChosenIndex after the run
        int current;  // the show's current page after the run
        int result;
    } rows[] = {
        {SUBPAGEDLG_DELETE, 1, 1, 2, ui::IDOK},
        {SUBPAGEDLG_LOAD, 3, 2, 3, ui::IDOK},
        {SUBPAGEDLG_LOAD, 0, 2, 2, ui::IDCANCEL},  // page 0: OK does nothing, the dialog stays
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " line " << row.line);
        PageShow pages({"", "SubMPage Main", "A", "B"}, 2);
        CSubPageDialog dialog(pages.show, row.mode);
        ASSERT_TRUE(Open(dialog));
        std::vector<std::string> lines;
        int selected = -1;
        bool stayed = false;
        Script script;
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] {
                        auto* list = dialog.Control<CListBoxExtend>(IDC_SUBPAGE_LIST);
                        for (size_t i = 0; list != nullptr && i < list->Count(); ++i)
                            lines.push_back(list->ItemText(i).utf8_string());
                        // Read before the row's own line is selected, so it shows what the dialog
                        // preselected: the current page, 2.
                        selected = list != nullptr ? list->GetSelection() : -1;
                        if (list != nullptr)
                            list->SetSelection(row.line);
                        if (wxWindow* ok = dialog.Control(ui::IDOK)) {
                            wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
                            click.SetEventObject(ok);
                            ok->ProcessWindowEvent(click);
                        }
                    });
        script.Then([] { return true; },
                    [&] {
                        // A refused OK leaves the dialog open, and it has to be cancelled here or
                        // RunModal would not return. After an accepted OK, stayed remains false.
                        stayed = dialog.IsShown();
                        if (stayed)
                            dialog.EndDialog(ui::IDCANCEL);
                    });
        script.Start(dialog);
        const int result = dialog.RunModal();
        script.Stop();
        EXPECT_EQ(lines, (std::vector<std::string>{"", "SubMPage Main", "A", "B"}));
        EXPECT_EQ(selected, 2);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(dialog.ChosenIndex, row.chosen);
        EXPECT_EQ(pages.show.setup.currentSubMasterPage, row.current);
        EXPECT_EQ(stayed, row.result != ui::IDOK);
    }
}

// The content dialog: page 0 first, offering no strips; a page's 16 strips by name; a levels strip
// taken, an effect strip refused with the error box and the dialog cancelled.
TEST_P(SubPageDialogs, TheContentDialogTakesALevelsStripAndRefusesAnEffect)
{
    // The three rows are a strip with levels, an effect strip, and page 0 with no strip to choose.
    // Strips count from 0, so strip 1 is the one named "S2".
    struct Row {
        int page, strip, result;
        const char* box;
    } rows[] = {
        {2, 1, ui::IDOK, nullptr},
        {2, 3, ui::IDCANCEL, SUBCONTENT_LOAD_ERROR},
        {0, -1, ui::IDCANCEL, SUBCONTENT_LOAD_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "page " << row.page << " strip " << row.strip);
        PageShow pages({"", "SubMPage Main", "A"}, 2);
        for (int k = 0; k < SUBMASTER_STRIPS; ++k)
            std::snprintf(pages.pages[2].slots[k].name, sizeof pages.pages[2].slots[k].name, "S%d", k + 1);
        // One marked level on strip 1 lets the test tell copied levels from the zeros the dialog
        // starts with.
        pages.pages[2].slots[1].levels[4] = 90;
        pages.pages[2].slots[3].state = SUBSTATE_EFFECT;
        g_boxes.clear();
        CSubContentDialog dialog(pages.show);
        // Set before the dialog runs; with a null pointer the refusal would show no box and leave
        // nothing to check.
        dialog.errorBox = &RecordBox;
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, CSubContentDialog::TEMPLATE_ID));
        std::vector<std::string> pageNames, firstSlots, slotNames;
        Script script;
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] {
                        auto* pageList = dynamic_cast<wxComboBox*>(dialog.Control(IDC_SUBCONTENT_PAGE));
                        auto* slotList = dynamic_cast<wxComboBox*>(dialog.Control(IDC_SUBCONTENT_SLOT));
                        pageNames = Entries(pageList);
                        // Taken before any page is chosen, when page 0 is selected, so the strip
                        // list must be empty.
                        firstSlots = Entries(slotList);
                        if (pageList != nullptr) {
                            // Selecting from code sends no event, so the change is fired by hand.
                            // Without it FillSlots would not run and the strip list would stay
                            // empty.
                            pageList->SetSelection(row.page);
                            Fire(pageList, wxEVT_COMBOBOX);
                        }
                        slotNames = Entries(slotList);
                        // The page 0 row passes -1 and leaves the empty list without a selection,
                        // so OnOK sees an incomplete choice.
                        if (slotList != nullptr && row.strip >= 0)
                            slotList->SetSelection(row.strip);
                        Fire(dialog.Control(ui::IDOK), wxEVT_BUTTON);
                    });
        script.Start(dialog);
        const int result = dialog.RunModal();
        script.Stop();
        EXPECT_EQ(pageNames, (std::vector<std::string>{"", "SubMPage Main", "A"}));
        EXPECT_TRUE(firstSlots.empty());
        EXPECT_EQ(slotNames.size(), row.page == 2 ? 16u : 0u);
        EXPECT_EQ(result, row.result);
        // A refusal must show exactly one box with the expected text. Otherwise no box may appear,
        // and the name and marked level must have been copied.
        if (row.box != nullptr) {
            EXPECT_EQ(g_boxes, std::vector<std::string>{row.box});
        } else {
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_STREQ(dialog.Name, "S2");
            EXPECT_EQ(dialog.Levels[4], 90);
        }
    }
}

// Runs each test once per entry of kPackCases and names the run after that entry, so a failure
// shows which size class it came from.
INSTANTIATE_TEST_SUITE_P(EveryClass, SubPageDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
