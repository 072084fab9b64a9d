// The channel grid and its header as the operator meets them: real clicks through the X server
// (xdotool), the selection and the owner's calls they leave, and the screen's pixels at the cells'
// computed places after a refresh made on a worker thread.
#include "console/screen/ChannelHeader.h"
#include "console/screen/ChannelView.h"

#include "console/core/CueTransport.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/RecordingGridOwner.h"

#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDrawControls.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace facepack;

using FakeOwner = screentest::RecordingGridOwner;

bool WaitFor(const std::function<bool()>& done, int seconds = 5)
{
    return ui::testing::PumpUntil(done, seconds * 1000);
}

wxIcon SolidIcon(uint32_t colorRef)
{
    wxBitmap bitmap(8, 8, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ui::FromColorRef(colorRef)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

class ChannelGridWindow : public ui::testing::GuiTest {
protected:
    static constexpr int kGridWidth = 640;
    static constexpr int kGridHeight = 400;
    static constexpr uint32_t kRisingIcon = 0x00FF00;

    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("xdotool") || !ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "xdotool or ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "exact colours need 24 bits per pixel";
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        TheUiImageTable().viewIcons[0].Reset(SolidIcon(kRisingIcon));
        TheUiImageTable().viewIcons[1].Reset(SolidIcon(0xFF00FF));
        TheUiImageTable().viewIcons[4].Reset(SolidIcon(0xFFFF00));
        frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(700, 480));
        new wxWindow(frame, IDC_MAIN_CHANNEL_HEADER, wxPoint(10, 4), wxSize(kGridWidth, 24));
        new wxWindow(frame, IDC_MAIN_CHANNEL_GRID, wxPoint(10, 40), wxSize(kGridWidth, kGridHeight));
        frame->Show();
        wxMemoryDC measure;
        const wxSize zero(8, 16);
        grid = new CQZNXChannelView();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        const wxSize client = frame->FindWindow(IDC_MAIN_CHANNEL_GRID)->GetClientSize();
        ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, client.x - 2, client.y - 2}, zero.x, zero.y,
                              TheCellLayouts());
        ASSERT_TRUE(grid->CreateOverPlaceholder(frame, IDC_MAIN_CHANNEL_GRID, owner));
        header = new CQZNXChannelHeader();
        ASSERT_TRUE(header->CreateOverPlaceholder(frame, IDC_MAIN_CHANNEL_HEADER, owner, *grid));
        owner.header = header;
        grid->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { ++gridPresses, e.Skip(); });
        grid->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { ++gridPresses, e.Skip(); });
        grid->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { ++gridPresses, e.Skip(); });
        header->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { ++headerPresses, e.Skip(); });
        header->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { ++headerPresses, e.Skip(); });
        for (wxWindow* button : {header->NextButton(), header->PreviousButton()})
            button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { ++buttonPresses, e.Skip(); });
        frame->Raise();
        ASSERT_TRUE(WaitFor([&] { return grid->IsShownOnScreen() && header->IsShownOnScreen(); }));
        ui::PumpEvents(100);
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        TheUiImageTable().viewIcons[0].Reset();
        TheUiImageTable().viewIcons[1].Reset();
        TheUiImageTable().viewIcons[4].Reset();
        UnregisterViewWindowClasses();
    }

    wxPoint CellCentre(int channel) const
    {
        const CellRect& r = grid->CellFrame(channel);
        return grid->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // One xdotool press on the window; again when it did not reach the window (a loaded machine
    // can lose the first), so every step lands exactly once.
    void Press(wxWindow* window, int& presses, const wxPoint& at, const std::string& action,
               const std::string& modifier = "")
    {
        const int before = presses;
        for (int attempt = 0; attempt < 3 && presses == before; ++attempt) {
            std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y);
            if (!modifier.empty())
                command += " keydown " + modifier;
            command += " " + action;
            if (!modifier.empty())
                command += " keyup " + modifier;
            ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
            WaitFor([&] { return presses != before; }, 3);
        }
        ASSERT_NE(presses, before) << action << " never reached the window";
        ui::PumpEvents(30);
        (void)window;
    }
    void Click(int channel, const std::string& modifier = "", const std::string& action = "click 1")
    {
        Press(grid, gridPresses, CellCentre(channel), action, modifier);
    }
    void ClickHeader(const wxRect& cell, const std::string& action = "click 1", const std::string& modifier = "")
    {
        const wxPoint at = header->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
        Press(header, headerPresses, at, action, modifier);
    }
    std::set<int> Selected() const
    {
        std::set<int> selected;
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if (LoadChannelFlags(*owner.live, ch) & CHF_SELECTED)
                selected.insert(ch + 1);
        return selected;
    }
    void Select(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            SelectChannel(*owner.live, n - 1);
    }
    // A refresh as the display refresh thread makes it, then the frame it posted painted.
    void RefreshFromWorker()
    {
        const uint64_t before = grid->Signal()->Delivered();
        std::thread worker([this] { grid->DrawPage(); });
        worker.join();
        ASSERT_TRUE(WaitFor([&] { return grid->Signal()->Delivered() > before; }));
        grid->Update();
        ui::PumpEvents(50);
    }
    wxColour ScreenPixel(const wxImage& shot, wxWindow* window, int x, int y) const
    {
        const wxPoint at = window->ClientToScreen(wxPoint(x, y));
        return wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
    }
    // Polls the screen until every check holds (the paint may land a moment after the post).
    void ExpectPixels(const std::vector<std::function<std::string(const wxImage&)>>& checks)
    {
        std::vector<std::string> failures;
        const auto until = Clock::now() + std::chrono::seconds(5);
        do {
            failures.clear();
            ui::PumpEvents(30);
            const wxImage shot = ui::testing::GrabScreen("/tmp/brv-grid-" + std::to_string(getpid()) + ".png");
            if (!shot.IsOk()) {
                failures.push_back("no screenshot");
                continue;
            }
            for (const auto& check : checks)
                if (std::string failure = check(shot); !failure.empty())
                    failures.push_back(failure);
            if (std::getenv("BRV_SAVE_SHOT"))
                shot.SaveFile(std::getenv("BRV_SAVE_SHOT"), wxBITMAP_TYPE_PNG);
        } while (!failures.empty() && Clock::now() < until);
        for (const std::string& failure : failures)
            ADD_FAILURE() << failure;
    }
    std::function<std::string(const wxImage&)> PixelIs(wxWindow* window, int x, int y, uint32_t rgb,
                                                       const std::string& what)
    {
        return [=, this](const wxImage& shot) -> std::string {
            const wxColour c = ScreenPixel(shot, window, x, y);
            const uint32_t got = (uint32_t(c.Red()) << 16) | (uint32_t(c.Green()) << 8) | c.Blue();
            if (got == rgb)
                return "";
            char text[128];
            std::snprintf(text, sizeof text, "%s: %06X, expected %06X", what.c_str(), got, rgb);
            return text;
        };
    }
    // Some pixel of a rectangle has the colour (a text's ink).
    std::function<std::string(const wxImage&)> InkIn(wxWindow* window, const wxRect& rect, uint32_t rgb,
                                                     const std::string& what)
    {
        return [=, this](const wxImage& shot) -> std::string {
            for (int y = rect.y; y < rect.GetBottom(); ++y)
                for (int x = rect.x; x < rect.GetRight(); ++x) {
                    // Text is smoothed: its strokes come near the ink, not always onto it.
                    const wxColour c = ScreenPixel(shot, window, x, y);
                    const int distance =
                        std::max({std::abs(c.Red() - int(rgb >> 16)), std::abs(c.Green() - int((rgb >> 8) & 0xFF)),
                                  std::abs(c.Blue() - int(rgb & 0xFF))});
                    if (distance <= 48)
                        return "";
                }
            return what + ": no ink of that colour";
        };
    }

    FakeOwner owner;
    wxFrame* frame = nullptr;
    CQZNXChannelView* grid = nullptr;
    CQZNXChannelHeader* header = nullptr;
    int gridPresses = 0;
    int headerPresses = 0;
    int buttonPresses = 0;
};

