// The device-cue editor and the mover link dialog on screen over a console core whose playback
// clock ticks, in each size class: the list's columns and rows, in-place editing by real double
// clicks and typing, the paste, the Cue column's commands, the move-in-black popup, the Link cell's
// rules, the console keys while open, and the link dialog's Set, Clr and Clear All with their boxes.
#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/views/devicecues/DeviceCueEditOps.h"
#include "console/views/devicecues/DeviceCuesEditor.h"
#include "console/views/devicecues/DeviceCuesEditorDialog.h"
#include "console/views/devicecues/DeviceDialogHelp.h"
#include "console/views/devicecues/MoverLinkDialog.h"
#include "console/views/devicecues/testsupport/DeviceCueShowFixture.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiApp.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// SetEditShowSource takes a plain function, which can hold no fixture state, so the show passes
// through this global. SetUp points it at the console's show and TearDown nulls it before the
// console goes.
const ShowObject* g_editShow = nullptr;
const ShowObject* EditShowForTest()
{
    return g_editShow;
}

// A file-level list for the same reason: the help route is a plain function too. It outlives a
// test, so the test that uses it empties it first.
std::vector<int> g_helpPages;
void RecordHelpPage(wxWindow*, int page)
{
    g_helpPages.push_back(page);
}

// Runs one xdotool command through the shell, with its output dropped. True only when the exit
// status is 0, so a missing xdotool also fails the assertions around it.
bool Xdo(const std::string& command)
{
    return std::system(("xdotool " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Stands in for the console behind the dialogs: store, show and guard are the real ones of the
// HeadlessConsole, while message boxes are noted in boxes as "box:error:" or "box:warn:" plus the
// text, so none blocks a test and each wording can be compared.
class TestEditHost : public DeviceCueEditHost {
public:
    explicit TestEditHost(HeadlessConsole& console) : m_console(console) {}
    ConsoleStore& Store() override { return m_console.Store(); }
    ShowObject* Show() override { return &m_console.Show(); }
    // The guard the playback threads use, so edits made in the tests wait for the same ticks as in
    // the console.
    PlaybackGuard* Guard() override { return &m_console.Transport().Guard(); }
    void ErrorBox(const char* text) override { boxes.push_back(std::string("box:error:") + text); }
    void WarnBox(const char* text) override { boxes.push_back(std::string("box:warn:") + text); }
    std::atomic<int32_t>& AutoSaveArmed() override { return autoSaveArmed; }
    int32_t AutoSaveEnabled() const override { return 1; }
    std::vector<std::string> boxes;
    // Starts at 1, equal to AutoSaveEnabled(), so both the switch to 0 while the editor is open
    // and the return to 1 can be seen.
    std::atomic<int32_t> autoSaveArmed{1};

private:
    HeadlessConsole& m_console;
};

class DeviceCueDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be looked at again here before anything is built.
        if (IsSkipped() || HasFatalFailure())
            return;
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        {
            PlaybackGuard& guard = console->Transport().Guard();
            // The show is installed inside a show change and before StartThreads, so that no tick
            // reads device cues that are half filled.
            guard.BeginShowChange();
            devcueedittest::InstallDeviceCueShow(console->Store(), console->Show());
            guard.EndShowChange();
        }
        g_editShow = &console->Show();
        SetEditShowSource(&EditShowForTest);
        host = std::make_unique<TestEditHost>(*console);
        ASSERT_TRUE(console->StartThreads());
    }
    void TearDown() override
    {
        // The windows go first: they hold references to the host, and through it to the console.
        // Destroy on a top-level window is deferred, so the events pumped below let it finish
        // before host and console are reset.
        if (editor != nullptr)
            editor->Destroy();
        if (links != nullptr)
            links->Destroy();
        ui::PumpEvents(20);
        SetEditShowSource(nullptr);
        g_editShow = nullptr;
        if (console != nullptr)
            console->StopThreads();
        // The host refers to the console, so it is released before it.
        host.reset();
        console.reset();
        PackDialogTest::TearDown();
    }
    // Opens the editor modeless, so the test keeps control and pumps events itself. The mover link
    // and move-in-black hooks are connected first; a test that wants its own replaces them
    // afterwards.
    void OpenEditor()
    {
        editor = new CDeviceCuesEditor(*host, pack, GetParam().sizeClass);
        ConnectDeviceCueEditorDialogs(*editor, *host, pack, GetParam().sizeClass);
        ASSERT_TRUE(editor->CreateFromTemplate(nullptr, pack, IDD_DEVICE_CUES_EDITOR));
        screentest::MoveToBottomRightCorner(*editor, GetParam().sizeClass);
        editor->Show();
        editor->Raise();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return editor->IsShownOnScreen(); }));
        ui::PumpEvents(50);
    }
    void OpenLinks(int deviceCue)
    {
        links = new CMoverLinkDialog(*host, deviceCue);
        ASSERT_TRUE(links->CreateFromTemplate(nullptr, pack, IDD_DEVICE_MOVE_LINK));
        screentest::MoveToBottomRightCorner(*links, GetParam().sizeClass);
        links->Show();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return links->IsShownOnScreen(); }));
        ui::PumpEvents(50);
    }
    // xdotool works in screen coordinates while the list gives the cell in its client area. A cell
    // at client (5, 40), 72 wide and 16 high, in a list whose client origin is at screen (100,
    // 200) gives (105 + 36, 240 + 8) = (141, 248).
    wxPoint CellCentre(long row, int column)
    {
        CXReportList* list = editor->List();
        wxRect cell;
        list->GetSubItemRect(row, column, cell);
        return list->ClientToScreen(cell.GetPosition()) + wxPoint(cell.width / 2, cell.height / 2);
    }
    void DoubleClickCell(long row, int column)
    {
        const wxPoint p = CellCentre(row, column);
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
        ui::PumpEvents(30);
        // Two real clicks 60 ms apart, close enough for the toolkit to report a double click.
        ASSERT_TRUE(Xdo("click --repeat 2 --delay 60 1"));
    }
    void RightClickCell(long row, int column)
    {
        const wxPoint p = CellCentre(row, column);
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
        ui::PumpEvents(30);
        ASSERT_TRUE(Xdo("click 3"));
    }
    // Types text into the cell's field once it is open, then Enter.
    void TypeIntoCell(long row, int column, const std::string& text)
    {
        // Opens the field with a real double click and waits in two steps, for the popup and then
        // for its focus. Typed keys go to whichever window has the focus, so typing earlier would
        // send them to the list.
        DoubleClickCell(row, column);
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return editor->TextPopup().IsOpen(); }))
            << "row " << row << " column " << column << " selected " << editor->List()->SelectedRow() << " at "
            << CellCentre(row, column).x << "," << CellCentre(row, column).y;
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return editor->TextPopup().Window()->HasFocus(); }));
        // The field may open with the old value in it; without this the new text would be added to
        // it.
        ASSERT_TRUE(Xdo("key ctrl+a BackSpace"));
        if (!text.empty()) {
            // The text stands between single quotes for the shell, so it must not hold one itself.
            ASSERT_TRUE(Xdo("type --delay 20 '" + text + "'"));
        }
        ASSERT_TRUE(Xdo("key Return"));
    }
    std::string Cell(long row, int column) const { return editor->List()->GetItemText(row, column).ToStdString(); }
    // A reference into the live array, without a range check. The pointer is loaded anew on each
    // call, and index 1 is the device cue in list row 1.
    DeviceCueRecord& DeviceCue(int i) { return console->Show().deviceCues.load()[i]; }
    static std::string Hex(const wxImage& shot, const wxPoint& p)
    {
        return wxString::Format("%02X%02X%02X", shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
            .ToStdString();
    }
    void SetField(int id, const std::string& text) { links->Field(id)->ChangeValue(text); }
    // Sets the selection and then calls the dialog's own SelectLink, so the row is taken without a
    // mouse click.
    void SelectRow(int row)
    {
        links->LinkList()->SetSelection(row);
        links->SelectLink();
    }
    // time: tenths as the field shows them, -1 an empty field.
    void Set(const std::string& channel, int time)
    {
        // The first move is picked each time, so calls differ only in channel and time.
        links->Control<wxComboBox>(IDC_MOVELINK_MOVES)->SetSelection(0);
        SetField(IDC_MOVELINK_CHANNEL, channel);
        // Empty and 0 are different inputs: an empty time takes the move's own, which the link
        // test sees as 40 tenths.
        if (time < 0)
            SetField(IDC_MOVELINK_TIME, "");
        else
            links->Field(IDC_MOVELINK_TIME)->SetValue(int32_t(time));
        links->SetLink();
    }

    std::unique_ptr<HeadlessConsole> console;
    std::unique_ptr<TestEditHost> host;
    // Both windows are freed through Destroy, not by a smart pointer. A test that destroys one
    // itself must null the pointer, or TearDown would destroy it a second time.
    CDeviceCuesEditor* editor = nullptr;
    CMoverLinkDialog* links = nullptr;
};

