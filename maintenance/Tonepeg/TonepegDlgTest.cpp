// The chart's windows under Xvfb: the start dialog's buttons clicked, then in receiver mode a peer
// on the dummy JACK server playing the notes the user would play.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/common/TestFolders.h"
#include "maintenance/Tonepeg/TonepegDlg.h"
#include "maintenance/Tonepeg/TonepegIds.h"
#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

namespace tonepeg {
namespace {

CStartDialog* OpenStartDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* start = dynamic_cast<CStartDialog*>(w); start && w->IsShownOnScreen() && !start->HasEnded())
            return start;
    return nullptr;
}

// Once the start dialog is up (inside its modal loop), the button is clicked until it ends the dialog.
void ClickStartButtonWhenShown(int id)
{
    wxTheApp->CallAfter([id] {
        CStartDialog* start = nullptr;
        platform::WaitPumping(5000, [&start] { return (start = OpenStartDialog()) != nullptr; });
        if (start == nullptr)
            return;
        wxWindow* button = start->Control(id);
        for (int attempt = 0; attempt < 5 && button && !start->HasEnded(); ++attempt) {
            ui::PumpEvents(50);
            wxUIActionSimulator input;
            input.MouseMove(button->GetScreenPosition() + wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
            ui::PumpEvents(20);
            input.MouseClick();
            platform::WaitPumping(2000, [start] { return start->HasEnded(); });
        }
    });
}

class TonepegListOnlyTest : public ui::testing::GuiTest {};

bool PixelIs(const wxImage& shot, const wxPoint& p, int grey)
{
    return p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight() && shot.GetRed(p.x, p.y) == grey &&
           shot.GetGreen(p.x, p.y) == grey && shot.GetBlue(p.x, p.y) == grey;
}

bool AnyPixelIs(const wxImage& shot, const wxRect& area, int grey)
{
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (PixelIs(shot, wxPoint(x, y), grey))
                return true;
    return false;
}

// Polls the screen (bounded) until the check holds at the computed places.
bool ScreenShows(wxWindow* window, const std::function<bool(const wxImage&)>& check)
{
    for (int i = 0; i < 40; ++i) {
        window->Raise();
        ui::PumpEvents(50);
        const wxImage shot = ui::testing::GrabScreen(::testing::TempDir() + "tonepeg-shot.png");
        if (shot.IsOk() && check(shot))
            return true;
    }
    return false;
}

// The dialog black, the list dark grey, its texts light grey.
TEST_F(TonepegListOnlyTest, TheChartShowsItsColours)
{
    CTonepegDlg dialog;
    ClickStartButtonWhenShown(IDC_TONEPEG_LIST_ONLY);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.OnConventionChange();
    dialog.Show();
    wxListCtrl* list = dialog.NoteList();
    ASSERT_TRUE(platform::WaitPumping(5000, [list] { return list->IsShownOnScreen(); }));
    const wxPoint beside = list->GetScreenPosition() + wxPoint(-4, list->GetSize().y / 2);
    // Row 61, beside the selected row 60 scrolled into view, read again on each try: the list
    // scrolls once it is laid out.
    auto rowOnScreen = [list] {
        wxRect row;
        list->GetItemRect(61, row);
        return wxRect(list->ClientToScreen(row.GetPosition()), row.GetSize());
    };
    EXPECT_TRUE(ScreenShows(&dialog, [&](const wxImage& shot) {
        list->EnsureVisible(60);
        const wxRect row = rowOnScreen();
        return PixelIs(shot, beside, 0) && AnyPixelIs(shot, row, 64) && AnyPixelIs(shot, row, 192);
    }));
    dialog.Hide();
}

TEST_F(TonepegListOnlyTest, ListOnlyStartsOnC3WithoutRowsAndTheFunctionColumnSwitchesBack)
{
    CTonepegDlg dialog;
    ClickStartButtonWhenShown(IDC_TONEPEG_LIST_ONLY);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_FALSE(dialog.Receiver());
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_MIDDLE_C3);
    EXPECT_EQ(dialog.RowCount(), 0);
    EXPECT_EQ(dialog.PromptText(), LIST_ONLY_PROMPT_TEXT);
    dialog.OnConventionChange();
    ASSERT_EQ(dialog.RowCount(), 128);
    EXPECT_EQ(dialog.RowText(60, 1), "C   3");
    EXPECT_EQ(dialog.SelectedRow(), 60);
    dialog.OnFunctionColumnClick(2);
    EXPECT_EQ(dialog.FunctionSet(), 0);
    dialog.OnFunctionColumnClick(3);
    EXPECT_EQ(dialog.FunctionSet(), 1);
    EXPECT_EQ(dialog.ColumnTitle(3), "Brevantor Function - Devices");
    EXPECT_EQ(dialog.RowText(61, 3), "Device Mover 1");
    dialog.OnFunctionColumnClick(3);
    EXPECT_EQ(dialog.FunctionSet(), 0);
    EXPECT_EQ(dialog.ColumnTitle(3), "Brevantor Function - Traditional");
    EXPECT_EQ(dialog.RowText(85, 3), "SubMaster 5");
    EXPECT_EQ(dialog.SelectedRow(), 60);
    // The controllers keep the 128 rows: only row 0 is selected then, the note names are gone.
    dialog.Control<wxComboBox>(IDC_TONEPEG_CONVENTION)->SetSelection(ENTRY_CONTROL_CHANGE);
    dialog.OnConventionChange();
    EXPECT_EQ(dialog.SelectedRow(), 0);
    EXPECT_EQ(dialog.NoteList()->GetSelectedItemCount(), 1);
    EXPECT_EQ(dialog.RowText(60, 1), "");
    EXPECT_EQ(dialog.RowText(115, 3), "Grand Master");
    dialog.OnFunctionColumnClick(3);
    EXPECT_EQ(dialog.RowText(35, 3), "Pad XY");
    dialog.Control<wxComboBox>(IDC_TONEPEG_CONVENTION)->SetSelection(ENTRY_UNDEFINED);
    dialog.OnConventionChange();
    EXPECT_EQ(dialog.RowCount(), 0);
    dialog.Hide();
}

