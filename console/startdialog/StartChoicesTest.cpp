// The two dialogs that hang off the start dialog, reached as the operator reaches them: the tools
// launcher through "Tools" and the start options through the picture button, with clicks, keys and
// double clicks; what they leave in the user's settings, in ExitAction and in the start dialog's
// result, and the boxes Panelkit shows.
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegistryRoutines.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/desktop/QuickHelpPopup.h"
#include "console/screen/ColorBrushTable.h"
#include "ui/DrawingObjects.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/startdialog/ApplStartDialog.h"
#include "console/startdialog/StartOptionsDialog.h"
#include "console/startdialog/ToolsDialog.h"
#include "console/startdialog/testsupport/StartDialogTestSupport.h"
#include "platform/RegistryStore.h"
#include "screenpack/FacepackIds.h"

namespace {

using namespace facepack;
using namespace startdialog::testing;

std::string LabelOf(wxWindow* window)
{
    return window ? window->GetLabel().utf8_string() : std::string("<none>");
}

// The point inside a list box at the middle of an item's row, in screen coordinates.
wxPoint ItemPoint(wxListBox* list, int item)
{
    const wxSize size = list->GetClientSize();
    for (int y = 0; y < size.y; ++y)
        if (list->HitTest(wxPoint(size.x / 2, y)) == item) {
            int bottom = y;
            while (bottom + 1 < size.y && list->HitTest(wxPoint(size.x / 2, bottom + 1)) == item)
                ++bottom;
            return list->ClientToScreen(wxPoint(size.x / 2, (y + bottom) / 2));
        }
    return wxDefaultPosition;
}

// Double-clicks an item until its dialog has gone (five tries at most): the toolkit's list takes a
// double click that moves its selection as a selection only, so a second one may be needed.
void DoubleClickItem(wxListBox* list, int item)
{
    const ui::WindowHandle dialog = ui::HandleOf(wxGetTopLevelParent(list));
    const wxPoint at = ItemPoint(list, item);
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 5 && ui::WindowFromHandle(dialog) && wxGetTopLevelParent(list)->IsShown();
         ++attempt) {
        sim.MouseMove(at);
        ui::PumpEvents(60);
        sim.MouseDblClick();
        ui::PumpEvents(500);
    }
}

void ClickItem(wxListBox* list, int item)
{
    const wxPoint at = ItemPoint(list, item);
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    sim.MouseClick();
}

class StartChoices : public StartDialogTest {
protected:
    void SetUp() override
    {
        StartDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        desktop.ExitAction = EXIT_ACTION_WEB_PAGE;
        dialog = std::make_unique<CApplStartDialog>(screen, desktop, StartNetworkCalls{});
        ASSERT_TRUE(dialog->Create(nullptr));
    }
    CToolsDialog* Tools() { return ShownDialog<CToolsDialog>(); }
    CStartOptionsDialog* Options() { return ShownDialog<CStartOptionsDialog>(); }

    std::unique_ptr<CApplStartDialog> dialog;
};

// The launcher opens on "GoTo Web" with its text; a click on another entry shows that entry's text;
// "Plugprobe" double-clicked ends the launcher and the start dialog with 517 and the USB-DMX tool.
TEST_F(StartChoices, PlugprobeDoubleClickedEndsTheStartWithTheUsbDmxTool)
{
    std::string first, second;
    std::vector<wxColour> rowColours;  // "GoTo Web" and "Sound Parameters", the second selected
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_TOOLS)); });
    steps.Then([&] { return Tools() != nullptr; },
               [&] {
                   first = LabelOf(Tools()->Control(IDC_TOOLS_DESCRIPTION));
                   ClickItem(Tools()->Control<wxListBox>(IDC_TOOLS_LIST), 7);
               });
    steps.Then([&] { return Tools()->Control<wxListBox>(IDC_TOOLS_LIST)->GetSelection() == 7; },
               [&] {
                   ui::PumpEvents(100);
                   second = LabelOf(Tools()->Control(IDC_TOOLS_DESCRIPTION));
                   auto* list = Tools()->Control<wxListBox>(IDC_TOOLS_LIST);
                   const wxImage shot = Shoot(Tools());
                   for (int item : {0, 7})
                       rowColours.push_back(PixelAt(shot, list->GetParent()->ScreenToClient(ItemPoint(list, item)) -
                                                              wxPoint(list->GetClientSize().x / 2 - 3, 0)));

                   DoubleClickItem(Tools()->Control<wxListBox>(IDC_TOOLS_LIST), 5);
               });
    steps.Start();
    EXPECT_EQ(dialog->RunModal(), START_RESULT_TOOL);
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_USB_DMX_TOOL);
    EXPECT_EQ(first, "Aller sur le Web.");
    EXPECT_EQ(second, "Ouvre les paramètres-système Son.");
    ASSERT_EQ(rowColours.size(), 2u);
    EXPECT_EQ(rowColours[1], wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT))
        << rowColours[1].GetAsString().utf8_string();
    EXPECT_NE(rowColours[0], rowColours[1]);
    EXPECT_EQ(Tools(), nullptr);
}