TEST_P(DeviceCueDialogs, EditorShowsEveryDeviceCueInScaledColumnsWithTheConsoleKeysAndAutoSaveOff)
{
    OpenEditor();
    CXReportList* list = editor->List();
    ASSERT_EQ(list->GetColumnCount(), DCE_COLUMN_COUNT);
    for (int c = 0; c < DCE_COLUMN_COUNT; ++c)
        EXPECT_EQ(list->GetColumnWidth(c), DeviceCuesEditorColumnWidth(c, GetParam().sizeClass)) << c;
    // The loop above compares the list with the function that gives the widths; these literals pin
    // the function's own results for one size class.
    if (GetParam().sizeClass == 1) {
        const int widths[] = {5, 72, 225, 54, 72, 68};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(list->GetColumnWidth(c), widths[c]) << c;
    }
    // Row 0 for the empty device cue 0, then the three device cues of the test show.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(Cell(0, DCE_COL_CUE), "");
    EXPECT_EQ(Cell(1, DCE_COL_CUE), "1.0");
    EXPECT_EQ(Cell(1, DCE_COL_NAME), "Old one");
    EXPECT_EQ(Cell(3, DCE_COL_CUE), "3.0");
    EXPECT_EQ(host->autoSaveArmed.load(), 0);
    auto* app = dynamic_cast<ui::UiApp*>(wxTheApp);
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->ConsoleKeysEnabled());
    // Space in the editor is the list's: the cue list stays where it was.
    const int32_t before = console->Show().currentCue.load();
    ASSERT_TRUE(Xdo("key space"));
    ui::PumpEvents(100);
    EXPECT_EQ(console->Show().currentCue.load(), before);

    // On screen: the list's dark background below the last row, at the pixel the layout gives.
    wxRect last;
    // The probe pixel lies 20 to the right of the last row's left edge and 12 below its bottom,
    // where no text can be.
    list->GetItemRect(3, last);
    const wxPoint below = list->ClientToScreen(wxPoint(last.x + 20, last.GetBottom() + 12));
    const std::string want = wxString::Format("%06X", 0x303030).ToStdString();
    wxImage shot;
    // Painting reaches the screen some time after the window is shown, so the shot is repeated for
    // up to 20 seconds. The last one is kept for the failure message.
    EXPECT_TRUE(ui::testing::PumpUntil(
        [&] {
            shot = ui::testing::GrabScreen(std::string("/tmp/brv-devcue-editor-") + GetParam().suffix + ".png");
            return shot.IsOk() && Hex(shot, below) == want;
        },
        20000))
        << (shot.IsOk() ? Hex(shot, below) : "no shot");

    // Destroyed in the middle of the test, because the keys and the auto-save switch come back
    // only when the editor goes.
    editor->Destroy();
    editor = nullptr;
    ui::PumpEvents(20);
    EXPECT_TRUE(app->ConsoleKeysEnabled());
    EXPECT_EQ(host->autoSaveArmed.load(), 1);
}

