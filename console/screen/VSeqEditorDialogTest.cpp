// The virtual sequence editor and the sequence list in each screen pack, driven by real clicks and
// keys: the frame steps and their limits, the deletion of the last frame, the trims, the pages of
// the grid, and the grid's cells and level texts at their computed pixels on screen.
#include "console/screen/VSeqEditorDialog.h"
#include "console/screen/VSeqListDialog.h"

#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/QZNXView.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/VSeqView.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/ControlBindings.h"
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
#include <set>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;
using Clock = std::chrono::steady_clock;

// Filled by RecordBox and shared by the whole binary, so SetUp clears it before each test; a test
// compares it with the exact boxes it expects.
std::vector<std::string> g_boxes;
// Stands in for the editor's message boxes: it keeps the text and returns at once, so no box opens
// on top of the dialog and stalls a script.
int RecordBox(const char* text)
{
    g_boxes.push_back(text);
    return 1;
}

constexpr int DEVICE_CHANNEL = 11;  // channel 12

// Fixture run once per screen pack. It builds a small show by hand, lets a script click through a
// real modal dialog, and the tests then read the records to see what OK kept or Cancel dropped.
class VSeqEditorWindows : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it must be
        // tested here. TearDown still runs afterwards, with registered still false.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The classes may be left registered by a test before (then 0 here, and kept).
        registered = RegisterViewWindowClasses() == 1;
        {
            // The inner block destroys this dialog before the events are pumped and before a test
            // opens its own.
            CCellRectTemplate cells;
            ASSERT_TRUE(cells.CreateFromTemplate(nullptr, pack, dialogIds[IDD_CELL_RECT_TEMPLATE_ENTRY]));
            ASSERT_EQ(cells.RunModal(), ui::IDOK);
        }
        ui::PumpEvents(10);
        // Two sequences and the scratch record after them.
        records.reset(new VirtualSeqRecord[3]);
        std::memset(records.get(), 0, sizeof(VirtualSeqRecord) * 3);
        show.virtualSeqs = records.get();
        show.recordingSeq = records.get() + 2;
        // The count covers the two sequences and not the scratch record, which makes index 2 the
        // first one out of range although the memory behind it exists.
        show.virtualSeqCount.store(2);
        VirtualSeqRecord& levels = records[0];
        std::snprintf(levels.name, sizeof levels.name, "Seq1");
        // The three frames carry 1, 2 and 3 on the first channel, so a test can tell which frame a
        // deletion took. In frame 0 the levels 1 and 255 are the two ends of the percent text: no
        // text and "FF".
        levels.frameCount = 3;
        levels.frames[0][0] = 1;
        levels.frames[0][1] = 255;
        levels.frames[0][DEVICE_CHANNEL] = 128;
        levels.frames[1][0] = 2;
        levels.frames[2][0] = 3;
        VirtualSeqRecord& empty = records[1];
        std::snprintf(empty.name, sizeof empty.name, "Empty");
        empty.mode = 1;
        // Four frames that the memset left at zero, so either trim has the whole sequence to
        // remove.
        empty.frameCount = 4;
        live = std::make_unique<LiveOutputState>();
        // Marks the channel so that its cell is drawn in the device colours, which the pixel
        // checks compare with those of a plain cell.
        SetChannelFlagBits(*live, DEVICE_CHANNEL, CHF_DEVICE);
        g_boxes.clear();
    }
    void TearDown() override
    {
        // Classes that were registered before this test are left alone; unregistering them here
        // would take them from whoever registered them.
        if (registered)
            UnregisterViewWindowClasses();
        // The base goes last, in the reverse order of SetUp.
        PackDialogTest::TearDown();
    }

    // Opens the editor in the bottom-right corner (other window tests may share the X server).
    bool Open(CVSeqEditorDialog& dialog)
    {
        // Both hooks are set before the dialog is created, so a box shown during creation is
        // recorded too.
        dialog.infoBox = &RecordBox;
        dialog.errorBox = &RecordBox;
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[CVSeqEditorDialog::TEMPLATE_ENTRY]))
            return false;
        const wxSize screen = wxGetDisplaySize(), size = dialog.GetSize();
        // Leaves a 20 pixel margin. The lower bound of 0 keeps the top left corner visible when
        // the dialog is larger than the screen: 640 - 800 - 20 gives -180, which becomes 0.
        dialog.Move(std::max(0, screen.x - size.x - 20), std::max(0, screen.y - size.y - 20));
        return true;
    }

    // A real click in the middle of a control; the dialog has the X focus first.
    static void Click(wxWindow& dialog, int id)
    {
        wxWindow* control = dialog.FindWindow(id);
        // The assertion leaves Click only. The script step that called it goes on, and the test is
        // marked as failed.
        ASSERT_NE(control, nullptr) << id;
        const wxRect rect = control->GetScreenRect();
        wxUIActionSimulator mouse;
        mouse.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        // Lets the dialog handle the pointer's move before the button goes down.
        ui::PumpEvents(10);
        mouse.MouseClick();
    }
    static void Key(wxWindow& dialog, int key)
    {
        // With --sync the command returns once the window has the focus, so the key that follows
        // goes to this dialog.
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
        ui::PumpEvents(10);
        wxUIActionSimulator().Char(key);
    }
    // Escape, pressed again until it lands (a key sent before the window has the focus is lost).
    static void PressEscapeUntilClosed(Script& script, wxWindow& dialog)
    {
        // The condition holds at once, and returning false makes the script run the step again. It
        // therefore has to be the last step added, and the dialog, captured by reference, must
        // outlive the run.
        script.Then([] { return true; },
                    [&dialog] {
                        Key(dialog, WXK_ESCAPE);
                        return false;
                    });
    }
    static std::string Text(wxWindow& dialog, int id)
    {
        wxWindow* control = dialog.FindWindow(id);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
            return edit->GetValue().utf8_string();
        return control ? control->GetLabel().utf8_string() : "<none>";
    }
    // The colours of the screen's pixels inside a rectangle of the view.
    static std::set<uint32_t> Colours(const wxImage& shot, CQZNXVSeqView& view, const wxRect& r)
    {
        std::set<uint32_t> colours;
        // Rectangles come in the view's client coordinates while the shot covers the screen, so
        // each pixel is shifted by the view's origin.
        const wxPoint origin = view.ClientToScreen(wxPoint(0, 0));
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const int sx = origin.x + x, sy = origin.y + y;
                // Pixels outside the shot are skipped. A rectangle wholly off the screen gives an
                // empty set, which equals no expected colour and which InkNear refuses.
                if (sx >= 0 && sy >= 0 && sx < shot.GetWidth() && sy < shot.GetHeight())
                    colours.insert((uint32_t(shot.GetRed(sx, sy)) << 16) | (uint32_t(shot.GetGreen(sx, sy)) << 8) |
                                   shot.GetBlue(sx, sy));
            }
        return colours;
    }
    // Takes screenshots until check passes on one (the paint may land a moment after the change).
    bool ScreenShows(CVSeqEditorDialog& dialog, const std::function<bool(const wxImage&)>& check)
    {
        // The process id and the pack's suffix keep test runs going on at the same time from
        // overwriting each other's shot.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-vseqshot-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
        const auto until = Clock::now() + std::chrono::seconds(10);
        bool seen = false;
        // At least one shot is taken, and new ones follow for up to ten seconds. The dialog is
        // raised before each, since another window may have covered it.
        do {
            dialog.Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(file);
            seen = shot.IsOk() && check(shot);
            // When the variable is set, each shot overwrites the one before, so the file left at
            // the end is the last shot: the one that passed, or the last that failed.
            if (shot.IsOk() && std::getenv("BRV_SAVE_SHOT"))
                shot.SaveFile(std::string(std::getenv("BRV_SAVE_SHOT")) + "-" + GetParam().suffix + ".png",
                              wxBITMAP_TYPE_PNG);
        } while (!seen && Clock::now() < until);
        std::filesystem::remove(file);
        return seen;
    }
    // Text is drawn smoothed: its strongest pixel (the one farthest from the ground) has the ink's
    // hue and comes near the ink itself, never beyond it.
    static bool InkNear(const std::set<uint32_t>& colours, uint32_t ground, uint32_t ink)
    {
        auto channel = [](uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); };
        // The sum of the three channel differences: from 0x404040 to 0xA0A0A0 it is 3 * 96 = 288.
        auto distance = [&](uint32_t a, uint32_t b) {
            int sum = 0;
            for (int shift : {0, 8, 16})
                sum += std::abs(channel(a, shift) - channel(b, shift));
            return sum;
        };
        // Starting from the ground makes an empty set, or one holding the ground alone, end at the
        // ground and fail the last test below.
        uint32_t strongest = ground;
        for (uint32_t c : colours)
            if (distance(c, ground) > distance(strongest, ground))
                strongest = c;
        for (int shift : {0, 8, 16}) {
            const int got = channel(strongest, shift), want = channel(ink, shift), from = channel(ground, shift);
            // Each channel may fall short of the ink by up to 0x28 but may not pass it. From
            // ground 0x40 to ink 0xA0 the values 0x78 to 0xA0 are accepted. Where ground and ink
            // are both 0, as for red in a device cell, the channel has to be exactly 0.
            if (std::abs(got - want) > 0x28 || (want >= from ? got > want : got < want))
                return false;
        }
        return strongest != ground;
    }
    // A level rectangle's inside, away from its frame.
    static wxRect Inside(wxRect r) { return r.Deflate(1); }

    ShowObject show{};
    std::unique_ptr<VirtualSeqRecord[]> records;
    std::unique_ptr<LiveOutputState> live;
    // True only when this fixture registered the window classes itself and so has to unregister
    // them.
    bool registered = false;
};

