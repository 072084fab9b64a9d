// Track Channels and Used / Unused Channels as the operator meets them, in each screen pack: the
// columns of the selected channels and their cells, an entry typed in percent in the popup over a
// double-clicked cell, the right click's paste, the device column left alone; the usage icons of
// each kind of show object and the count.
#include "console/views/objectseditor/TrackChannelsDialog.h"
#include "console/views/objectseditor/UsedChannelsDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/setup/DeviceAddressing.h"
#include "console/showfile/CueEditOps.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/views/objectseditor/ObjectsEditorChannelView.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

// The shell call blocks this thread until xdotool ends or the ten seconds run out, so the dialog
// handles the input only after control is back in its event loop. Exit status and error output are
// dropped: a click that went nowhere shows only as a later script condition that does not come
// true.
void Xdo(const std::string& args)
{
    std::system(("timeout 10 xdotool " + args + " 2>/dev/null").c_str());
}

class EditorSubDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it is
        // checked again here before the fixture writes to the store and the show.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(InitConsoleStore(*store), 1);
        CueRecord* cues = show->cues.load();
        DeviceCueRecord* deviceCues = show->deviceCues.load();
        // Four cues give three rows, because cue 0 gets none: row r shows cue r + 1. Three device
        // cues keep device cue 2, lit below, inside the count.
        show->cueCount.store(4);
        show->deviceCueCount.store(3);
        for (int i = 0; i < 4; ++i) {
            std::memset(&cues[i], 0, sizeof cues[i]);
            cues[i].number = float(i);
            std::memset(&deviceCues[i], 0, sizeof deviceCues[i]);
            deviceCues[i].number = float(i);
        }
        // The levels sit at the edges of the percent display: 254 and 255 are both expected to
        // read FF, 1 is expected to read empty, and the 2 in cue 2 is the lowest one here with a
        // number, 01.
        cues[1].levels[0] = 254;
        cues[1].levels[1] = 255;
        cues[1].levels[2] = 1;
        cues[2].levels[0] = 2;
        cues[3].levels[1] = 77;
        // Device 9: its dimmer on address 4 of universe 0, lit in device cue 2.
        LiveDeviceRecord& device = store->devices[8];
        // The channel is counted from 1 while the tables are indexed from 0, so channel 9 belongs
        // to devices[8] and marks[8]. The dimmer address serves as the index itself: address 4 of
        // universe 0 is levels[4].
        device.channel = 9;
        device.universe = 0;
        device.dimmerAddress = 4;
        deviceCues[2].levels[4] = 200;
        // These marks make columns 1 to 3 the channels 1 to 3, and column 4 the device channel 9.
        // The tests below address cells by these column numbers.
        marks[0] = marks[1] = marks[2] = EDITOR_MARK_SELECTED;
        marks[8] = EDITOR_MARK_SELECTED | EDITOR_MARK_DEVICE;
        // The setting holds bare pointers into the fixture, which outlives the dialogs made in the
        // test bodies. The guard stays null here; the test with the tick thread sets its own.
        setting.show = show.get();
        setting.store = store.get();
        setting.pack = &pack;
        setting.screenSizeClass = GetParam().sizeClass;
    }
    // Typed keys go to the window that has the X focus, so the dialog is raised and the call waits
    // for the focus before any key is sent.
    void Focus(wxWindow& window)
    {
        window.Raise();
        Xdo("windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)));
    }
    // The cell's rectangle is relative to the list, while the mouse is moved in screen
    // coordinates, hence the conversion.
    wxPoint CellCentre(wxListCtrl& list, long row, int column)
    {
        wxRect cell;
        list.GetSubItemRect(row, column, cell);
        return list.ClientToScreen(cell.GetPosition() + cell.GetSize() / 2);
    }
    // The button text is a further xdotool command run in the same call after the move, for
    // example "click 3" for a right click, so the press cannot come before the pointer has
    // arrived.
    void ClickAt(wxPoint p, const char* button)
    {
        Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + button);
    }

    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    uint8_t marks[CONSOLE_CHANNELS] = {};
    EditorSubDialogSetting setting;
};

