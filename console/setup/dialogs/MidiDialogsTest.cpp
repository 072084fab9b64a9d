// The MIDI page's small windows: the device list's columns, rows, search and double click in the
// channel column; the channel chooser over a row; the note chart in both conventions, in its frame
// in every size class.
#include "console/setup/dialogs/MidiDialogs.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/DialogTemplate.h"
#include "ui/GuiTestMain.h"
#include "ui/ListControls.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

// Gives the colour as "#RRGGBB" text, which compares easily and reads well in a failure message.
// The point must lie inside the image.
std::string Pixel(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

TEST(MidiListColumns, CharacterColumnsFromTheWidthOfAZero)
{
    // 200 / 7 = 28.57 rounds to 29, less one; 66.5 / 7 = 9.5 rounds away from zero to 10.
    const MidiListColumns c = ComputeMidiListColumns(200, 7, 140, 66, 49);
    // The other columns follow the same way: 140 / 7 = 20, less one is 19; 66 / 7 = 9.43 rounds to
    // 9, less one is 8; and 49 / 7 = 7, less two is 5.
    EXPECT_EQ(c.lineLength, 28);
    EXPECT_EQ(c.channelColumn, 19);
    EXPECT_EQ(c.openedColumn, 8);
    EXPECT_EQ(c.lastHeaderWidth, 5);
    EXPECT_EQ(ComputeMidiListColumns(0, 0, 0, 0, 0).lineLength, 0) << "no font: no columns";
}

TEST(MidiNoteRows, BothConventionsNameTheEndsAndMiddleC)
{
    // 127 is the highest note: its remainder by 12 is 7, so G, and 127 / 12 = 10 gives octave 8 or
    // 9. Note 0 checks that a negative octave still fits its two characters.
    const struct {
        int note;
        bool yamaha;
        const char* row;
    } rows[] = {
        {0, false, "  0              C  -2"},   {0, true, "  0              C  -1"},
        {127, false, "127              G   8"}, {127, true, "127              G   9"},
        {60, false, " 60              C   3"},  {61, true, " 61              C#  4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(MidiNoteRow(row.note, row.yamaha), row.row);
    }
}

// The MIDI page as far as the list needs it: the list and its three column headers.
constexpr int PAGE_LIST = 3000, PAGE_CHANNEL_HEADER = 3001, PAGE_OPENED_HEADER = 3002, PAGE_NAME_HEADER = 3003;

// Stands in for the list's parent: SetupColumns finds the headers among its children, and the list
// posts its double click message to it. The messages are recorded in posts as "wParam:lParam".
class MidiPage : public ui::TemplateDialog {
public:
    // The class must be registered before Create builds the controls, or the list would not be a
    // CMidiDeviceListBox and List() could not return one.
    MidiPage() { SetControlClass(PAGE_LIST, CMidiDeviceListBox::Class()); }
    bool Create(int pointSize)
    {
        // The template below points into this array, so both are members and not locals of Create.
        m_controls = {{
            {ui::ControlKind::Text, PAGE_NAME_HEADER, 4, 4, 110, 10, ui::STYLE_VISIBLE, "Device", 0},
            {ui::ControlKind::Text, PAGE_CHANNEL_HEADER, 116, 4, 24, 10, ui::STYLE_VISIBLE, "Ch", 0},
            {ui::ControlKind::Text, PAGE_OPENED_HEADER, 142, 4, 24, 10, ui::STYLE_VISIBLE, "Open", 0},
            {ui::ControlKind::ListBox, PAGE_LIST, 4, 16, 166, 60, ui::STYLE_VISIBLE | ui::STYLE_BORDER, nullptr, 0},
        }};
        m_template = {9032,
                      "Midi page",
                      "Microsoft Sans Serif",
                      int16_t(pointSize),
                      174,
                      80,
                      ui::STYLE_POPUP | ui::STYLE_CAPTION,
                      nullptr,
                      m_controls.data(),
                      int(m_controls.size())};
        return CreateFromTemplate(nullptr, m_template);
    }
    CMidiDeviceListBox* List() const { return Control<CMidiDeviceListBox>(PAGE_LIST); }
    std::vector<std::string> posts;

protected:
    void OnMessage(ui::UiMessageEvent& event) override
    {
        // The message is recorded first and then still passed on to the base class.
        if (event.Id() == WM_CONSOLE_COMMAND)
            posts.push_back(std::to_string(event.WParam()) + ":" + std::to_string(event.LParam()));
        ui::TemplateDialog::OnMessage(event);
    }

private:
    std::array<ui::ControlTemplate, 4> m_controls{};
    ui::DialogTemplate m_template{};
};

class MidiDialogs : public screentest::PackDialogTest {};
// The device list is drawn by its page, whose pack is not the one loaded here: one class runs it.
class MidiDialogInOneClass : public MidiDialogs {};

TEST_P(MidiDialogInOneClass, DeviceListRowsSearchAndTheChannelColumnsDoubleClick)
{
    // Created with new and ended with Destroy, as wxWidgets expects of a top-level window; it must
    // not be deleted directly.
    auto* page = new MidiPage();
    ASSERT_TRUE(page->Create(8));
    screentest::MoveToBottomRightCorner(*page, 0);
    page->Show();
    CMidiDeviceListBox* list = page->List();
    ASSERT_NE(list, nullptr);
    // This has to come after Create, because it measures the headers, and before AddDevice, which
    // pads each row to the computed length.
    list->SetupColumns(MIDI_LIST_INPUTS, PAGE_CHANNEL_HEADER, PAGE_OPENED_HEADER, PAGE_NAME_HEADER);
    int zero = 0, zeroHeight = 0;
    list->GetTextExtent("0", &zero, &zeroHeight);
    // Only the line length and the channel column are compared, so the opened and third headers
    // can be passed as 0.
    const MidiListColumns expected = ComputeMidiListColumns(
        list->GetClientSize().x, zero, list->ChannelHeaderRect().x + list->ChannelHeaderRect().width / 2, 0, 0);
    EXPECT_EQ(list->Columns().lineLength, expected.lineLength);
    EXPECT_EQ(list->Columns().channelColumn, expected.channelColumn);
    // A header that was not found would give column 0, and the channel would then be written over
    // the device names.
    ASSERT_GT(list->Columns().channelColumn, 8);

    EXPECT_EQ(list->AddDevice("Peer"), 0);
    // The second name starts with the first, so the searches below show that a shared beginning is
    // not enough for a match.
    EXPECT_EQ(list->AddDevice("Peer Synth"), 1);
    EXPECT_EQ(list->RowText(0).size(), size_t(list->Columns().lineLength));
    EXPECT_EQ(list->FindDevice("PEER"), 0);
    EXPECT_EQ(list->FindDevice("peer synth"), 1);
    EXPECT_EQ(list->FindDevice("Pee"), -1) << "whole names only";
    EXPECT_EQ(list->FindDevice("Peer Synth 2"), -1);

    const int column = list->Columns().channelColumn;
    list->SetChannel(1, 5);
    EXPECT_EQ(list->RowText(1).substr(size_t(column), 2), " 5");
    list->SetOpenedMark(1, true);
    EXPECT_EQ(list->RowText(1).substr(size_t(list->Columns().openedColumn), 2), "OK");
    // Channel 0 must blank the number without touching the name in front of it, which the search
    // afterwards confirms.
    list->SetChannel(1, 0);
    EXPECT_EQ(list->RowText(1).substr(size_t(column), 2), "  ");
    EXPECT_EQ(list->FindDevice("peer synth"), 1) << "the row's name is kept";

    // A real double click on row 1: first away from the channel column (nothing), then on it.
    const wxRect channel = list->ChannelHeaderRect();
    const int rowY = list->GetItemRect(1).y + list->GetItemRect(1).height / 2;
    auto doubleClickAt = [&](int x) {
        // The window is given the focus before the simulated mouse input. The command's outcome is
        // not checked and its error output is dropped, so a failure here shows only in the checks
        // that follow.
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(page)) + " 2>/dev/null").c_str());
        const wxPoint p = list->ClientToScreen(wxPoint(x, rowY));
        wxUIActionSimulator sim;
        sim.MouseMove(p);
        // Pumping events lets the list handle the move before the double click arrives.
        ui::PumpEvents(30);
        sim.MouseDblClick();
    };
    // One limit of 20 seconds covers both waits. Each loop ends as soon as its condition holds, so
    // the limit only matters when something fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // x = 2 lies on row 1 but far left of the channel column, so the row becomes selected and
    // nothing may be posted.
    doubleClickAt(2);
    while (list->FirstSelected() != 1 && std::chrono::steady_clock::now() < deadline)
        ui::PumpEvents(20);
    EXPECT_EQ(list->FirstSelected(), 1);
    // The extra time lets a wrongly posted message arrive before the check that there is none.
    ui::PumpEvents(100);
    EXPECT_TRUE(page->posts.empty());
    // The row is still selected from the first double click, which DoubleClickAt requires. The
    // expected post is "9216:2": the edit command and the identifier of the input list.
    doubleClickAt(channel.x + channel.width / 2);
    while (page->posts.empty() && std::chrono::steady_clock::now() < deadline)
        ui::PumpEvents(20);
    EXPECT_EQ(page->posts, (std::vector<std::string>{std::to_string(CONSOLE_CMD_MIDI_CHANNEL_EDIT) + ":2"}));
    page->Destroy();
}

