// The Layer Editor as an operator meets it, in each screen pack: channels typed and inserted,
// a cell dragged to a free one and onto an occupied one, the refusals and their boxes, the long
// ranges answered at once, the channels of a show gathered, and what OK stores; the strip's
// colours read from the screen at the cells' computed pixels.
#include "console/views/layers/LayerEditorDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

// Boxes raised since the last clear, in order. It is a global because the context's box hooks are
// plain function pointers; the tests clear it between steps so an earlier box cannot satisfy a
// later wait.
std::vector<std::string> g_boxes;
int ErrorBox(const char* text)
{
    // The text comes in as Windows-1252 and is kept as UTF-8, so an accented letter that was one
    // byte compares equal to the two-byte \xC3\xA9 in the expected strings.
    g_boxes.push_back("error:" + platform::Cp1252ToUtf8(text));
    return 1;
}
int WarnBox(const char* text)
{
    g_boxes.push_back("warn:" + platform::Cp1252ToUtf8(text));
    return 1;
}

std::vector<int> g_helpPages;

std::string Html(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

// The placed channels by cell index, "cell:channel number".
std::vector<std::string> Placed(const CQZNXLayerChannelView& strip)
{
    std::vector<std::string> out;
    // Walking the cells in index order makes the list comparable as a whole. A cell keeps its
    // channel counted from zero, so stored channel 19 in cell 12 reads "12:20".
    for (int i = 0; i < MAX_LAYER_CELLS; ++i)
        if (strip.Flags(i) & LAYER_CELL_OCCUPIED)
            out.push_back(std::to_string(i) + ":" + std::to_string(strip.Cell(i).channel + 1));
    return out;
}

// Fixture run once for each pack case. It owns the records and lends them to the context as raw
// pointers, so they have to outlive the dialogs, which the tests keep as locals.
class LayerEditor : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base's skip or fatal failure returns here like a normal call, so it is checked by
        // hand before the pack is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        // The channel grid's layouts of this pack, as the console computes them before its views.
        CCellRectTemplate cells;
        ASSERT_TRUE(cells.CreateFromTemplate(nullptr, pack, dialogIds[IDD_CELL_RECT_TEMPLATE_ENTRY]));
        ASSERT_EQ(cells.RunModal(), ui::IDOK);
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        ASSERT_EQ(InitConsoleStore(*store), 1);
        transport = std::make_unique<CueTransport>(*live, *store);
        transport->AttachShow(show.get());
        context.live = live.get();
        context.store = store.get();
        context.transport = transport.get();
        context.boxes.errorBox = &ErrorBox;
        context.boxes.warnBox = &WarnBox;
        g_boxes.clear();
        g_helpPages.clear();
        // The process id and pack suffix keep test processes running side by side from overwriting
        // each other's screenshot.
        shotFile = (std::filesystem::temp_directory_path() /
                    ("brv-layers-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                       .string();
    }
    void TearDown() override
    {
        std::filesystem::remove(shotFile);
        // Released first, while the show, the store and the live state it was given still exist.
        transport.reset();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    bool Open(CLayerEditorDialog& dialog)
    {
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[CLayerEditorDialog::TEMPLATE_ENTRY]))
            return false;
        // Bottom-right corner, 20 pixels from the edges: a 600x400 dialog on a 1280x800 screen
        // goes to (660, 380). A dialog larger than the screen is held at 0, so its top left stays
        // visible.
        const wxSize screen = wxGetDisplaySize(), size = dialog.GetSize();
        dialog.Move(std::max(0, screen.x - size.x - 20), std::max(0, screen.y - size.y - 20));
        return true;
    }
    void Focus(wxWindow& window)
    {
        // Raise only changes the stacking order, while simulated keys go to the window holding the
        // X input focus. xdotool sets that focus and waits for it, with ten seconds as the limit.
        window.Raise();
        std::system(
            ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)) + " 2>/dev/null")
                .c_str());
    }
    // Types text into the entry field through the X server; true once the field holds it.
    bool Type(CLayerEditorDialog& dialog, const std::string& text)
    {
        Focus(dialog);
        wxTextCtrl* entry = dialog.Entry();
        entry->SetFocus();
        entry->SelectAll();
        wxUIActionSimulator().Text(text.c_str());
        // The keys come back as events, so the loop pumps until the field matches, for at most 100
        // rounds, and the return value tells whether it did.
        for (int i = 0; i < 100 && entry->GetValue().utf8_string() != text; ++i)
            ui::PumpEvents(20);
        return entry->GetValue().utf8_string() == text;
    }
    void Click(CLayerEditorDialog& dialog, int id)
    {
        wxWindow* control = dialog.Control(id);
        Focus(dialog);
        wxUIActionSimulator sim;
        sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
        ui::PumpEvents(30);
        // Nothing is pumped after the click, so the command's effect is left for the next script
        // step to wait for.
        sim.MouseClick();
    }
    wxPoint CellCentre(CLayerEditorDialog& dialog, int cell)
    {
        const wxRect frame = dialog.Strip()->CellFrame(cell);
        return dialog.Strip()->ClientToScreen(frame.GetPosition() + frame.GetSize() / 2);
    }
    // A real drag from one cell to another with the left button.
    void Drag(CLayerEditorDialog& dialog, int from, int to)
    {
        Focus(dialog);
        wxUIActionSimulator sim;
        sim.MouseMove(CellCentre(dialog, from));
        ui::PumpEvents(30);
        sim.MouseDown();
        ui::PumpEvents(30);
        const wxPoint a = CellCentre(dialog, from), b = CellCentre(dialog, to);
        // The pointer travels in four moves so the strip sees motion with the button down. From
        // (10, 10) to (90, 50) it passes (30, 20), (50, 30) and (70, 40); multiplying before
        // dividing puts the last move exactly on the target.
        for (int step = 1; step <= 4; ++step) {
            sim.MouseMove(a + (b - a) * step / 4);
            ui::PumpEvents(15);
        }
        sim.MouseUp();
    }
    // The strip's pixel at a client point, from a screenshot (taken again until it shows want).
    std::string StripPixel(CLayerEditorDialog& dialog, wxPoint client, const std::string& want)
    {
        std::string seen;
        // A repaint can lag behind the state, so the shot is repeated up to 30 times. The last
        // colour seen is returned even when it differs, which lets the failed expectation print
        // it; it is empty when no shot succeeded.
        for (int attempt = 0; attempt < 30 && seen != want; ++attempt) {
            dialog.Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(shotFile);
            if (shot.IsOk())
                seen = Html(shot, dialog.Strip()->ClientToScreen(client));
        }
        return seen;
    }
    void PlaceInShow(int cellIndex, int channel)
    {
        // Appends straight to the stored layer without the editor's checks, which is what lets a
        // test store damaged cells. The channel counts from zero, and the cell index has to fit in
        // a byte.
        LayerCell& cell = show->layerCells[show->layerCellCount++];
        std::memset(&cell, 0, sizeof cell);
        cell.channel = static_cast<uint16_t>(channel);
        cell.placed = 1;
        cell.cellIndex = static_cast<uint8_t>(cellIndex);
    }

    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<CueTransport> transport;
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    std::string shotFile;
};