// Written as 0xRRGGBB to match Colours. The device pair is the plain pair with red taken out.
constexpr uint32_t RGB_CELL = 0x404040, RGB_DEVICE_CELL = 0x004040, RGB_NUMBER = 0xA0A0A0, RGB_DEVICE_NUMBER = 0x00A0A0,
                   RGB_LEVEL = 0x808080;

// Walks one editor session from start to OK. Each step waits for the state that the click or key
// before it should bring about, and only then acts, so slow event handling doesn't upset the
// order.
TEST_P(VSeqEditorWindows, CellsLevelsPagesAndTheLastFrameDeletedTwice)
{
    CVSeqEditorDialog dialog(show, 0, live.get());
    ASSERT_TRUE(Open(dialog));
    CQZNXVSeqView* view = dialog.View();
    ASSERT_NE(view, nullptr);
    // The script's steps only gather results; the expectations come after RunModal has returned,
    // when the dialog is already closed.
    bool cellsSeen = false, percentSeen = false, dmxSeen = false, firstPageSeen = false;
    std::vector<std::string> statics;
    std::vector<int> pages;
    Script script;
    auto ready = [&] { return dialog.IsShownOnScreen(); };
    script.Then(ready, [&] {
        // Read before the first click: frame 0 of 3, and 3 frames at ten a second are 0.3 seconds.
        statics = {Text(dialog, IDC_VSEQ_EDITOR_FRAME), Text(dialog, IDC_VSEQ_EDITOR_COUNT),
                   Text(dialog, IDC_VSEQ_EDITOR_TIME), Text(dialog, IDC_VSEQ_EDITOR_NAME)};
        cellsSeen = ScreenShows(dialog, [&](const wxImage& shot) {
            const wxRect number = view->NumberRect(0), device = view->NumberRect(DEVICE_CHANNEL);
            // The tab's corner is the cell colour; its number is in the number colour.
            return Colours(shot, *view, wxRect(number.x + 1, number.y + 1, 1, 1)) == std::set<uint32_t>{RGB_CELL} &&
                   Colours(shot, *view, wxRect(device.x + 1, device.y + 1, 1, 1)) ==
                       std::set<uint32_t>{RGB_DEVICE_CELL} &&
                   InkNear(Colours(shot, *view, number), RGB_CELL, RGB_NUMBER) &&
                   InkNear(Colours(shot, *view, device), RGB_DEVICE_CELL, RGB_DEVICE_NUMBER);
        });
        // Level 1 is 0 % (no text, as channel 3 at 0 shows), 255 is "FF".
        percentSeen = ScreenShows(dialog, [&](const wxImage& shot) {
            return Colours(shot, *view, Inside(view->LevelRect(0))) ==
                       Colours(shot, *view, Inside(view->LevelRect(2))) &&
                   InkNear(Colours(shot, *view, Inside(view->LevelRect(1))), 0, RGB_LEVEL);
        });
        Click(dialog, IDC_VSEQ_EDITOR_DMX);
    });
    // Waiting for the mode itself, not just for the click, keeps a percent picture from being
    // judged as DMX values.
    script.Then([&] { return view->DmxValues(); },
                [&] {
                    // "001" in DMX values.
                    dmxSeen = ScreenShows(dialog, [&](const wxImage& shot) {
                        return InkNear(Colours(shot, *view, Inside(view->LevelRect(0))), 0, RGB_LEVEL);
                    });
                    Key(dialog, WXK_PAGEDOWN);
                });
    // Four steps are queued here. page is captured by value because the steps run long after the
    // loop has ended. With the key pressed before the loop there are four presses, 0 to 128, 256,
    // 384 and back to 0; the step for page 0 presses nothing.
    for (int page : {128, 256, 384, 0})
        script.Then([&, page] { return view->PageStart() == page; },
                    [&, page] {
                        pages.push_back(page);
                        if (page != 0)
                            Key(dialog, WXK_PAGEDOWN);
                    });
    script.Then([&] { return true; },
                [&] {
                    // 001 again on the first cell after 384.
                    firstPageSeen = ScreenShows(dialog, [&](const wxImage& shot) {
                        return InkNear(Colours(shot, *view, view->NumberRect(0)), RGB_CELL, RGB_NUMBER);
                    });
                    Click(dialog, IDC_VSEQ_EDITOR_LAST);
                });
    // The last of three frames has index 2. Deleting it brings the count to 2 while the index
    // stays at 2, one past the new last frame 1.
    script.Then([&] { return dialog.FrameIndex() == 2; }, [&] { Click(dialog, IDC_VSEQ_EDITOR_DELETE); });
    script.Then([&] { return dialog.FrameCount() == 2; },
                [&] {
                    statics.push_back(Text(dialog, IDC_VSEQ_EDITOR_FRAME));
                    statics.push_back(Text(dialog, IDC_VSEQ_EDITOR_COUNT));
                    // The shown index 2 is no longer below the count of 2, so neither this Delete
                    // nor the Next after it changes anything. There is no new state to wait for,
                    // hence the fixed pauses.
                    Click(dialog, IDC_VSEQ_EDITOR_DELETE);
                    ui::PumpEvents(50);
                    Click(dialog, IDC_VSEQ_EDITOR_NEXT);
                    ui::PumpEvents(50);
                    Click(dialog, ui::IDOK);
                });
    // Start comes before RunModal because RunModal returns only when the dialog ends; the steps
    // run while it is inside.
    script.Start(dialog);
    const int result = dialog.RunModal();
    script.Stop();
    EXPECT_EQ(result, ui::IDOK);
    // The first four texts were read at the start, the last two after the first Delete, where the
    // frame number equals the count.
    EXPECT_EQ(statics, (std::vector<std::string>{"Frame : 0000", "Count : 0003", "Time : 0:00.3", "Seq1",
                                                 "Frame : 0002", "Count : 0002"}));
    EXPECT_TRUE(cellsSeen);
    EXPECT_TRUE(percentSeen);
    EXPECT_TRUE(dmxSeen);
    EXPECT_EQ(pages, (std::vector<int>{128, 256, 384, 0}));
    EXPECT_TRUE(firstPageSeen);
    // The second Delete, at the index past the count, removed nothing.
    EXPECT_EQ(records[0].frameCount, 2);
    // Frame 1 still holds the mark 2, so it was the frame marked 3 that went.
    EXPECT_EQ(records[0].frames[1][0], 2);
    // A single box is expected for the whole session. The bytes are Latin-1, and the literal is
    // split because an "e" straight after \xE9 would be read as one more hex digit of the escape.
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Modification de s\xE9quence virtuelle termin\xE9"
                                                "e."});
}