void Level(LevelLayer& layer, int channel, uint8_t level)
{
    layer.source[channel] = level;
    layer.output[channel] = level;
}

wxRect Rect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TEST_F(ChannelGridWindow, ClicksSelectAsTheOperatorExpects)
{
    // Shift from the cursor at 10 to 5 with 6 and 7 selected: 6, 7 leave, 5, 8, 9 join, 10 stays.
    Select({6, 7, 10});
    grid->SetCursorChannel(9);
    Click(4, "shift");
    EXPECT_EQ(Selected(), (std::set<int>{5, 8, 9, 10}));
    EXPECT_EQ(grid->CursorChannel(), 4);
    EXPECT_EQ(owner.Last(), "editor:4");

    // Ctrl toggles one channel and moves the cursor to a newly selected one.
    Click(8, "ctrl");
    EXPECT_EQ(Selected(), (std::set<int>{5, 8, 10}));
    Click(20, "ctrl");
    EXPECT_EQ(Selected(), (std::set<int>{5, 8, 10, 21}));
    EXPECT_EQ(grid->CursorChannel(), 20);

    // A plain click on an independent channel while submaster 3 is edited: cursor, not selected.
    owner.live->channelFlags[6].store(CHF_INDEPENDENT);
    owner.SetEditTarget(3, 0);
    Click(6);
    EXPECT_TRUE(owner.Called("post:8711:-1"));
    EXPECT_EQ(Selected(), std::set<int>{});
    EXPECT_EQ(grid->CursorChannel(), 6);

    // A double click takes the channels with a level in the edited layer.
    owner.live->subMasterLayers[2].source[11] = 100;
    owner.live->subMasterLayers[2].source[13] = 20;
    Click(30, "", "click --repeat 2 --delay 40 1");
    EXPECT_TRUE(WaitFor([&] { return Selected() == std::set<int>{12, 14}; })) << Selected().size();
    EXPECT_EQ(grid->CursorChannel(), 13);

    // Shift on no cell: no cursor, the editor on channel 0.
    owner.SetEditTarget(EDIT_TARGET_STAGE, 0);
    const wxPoint outside = grid->ClientToScreen(wxPoint(kGridWidth - 4, kGridHeight - 4));
    ASSERT_EQ(grid->HitTest(kGridWidth - 4, kGridHeight - 4), -1);
    Press(grid, gridPresses, outside, "click 1", "shift");
    EXPECT_EQ(grid->CursorChannel(), -1);
    EXPECT_EQ(owner.Last(), "editor:0");

    // Without a show the clicks do nothing.
    owner.open = false;
    owner.calls.clear();
    Click(2);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(ChannelGridWindow, CheckModeLightsOneChannelAtTheDefaultLevel)
{
    grid->SetCheckMode(1);
    Select({2});
    Click(4);
    EXPECT_EQ(Selected(), std::set<int>{5});
    EXPECT_EQ(owner.live->effectLayer.source[4], 179);
    int lit = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        lit += owner.live->effectLayer.source[ch] != 0;
    EXPECT_EQ(lit, 1);
    EXPECT_FALSE(owner.Called("editor:4")) << "the check click does not open the editor";
    // A device channel: nothing lit, nothing selected.
    owner.live->channelFlags[8].store(CHF_DEVICE);
    Click(8);
    EXPECT_EQ(Selected(), std::set<int>{});
    EXPECT_EQ(owner.live->effectLayer.source[4], 0);
}

TEST_F(ChannelGridWindow, CellsShowTheirStateInColourAndText)
{
    // Cue levels at the stage: 255, 128, 1, 2, 254, 253 on channels 1 to 6.
    const uint8_t levels[] = {255, 128, 1, 2, 254, 253};
    for (int i = 0; i < 6; ++i)
        owner.live->grandMasterLayer.source[i] = owner.live->grandMasterLayer.output[i] = levels[i];
    owner.live->channelFlags[9].store(CHF_SELECTED);
    owner.live->channelFlags[6].store(CHF_INDEPENDENT);
    owner.live->channelFlags[8].store(CHF_DEVICE);
    owner.live->channelFlags[10].store(CHF_PARKED);
    owner.live->nextCueLayer.source[7] = 255;  // 008 rises at the next GO
    RefreshFromWorker();

    const struct {
        int channel;
        const char* text;
    } texts[] = {{0, "FF"}, {1, "50"}, {2, ""}, {3, "01"}, {4, "FF"}, {5, "99"}};
    for (const auto& t : texts) {
        GridCellPicture cell{};
        FillCellPicture(*owner.live, *owner.store, t.channel, cell);
        EXPECT_STREQ(cell.text, t.text) << "channel " << t.channel + 1;
    }

    auto tab = [&](int ch) { return grid->NumberLine(ch); };
    auto frameEdge = [&](int ch) { return grid->CellFrame(ch); };
    std::vector<std::function<std::string(const wxImage&)>> checks = {
        PixelIs(grid, tab(20).left + 1, tab(20).top + 1, 0x000080, "tab of 021"),
        PixelIs(grid, frameEdge(20).left, (frameEdge(20).top + frameEdge(20).bottom) / 2, 0x505070, "frame of 021"),
        PixelIs(grid, tab(9).left + 1, tab(9).top + 1, 0xC00000, "selected 010"),
        InkIn(grid, Rect(tab(9)), 0xFFFF00, "number of the selected 010"),
        PixelIs(grid, tab(6).left + 1, tab(6).top + 1, 0x7000FF, "independent 007"),
        PixelIs(grid, tab(8).left + 1, tab(8).top + 1, 0x8888D0, "device 009"),
        PixelIs(grid, tab(10).left + 1, tab(10).top + 1, 0x404000, "parked 011"),
        PixelIs(grid, grid->LevelLine(7).left + 1, grid->LevelLine(7).top + 1, 0x00FF00, "rising icon of 008"),
    };
    ExpectPixels(checks);
}

TEST_F(ChannelGridWindow, HeaderClicksSwitchTheTargetAndAskForModes)
{
    ClickHeader(header->EditTargetCell());
    EXPECT_TRUE(owner.Called("target:18:0"));
    EXPECT_EQ(owner.Last(), "post:8711:0");
    EXPECT_EQ(header->EditTargetCode(), 18);
    ClickHeader(header->EditTargetCell(), "click 3", "shift");
    EXPECT_EQ(owner.calls[owner.calls.size() - 2], "target:19:1");
    ClickHeader(header->CheckFrame());
    EXPECT_EQ(owner.Last(), "post:71:0");
    ClickHeader(header->BalFrame());
    EXPECT_EQ(owner.Last(), "post:72:0");
    ClickHeader(header->StateFrame());
    EXPECT_EQ(owner.Last(), "post:75:0");

    // The page buttons wrap; in layer mode they do nothing.
    grid->SetPageStart(384);
    wxWindow* next = header->NextButton();
    Press(next, buttonPresses, next->GetScreenRect().GetPosition() + wxPoint(4, 4), "click 1");
    EXPECT_TRUE(WaitFor([&] { return grid->PageStart() == 0; }));
    wxWindow* previous = header->PreviousButton();
    Press(previous, buttonPresses, previous->GetScreenRect().GetPosition() + wxPoint(4, 4), "click 1");
    EXPECT_TRUE(WaitFor([&] { return grid->PageStart() == 384; }));
    owner.show->setup.layerSetting = 1;
    header->OnPageNext();
    EXPECT_EQ(grid->PageStart(), 384);
}

TEST_F(ChannelGridWindow, HeaderShowsTargetModesAndOutputState)
{
    owner.SetEditTarget(EDIT_TARGET_STAGE, 0);
    header->SetCheckFlag(1);
    owner.transport->Views().blackoutMark.store(1);
    owner.transport->Views().freezeMark.store(1);
    header->DrawModeCell();
    const wxRect target = header->EditTargetCell();
    const wxRect check = header->CheckFrame();
    const wxRect state = header->StateFrame();
    ExpectPixels({
        PixelIs(header, target.x + 1, target.y + 1, 0x000080, "\"Stage\" cell"),
        InkIn(header, target, 0xE0E0E0, "\"Stage\" label"),
        PixelIs(header, check.x + 2, check.y + 2, 0xD0C000, "\"Chk\" on"),
        PixelIs(header, state.x + 2, state.y + 2, 0x800000, "[BlackOut] with freeze set"),
        InkIn(header, state, 0xFFFFFF, "[BlackOut] text"),
    });
}

}  // namespace