TEST_P(DeviceCueDialogs, NameTypedInTheCellIsStoredAndARightClickPastesIt)
{
    OpenEditor();
    TypeIntoCell(2, DCE_COL_NAME, "Hello");
    // The keys travel through the display server and the event loop, so the stored name is waited
    // for, not read straight after typing.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return std::string(DeviceCue(2).name) == "Hello"; }));
    EXPECT_EQ(Cell(2, DCE_COL_NAME), "Hello");
    EXPECT_EQ(console->Show().modified.load(), 1);
    // Nothing was typed for row 3: the name comes from the last edit, in row 2.
    RightClickCell(3, DCE_COL_NAME);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return std::string(DeviceCue(3).name) == "Hello"; }));
    EXPECT_EQ(Cell(3, DCE_COL_NAME), "Hello");
    // The same cell again, straight after.
    TypeIntoCell(2, DCE_COL_NAME, "Again");
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return std::string(DeviceCue(2).name) == "Again"; }));
    // Row 0 ignores the double click.
    DoubleClickCell(0, DCE_COL_NAME);
    // A popup that must not open gives nothing to wait for, so events are pumped for a fixed time
    // before the check.
    ui::PumpEvents(200);
    EXPECT_FALSE(editor->TextPopup().IsOpen());
}

TEST_P(DeviceCueDialogs, LinkCellStoresZeroWithoutMoverLinksAndRefusesUnknownNumbers)
{
    OpenEditor();
    // Device cue 2 has no mover links: "2" is taken and 0 stored.
    DeviceCue(2).link = 1.0F;
    // The link was put to 1 beforehand, so the 0 found afterwards shows that the edit wrote it and
    // that it was not merely the starting value.
    TypeIntoCell(2, DCE_COL_LINK, "2");
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !editor->TextPopup().IsOpen(); }));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return DeviceCue(2).link == 0.0F; }));
    // Device cue 1 has one: its link is stored.
    TypeIntoCell(1, DCE_COL_LINK, "3");
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return DeviceCue(1).link == 3.0F; }));
    EXPECT_EQ(Cell(1, DCE_COL_LINK), "3.0");
    // "7" names no device cue: the field refuses it and stays open.
    DeviceCue(3).link = 1.0F;
    TypeIntoCell(3, DCE_COL_LINK, "7");
    // A refusal changes nothing that could be waited for. The fixed time lets the typed keys
    // arrive, after which the field must still be open and the link still 1.
    ui::PumpEvents(600);
    EXPECT_TRUE(editor->TextPopup().IsOpen());
    EXPECT_EQ(DeviceCue(3).link, 1.0F);
    ASSERT_TRUE(Xdo("key Escape"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !editor->TextPopup().IsOpen(); }));
    // "V" opens the mover links; cancelled, the link stays.
    int opened = 0;
    // Replaces the connected hook by one that counts its calls and closes the real dialog by
    // itself.
    editor->runMoverLinks = [&](int index) {
        ++opened;
        CMoverLinkDialog dialog(*host, index);
        if (!dialog.CreateFromTemplate(editor, pack, IDD_DEVICE_MOVE_LINK))
            return false;
        // Queued before RunModal and run by its loop, so the dialog is cancelled as soon as it
        // handles events. Without it RunModal would never return.
        dialog.CallAfter([&dialog] { dialog.EndDialog(ui::IDCANCEL); });
        dialog.RunModal();
        return dialog.Modified() != 0;
    };
    TypeIntoCell(1, DCE_COL_LINK, "V");
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return opened == 1 && !editor->TextPopup().IsOpen(); }));
    ui::PumpEvents(50);
    EXPECT_EQ(DeviceCue(1).link, 3.0F);
}