TEST_P(VSeqEditorWindows, AllEmptyTrimsToNothingAndTheStepsKeepZero)
{
    for (int trim : {IDC_VSEQ_EDITOR_TRIM_START, IDC_VSEQ_EDITOR_TRIM_END}) {
        SCOPED_TRACE(trim);
        // Both rounds use the same record, so the count is set again and the second does not
        // depend on the first having been cancelled.
        records[1].frameCount = 4;
        CVSeqEditorDialog dialog(show, 1, live.get());
        ASSERT_TRUE(Open(dialog));
        std::vector<std::string> seen;
        Script script;
        script.Then([&] { return dialog.IsShownOnScreen(); }, [&] { Click(dialog, trim); });
        script.Then([&] { return dialog.FrameCount() == 0; },
                    [&] {
                        // With no frames left, Next keeps the index and Last falls back to 0
                        // instead of computing 0 - 1.
                        Click(dialog, IDC_VSEQ_EDITOR_NEXT);
                        ui::PumpEvents(50);
                        Click(dialog, IDC_VSEQ_EDITOR_LAST);
                        ui::PumpEvents(50);
                        seen = {Text(dialog, IDC_VSEQ_EDITOR_FRAME), Text(dialog, IDC_VSEQ_EDITOR_COUNT),
                                Text(dialog, IDC_VSEQ_EDITOR_TIME)};
                    });
        PressEscapeUntilClosed(script, dialog);
        script.Start(dialog);
        const int result = dialog.RunModal();
        script.Stop();
        EXPECT_EQ(result, ui::IDCANCEL);
        EXPECT_EQ(seen, (std::vector<std::string>{"Frame : 0000", "Count : 0000", "Time : 0:00.0"}));
        // Cancel drops the change.
        EXPECT_EQ(records[1].frameCount, 4);
        // Closing with Escape shows no message, unlike OK.
        EXPECT_TRUE(g_boxes.empty());
    }
}