namespace {

TEST(ChannelHeaderTexts, CueNumbersLoseAFinalZero)
{
    const struct {
        float number;
        const char* text;
    } rows[] = {{5.0f, "Cue : 5"}, {5.5f, "Cue : 5.5"}, {10.0f, "Cue : 10"}, {0.05f, "Cue : "}, {0.1f, "Cue : 0.1"}};
    for (const auto& row : rows) {
        char text[16];
        FormatHeaderCueText(&row.number, text);
        EXPECT_STREQ(text, row.text) << row.number;
    }
    char text[16];
    FormatHeaderCueText(nullptr, text);
    EXPECT_STREQ(text, "Cue : ");
    const struct {
        int code;
        const char* label;
    } labels[] = {{0, "[Cancel]"}, {3, "Sub 3"}, {17, "Stage"}, {18, "Xo"}, {19, "Blind"}, {24, "Indp 5"}};
    for (const auto& row : labels) {
        FormatEditTargetLabel(row.code, text);
        EXPECT_STREQ(text, row.label);
    }
}

// The operations the level editor, the dialogs and the main dialog call, on a grid in its window.
using ChannelGridOperations = ChannelGridWindow;

TEST_F(ChannelGridOperations, GroupsSelectAndLoadTheirLevels)
{
    auto group = std::make_unique<GroupRecord>();
    for (int ch : {2, 6, 299}) {
        group->members[ch] = 1;
        group->levels[ch] = 200;
    }
    owner.live->channelFlags[6].store(CHF_INDEPENDENT);
    Select({1});
    grid->SelectGroup(group.get(), 0);
    EXPECT_EQ(Selected(), (std::set<int>{3, 300})) << "an independent is not selectable at the stage";
    EXPECT_EQ(grid->CursorChannel(), 299);
    EXPECT_EQ(owner.calls.front(), "post:8711:-1");
    EXPECT_EQ(owner.Last(), "editor:299");

    owner.SetEditTarget(3, 0);
    LevelLayer& sub = owner.live->subMasterLayers[2];
    sub.scaled = 1;
    sub.percent = 50;
    grid->LoadGroupLevels(group.get(), 1);
    EXPECT_EQ(sub.source[6], 200) << "every member's level, selectable or not";
    EXPECT_EQ(sub.output[2], 100);
    EXPECT_EQ(SelectionLevel(*owner.live, 299), 200);
}

TEST_F(ChannelGridOperations, RangesAndLevelsMoveThePage)
{
    grid->SetCursorChannel(250);
    grid->SelectChannelRange(300);
    EXPECT_EQ(Selected().size(), 51u);
    EXPECT_EQ(grid->PageStart(), 256);
    EXPECT_EQ(owner.Last(), "editor:300");

    owner.live->grandMasterLayer.source[0] = 0;
    owner.SetEditTarget(4, 0);
    owner.live->subMasterLayers[3].source[20] = 9;
    grid->SelectChannelsWithLevel();
    EXPECT_EQ(Selected(), std::set<int>{21});
    EXPECT_EQ(grid->PageStart(), 0);

    grid->SetCursorChannel(-1);
    owner.calls.clear();
    grid->SelectChannelRange(7);
    EXPECT_EQ(Selected(), std::set<int>{21}) << "without a cursor nothing is selected";
    EXPECT_EQ(owner.Last(), "editor:0");

    grid->ShowLastSelected();
    EXPECT_EQ(grid->CursorChannel(), 20);
    grid->ClearSelectionAndLevels();
    EXPECT_EQ(Selected(), std::set<int>{});
    EXPECT_EQ(owner.live->subMasterLayers[3].source[20], 0);
    EXPECT_EQ(grid->CursorChannel(), -1);
}

// A damaged show: more cells than the table holds, a channel past 512, a label without its end and
// an unknown mode. The grid keeps to its own buffer and draws pages for the unknown mode.
TEST_F(ChannelGridOperations, DamagedLayerTableStaysInItsBounds)
{
    std::vector<LayerCell> table(300);
    for (int i = 0; i < 300; ++i) {
        const int cell = i % GRID_CELLS;
        table[i].frameRect = CellRect{(cell % 16) * 30, (cell / 16) * 30, (cell % 16) * 30 + 30, (cell / 16) * 30 + 30};
        table[i].numberRect = table[i].frameRect;
        table[i].levelRect = table[i].frameRect;
        table[i].channel = uint16_t(i == 0 ? 600 : i);
        std::memcpy(table[i].label, "1234", 4);
        table[i].placed = 1;
    }
    owner.show->layerCells = table.data();
    owner.show->layerCellCount = 300;
    grid->SetLayerMode(1);
    EXPECT_EQ(grid->LayerMode(), 1);
    EXPECT_EQ(grid->LayerCellCount(), 128);
    EXPECT_EQ(grid->HitTest(15, 15), -1) << "the cell of channel 600";
    EXPECT_EQ(grid->HitTest(45, 15), 1);
    RefreshFromWorker();

    grid->SetLayerMode(7);
    EXPECT_EQ(grid->LayerMode(), 7);
    const CellRect& first = grid->CellFrame(0);
    EXPECT_EQ(grid->HitTest(first.left + 2, first.top + 2), 0) << "pages are hit in an unknown mode";
    RefreshFromWorker();
}

TEST_F(ChannelGridOperations, MenuCommandsActOnTheHitChannel)
{
    Level(owner.live->subMasterLayers[2], 11, 200);
    ChannelMenuTexts texts{};
    MakeChannelMenuTexts(*owner.live, owner.show->patch, 11, texts);
    EXPECT_STREQ(texts.channel, "Channel  : 012");
    EXPECT_STREQ(texts.outputRegister, "Output Reg : SubM 3");
    EXPECT_STREQ(texts.patchedTo, "Patched To : 12");
    grid->RunChannelMenuCommand(32814, 11, texts.reg);
    EXPECT_EQ(owner.Last(), "target:3:0");
    EXPECT_EQ(header->EditTargetCode(), 3);
    grid->RunChannelMenuCommand(32814, 11, 24);
    EXPECT_EQ(owner.Last(), "target:3:0") << "independents stay above the menu's ceiling";
    grid->RunChannelMenuCommand(32812, 11, 3);
    EXPECT_EQ(owner.Last(), "patch:11");

    // "User Layer" without cells stays in pages, and the show is still modified.
    owner.show->layerCellCount = 0;
    owner.show->modified.store(0);
    grid->RunChannelMenuCommand(32834, 11, 3);
    EXPECT_EQ(grid->LayerMode(), 0);
    EXPECT_EQ(owner.show->setup.layerSetting, 0);
    EXPECT_EQ(owner.show->modified.load(), 1);
}

}  // namespace