TEST_P(LayerEditor, TypedChannelsDraggedCellsAndTheStoredLayer)
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    if (app != nullptr)
        app->SetConsoleKeysEnabled(true);
    CLayerEditorDialog dialog(context);
    ASSERT_TRUE(Open(dialog));
    CQZNXLayerChannelView& strip = *dialog.Strip();
    std::string count13, emptyFrame, placedFill, selectedFrame, selectedAfterDrag, textSelected;
    std::vector<std::string> afterDrag, afterOccupiedDrop, afterMiddleInsert, boxesComma, boxesPlaced, boxesBackwards;

    // Each step pairs a condition with an action that runs once the condition holds. Steps with a
    // condition of plain true follow directly on the one before.
    Script script;
    // Starts true so that a script whose first step never ran fails the check.
    bool keysWhileOpen = true;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    keysWhileOpen = app != nullptr && app->ConsoleKeysEnabled();
                    // A range and a single channel, parted by a slash: 12 channels and one more
                    // fill cells 0 to 12.
                    return Type(dialog, "1-12/20");
                });
    script.Then([] { return true; }, [&] { Click(dialog, IDC_LAYER_INSERT); });
    script.Then([&] { return strip.Count() == 13; },
                [&] {
                    count13 = dialog.CountText().utf8_string();
                    // Cell 13 is empty, cell 0 placed, cell 12 (channel 20, inserted last) selected.
                    const wxRect empty = strip.CellFrame(13), first = strip.CellFrame(0), last = strip.CellFrame(12);
                    // The middle of a frame's top edge lies on the frame line, so the pixel gives
                    // the frame's colour rather than the fill.
                    emptyFrame = StripPixel(dialog, empty.GetPosition() + wxPoint(empty.width / 2, 0), "#303030");
                    placedFill =
                        StripPixel(dialog, wxPoint(strip.Cell(0).numberRect.left + 1, strip.Cell(0).numberRect.top + 1),
                                   "#000080");
                    selectedFrame = StripPixel(dialog, last.GetPosition() + wxPoint(last.width / 2, 0), "#C00000");
                    (void)first;
                });
    script.Then([] { return true; }, [&] { Drag(dialog, 3, 40); });
    script.Then([&] { return (strip.Flags(40) & LAYER_CELL_OCCUPIED) != 0; },
                [&] {
                    afterDrag = Placed(strip);
                    const wxRect moved = strip.CellFrame(40);
                    selectedAfterDrag =
                        StripPixel(dialog, moved.GetPosition() + wxPoint(moved.width / 2, 0), "#C00000");
                    // Cell 4 holds channel 5, so this drop has to be refused.
                    Drag(dialog, 0, 4);
                });
    // The drop on an occupied cell changes nothing; the click on cell 0 selected it.
    script.Then([&] { return !strip.Dragging() && dialog.Entry()->GetValue() == "1"; },
                [&] {
                    afterOccupiedDrop = Placed(strip);
                    return Type(dialog, "1,2");
                });
    script.Then([] { return true; }, [&] { Click(dialog, IDC_LAYER_INSERT); });
    script.Then([&] { return !g_boxes.empty(); },
                [&] {
                    boxesComma = g_boxes;
                    // Read before the next text is typed: the refused "1,2" is expected selected
                    // from 0 to 3.
                    long from = -1, to = -1;
                    dialog.Entry()->GetSelection(&from, &to);
                    textSelected = std::to_string(from) + "-" + std::to_string(to);
                    g_boxes.clear();
                    return Type(dialog, "12-1");
                });
    script.Then([] { return true; }, [&] { Click(dialog, IDC_LAYER_INSERT); });
    // The command ends with the field's text selected.
    script.Then(
        [&] {
            // No box is expected for a backwards range, so the selection is the sign that the
            // command has run. Typing "12-1" leaves the caret at 4 with nothing selected; the
            // command turns that into 0 to 4.
            long from = -1, to = -1;
            dialog.Entry()->GetSelection(&from, &to);
            return from == 0 && to == 4;
        },
        [&] { return Type(dialog, "5"); });
    script.Then([] { return true; },
                [&] {
                    // Copied before the click, since inserting channel 5, still placed in cell 4,
                    // raises a box of its own.
                    boxesBackwards = g_boxes;
                    Click(dialog, IDC_LAYER_INSERT);
                });
    script.Then([&] { return !g_boxes.empty(); },
                [&] {
                    boxesPlaced = g_boxes;
                    g_boxes.clear();
                    // Channels 2 and 3 sit in cells 1 and 2; deleting them takes the count from 13
                    // to 11.
                    return Type(dialog, "2-3");
                });
    script.Then([] { return true; }, [&] { Click(dialog, IDC_LAYER_DELETE); });
    script.Then([&] { return strip.Count() == 11; }, [&] { return Type(dialog, "100"); });
    script.Then([] { return true; }, [&] { Click(dialog, IDC_LAYER_INSERT); });
    script.Then([&] { return strip.Count() == 12; },
                [&] {
                    afterMiddleInsert = Placed(strip);
                    Focus(dialog);
                    wxUIActionSimulator().Char(WXK_F1);
                });
    // F1 (the caption's help) asks for the layers' quick-help page.
    script.Then([&] { return !g_helpPages.empty(); }, [&] { Click(dialog, ui::IDOK); });
    SetQuickHelpRoute([](wxWindow*, int page) { g_helpPages.push_back(page); });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    SetQuickHelpRoute(nullptr);

    EXPECT_EQ(result, ui::IDOK);
    // Seventeen steps were queued; a smaller number means a step's condition never came true, and
    // the values recorded after it would be meaningless.
    EXPECT_EQ(script.Done(), 17u);
    EXPECT_EQ(g_helpPages, std::vector<int>{LAYER_EDITOR_HELP_PAGE});
    // The console's keys are off while the editor runs.
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(count13, "13  Channels");
    EXPECT_EQ(emptyFrame, "#303030");
    EXPECT_EQ(placedFill, "#000080");
    EXPECT_EQ(selectedFrame, "#C00000");
    EXPECT_EQ(selectedAfterDrag, "#C00000");
    const std::vector<std::string> dragged = {"0:1", "1:2",  "2:3",   "4:5",   "5:6",   "6:7", "7:8",
                                              "8:9", "9:10", "10:11", "11:12", "12:20", "40:4"};
    EXPECT_EQ(afterDrag, dragged);
    EXPECT_EQ(afterOccupiedDrop, dragged);
    EXPECT_EQ(boxesComma, std::vector<std::string>{"warn:\nNum\xC3\xA9ro(s) de circuit(s) invalides"});
    EXPECT_EQ(textSelected, "0-3");
    EXPECT_TRUE(boxesBackwards.empty());
    EXPECT_EQ(boxesPlaced, std::vector<std::string>{"warn:\nCircuit d\xC3\xA9j\xC3\xA0 utilis\xC3\xA9."});
    // The first free cell after the deletes is cell 1.
    EXPECT_EQ(afterMiddleInsert, (std::vector<std::string>{"0:1", "1:100", "4:5", "5:6", "6:7", "7:8", "8:9", "9:10",
                                                           "10:11", "11:12", "12:20", "40:4"}));
    // Stored packed in cell order, with the rectangles of each cell's place.
    ASSERT_EQ(show->layerCellCount, 12);
    const int cells[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40};
    const int channels[] = {1, 100, 5, 6, 7, 8, 9, 10, 11, 12, 20, 4};
    for (int i = 0; i < 12; ++i) {
        const LayerCell& cell = show->layerCells[i];
        EXPECT_EQ(cell.cellIndex, cells[i]);
        EXPECT_EQ(cell.channel + 1, channels[i]);
        EXPECT_EQ(cell.placed, 1);
        // The record keeps right and bottom as one past the last pixel, while GetRight and
        // GetBottom give the last pixel itself: x 10 and width 20 give GetRight 29 and a stored
        // 30.
        EXPECT_EQ(cell.frameRect,
                  (CellRect{strip.CellFrame(cells[i]).x, strip.CellFrame(cells[i]).y,
                            strip.CellFrame(cells[i]).GetRight() + 1, strip.CellFrame(cells[i]).GetBottom() + 1}));
        char label[4];
        // Three digits and the terminator fill the four bytes; channel 5 becomes "005".
        std::snprintf(label, sizeof label, "%03d", channels[i]);
        EXPECT_STREQ(cell.label, label);
    }
    for (int i = 12; i < MAX_LAYER_CELLS; ++i)
        EXPECT_EQ(show->layerCells[i].placed, 0) << i;
    EXPECT_EQ(show->modified.load(), 1);
}