// A damaged show's sequence (count 5000, index -3) and layer (count 200, a channel 700): the
// editor holds them to the tables.
TEST_P(VSeqEditorWindows, ADamagedRecordIsClampedToItsTable)
{
    records[0].frameCount = 5000;
    records[0].frameIndex = -3;
    std::memset(records[0].frames[VSEQ_MAX_FRAMES - 1], 7, CONSOLE_CHANNELS);
    // Declared before the dialog and so destroyed after it; show only borrows the pointer. Apart
    // from entry 0 the array is zero, although the show claims 200 cells.
    auto layer = std::make_unique<LayerCell[]>(MAX_LAYER_CELLS);
    std::memset(layer.get(), 0, sizeof(LayerCell) * MAX_LAYER_CELLS);
    layer[0].channel = 700;
    layer[0].cellIndex = 200;
    layer[0].frameRect = {0, 0, 20, 20};
    show.layerCells = layer.get();
    show.layerCellCount = 200;
    show.setup.layerSetting = 1;
    CVSeqEditorDialog dialog(show, 0, live.get());
    ASSERT_TRUE(Open(dialog));
    std::vector<std::string> seen;
    int layerCount = -1;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    layerCount = dialog.View()->LayerCount();
                    seen.push_back(Text(dialog, IDC_VSEQ_EDITOR_COUNT));
                    Click(dialog, IDC_VSEQ_EDITOR_LAST);
                });
    // The stored count of 5000 is held to 2400, so Last lands on index 2399, the table's last
    // frame.
    script.Then([&] { return dialog.FrameIndex() == VSEQ_MAX_FRAMES - 1; },
                [&] {
                    // Next has no frame to go to and stays at 2399; the Delete then removes that
                    // frame.
                    Click(dialog, IDC_VSEQ_EDITOR_NEXT);
                    ui::PumpEvents(50);
                    Click(dialog, IDC_VSEQ_EDITOR_DELETE);
                });
    script.Then([&] { return dialog.FrameCount() == VSEQ_MAX_FRAMES - 1; },
                [&] {
                    seen.push_back(Text(dialog, IDC_VSEQ_EDITOR_FRAME));
                    // The count is now 2399 and the index still 2399, so this second Delete finds
                    // no frame of the sequence to remove.
                    Click(dialog, IDC_VSEQ_EDITOR_DELETE);
                    ui::PumpEvents(50);
                    seen.push_back(Text(dialog, IDC_VSEQ_EDITOR_COUNT));
                    Click(dialog, ui::IDOK);
                });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDOK);
    script.Stop();
    // The claimed 200 cells yield none: no entry has its placed field set, and entry 0 names
    // channel 700.
    EXPECT_EQ(layerCount, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Count : 2400", "Frame : 2399", "Count : 2399"}));
    EXPECT_EQ(records[0].frameCount, VSEQ_MAX_FRAMES - 1);
    // The stored index is one past the last remaining frame, 2398, but still inside the table of
    // 2400.
    EXPECT_EQ(records[0].frameIndex, VSEQ_MAX_FRAMES - 1);
}