// The cue number in column 0 is included, so four selected channels give five strings.
std::vector<std::string> Row(wxListCtrl& list, long row)
{
    std::vector<std::string> out;
    for (int c = 0; c < list.GetColumnCount(); ++c)
        out.push_back(list.GetItemText(row, c).utf8_string());
    return out;
}

// RunModal blocks the test body, so everything done to the open dialog is queued beforehand as
// pairs of a condition and an action. Results are copied into locals and compared after the dialog
// has closed.
TEST_P(EditorSubDialogs, TrackingShowsEditsAndPastesLevels)
{
    CTrackChannelsDialog dialog(setting, marks);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CTrackChannelsDialog::TEMPLATE_ENTRY]));
    screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
    std::vector<std::string> titles, row1, row2, row1After;
    std::vector<int> widths;
    bool deviceEditRefused = false;
    // The start value 99 differs from the expected 0, so a step that never ran cannot pass for a
    // paste of 0.
    uint8_t pastedBeforeEntry = 99, entered = 0, pastedAfter = 0;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen() && dialog.List()->GetItemCount() == 3; },
                [&] {
                    CXReportList& list = *dialog.List();
                    for (int c = 0; c < list.GetColumnCount(); ++c) {
                        wxListItem item;
                        item.SetMask(wxLIST_MASK_TEXT);
                        list.GetColumn(c, item);
                        titles.push_back(item.GetText().utf8_string());
                        widths.push_back(list.GetColumnWidth(c));
                    }
                    row1 = Row(list, 0);
                    row2 = Row(list, 1);
                    // Row 1, column 4 is cue 2 on the device channel, the cell that reads V; the
                    // edit is expected to be refused.
                    deviceEditRefused = !dialog.EditCell(1, 4);
                    // A right click before any entry pastes 0 (cue 3, channel 2).
                    Focus(dialog);
                    ClickAt(CellCentre(list, 2, 2), "click 3");
                });
    // This level starts at 77 in the fixture, so the condition holds only once the right click has
    // stored its 0.
    script.Then([&] { return show->cues.load()[3].levels[1] == 0; },
                [&] {
                    pastedBeforeEntry = show->cues.load()[3].levels[1];
                    ClickAt(CellCentre(*dialog.List(), 0, 1), "click --repeat 2 --delay 80 1");
                });
    // The double click in the step before is handled later by the event loop, so both the popup
    // and its field must exist before the field is dereferenced.
    script.Then([&] { return dialog.Popup().IsOpen() && dialog.Popup().Edit(); },
                [&] {
                    wxTextCtrl& field = *dialog.Popup().Edit();
                    Focus(dialog);
                    field.SetFocus();
                    // With the whole text selected, the typed digits replace what the field holds
                    // instead of being added to it. The short pump lets focus and selection take
                    // effect before the keys arrive.
                    field.SelectAll();
                    ui::PumpEvents(20);
                    Xdo("type --delay 30 50");
                    // xdotool returns when the keys are sent, not when they are handled, so the
                    // step waits up to three seconds for the field to read 50.
                    return ui::testing::PumpUntil([&] { return field.GetValue() == "50"; }, 3000);
                });
    // Return goes out in a step of its own, after the field has been seen to hold the full number.
    // The reference to the field ends with the step before, so nothing here touches it once the
    // entry closes.
    script.Then([] { return true; }, [&] { Xdo("key Return"); });
    // 50 percent is 50 x 255 / 100 + 0.5 = 128.0, stored as 128.
    script.Then([&] { return show->cues.load()[1].levels[0] == 128; },
                [&] {
                    entered = show->cues.load()[1].levels[0];
                    row1After = Row(*dialog.List(), 0);
                    // Row 1, column 3 is cue 2, channel 3, which starts at 0; a 128 there can only
                    // be the level just entered.
                    ClickAt(CellCentre(*dialog.List(), 1, 3), "click 3");
                });
    script.Then([&] { return show->cues.load()[2].levels[2] == 128; },
                [&] {
                    pastedAfter = show->cues.load()[2].levels[2];
                    dialog.PasteCell(0, 4);  // the device column takes nothing
                    dialog.EndDialog(ui::IDOK);
                });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    EXPECT_EQ(result, ui::IDOK);
    // All six steps must have run; otherwise the comparisons below would partly test start values.
    EXPECT_EQ(script.Done(), 6u);
    EXPECT_EQ(titles, std::vector<std::string>({"Cue", "001", "002", "003", "009"}));
    // The same pixel widths are expected in every screen pack; these columns are not scaled by the
    // size class, unlike the column width of the used channels dialog.
    EXPECT_EQ(widths, std::vector<int>({99, 66, 66, 66, 66}));
    EXPECT_EQ(row1, std::vector<std::string>({"1.0", "FF", "FF", "", ""}));
    // The V stands for device 9, lit in device cue 2. The first row's device cell is empty because
    // device cue 1 is all zero.
    EXPECT_EQ(row2, std::vector<std::string>({"2.0", "01", "", "", "V"}));
    EXPECT_TRUE(deviceEditRefused);
    EXPECT_EQ(pastedBeforeEntry, 0);
    EXPECT_EQ(entered, 128);
    EXPECT_EQ(row1After, std::vector<std::string>({"1.0", "50", "FF", "", ""}));
    EXPECT_EQ(pastedAfter, 128);
    EXPECT_EQ(dialog.LastLevel(), 128);
    // Several stores leave the value at 1, so it acts as a flag and not as a count.
    EXPECT_EQ(show->modified.load(), 1);
}