TEST_P(DeviceCueDialogs, MoveInBlackPopupMarksADeviceAndRefusesAChannelWithout)
{
    OpenEditor();
    // Filled inside the popup's modal loop and checked after it; the wait below needs all four
    // entries.
    std::vector<int> icons;
    std::string title;
    editor->runMoveInBlack = [&](int index) {
        CPopupMIBCue popup(*host, index, GetParam().sizeClass);
        if (!popup.CreateFromTemplate(editor, pack, IDD_MOVE_IN_BLACK))
            return;
        popup.CallAfter([&] {
            title = popup.GetTitle().ToStdString();
            // Channel indexes 0 and 1 carry devices and index 4 has none, which gives 1, 1 and 0.
            // Turning index 1 over makes its icon 2, the fourth entry.
            icons = {popup.IconOf(0), popup.IconOf(1), popup.IconOf(4)};
            popup.ToggleChannel(1);
            popup.ToggleChannel(4);
            icons.push_back(popup.IconOf(1));
            popup.EndDialog(ui::IDCANCEL);
        });
        popup.RunModal();
    };
    DoubleClickCell(2, DCE_COL_MIB);
    // The "x" in the row shows that the editor wrote the cell again after the popup closed.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return icons.size() == 4 && Cell(2, DCE_COL_MIB) == "x"; }));
    EXPECT_EQ(title, "Move In Black    -    Cue  2.0");
    EXPECT_EQ(icons, (std::vector<int>{1, 1, 0, 2}));
    EXPECT_EQ(DeviceCue(2).moveInBlack[1], 1);
    EXPECT_EQ(DeviceCue(2).moveInBlackUsed, 1);
    // The refused channel is index 4; the box counts channels from 1 and so names 5.
    EXPECT_EQ(host->boxes, (std::vector<std::string>{"box:error:\n5  n'est pas un Device."}));
}