// In layer mode the grid draws the show's layer cells where they are placed, and no page; an entry
// naming a channel past the console's is left out.
TEST_P(VSeqEditorWindows, LayerModeDrawsThePlacedCellsOnly)
{
    auto layer = std::make_unique<LayerCell[]>(MAX_LAYER_CELLS);
    std::memset(layer.get(), 0, sizeof(LayerCell) * MAX_LAYER_CELLS);
    const CellLayouts& layouts = TheCellLayouts();
    // Grid positions for the two entries, borrowed from the page layout so that the pixels to look
    // at are known. The first entry names a valid channel, the second one past the console's.
    const int placedAt[] = {20, 40};
    const uint16_t channels[] = {1, 700};
    for (int i = 0; i < 2; ++i) {
        layer[i].numberRect = layouts.ChanCellText[placedAt[i]];
        layer[i].levelRect = layouts.ChanCellBottomText[placedAt[i]];
        layer[i].frameRect = layouts.ChanCellRect[placedAt[i]];
        layer[i].channel = channels[i];
        // The remainder keeps the number to three digits, so channel 1 is labelled "001".
        std::snprintf(layer[i].label, sizeof layer[i].label, "%03d", channels[i] % 1000);
        layer[i].placed = 1;
        layer[i].cellIndex = uint8_t(placedAt[i]);
    }
    show.layerCells = layer.get();
    show.layerCellCount = 2;
    show.setup.layerSetting = 1;
    CVSeqEditorDialog dialog(show, 0, live.get());
    ASSERT_TRUE(Open(dialog));
    wxImage painted;
    Script script;
    // Escape is pressed again until it lands (a key sent before the window has the focus is lost).
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    // The step repeats until Escape closes the dialog, so the picture is taken on
                    // the first pass only. It comes from the view's own back buffer, where
                    // covering windows don't matter.
                    if (!painted.IsOk())
                        painted = dialog.View()->BackBuffer().ConvertToImage();
                    Key(dialog, WXK_ESCAPE);
                    return false;
                });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    script.Stop();
    ASSERT_TRUE(painted.IsOk());
    // Reads the pixel one in from the rectangle's top left corner, packed like the RGB_ constants.
    auto at = [&](const CellRect& r) {
        return (uint32_t(painted.GetRed(r.left + 1, r.top + 1)) << 16) |
               (uint32_t(painted.GetGreen(r.left + 1, r.top + 1)) << 8) | painted.GetBlue(r.left + 1, r.top + 1);
    };
    // Position 20 has the cell colour. Position 40 stays black because its entry was left out, and
    // 0 and 1 stay black because layer mode draws no page, which would start there.
    EXPECT_EQ(at(layouts.ChanCellText[20]), RGB_CELL);
    EXPECT_EQ(at(layouts.ChanCellText[40]), 0u);
    EXPECT_EQ(at(layouts.ChanCellText[0]), 0u);
    EXPECT_EQ(at(layouts.ChanCellText[1]), 0u);
}