// The list's column header: the child window laid out at the list's top, above the rows' window.
wxWindow* ColumnHeader(wxListCtrl* list)
{
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (child->IsShown() && child->GetPosition().y == 0 && child->GetSize().y > 0 &&
            (header == nullptr || child->GetSize().y < header->GetSize().y))
            header = child;
    return header;
}

// Clicks the header of a column (its x range from the columns' widths) until the function set
// shows the change (bounded): a click may land before the list is ready for it.
bool ClickColumnHeaderUntil(CTonepegDlg& dialog, int column, int functionSet)
{
    wxListCtrl* list = dialog.NoteList();
    for (int attempt = 0; attempt < 5 && dialog.FunctionSet() != functionSet; ++attempt) {
        wxWindow* header = ColumnHeader(list);
        if (header == nullptr)
            return false;
        int left = 0;
        for (int c = 0; c < column; ++c)
            left += list->GetColumnWidth(c);
        const wxPoint at =
            header->GetScreenPosition() + wxPoint(left + list->GetColumnWidth(column) / 2, header->GetSize().y / 2);
        wxUIActionSimulator input;
        input.MouseMove(at);
        ui::PumpEvents(20);
        input.MouseClick();
        platform::WaitPumping(2000, [&] { return dialog.FunctionSet() == functionSet; });
    }
    return dialog.FunctionSet() == functionSet;
}

// The function column's header clicked as the user clicks it: each click switches the set and
// the column's title, the second one back to the first set.
TEST_F(TonepegListOnlyTest, ClickingTheFunctionHeaderSwitchesTheSet)
{
    CTonepegDlg dialog;
    ClickStartButtonWhenShown(IDC_TONEPEG_LIST_ONLY);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.OnConventionChange();
    dialog.Show();
    ASSERT_TRUE(platform::WaitPumping(5000, [&] { return dialog.NoteList()->IsShownOnScreen(); }));
    ASSERT_TRUE(ClickColumnHeaderUntil(dialog, 3, 1));
    EXPECT_EQ(dialog.ColumnTitle(3), "Brevantor Function - Devices");
    EXPECT_EQ(dialog.RowText(61, 3), "Device Mover 1");
    ASSERT_TRUE(ClickColumnHeaderUntil(dialog, 3, 0));
    EXPECT_EQ(dialog.ColumnTitle(3), "Brevantor Function - Traditional");
    EXPECT_EQ(dialog.RowText(85, 3), "SubMaster 5");
    dialog.Hide();
}

class TonepegReceiverTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        ui::testing::GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
        // The system's through port stands first, as ALSA lists it: it is never the device.
        ASSERT_TRUE(m_through.Open("through", {}, {"Midi Through Port-0"}));
        ASSERT_TRUE(m_keys.Open("keys", {}, {"out"}));
    }
    void Play(CTonepegDlg& dialog, const std::vector<uint8_t>& message)
    {
        // The chart's input joins the server's graph a cycle after its connection: a note played
        // at once can be lost, so the device plays again until one arrives.
        const int before = dialog.NotesReceived();
        bool arrived = false;
        for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
            ASSERT_TRUE(m_keys.Send(0, message));
            arrived = platform::WaitPumping(1000, [&] { return dialog.NotesReceived() > before; });
        }
        ASSERT_TRUE(arrived);
    }
    miditest::JackServer m_server;
    miditest::JackMidiPeer m_through;
    miditest::JackMidiPeer m_keys;
};