TEST_P(EditorSubDialogs, NoChannelSelectedLeavesTheCueColumnOnly)
{
    uint8_t none[CONSOLE_CHANNELS] = {};
    CTrackChannelsDialog dialog(setting, none);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CTrackChannelsDialog::TEMPLATE_ENTRY]));
    int columns = -1;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    columns = dialog.List()->GetColumnCount();
                    dialog.EndDialog(ui::IDOK);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    EXPECT_EQ(columns, 1);
}

// Pastes while a playback tick reads the same cue's levels on its own thread: every store is made
// between two ticks (the thread check sees no race).
// One class is enough for the threads.
class EditorSubDialogsOnOneClass : public EditorSubDialogs {};

// A thread plays the part of the transport and sums three levels of cue 1 inside each tick, while
// the dialog pastes into the same three cells. The guard is put into the setting before the dialog
// is built, because the dialog keeps its own copy of the setting.
TEST_P(EditorSubDialogsOnOneClass, StoresAreMadeBetweenTicks)
{
    PlaybackGuard guard;
    setting.guard = &guard;
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::atomic<unsigned> sum{0};
    std::thread tick([&] {
        while (!stop.load()) {
            // A refused tick is tried again at once and reads nothing; the levels are touched only
            // between EnterTick and LeaveTick.
            if (!guard.EnterTick())
                continue;
            unsigned s = 0;
            for (int c = 0; c < 3; ++c)
                s += show->cues.load()[1].levels[c];
            sum.store(s);
            guard.LeaveTick();
            ticks.fetch_add(1);
        }
    });
    CTrackChannelsDialog dialog(setting, marks);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CTrackChannelsDialog::TEMPLATE_ENTRY]));
    int pasted = 0;
    Script script;
    // Waiting for the first finished tick makes sure the other thread is already running when the
    // pastes begin.
    script.Then([&] { return dialog.IsShownOnScreen() && ticks.load() > 0; },
                [&] {
                    // The remainder walks through columns 1, 2 and 3, the channels the tick reads,
                    // and keeps off the cue column and the device column.
                    for (; pasted < 200; ++pasted)
                        dialog.PasteCell(0, 1 + pasted % 3);
                    dialog.EndDialog(ui::IDOK);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    // The thread uses locals of this test by reference, so it is stopped and joined before they go
    // away. After the join the levels can be read without the guard.
    stop.store(true);
    tick.join();
    EXPECT_EQ(pasted, 200);
    // No level was entered in this dialog, so each paste stores 0 over the fixture's 254, 255 and
    // 1.
    EXPECT_EQ(show->cues.load()[1].levels[0], 0);
    EXPECT_EQ(show->cues.load()[1].levels[2], 0);
}

// A damaged show's counts past its tables: rows for the table's cues only, nothing read beyond.
TEST_P(EditorSubDialogs, DamagedCountsStayInTheTables)
{
    show->cueCount.store(100000);
    show->deviceCueCount.store(-7);
    CTrackChannelsDialog dialog(setting, marks);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CTrackChannelsDialog::TEMPLATE_ENTRY]));
    long rows = -1;
    std::string deviceCell = "?";
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    rows = dialog.List()->GetItemCount();
                    deviceCell = dialog.List()->GetItemText(1, 4).utf8_string();
                    // This row lies past the last cue of the table, so the call exercises the row
                    // check even though the list has no such row to click.
                    dialog.PasteCell(MAX_CUES + 5, 1);
                    dialog.EndDialog(ui::IDOK);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    // Cue 0 has no row, which leaves one row fewer than the table has cues.
    EXPECT_EQ(rows, MAX_CUES - 1);
    // The negative count leaves no device cue in range, so the cell is empty although device cue 2
    // still holds a level of 200.
    EXPECT_EQ(deviceCell, "");
}