TEST_P(VSeqEditorWindows, AnIndexOutsideTheTableCancels)
{
    // One below the range, the first past the count of two, and one far beyond.
    for (int index : {-1, 2, 64}) {
        CVSeqEditorDialog dialog(show, index, nullptr);
        dialog.CreateFromTemplate(nullptr, pack, dialogIds[CVSeqEditorDialog::TEMPLATE_ENTRY]);
        EXPECT_TRUE(dialog.HasEnded()) << index;
    }
}

TEST_P(VSeqEditorWindows, TheListPicksASequenceByItsLine)
{
    // The same line is selected in both rounds and only the closing button differs.
    for (bool ok : {true, false}) {
        CVSeqListDialog dialog(show);
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CVSeqListDialog::TEMPLATE_ENTRY]));
        std::vector<std::string> lines;
        Script script;
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] {
                        auto* list = dialog.Control<CListBoxExtend>(IDC_VSEQ_LOAD_LIST);
                        for (size_t i = 0; i < list->Count(); ++i)
                            lines.push_back(list->ItemText(i).utf8_string());
                        list->SetSelection(1);
                        Click(dialog, ok ? ui::IDOK : ui::IDCANCEL);
                    });
        script.Start(dialog);
        const int result = dialog.RunModal();
        script.Stop();
        EXPECT_EQ(result, ok ? ui::IDOK : ui::IDCANCEL);
        // The scratch record behind the two counted sequences is not listed.
        EXPECT_EQ(lines, (std::vector<std::string>{"Seq1", "Empty"}));
        EXPECT_EQ(dialog.PickedIndex, ok ? 1 : -1);
    }
}