// "Execute" takes the entry selected; closing the launcher without a choice leaves the start dialog
// open and the exit action as it was.
TEST_F(StartChoices, ExecuteTakesTheSelectionAndEscLeavesTheStartDialogOpen)
{
    const struct {
        const char* name;
        int key;  // 0: "Execute" clicked with "Tonepeg" selected
        int32_t exitAction;
    } rows[] = {{"Esc", WXK_ESCAPE, EXIT_ACTION_WEB_PAGE}, {"Execute", 0, EXIT_ACTION_MIDI_NOTE_CHART}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CApplStartDialog start(screen, desktop, StartNetworkCalls{});
        ASSERT_TRUE(start.Create(nullptr));
        desktop.ExitAction = EXIT_ACTION_WEB_PAGE;
        bool startOpenAfter = false;
        Steps steps;
        steps.Then([&] { return start.IsShown(); }, [&] { Click(start.Control(IDC_START_TOOLS)); });
        steps.Then([&] { return Tools() != nullptr && Tools()->IsModal(); },
                   [&] {
                       if (row.key) {
                           Click(Tools()->Control(IDC_TOOLS_DESCRIPTION));
                           wxUIActionSimulator().Char(row.key);
                       } else {
                           ClickItem(Tools()->Control<wxListBox>(IDC_TOOLS_LIST), 8);
                       }
                   });
        if (row.key) {
            steps.Then([&] { return Tools() == nullptr; },
                       [&] {
                           startOpenAfter = start.IsShown() && !start.HasEnded();
                           Click(start.Control(IDC_START_QUIT));
                       });
        } else {
            steps.Then([&] { return Tools()->Control<wxListBox>(IDC_TOOLS_LIST)->GetSelection() == 8; },
                       [&] { Click(Tools()->Control(IDC_TOOLS_EXECUTE)); });
        }
        steps.Start();
        const int result = start.RunModal();
        if (row.key) {
            EXPECT_TRUE(startOpenAfter);
            EXPECT_EQ(result, START_RESULT_QUIT);
            EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_NONE) << "then Quit";
        } else {
            EXPECT_EQ(result, START_RESULT_TOOL);
            EXPECT_EQ(desktop.ExitAction, row.exitAction);
        }
    }
}

// "Topmost Window" alone: the start options word gets bit 0x1 in memory and in the settings, the
// other bits stay, the screen size is not written and nothing restarts; the focus is back on "Run".
TEST_F(StartChoices, TopmostAloneWritesItsBitWithoutARestart)
{
    StoreDword("StartOptions", 0x10100);
    desktop.StartOptions = 0x10100;
    StoreDword("GlobalScreenSize", 2);
    std::string runFocused;
    std::vector<wxColour> frameColumns;  // the options dialog's four leftmost columns
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_RUN_OPTIONS)); });
    steps.Then([&] { return Options() != nullptr && Options()->IsModal(); },
               [&] { Click(Options()->Control(IDC_START_OPTIONS_TOPMOST)); });
    steps.Then([&] { return Options()->Control<CXOwnerDrawCheck>(IDC_START_OPTIONS_TOPMOST)->Checked() == 1; },
               [&] {
                   ui::PumpEvents(100);
                   const wxImage shot = Shoot(Options());
                   const int middle = Options()->GetClientSize().y / 2;
                   for (int x = 0; x < 4; ++x)
                       frameColumns.push_back(PixelAt(shot, wxPoint(x, middle)));
                   Click(Options()->Control(ui::IDOK));
               });
    steps.Then([&] { return Options() == nullptr; },
               [&] {
                   ui::PumpEvents(50);
                   wxWindow* focus = wxWindow::FindFocus();
                   runFocused = focus ? std::to_string(focus->GetId()) : "none";
                   Click(dialog->Control(IDC_START_RUN));
               });
    steps.Start();
    EXPECT_EQ(dialog->RunModal(), START_RESULT_RUN);
    EXPECT_EQ(StoredDword("StartOptions"), 0x10101);
    EXPECT_EQ(desktop.StartOptions, 0x10101u);
    EXPECT_EQ(StoredDword("GlobalScreenSize"), 2);
    EXPECT_EQ(desktop.GlobalScreenSize, 2);
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_WEB_PAGE);
    EXPECT_EQ(runFocused, std::to_string(IDC_START_RUN));
    // Its frame: three pixels of the console's frame colour 12 inside the client area.
    ASSERT_EQ(frameColumns.size(), 4u);
    const wxColour frame = ui::FromColorRef(FramePalette[12]);
    EXPECT_EQ(frameColumns[0], frame);
    EXPECT_EQ(frameColumns[2], frame);
    EXPECT_NE(frameColumns[3], frame);
}