// Long ranges: each warning once, no range walked past what can be placed, answered at once.
TEST_P(LayerEditor, LongRangesGiveEachWarningOnceAndAnswerAtOnce)
{
    if (GetParam().sizeClass != 0)
        GTEST_SKIP() << "no window look in it: one class is enough";
    CLayerEditorDialog dialog(context);
    ASSERT_TRUE(Open(dialog));
    CQZNXLayerChannelView& strip = *dialog.Strip();
    struct Case {
        const char* text;
        int command;
        int count;
        std::vector<std::string> boxes;
    };
    // The cases share one dialog, so each starts from the strip the last one left: 0 channels grow
    // to 128, stay at 128, drop to 0 and fill again. The second shows that a full strip still
    // gives both warnings just once.
    const Case cases[] = {
        {"1-600",
         IDC_LAYER_INSERT,
         128,
         {"warn:\nTrop de circuits (max. 128).", "warn:\nNum\xC3\xA9ro(s) de circuit(s) invalide(s)."}},
        {"1-999999999",
         IDC_LAYER_INSERT,
         128,
         {"warn:\nTrop de circuits (max. 128).", "warn:\nNum\xC3\xA9ro(s) de circuit(s) invalide(s)."}},
        {"1-999999999", IDC_LAYER_DELETE, 0, {"warn:Erreur.\nNum\xC3\xA9ro de circuits."}},
        {"1-999999999/0-99999999999999",
         IDC_LAYER_INSERT,
         128,
         {"warn:\nTrop de circuits (max. 128).", "warn:\nNum\xC3\xA9ro(s) de circuit(s) invalide(s)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.command == IDC_LAYER_DELETE ? " delete" : " insert"));
        g_boxes.clear();
        dialog.Entry()->ChangeValue(c.text);
        const auto start = std::chrono::steady_clock::now();
        dialog.RunCommand(c.command);
        const auto took = std::chrono::steady_clock::now() - start;
        // The bound is what catches a loop over the whole typed range, as its boxes and count
        // could come out right all the same.
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(strip.Count(), c.count);
        EXPECT_EQ(g_boxes, c.boxes);
    }
    EXPECT_EQ(dialog.CountText(), "128  Channels");
    dialog.EndDialog(ui::IDCANCEL);
}

// The console's keys come back once the editor has gone.
TEST_P(LayerEditor, TheConsoleKeysAreBackOnceTheEditorHasGone)
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    if (GetParam().sizeClass != 0 || app == nullptr)
        GTEST_SKIP() << "one class is enough; needs the console's application object";
    app->SetConsoleKeysEnabled(true);
    {
        // Scoped so the dialog is destroyed before the last check. Creating it is enough to switch
        // the keys off; no modal loop is needed.
        CLayerEditorDialog dialog(context);
        ASSERT_TRUE(Open(dialog));
        EXPECT_FALSE(app->ConsoleKeysEnabled());
    }
    EXPECT_TRUE(app->ConsoleKeysEnabled());
}

// "Get Channels from Show": one channel of each of the seven kinds, ascending; 129 channels close
// the editor with the error and leave the stored layer as it was.
TEST_P(LayerEditor, ChannelsFromTheShowAndTooManyOfThem)
{
    if (GetParam().sizeClass != 0)
        GTEST_SKIP() << "no window look in it: one class is enough";
    SetChannelFlagBits(*live, 11, CHF_DEVICE);
    show->cueCount.store(2);
    // The index is the channel here: levels[1] stands for channel 2. The cue count of 2 set above
    // covers this second cue.
    show->cues.load()[1].levels[1] = 10;
    show->groups[0].members[2] = 1;
    show->groupCount = 1;
    show->subMasterPages[1].slots[0].levels[3] = 40;
    // A slot in the effect state is not counted by its levels: channel 301 must stay out of the
    // result.
    show->subMasterPages[1].slots[1].state = SUBSTATE_EFFECT;
    show->subMasterPages[1].slots[1].levels[300] = 40;
    show->independents[0].levels[4] = 1;
    // The effect lists channels by value, so 5 stands for channel 6.
    show->effects[0].channels[0] = 5;
    show->effects[0].channelCount = 1;
    show->effectCount.store(1);
    show->virtualSeqs[0].frameCount = 1;
    show->virtualSeqs[0].frames[0][6] = 9;
    show->virtualSeqCount.store(1);
    // Channel 500 is stored in cell 70 but used nowhere else in the show; gathering replaces the
    // strip's contents, so it is gone from the result and the count is 7, not 8.
    PlaceInShow(70, 499);
    {
        CLayerEditorDialog dialog(context);
        ASSERT_TRUE(Open(dialog));
        EXPECT_EQ(dialog.CountText(), "1  Channels");
        dialog.RunCommand(IDC_LAYER_GET_FROM_SHOW);
        EXPECT_EQ(Placed(*dialog.Strip()),
                  (std::vector<std::string>{"0:2", "1:3", "2:4", "3:5", "4:6", "5:7", "6:12"}));
        EXPECT_EQ(dialog.CountText(), "7  Channels");
        EXPECT_TRUE(g_boxes.empty());
        dialog.EndDialog(ui::IDCANCEL);
    }
    std::vector<uint8_t> before(8192);
    std::memcpy(before.data(), show->layerCells, before.size());
    // Indexes 200 to 321 add 122 channels, none of them among the seven, which goes one past the
    // limit of 128.
    for (int channel = 200; channel < 322; ++channel)
        show->cues.load()[1].levels[channel] = 1;  // 7 + 122 = 129
    CLayerEditorDialog dialog(context);
    ASSERT_TRUE(Open(dialog));
    dialog.RunCommand(IDC_LAYER_GET_FROM_SHOW);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.Result(), ui::IDCANCEL);
    // The literal is split after \xA9 because the next letter, e, is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:Le nombre de circuits d\xC3\xA9passe 128.\nImpossible de "
                                                "cr\xC3\xA9"
                                                "er un Layer."});
    EXPECT_EQ(std::memcmp(before.data(), show->layerCells, before.size()), 0);
    EXPECT_EQ(show->layerCellCount, 1);
}