// The chooser a choice of the drop-down ends: the toolkit's notice of the chosen entry.
template <class Combo> void Choose(Combo& combo, int entry)
{
    combo.Dismiss();
    // SetSelection changes the entry without raising an event, so the notice is built by hand.
    // ProcessEvent handles it at once, which means the dialog has already reacted when Choose
    // returns.
    combo.SetSelection(entry);
    wxCommandEvent chosen(wxEVT_COMBOBOX, combo.GetId());
    chosen.SetEventObject(&combo);
    chosen.SetInt(entry);
    combo.GetEventHandler()->ProcessEvent(chosen);
}

TEST_P(MidiDialogs, TheChannelChooserOnARowWithoutChannelShowsTheEmptyEntry)
{
    CMidiChannelDialog dialog(wxPoint(200, 200), 0);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CMidiChannelDialog::TEMPLATE_ENTRY]));
    auto* combo = dialog.Control<ui::OwnerDrawnCombo>(IDC_MIDI_CHANNEL_CHOICE);
    ASSERT_NE(combo, nullptr);
    // GetSelection gives -1 for no selection, so -2 can only mean that the script step never ran.
    int selected = -2;
    bool dropped = false;
    std::vector<std::string> entries;
    wxPoint at;
    Script script;
    // RunModal blocks the test, so the checks run as script steps during the modal loop. The first
    // step waits for the popup as well as for the dialog, because the list drops down in a later
    // call.
    script.Then([&] { return dialog.IsShownOnScreen() && combo->IsPopupShown(); },
                [&] {
                    selected = combo->GetSelection();
                    for (unsigned i = 0; i < combo->GetCount(); ++i)
                        entries.push_back(combo->GetString(i).utf8_string());
                    at = dialog.GetPosition();
                    dropped = combo->IsPopupShown();
                });
    // A real click on "  5" in the dropped-down list.
    script.Then([] { return true; },
                [&] {
                    wxWindow* popup = combo->GetPopupControl()->GetControl();
                    // Aims at the middle of entry 5, counting rows of 16 pixels: 5 * 16 + 8 = 88.
                    // Entry 0 is the empty one, so entry 5 is channel 5.
                    const wxPoint p = popup->ClientToScreen(wxPoint(popup->GetClientSize().x / 2, 5 * 16 + 8));
                    wxUIActionSimulator sim;
                    sim.MouseMove(p);
                    ui::PumpEvents(30);
                    sim.MouseClick();
                });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    // Both steps must have run; otherwise the values collected in them say nothing.
    EXPECT_EQ(script.Done(), 2u);
    EXPECT_EQ(selected, 0);
    // The empty entry and 16 channels make 17.
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(entries[0], "");
    EXPECT_EQ(entries[1], "  1");
    EXPECT_EQ(entries[16], "  16");
    EXPECT_EQ(at, wxPoint(200, 200));
    EXPECT_TRUE(dropped) << "the list drops down at once";
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(dialog.Chosen(), 5);
}