// "Auto" to "1920x1080 (FULL HD)" (the combo's list opened, four steps down): 4 is written, the warning is shown,
// and the start dialog ends with 518 to restart.
TEST_F(StartChoices, AFullHdScreenSizeIsWrittenAndRestartsTheConsole)
{
    std::string boxes;
    bool capturing = false;
    std::string comboText;
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_RUN_OPTIONS)); });
    steps.Then([&] { return Options() != nullptr && Options()->IsModal(); },
               [&] {
                   auto* combo = Options()->Control<wxChoice>(IDC_START_OPTIONS_SCREEN_SIZE);
                   comboText = combo->GetStringSelection().utf8_string();
                   // The combo's button opens its list; the keys walk down to the last entry.
                   const wxRect r = combo->GetScreenRect();
                   wxUIActionSimulator sim;
                   sim.MouseMove(r.GetRight() - 6, r.y + r.height / 2);
                   sim.MouseClick();
               });
    steps.Then([] { return true; },
               [&] {
                   ui::PumpEvents(300);
                   wxUIActionSimulator sim;
                   for (int step = 0; step < 4; ++step)
                       sim.Char(WXK_DOWN);
                   sim.Char(WXK_RETURN);
               });
    steps.Then([&] { return Options()->Control<wxChoice>(IDC_START_OPTIONS_SCREEN_SIZE)->GetSelection() == 4; },
               [&] {
                   ::testing::internal::CaptureStderr();
                   capturing = true;
                   Click(Options()->Control(ui::IDOK));
               });
    steps.Then([&] { return ShownBox() != nullptr; },
               [&] {
                   boxes = ::testing::internal::GetCapturedStderr();
                   capturing = false;
                   Click(ShownBox()->Control(ui::IDOK));
               });
    steps.Start();
    EXPECT_EQ(dialog->RunModal(), START_RESULT_QUIT);
    if (capturing)
        boxes = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(comboText, "Auto");
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_RESTART);
    EXPECT_EQ(StoredDword("GlobalScreenSize"), 4);
    EXPECT_EQ(desktop.GlobalScreenSize, 4);
    EXPECT_EQ(StoredDword("StartOptions"), 0);
    EXPECT_NE(boxes.find("box:warn:\\nBrevantor va redémarrer.\n"), std::string::npos) << boxes;
}