// A damaged stored layer: a cell index past 127, a channel past 511, a count past 128 and a cell
// met twice are skipped; what remains is shown and stored again packed.
TEST_P(LayerEditor, DamagedStoredLayerIsSkippedNotIndexed)
{
    if (GetParam().sizeClass != 0)
        GTEST_SKIP() << "no window look in it: one class is enough";
    // Channel index 9 goes to cell 5 and wins over the later index 11 for the same cell; cell 200
    // and channel index 700 are out of range. That leaves 5:10 and 70:13.
    PlaceInShow(5, 9);
    PlaceInShow(200, 10);
    PlaceInShow(6, 700);
    PlaceInShow(5, 11);
    PlaceInShow(70, 12);
    // Set last, since PlaceInShow uses the count as its write position.
    show->layerCellCount = 5000;
    CLayerEditorDialog dialog(context);
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(Placed(*dialog.Strip()), (std::vector<std::string>{"5:10", "70:13"}));
    EXPECT_EQ(dialog.CountText(), "2  Channels");
    // The two remaining cells move up to records 0 and 1, and record 2, which held the bad
    // channel, is cleared.
    dialog.RunCommand(ui::IDOK);
    EXPECT_EQ(dialog.Result(), ui::IDOK);
    EXPECT_EQ(show->layerCellCount, 2);
    EXPECT_EQ(show->layerCells[0].cellIndex, 5);
    EXPECT_EQ(show->layerCells[1].cellIndex, 70);
    EXPECT_EQ(show->layerCells[2].placed, 0);
}