TEST_P(MidiDialogs, TheNoteChartNamesEveryNoteInBothConventionsInItsFrame)
{
    CMidiNoteNbDialog dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CMidiNoteNbDialog::TEMPLATE_ENTRY]));
    screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
    auto* list = dialog.Control<wxListBox>(IDC_MIDI_NOTES_LIST);
    auto* conventions = dialog.Control<wxComboBox>(IDC_MIDI_NOTES_CHANNEL);
    ASSERT_NE(list, nullptr);
    // The process id and the suffix keep test runs that go on at the same time from overwriting
    // each other's screenshot.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-midinotes-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    const std::string frameRed = wxColour(0xC0, 0x00, 0x00).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    std::string frameSeen;
    std::vector<std::string> standard, yamaha;
    int selectedStandard = -1, selectedYamaha = -1;
    wxRect onScreen;
    Script script;
    script.Then(
        [&] { return dialog.IsShownOnScreen(); },
        [&] {
            onScreen = dialog.GetScreenRect();
            const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
            // The window may not be painted yet or may be covered, so it is raised and captured
            // again, up to 50 times, until the pixel just inside its corner has the frame colour.
            // The last colour seen is kept for the check after the dialog closes.
            for (int attempt = 0; attempt < 50 && frameSeen != frameRed; ++attempt) {
                dialog.Raise();
                ui::PumpEvents(20);
                const wxImage shot = ui::testing::GrabScreen(file);
                if (shot.IsOk())
                    frameSeen = Pixel(shot, origin + wxPoint(1, 1));
            }
            // The first and last rows are read before and after the switch. Choose returns only
            // once the list has been refilled, so no wait is needed in between.
            standard = {list->GetString(0).utf8_string(), list->GetString(127).utf8_string()};
            selectedStandard = list->GetSelection();
            Choose(*conventions, 1);
            yamaha = {list->GetString(0).utf8_string(), list->GetString(127).utf8_string()};
            selectedYamaha = list->GetSelection();
            // The Escape key goes to the window that has the focus, so the dialog is given it
            // first. Closing the dialog is what lets RunModal return.
            std::system(
                ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    std::filesystem::remove(file);
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(frameSeen, frameRed);
    // The dialog object lives until the end of the test, so its list can still be read after the
    // modal loop has ended.
    EXPECT_EQ(list->GetFont().GetFaceName(), MakeListFont().GetFaceName());
    EXPECT_EQ(standard, (std::vector<std::string>{"  0              C  -2", "127              G   8"}));
    EXPECT_EQ(yamaha, (std::vector<std::string>{"  0              C  -1", "127              G   9"}));
    EXPECT_EQ(selectedStandard, 60);
    EXPECT_EQ(selectedYamaha, 60);
    // The dialog is checked against the display's bounds only when OwnScreen names a screen.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen));
    }
}

TEST(MidiDialogScreens, TheNoteChartOnEachSizeClasssOwnScreen)
{
    // The text is a full test name, made of the instantiation prefix, the suite, the test and the
    // case suffix. Renaming the test or changing the EveryClass prefix below means changing it
    // here too.
    screentest::RunOnEachOwnScreen([](const screentest::OwnScreenClass& screen) {
        return "EveryClass/MidiDialogs.TheNoteChartNamesEveryNoteInBothConventionsInItsFrame/" +
               std::string(screen.suffix);
    });
}

// Only the first pack case is used, since the page under test is built from its own template and
// not from the pack.
INSTANTIATE_TEST_SUITE_P(LO, MidiDialogInOneClass, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(EveryClass, MidiDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