// Each kind of show object lights a channel of its own, so an icon that is wrong under one entry
// points to the kind that was counted wrongly. Indexes are one below the channel numbers in the
// notes.
TEST_P(EditorSubDialogs, UsageIconsOfEachKind)
{
    CueRecord* cues = show->cues.load();
    std::memset(cues[1].levels, 0, sizeof cues[1].levels);
    std::memset(cues[2].levels, 0, sizeof cues[2].levels);
    std::memset(cues[3].levels, 0, sizeof cues[3].levels);
    cues[1].levels[0] = 10;  // channel 1 in a cue
    show->groupCount = 1;
    show->groups[0].members[39] = 1;  // 40
    show->subMasterPageCount = 1;
    show->subMasterPages[0].slots[0].levels[40] = 5;  // 41
    show->subMasterPages[0].slots[1].levels[44] = 5;  // 45, in a slot holding an effect
    // The slot has a level on channel 45 but holds an effect, so the channel is expected to stay
    // unused under both All and SubMasters.
    show->subMasterPages[0].slots[1].state = SUBSTATE_EFFECT;
    show->effectCount.store(1);
    show->effects[0].stepCount = 1;
    show->effects[0].channelCount = 1;
    show->effects[0].channels[0] = 41;  // 42
    show->effects[0].stepLevels[0][0] = 9;
    show->independents[0].levels[42] = 5;  // 43
    show->virtualSeqCount.store(1);
    show->virtualSeqs[0].frameCount = 1;
    show->virtualSeqs[0].frames[0][43] = 3;  // 44

    CUsedChannelsDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CUsedChannelsDialog::TEMPLATE_ENTRY]));
    screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
    std::vector<std::string> entries;
    std::string countText;
    int items = 0, firstShown = -1, selectedByKey = -1, width = 0;
    // Per entry: the icon of channels 1, 9, 40 .. 45.
    std::vector<std::vector<int>> icons;
    const int channels[] = {1, 9, 40, 41, 42, 43, 44, 45};
    const auto iconsNow = [&] {
        std::vector<int> out;
        CListCtrlExtend& list = *dialog.List();
        for (int ch : channels) {
            wxListItem item;
            // Rebuild inserts the items in channel order, so the item index is the channel number
            // less one. The mask asks for the image, without which the icon would not be filled
            // in.
            item.SetId(ch - 1);
            item.SetMask(wxLIST_MASK_IMAGE);
            list.GetItem(item);
            out.push_back(item.GetImage());
        }
        return out;
    };
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    wxComboBox& kind = *dialog.Kind();
                    for (unsigned i = 0; i < kind.GetCount(); ++i)
                        entries.push_back(kind.GetString(i).utf8_string());
                    firstShown = kind.GetSelection();
                    items = dialog.List()->GetItemCount();
                    width = dialog.ColumnWidth();
                    countText = dialog.FindWindow(IDC_USED_CHANNELS_COUNT)->GetLabel().utf8_string();
                    for (int entry = 0; entry < USAGE_ENTRY_COUNT; ++entry) {
                        // ShowEntry recomputes and refills the list before it returns, so the
                        // icons can be read straight away.
                        dialog.ShowEntry(entry);
                        icons.push_back(iconsNow());
                    }
                    dialog.ShowEntry(USAGE_ENTRY_ALL);
                    // ShowEntry does not move the combo, and setting the selection in code raises
                    // no event. Both are therefore put back by hand, so that one Down key goes
                    // from All to Cues.
                    kind.SetSelection(0);
                    // The combo's own change: a key on it.
                    Focus(dialog);
                    kind.SetFocus();
                    Xdo("key Down");
                });
    script.Then([&] { return dialog.Kind()->GetSelection() == 1; },
                [&] {
                    // The count was 7 under All, so a 2 shows that the combo's event reached
                    // ShowEntry.
                    selectedByKey = dialog.UsedCount();
                    dialog.EndDialog(ui::IDOK);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    EXPECT_EQ(entries, std::vector<std::string>({"All", "Cues", "Groups", "SubMasters", "Independents", "Effects",
                                                 "VirtualSeqs", "Devices"}));
    EXPECT_EQ(firstShown, 0);
    EXPECT_EQ(items, CONSOLE_CHANNELS);
    const int widths[] = {80, 90, 100, 110};
    EXPECT_EQ(width, widths[GetParam().sizeClass]);
    EXPECT_EQ(countText, " Used :   7");  // 1, 9, 40 .. 44
    constexpr int U = USED_ICON_USED, N = USED_ICON_UNUSED, D = USED_ICON_DEVICE;
    // The rows follow the combo's entries and the columns follow the channels array. Where a
    // device uses a channel its icon wins, as for channel 9 under All.
    const std::vector<std::vector<int>> want = {
        // 1  9  40 41 42 43 44 45
        {U, D, U, U, U, U, U, N},  // All
        {U, D, N, N, N, N, N, N},  // Cues (and device cues: device 9 is lit in device cue 2)
        {N, N, U, N, N, N, N, N},  // Groups
        {N, N, N, U, N, N, N, N},  // SubMasters
        {N, N, N, N, N, U, N, N},  // Independents
        {N, N, N, N, U, N, N, N},  // Effects
        {N, N, N, N, N, N, U, N},  // VirtualSeqs
        {N, D, N, N, N, N, N, N},  // Devices
    };
    ASSERT_EQ(icons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(icons[i], want[i]) << entries.at(i);
    EXPECT_EQ(selectedByKey, 2) << "the Cues entry chosen on the combo: channels 1 and 9";
}

TEST(EditorSubDialogRules, PercentLevelsAndCountText)
{
    EXPECT_EQ(TrackPercentLevel(50), 128);
    EXPECT_EQ(TrackPercentLevel(100), 255);
    EXPECT_EQ(TrackPercentLevel(0), 0);
    // 400 percent would come to 1020, far beyond a byte, so the expected result is the limit 255
    // and not a wrapped value.
    EXPECT_EQ(TrackPercentLevel(400), 255);
    EXPECT_EQ(TrackCellPercent(""), 0);
    EXPECT_EQ(TrackCellPercent("FF"), 100);
    EXPECT_EQ(TrackCellPercent("07"), 7);
    EXPECT_EQ(UsedCountText(45), " Used :  45");
    EXPECT_EQ(UsedChannelIcon(0), USED_ICON_UNUSED);
    EXPECT_EQ(UsedChannelIcon(USAGE_GROUP), USED_ICON_USED);
    EXPECT_EQ(UsedChannelIcon(USAGE_GROUP | USAGE_DEVICE), USED_ICON_DEVICE);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, EditorSubDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });
// The thread test does not depend on the screen size, so the first pack case is enough.
INSTANTIATE_TEST_SUITE_P(OneClass, EditorSubDialogsOnOneClass, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