TEST_P(DeviceCueDialogs, CueColumnCommandsCopyTheCueListAndClearTheNamesOnly)
{
    // Stored before the editor opens, since the row selected at opening follows the active device
    // cue.
    console->Show().currentDeviceCue.store(2);
    OpenEditor();
    EXPECT_EQ(editor->List()->SelectedRow(), 2);  // the active device cue's row
    // Calls the command directly, without the popup menu. Device cues 1, 2 and 3 take the cues at
    // index 0, 1 and 2, named A, B and C.
    editor->RunCommand(IDM_DEVCUES_SET_PRIMARY_FIELDS);
    EXPECT_EQ(Cell(1, DCE_COL_NAME), "A");
    EXPECT_EQ(Cell(2, DCE_COL_NAME), "B");
    EXPECT_EQ(Cell(3, DCE_COL_NAME), "C");
    EXPECT_EQ(Cell(3, DCE_COL_IN_TIME), "  3.0");
    EXPECT_EQ(Cell(2, DCE_COL_OUT_TIME), " 1:01");  // cue 1's out time, 610 tenths
    EXPECT_EQ(DeviceCue(2).inDelay, 4);
    editor->RunCommand(IDM_DEVCUES_CLEAR_FIELDS);
    EXPECT_EQ(Cell(2, DCE_COL_NAME), "");
    EXPECT_EQ(std::string(DeviceCue(3).name), "");
    // The times copied before stay; only the names are emptied.
    EXPECT_EQ(Cell(3, DCE_COL_IN_TIME), "  3.0");
}