namespace {

// Shift + right button on channel 12 while submaster 3 drives it: the menu names the register, and
// its item chosen by the keyboard makes submaster 3 the edit target.
TEST_F(ChannelGridWindow, ChannelMenuNamesAndTakesTheDrivingRegister)
{
    Level(owner.live->subMasterLayers[2], 11, 200);
    std::atomic<bool> menuOpen{false};
    grid->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        menuOpen = true;
        e.Skip();
    });
    for (int attempt = 0; attempt < 3 && !owner.Called("target:3:0"); ++attempt) {
        menuOpen = false;
        std::thread keys([&] {
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (!menuOpen && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Down to "Output Reg : SubM 3", the third item, then Return.
            std::system("xdotool key --delay 80 Down Down Down Return 2>/dev/null");
        });
        Click(11, "shift", "click 3");
        WaitFor([&] { return owner.Called("target:3:0"); }, 3);
        keys.join();
        ui::PumpEvents(50);
    }
    EXPECT_TRUE(owner.Called("target:3:0"));
    EXPECT_EQ(header->EditTargetCode(), 3);
    char label[16];
    FormatEditTargetLabel(header->EditTargetCode(), label);
    EXPECT_STREQ(label, "Sub 3");
}

}  // namespace

namespace {

// Without a show the display refresh draws the idle picture: black, the idle icon in the middle.
TEST_F(ChannelGridWindow, IdlePictureCentresTheIdleIcon)
{
    const wxSize client = grid->GetClientSize();
    const uint64_t before = grid->Signal()->Delivered();
    std::thread worker([this] { grid->DrawIdlePicture(); });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return grid->Signal()->Delivered() > before; }));
    grid->Update();
    const int iconSize = 8;  // the solid idle icon the fixture gives the view's icon table
    const int x = (client.x - iconSize) / 2, y = (client.y - iconSize) / 2;
    ExpectPixels({
        PixelIs(grid, x + iconSize / 2, y + iconSize / 2, 0x00FFFF, "idle icon"),
        PixelIs(grid, 3, 3, 0x000000, "background"),
        PixelIs(grid, grid->NumberLine(0).left + 1, grid->NumberLine(0).top + 1, 0x000000, "no cells"),
    });
}