struct PlayedRow {
    uint8_t note;
    int entry;
    int row;
    const char* name;
};

TEST_F(TonepegReceiverTest, EachNotePlayedSelectsItsConvention)
{
    CTonepegDlg dialog;
    ClickStartButtonWhenShown(IDC_TONEPEG_RECEIVER);
    ASSERT_TRUE(dialog.Create(nullptr));
    ASSERT_TRUE(dialog.Receiver());
    EXPECT_EQ(dialog.OpenedPort(), "keys:out");
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_NONE);
    EXPECT_EQ(dialog.PromptText(), RECEIVER_PROMPT_TEXT);
    dialog.Show();
    const PlayedRow rows[] = {{72, ENTRY_MIDDLE_C3, 60, "C   3"},  {60, ENTRY_MIDDLE_C4, 60, "C   4"},
                              {84, ENTRY_MIDDLE_C2, 0, "C  -3"},   {48, ENTRY_MIDDLE_C5, 127, "G   10"},
                              {60, ENTRY_MIDDLE_C4, 116, "G#  8"}, {60, ENTRY_MIDDLE_C4, 127, "G   9"}};
    for (const PlayedRow& r : rows) {
        Play(dialog, {0x90, r.note, 0});  // velocity 0 counts as a note-on here
        EXPECT_EQ(dialog.ConventionEntry(), r.entry) << int(r.note);
        ASSERT_EQ(dialog.RowCount(), 128);
        EXPECT_EQ(dialog.RowText(r.row, 1), r.name) << int(r.note);
        EXPECT_EQ(dialog.SelectedRow(), 60);
    }
    Play(dialog, {0x95, 61, 90});
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_UNDEFINED);
    EXPECT_EQ(dialog.RowCount(), 0);
    // A note-off and a controller are not posted: the next note-on is the only one counted after them.
    const int before = dialog.NotesReceived();
    ASSERT_TRUE(m_keys.Send(0, {0x80, 72, 64}));
    ASSERT_TRUE(m_keys.Send(0, {0xB0, 72, 64}));
    Play(dialog, {0x90, 84, 100});
    ui::PumpEvents(50);
    EXPECT_EQ(dialog.NotesReceived(), before + 1);
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_MIDDLE_C2);
    // Notes from the excluded port never reach the chart.
    ASSERT_TRUE(m_through.Send(0, {0x90, 72, 100}));
    Play(dialog, {0x90, 48, 100});
    ui::PumpEvents(50);
    EXPECT_EQ(dialog.NotesReceived(), before + 2);
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_MIDDLE_C5);
    dialog.Hide();
    ui::PumpEvents(20);
}

// RtMidi's thread posting note-ons by the thousand while the window refills the list on each one and
// on every function column click: the thread never waits, and every note arrives, in order.
TEST_F(TonepegReceiverTest, NoteOnsByTheThousandWhileTheListRefills)
{
    CTonepegDlg dialog;
    ClickStartButtonWhenShown(IDC_TONEPEG_RECEIVER);
    ASSERT_TRUE(dialog.Create(nullptr));
    ASSERT_TRUE(dialog.Receiver());
    dialog.Show();
    constexpr int NOTES = 10000;
    std::atomic<bool> sent{false};
    std::thread midi([&dialog, &sent] {
        for (int i = 0; i < NOTES; ++i) {
            // Mostly an undefined note (the list empties), every tenth a reference note (128 rows).
            std::vector<unsigned char> message{0x90, static_cast<unsigned char>(i % 10 == 9 ? 60 : 61), 100};
            TonepegMidiInProc(0, &message, dialog.MidiTarget());
        }
        sent = true;
    });
    int clicks = 0;
    const bool all = platform::WaitPumping(120000, [&] {
        dialog.OnFunctionColumnClick(3);
        ++clicks;
        return sent.load() && dialog.NotesReceived() == NOTES;
    });
    midi.join();
    EXPECT_TRUE(all) << dialog.NotesReceived();
    EXPECT_GT(clicks, 1);
    EXPECT_EQ(dialog.ConventionEntry(), ENTRY_MIDDLE_C4);
    EXPECT_EQ(dialog.RowCount(), 128);
    dialog.Hide();
}

}  // namespace
}  // namespace tonepeg