TEST_P(DeviceCueDialogs, LinkDialogRefusesBadChannelsAndStoresTheLinksItSets)
{
    OpenLinks(2);
    EXPECT_EQ(links->Control(IDC_MOVELINK_CUE)->GetLabel(), "Cue     2.0");
    EXPECT_EQ(links->LinkList()->ItemText(0), "01.");
    SelectRow(0);
    // The order matters: the fourth entry is accepted and stores channel 2 in row 0, and that
    // stored link is what makes the fifth, the same channel again, a refusal.
    const char* refused[][2] = {
        {"5", "box:error:Erreur.\nCe circuit n'est pas un Device."},
        {"1", "box:error:\nPan - Tilt introuvables sur ce Device."},
        {"3", "box:error:Pan - Tilt - Dimmer - Intensity\nintrouvables sur ce Device."},
        {"2", ""},
        {"2", "box:error:\nDevice d\xe9j\xe0 utilis\xe9 dans ce Cue."},
    };
    for (const auto& c : refused) {
        // Emptied each round, so the box compared below belongs to this channel alone and an empty
        // list means it was accepted.
        host->boxes.clear();
        Set(c[0], -1);
        EXPECT_EQ(host->boxes.empty() ? std::string() : host->boxes.back(), c[1]) << c[0];
    }
    EXPECT_EQ(DeviceCue(2).moverLinkCount, 1);
    EXPECT_EQ(DeviceCue(2).moverLinks[0].channel, 2);
    EXPECT_EQ(DeviceCue(2).moverLinks[0].moveTime, 40);  // empty time: the move's own
    EXPECT_EQ(links->Modified(), 1);
    EXPECT_EQ(links->LinkList()->GetSelection(), 0);
    EXPECT_EQ(links->LinkList()->ItemText(0), "01.  [2] Circle");

    // Row 16 with the other Spot: 5,991 tenths refused, 5,990 taken; the count is 2.
    SelectRow(15);
    host->boxes.clear();
    // 5,990 tenths are 599 seconds, or 9:59, the largest time taken; 5,991 is one tenth more and
    // leaves the row as it was.
    Set("4", 5991);
    EXPECT_EQ(host->boxes, (std::vector<std::string>{"box:warn:\nTemps Max pour DeviceMover  9:59"}));
    EXPECT_EQ(DeviceCue(2).moverLinks[15].channel, 0);
    Set("4", 5990);
    EXPECT_EQ(DeviceCue(2).moverLinks[15].moveTime, 5990);
    // The count is the number of filled rows, not the last used place: rows 1 and 16 make 2,
    // although 14 empty rows lie between them.
    EXPECT_EQ(DeviceCue(2).moverLinkCount, 2);

    // Clr empties the row; Clear All the block.
    links->ClearLink();
    // Row 16 is still selected, so that is the one emptied and row 1 keeps its link.
    EXPECT_EQ(DeviceCue(2).moverLinkCount, 1);
    EXPECT_EQ(links->LinkList()->ItemText(15), "16.");
    links->ClearAllLinks();
    EXPECT_EQ(DeviceCue(2).moverLinkCount, 0);
    EXPECT_EQ(DeviceCue(2).moverLinks[0].channel, 0);
    EXPECT_EQ(links->LinkList()->GetSelection(), 0);
}

TEST_P(DeviceCueDialogs, LinkDialogOnAnIndexOutsideTheShowStoresNothing)
{
    OpenLinks(-1);
    EXPECT_EQ(links->Control(IDC_MOVELINK_CUE)->GetLabel(), "Cue    -1.0");
    for (int row = 0; row < DEVICE_CUE_MOVER_LINKS; ++row)
        EXPECT_EQ(links->LinkList()->ItemText(row), wxString::Format("%02d.", row + 1));
    // Clear All and Set are each refused with the same box, hence two equal entries, and Modified
    // stays 0.
    links->ClearAllLinks();
    SelectRow(3);
    Set("2", -1);
    EXPECT_EQ(host->boxes, (std::vector<std::string>{"box:error:Erreur.\nModification Device Moves Tables.",
                                                     "box:error:Erreur.\nModification Device Moves Tables."}));
    EXPECT_EQ(links->Modified(), 0);
}

TEST_P(DeviceCueDialogs, ALinkToAMoveOutsideTheTableSelectsNoMove)
{
    // Written straight into the record, without the dialog's checks, to see how the dialog shows a
    // link whose move index lies beyond the moves of the show.
    DeviceCue(3).moverLinks[0].channel = 600;
    DeviceCue(3).moverLinks[0].moveIndex = 5000;
    DeviceCue(3).moverLinkCount = 1;
    OpenLinks(3);
    // The channel is still shown; the place of the move's name stays empty.
    EXPECT_EQ(links->LinkList()->ItemText(0), "01.  [600] ");
    EXPECT_EQ(links->Control<wxComboBox>(IDC_MOVELINK_MOVES)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(links->Field(IDC_MOVELINK_TIME)->GetIntValue(), 50);  // the show's default crossfade time
}

TEST_P(DeviceCueDialogs, F1InTheEditorAndTheLinkDialogOpensTheDevicesHelpPage)
{
    g_helpPages.clear();
    SetQuickHelpRoute(&RecordHelpPage);
    OpenEditor();
    editor->List()->SetFocus();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return editor->List()->HasFocus(); }));
    ASSERT_TRUE(Xdo("key F1"));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return g_helpPages.size() == 1; }));
    OpenLinks(1);
    // The editor is still open, so the link dialog is brought to the front before the key is sent,
    // or F1 could reach the editor again.
    links->Raise();
    links->LinkList()->SetFocus();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return links->LinkList()->HasFocus(); }));
    ASSERT_TRUE(Xdo("key F1"));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return g_helpPages.size() == 2; }));
    SetQuickHelpRoute(nullptr);
    EXPECT_EQ(g_helpPages, (std::vector<int>{27, 27}));
    EXPECT_FALSE(OnDevicesSysCommand(editor, 0xF060));  // another system command: the default handling
}