// Disabled with the main dialog's other controls, the grid and the header take no click: the clicks
// made meanwhile leave nothing, and the next click after enabling is the only one heard.
TEST_F(ChannelGridWindow, DisabledViewsIgnoreClicks)
{
    grid->Disable();
    header->Disable();
    const wxPoint cell = CellCentre(3);
    const wxRect target = header->EditTargetCell();
    const wxPoint targetAt = header->ClientToScreen(wxPoint(target.x + 4, target.y + 4));
    // A click on a window beside them last: once it is heard, the two before it were handled.
    auto* beside = new wxWindow(frame, wxID_ANY, wxPoint(660, 40), wxSize(30, 30));
    int besidePresses = 0;
    beside->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { ++besidePresses; });
    ui::PumpEvents(50);
    const std::string clicks = "xdotool mousemove " + std::to_string(cell.x) + " " + std::to_string(cell.y) +
                               " click 1 mousemove " + std::to_string(targetAt.x) + " " + std::to_string(targetAt.y) +
                               " click 1";
    Press(beside, besidePresses, beside->GetScreenPosition() + wxPoint(10, 10), "click 1");
    EXPECT_EQ(std::system((clicks + " 2>/dev/null").c_str()), 0);
    Press(beside, besidePresses, beside->GetScreenPosition() + wxPoint(10, 10), "click 1");
    grid->Enable();
    header->Enable();
    Click(20);
    EXPECT_EQ(Selected(), std::set<int>{21});
    EXPECT_FALSE(owner.Called("editor:3"));
    EXPECT_FALSE(owner.Called("target:18:0"));
    EXPECT_EQ(header->EditTargetCode(), 17);
}

}  // namespace