// The options dialog on its own, answered by OK: which stored sizes and settings restart the console
// and which boxes the operator sees. A box never keeps the dialog open.
TEST_F(StartChoices, StoredSizesAndFailingSettingsAsTheOptionsDialogMeetsThem)
{
    const struct {
        const char* name;
        std::optional<uint32_t> stored;  // GlobalScreenSize before; none: missing
        bool removeKeyBeforeOk;
        int endedWith;
        bool restart;
        const char* boxes;  // the box lines, in order
    } rows[] = {
        {"the size already stored", 3u, false, ui::IDOK, false, ""},
        {"no size stored", std::nullopt, false, ui::IDCANCEL, false, "box:error:\\nErreur lecture système.\n"},
        {"a stored size no entry shows, OK without a choice", 9u, false, ui::IDOK, false,
         "box:error:\\nErreur écriture système.\n"},
        {"the settings gone before OK", 3u, true, ui::IDOK, false, "box:error:\\nErreur écriture système.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        using platform::RegistryStore;
        RegistryStore::CreateKey(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY);
        if (row.stored)
            StoreDword("GlobalScreenSize", *row.stored);
        else
            RegistryStore::DeleteValue(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, "GlobalScreenSize");
        ::testing::internal::CaptureStderr();
        CStartOptionsDialog options(screen, desktop);
        Steps steps;
        if (!row.stored)
            steps.Then([&] { return ShownBox() != nullptr; }, [&] { Click(ShownBox()->Control(ui::IDOK)); });
        steps.Then([&] { return options.IsShown() && options.IsModal(); },
                   [&] {
                       if (row.removeKeyBeforeOk)
                           RegistryStore::DeleteKey(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY);
                       Click(options.Control(ui::IDOK));
                   });
        steps.Then([&] { return ShownBox() != nullptr; }, [&] { Click(ShownBox()->Control(ui::IDOK)); });
        steps.Start(15000);
        ASSERT_TRUE(options.Create(nullptr));
        const int ended = options.RunModal();
        const std::string boxes = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ended, row.endedWith);
        EXPECT_EQ(options.RestartNeeded(), row.restart);
        std::string lines;
        for (std::size_t at = boxes.find("box:"); at != std::string::npos; at = boxes.find("box:", at + 1))
            lines += boxes.substr(at, boxes.find('\n', at) + 1 - at);
        EXPECT_EQ(lines, row.boxes);
    }
}

// The page the quick-help popup shows, once it is shown (empty before).
std::string QuickHelpPage(wxWindow** popup)
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* help = dynamic_cast<CQuickHelpPopup*>(window);
        if (!help || window->GetLabel() != "Brevantor - Quick Help" || !window->IsShown() || help->PageName().empty())
            continue;
        *popup = window;
        return help->PageName();
    }
    return {};
}

// F1 with the focus inside one of the dialogs, pressed again if another test's window took the key;
// the page the popup opened (it is closed again), or why there is none.
std::string PageOpenedByF1(ui::TemplateDialog* dialog, int focusId)
{
    std::string page;
    // The popup may run a modal loop of its own: it is read and closed from a timer of its own.
    ui::CallbackTimer watcher([&] {
        wxWindow* popup = nullptr;
        if (!page.empty() || (page = QuickHelpPage(&popup)).empty())
            return;
        if (auto* modal = dynamic_cast<wxDialog*>(popup); modal && modal->IsModal())
            modal->EndModal(wxID_CANCEL);
        else
            popup->Close();
    });
    watcher.StartEvery(30);
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 5 && page.empty(); ++attempt) {
        dialog->Raise();
        dialog->Control(focusId)->SetFocus();
        ui::PumpEvents(100);
        sim.Char(WXK_F1);
        for (int i = 0; i < 100 && page.empty(); ++i)
            ui::PumpEvents(10);
    }
    watcher.Stop();
    ui::PumpEvents(50);
    return page.empty() ? "no quick-help popup" : page;
}

// F1 in the start options and in the tools launcher opens the program's page of the quick help,
// before the desktop frame exists, as at start-up.
TEST_F(StartChoices, F1InTheOptionsAndTheToolsOpensTheProgramPage)
{
    ASSERT_EQ(DesktopFrame, nullptr);
    std::snprintf(desktop.HelpFolder, sizeof desktop.HelpFolder, "%s", BREVANTOR_HELP_DIR);
    std::string fromOptions, fromTools;
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_RUN_OPTIONS)); });
    steps.Then([&] { return Options() != nullptr && Options()->IsModal(); },
               [&] {
                   fromOptions = PageOpenedByF1(Options(), IDC_START_OPTIONS_TOPMOST);
                   Click(Options()->Control(ui::IDCANCEL));
               });
    steps.Then([&] { return Options() == nullptr; }, [&] { Click(dialog->Control(IDC_START_TOOLS)); });
    steps.Then([&] { return Tools() != nullptr && Tools()->IsModal(); },
               [&] {
                   fromTools = PageOpenedByF1(Tools(), IDC_TOOLS_LIST);
                   Click(Tools()->Control(IDC_TOOLS_DESCRIPTION));
                   wxUIActionSimulator().Char(WXK_ESCAPE);
               });
    steps.Then([&] { return Tools() == nullptr; }, [&] { Click(dialog->Control(IDC_START_QUIT)); });
    steps.Start();
    EXPECT_EQ(dialog->RunModal(), START_RESULT_QUIT);
    EXPECT_EQ(fromOptions, "Programme.html");
    EXPECT_EQ(fromTools, "Programme.html");
    EXPECT_EQ(StoredDword("StartOptions"), 0) << "Cancel writes nothing";
}

}  // namespace