TEST_P(DeviceCueDialogs, RunsModallyOverTheContextAndGivesTheKeysAndTheAutoSaveBack)
{
    if (GetParam().sizeClass != 2)
        GTEST_SKIP() << "one class is enough for the opener";
    // A context of its own laid over the fixture's store and transport, so the real opener runs on
    // the same show the other tests use.
    std::atomic<int32_t> quit{0};
    ConsoleContext context(quit);
    context.store = &console->Store();
    context.transport = &console->Transport();
    context.AutoSaveEnabled = 1;
    context.AutoSaveArmed.store(1);
    ASSERT_EQ(context.Show(), &console->Show());
    auto* app = dynamic_cast<ui::UiApp*>(wxTheApp);
    ASSERT_NE(app, nullptr);
    app->SetConsoleKeysEnabled(true);
    int seen = -1;
    int armedWhileOpen = -1;
    // RunDeviceCuesEditor does not return until its dialog closes, so this runs from the event
    // queue: it looks for a shown editor among the top-level windows, notes what it finds and
    // closes it, or queues itself again. It captures itself by reference and must therefore
    // outlive the modal loop.
    std::function<void()> closeWhenOpen = [&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* open = dynamic_cast<CDeviceCuesEditor*>(top); open != nullptr && open->IsShown()) {
                seen = open->List()->GetColumnWidth(DCE_COL_NAME);
                armedWhileOpen = context.AutoSaveArmed.load();
                open->EndDialog(ui::IDCANCEL);
                return;
            }
        wxTheApp->CallAfter(closeWhenOpen);
    };
    wxTheApp->CallAfter(closeWhenOpen);
    // False because nothing was edited before the cancel.
    EXPECT_FALSE(RunDeviceCuesEditor(nullptr, context, &pack));
    EXPECT_EQ(seen, DeviceCuesEditorColumnWidth(DCE_COL_NAME, 2));  // the class read from the pack
    EXPECT_EQ(armedWhileOpen, 0);
    EXPECT_EQ(context.AutoSaveArmed.load(), 1);
    // Without a pack it must return without opening a dialog; no closer is queued this time, so an
    // opened one would hold the test here.
    EXPECT_FALSE(RunDeviceCuesEditor(nullptr, context, nullptr));
}

// GOs that reach the console while the editor is open (network, MIDI, AutoRun) fade the device
// cues on the playback tick while the editor and the link dialog write them.
TEST_P(DeviceCueDialogs, EditsRunBetweenTicksWhileGosPlayTheDeviceCues)
{
    if (GetParam().sizeClass != 0)
        GTEST_SKIP() << "one class is enough for the threads";
    OpenEditor();
    OpenLinks(2);
    SelectRow(0);
    // Each round starts a GO and then writes the same device cues from this thread in several
    // ways, while the playback threads go on ticking.
    for (int round = 0; round < 40; ++round) {
        console->Transport().OnGo();
        editor->RunCommand(round % 2 == 0 ? IDM_DEVCUES_SET_PRIMARY_FIELDS : IDM_DEVCUES_CLEAR_FIELDS);
        Set("2", 10);
        links->ClearAllLinks();
        SelectRow(0);
        ui::PumpEvents(5);
        // Back to the first cue once the third is reached, so that the following rounds still have
        // cues to play.
        if (console->Show().currentCue.load() >= 3)
            console->Transport().ResetToFirstCue();
    }
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return console->Show().currentDeviceCue.load() >= 0; }));
}

// Runs each test once per pack case, with the case's name as the suffix; tests about threads or
// the opener skip all cases but one.
INSTANTIATE_TEST_SUITE_P(EveryClass, DeviceCueDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