namespace {

// The display refresh worker refreshing beside every change while the user-interface thread
// selects, pages and switches the layer on and off: every post is coalesced (never more than one
// waits) and the layer table and the picture are handed over under the grid's lock. The worker
// draws once for each change the user-interface thread makes, while the next one is made: one that
// redrew without pause would hold the lock nearly always and keep the event loop busy with its
// posts, and the user-interface thread's steps would wait minutes for them on a loaded machine.
TEST_F(ChannelGridWindow, RefreshesBesideSelectionAndLayerChanges)
{
    for (int i = 0; i < GRID_CELLS; ++i) {
        LayerCell& cell = owner.layer[i];
        cell.frameRect = CellRect{(i % 16) * 30, (i / 16) * 30, (i % 16) * 30 + 30, (i / 16) * 30 + 30};
        cell.numberRect = cell.levelRect = cell.frameRect;
        cell.channel = uint16_t(i * 3);
        std::snprintf(cell.label, sizeof cell.label, "%03d", i * 3 + 1);
        cell.placed = 1;
    }
    owner.show->layerCellCount = GRID_CELLS;
    std::atomic<bool> stop{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> changes{0};
    int mostWaiting = 0;
    std::thread worker([&] {
        int drawnAfter = -1;
        while (!stop.load()) {
            const int change = changes.load();
            if (change == drawnAfter) {
                std::this_thread::yield();
                continue;
            }
            grid->DrawPage();
            refreshes.fetch_add(1);
            drawnAfter = change;
        }
    });
    // At least 400 changes, and on until the worker has drawn beside more than 400 of them.
    const auto until = Clock::now() + std::chrono::seconds(120);
    for (int step = 0; step < 400 || (refreshes.load() <= 400 && Clock::now() < until); ++step) {
        grid->SetLayerMode(step % 2);
        grid->SetPageStart((step % 4) * GRID_CELLS);
        grid->SetCursorChannel(step % CONSOLE_CHANNELS);
        grid->SelectChannelRange(uint16_t((step * 7) % CONSOLE_CHANNELS));
        (void)grid->HitTest(40, 40);
        mostWaiting = std::max(mostWaiting, grid->Signal()->PostsInFlight());
        changes.fetch_add(1);
        ui::PumpEvents(1);
    }
    stop = true;
    worker.join();
    EXPECT_GT(refreshes.load(), 400);
    EXPECT_LE(mostWaiting, 1);
}

}  // namespace