namespace {

// F1 in the options with the pointer at pointer: the popup it opened (null: none).
CQuickHelpPopup* PopupOpenedByF1(ui::TemplateDialog* options, wxPoint pointer)
{
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 5 && CQuickHelpPopup::Shown() == nullptr; ++attempt) {
        options->Raise();
        sim.MouseMove(pointer);
        options->Control(IDC_START_OPTIONS_TOPMOST)->SetFocus();
        ui::PumpEvents(100);
        sim.Char(WXK_F1);
        for (int i = 0; i < 100 && CQuickHelpPopup::Shown() == nullptr; ++i)
            ui::PumpEvents(10);
    }
    ui::PumpEvents(200);
    return CQuickHelpPopup::Shown();
}

// Waits up to two seconds for the popup to go; whether it went.
bool PopupGone()
{
    for (int i = 0; i < 200 && CQuickHelpPopup::Shown() != nullptr; ++i)
        ui::PumpEvents(10);
    return CQuickHelpPopup::Shown() == nullptr;
}

}  // namespace

// The quick help of the start options, as an operator meets it without a window manager: F1 opens
// the popup at the pointer (pushed back onto the screen from the bottom-right corner), and it blocks
// nothing. Escape closes it, so does its "Close" button; with a popup open in the top-left corner,
// the options' Cancel still closes the options.
TEST_F(StartChoices, TheOptionsQuickHelpIsAPopupThatClosesAndBlocksNothing)
{
    std::snprintf(desktop.HelpFolder, sizeof desktop.HelpFolder, "%s", BREVANTOR_HELP_DIR);
    wxRect placed;
    wxPoint expected;
    bool escapeClosed = false, buttonClosed = false, optionsStayed = false;
    std::string page;
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_RUN_OPTIONS)); });
    steps.Then([&] { return Options() != nullptr && Options()->IsModal(); },
               [&] {
                   const wxSize screen = wxGetDisplaySize();
                   CQuickHelpPopup* popup = PopupOpenedByF1(Options(), wxPoint(screen.x - 5, screen.y - 5));
                   if (!popup)
                       return;
                   page = popup->PageName();
                   placed = popup->GetScreenRect();
                   expected = CQuickHelpPopup::PlaceFor(wxGetMousePosition(), wxGetDisplaySize());
                   wxUIActionSimulator().Char(WXK_ESCAPE);
                   escapeClosed = PopupGone();
                   optionsStayed = Options() != nullptr;
                   if (!optionsStayed)
                       return;
                   if (CQuickHelpPopup* again = PopupOpenedByF1(Options(), wxPoint(0, 0))) {
                       Click(again->FindWindow(wxID_CLOSE));
                       buttonClosed = PopupGone();
                   }
                   if (Options() == nullptr)
                       return;
                   PopupOpenedByF1(Options(), wxPoint(0, 0));
                   Click(Options()->Control(ui::IDCANCEL));
               });
    steps.Then([&] { return Options() == nullptr; },
               [&] {
                   if (CQuickHelpPopup* popup = CQuickHelpPopup::Shown())
                       popup->Close();
                   Click(dialog->Control(IDC_START_QUIT));
               });
    steps.Start(40000);
    EXPECT_EQ(dialog->RunModal(), START_RESULT_QUIT);
    EXPECT_EQ(steps.Done(), 3u) << "the options' Cancel did nothing with the popup open";
    EXPECT_EQ(page, "Programme.html");
    EXPECT_EQ(placed.GetPosition(), expected);
    EXPECT_EQ(placed.GetSize(), wxSize(CQuickHelpPopup::WIDTH, CQuickHelpPopup::HEIGHT));
    EXPECT_TRUE(escapeClosed) << "Escape left the popup open";
    EXPECT_TRUE(optionsStayed) << "Escape in the popup closed the options";
    EXPECT_TRUE(buttonClosed) << "the popup's Close button left it open";
}