// Where the console puts it (centred), the editor shows whole with its strip drawn; run again on
// each size class's own screen.
TEST_P(LayerEditor, ShowsWholeWithItsStripOnScreen)
{
    PlaceInShow(0, 0);
    CLayerEditorDialog dialog(context);
    // Created directly rather than through Open, which would move it to the corner; the position
    // it opens at is what is tested.
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CLayerEditorDialog::TEMPLATE_ENTRY]));
    wxRect onScreen;
    std::string emptyFrame, placedFill;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    onScreen = dialog.GetScreenRect();
                    const CQZNXLayerChannelView& strip = *dialog.Strip();
                    const wxRect last = strip.CellFrame(MAX_LAYER_CELLS - 1);
                    emptyFrame = StripPixel(dialog, last.GetPosition() + wxPoint(last.width / 2, 0), "#303030");
                    placedFill =
                        StripPixel(dialog, wxPoint(strip.Cell(0).numberRect.left + 1, strip.Cell(0).numberRect.top + 1),
                                   "#000080");
                    Focus(dialog);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(emptyFrame, "#303030");
    EXPECT_EQ(placedFill, "#000080");
    EXPECT_EQ(show->layerCellCount, 1);  // closed without OK: nothing stored
    // Null outside a run on a size class's own screen; the fit is then left unchecked.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
}

TEST(LayerEditorScreens, ShowsWholeOnEachSizeClasssOwnScreen)
{
    // The test is named by a string, so renaming it means changing this as well.
    screentest::RunOnEachOwnScreen("LayerEditor.ShowsWholeWithItsStripOnScreen");
}

INSTANTIATE_TEST_SUITE_P(EveryClass, LayerEditor, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