// The editor where it opens by itself, as its size class's own screen shows it: whole on screen.
TEST_P(VSeqEditorWindows, ShowsWholeOnScreen)
{
    CVSeqEditorDialog dialog(show, 0, live.get());
    // Created directly and not through Open, which would move the dialog and hide where it places
    // itself.
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CVSeqEditorDialog::TEMPLATE_ENTRY]));
    wxRect onScreen, view, ok;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    // The rectangles are taken while the dialog is on screen and compared after it
                    // has closed.
                    onScreen = dialog.GetScreenRect();
                    view = dialog.View()->GetScreenRect();
                    ok = dialog.FindWindow(ui::IDOK)->GetScreenRect();
                });
    PressEscapeUntilClosed(script, dialog);
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    script.Stop();
    EXPECT_TRUE(onScreen.Contains(view));
    EXPECT_TRUE(onScreen.Contains(ok));
    // The grid's last cell lies inside the view.
    EXPECT_TRUE(wxRect(wxPoint(0, 0), view.GetSize()).Contains(dialog.View()->FrameRect(127).GetBottomRight()));
    // Checked only when the run has a screen of its own for the size class; another display need
    // not be large enough for the pack.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
}

TEST(VSeqEditorScreens, ShowsWholeOnEachSizeClasssOwnScreen)
{
    // The test is named by a string that the compiler doesn't check, so renaming
    // ShowsWholeOnScreen or its fixture means changing it here too.
    screentest::RunOnEachOwnScreen("VSeqEditorWindows.ShowsWholeOnScreen");
}

// Runs each TEST_P above once per pack case, with the case's name as the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(EveryClass, VSeqEditorWindows, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