// The screen-size list of the options, opened: it is a list without a text field (no caret), and
// while it is open the start dialog behind the options keeps the labels of "Tools" and "Quit": a
// pixel of a label before is, with the list open, the label still or the list over it, never the
// button's bare face.
TEST_F(StartChoices, TheScreenSizeListOpensWithoutACaretAndLeavesTheStartDialogsLabels)
{
    const wxColour label = ui::FromColorRef(TheGridPaintTable().shadeText[SHADE_NORMAL]);
    wxImage closed, open;
    bool textEntry = true;
    auto rootShot = [&](const char* name) {
        const std::string file = scratch + "/" + name + ".png";
        if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
            return wxImage();
        return wxImage(file, wxBITMAP_TYPE_PNG);
    };
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_RUN_OPTIONS)); });
    steps.Then([&] { return Options() != nullptr && Options()->IsModal(); },
               [&] {
                   ui::PumpEvents(300);
                   closed = rootShot("list-closed");
                   wxWindow* combo = Options()->Control(IDC_START_OPTIONS_SCREEN_SIZE);
                   textEntry = dynamic_cast<wxTextEntry*>(combo) != nullptr;
                   Click(combo);
               });
    steps.Then([] { return true; },
               [&] {
                   ui::PumpEvents(500);
                   open = rootShot("list-open");
                   wxUIActionSimulator().Char(WXK_ESCAPE);
               });
    steps.Then([&] { return Options() != nullptr; },
               [&] {
                   ui::PumpEvents(200);
                   Click(Options()->Control(ui::IDCANCEL));
               });
    steps.Then([&] { return Options() == nullptr; }, [&] { Click(dialog->Control(IDC_START_QUIT)); });
    steps.Start();
    EXPECT_EQ(dialog->RunModal(), START_RESULT_QUIT);
    EXPECT_FALSE(textEntry) << "the read-only list has a text field and its caret";
    ASSERT_TRUE(closed.IsOk() && open.IsOk()) << "no screenshot";
    for (int id : {IDC_START_TOOLS, IDC_START_QUIT}) {
        SCOPED_TRACE(id);
        const wxRect r = dialog->Control(id)->GetScreenRect().Intersect(wxRect(closed.GetSize()));
        const wxColour face(closed.GetRed(r.x + 3, r.y + 3), closed.GetGreen(r.x + 3, r.y + 3),
                            closed.GetBlue(r.x + 3, r.y + 3));
        int labelPixels = 0, vanished = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x) {
                if (wxColour(closed.GetRed(x, y), closed.GetGreen(x, y), closed.GetBlue(x, y)) != label)
                    continue;
                ++labelPixels;
                vanished += wxColour(open.GetRed(x, y), open.GetGreen(x, y), open.GetBlue(x, y)) == face ? 1 : 0;
            }
        EXPECT_GT(labelPixels, 10) << "no label before the list opened";
        EXPECT_EQ(vanished, 0) << "label pixels gone to the bare face";
    }
}

// A tool whose program is not installed, chosen in the launcher ("Plugprobe" double-clicked, the
// check naming it missing): the warning box names it, and once it is answered the start dialog is
// still open with the exit action it had; "Quit" then quits.
TEST_F(StartChoices, AToolNotInstalledIsToldAndTheStartDialogStaysWithItsExitAction)
{
    SetExitActionProgramCheck(
        [](int32_t action) -> std::string { return action == EXIT_ACTION_USB_DMX_TOOL ? "Plugprobe" : ""; });
    std::string boxText;
    bool stayed = false;
    int32_t seenAction = 0;
    ::testing::internal::CaptureStderr();
    Steps steps;
    steps.Then([&] { return dialog->IsShown(); }, [&] { Click(dialog->Control(IDC_START_TOOLS)); });
    steps.Then([&] { return Tools() != nullptr; },
               [&] { DoubleClickItem(Tools()->Control<wxListBox>(IDC_TOOLS_LIST), 5); });
    steps.Then([&] { return ShownBox() != nullptr; }, [&] { wxUIActionSimulator().Char(WXK_RETURN); });
    steps.Then([&] { return ShownBox() == nullptr && Tools() == nullptr; },
               [&] {
                   ui::PumpEvents(100);
                   seenAction = desktop.ExitAction;
                   stayed = dialog->IsShown() && desktop.ExitAction == EXIT_ACTION_WEB_PAGE;
                   Click(dialog->Control(IDC_START_QUIT));
               });
    steps.Start();
    const int result = dialog->RunModal();
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetExitActionProgramCheck(nullptr);
    EXPECT_EQ(result, START_RESULT_QUIT);
    EXPECT_TRUE(stayed) << "the start dialog ended or changed its exit action: " << seenAction;
    EXPECT_NE(err.find("Plugprobe n'est pas installé."), std::string::npos) << err;
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_NONE);
}
