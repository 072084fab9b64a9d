// The objects editor's channel grid in each screen pack: its cells read from the screen at their
// computed pixels in the four state colours, "V" on a device channel, the trend arrows and where
// they are left out, the picks made by real clicks (with Shift, Ctrl and Alt held) and what the
// owner is told of them, and a damaged layer table kept in bounds.
#include "console/views/objectseditor/ObjectsEditorChannelView.h"

#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;

constexpr int kGridPlaceholder = 1494;
constexpr uint32_t kRisingColour = 0x00FF00;   // RGB of the test's rising arrow
constexpr uint32_t kFallingColour = 0xFF00FF;  // and of its falling one

wxIcon SolidIcon(uint32_t rgb)
{
    wxBitmap bitmap(8, 8, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

std::string Html(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

std::string Html(const wxImage& shot, wxPoint p)
{
    if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
        return "outside";
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

// What the grid told its owner, one line a call.
class RecordingOwner : public IObjectsEditorGridOwner {
public:
    const ShowObject* GridShow() const override { return show; }
    void OnGridFirstChannel(int channel, int level) override { Add("first", channel, level); }
    void OnGridSecondChannel(int channel, int level) override { Add("second", channel, level); }
    void OnGridRangeEnd(int channel, int level) override { Add("end", channel, level); }
    void OnGridChannelsCleared(int which) override { calls.push_back("cleared:" + std::to_string(which)); }

    const ShowObject* show = nullptr;
    std::vector<std::string> calls;

private:
    void Add(const char* what, int channel, int level)
    {
        calls.push_back(std::string(what) + ":" + std::to_string(channel) + ":" + std::to_string(level));
    }
};

class EditorGrid : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        CCellRectTemplate cells;
        ASSERT_TRUE(cells.CreateFromTemplate(nullptr, pack, dialogIds[IDD_CELL_RECT_TEMPLATE_ENTRY]));
        ASSERT_EQ(cells.RunModal(), ui::IDOK);
        TheUiImageTable().viewIcons[2].Reset(SolidIcon(kRisingColour));
        TheUiImageTable().viewIcons[3].Reset(SolidIcon(kFallingColour));
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        // Channel 9 a device, channel 3 parked, channel 4 an independent's.
        SetChannelFlagBits(*live, 8, CHF_DEVICE);
        SetChannelFlagBits(*live, 2, CHF_PARKED);
        SetChannelFlagBits(*live, 3, CHF_INDEPENDENT);
        CueRecord* cues = show->cues.load();
        show->cueCount.store(4);
        for (int i = 0; i < 4; ++i) {
            std::memset(&cues[i], 0, sizeof cues[i]);
            cues[i].number = float(i);
        }
        for (int ch : {0, 1, 2, 3, 4, 9, 10, 11}) {
            cues[1].levels[ch] = 100;
            cues[2].levels[ch] = 200;
        }
        cues[2].levels[1] = 50;    // channel 2 falls
        cues[2].levels[10] = 100;  // channel 11 stays
        owner.show = show.get();
        const CellRect& last = TheCellLayouts().ChanCellRect[127];
        const wxSize gridSize(last.right + 4, last.bottom + 4);
        frame = new wxFrame(nullptr, wxID_ANY, "editor grid", wxDefaultPosition, gridSize + wxSize(40, 40));
        new wxWindow(frame, kGridPlaceholder, wxPoint(10, 10), gridSize);
        screentest::MoveToBottomRightCorner(*frame, GetParam().sizeClass);
        frame->Show();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return frame->IsShownOnScreen(); }, 5000));
        grid = new CQZNXEditorChannelView(owner, live.get());
        ASSERT_TRUE(grid->CreateOverPlaceholder(frame, kGridPlaceholder));
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return grid->IsShownOnScreen(); }, 5000));
        // The grid takes input once the pointer's moves reach it.
        grid->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            ++motions;
            event.Skip();
        });
        frame->Raise();
        int step = 0;
        ASSERT_TRUE(ui::testing::PumpUntil(
            [&] {
                const wxPoint p = Centre(step++ % 2);
                Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
                return ui::testing::PumpUntil([&] { return motions > 0; }, 200);
            },
            10000));
        shotFile = (std::filesystem::temp_directory_path() /
                    ("brv-editorgrid-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                       .string();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        TheUiImageTable().viewIcons[2].Reset();
        TheUiImageTable().viewIcons[3].Reset();
        std::filesystem::remove(shotFile);
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    void ShowCue(int index)
    {
        const CueRecord* cues = show->cues.load();
        grid->SetCueLevels(index, cues[index].levels, cues[index + 1].levels);
    }
    wxPoint Centre(int channel) const
    {
        const CellRect& r = grid->FrameRect(channel);
        return grid->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    static void Xdo(const std::string& args) { std::system(("timeout 10 xdotool " + args + " 2>/dev/null").c_str()); }
    // A real click on a channel's cell with the keys held; true once the grid has told its owner.
    bool ClickCell(int channel, const std::string& keys = "", const char* button = "click 1")
    {
        frame->Raise();
        Xdo("windowfocus --sync " + std::to_string(ui::NativeWindowId(frame)));
        const std::size_t before = owner.calls.size();
        const wxPoint p = Centre(channel);
        std::string line = "mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y);
        if (!keys.empty())
            line += " keydown " + keys;
        line += std::string(" ") + button;
        if (!keys.empty())
            line += " keyup " + keys;
        Xdo(line);
        return ui::testing::PumpUntil([&] { return owner.calls.size() > before; }, 5000);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if (grid->ChannelMarks()[ch] & EDITOR_MARK_SELECTED)
                out.push_back(ch + 1);
        return out;
    }
    // A screen pixel at a client point of the grid, taken again until it shows want.
    std::string Pixel(wxPoint client, const std::string& want)
    {
        std::string seen;
        for (int attempt = 0; attempt < 20 && seen != want; ++attempt) {
            frame->Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(shotFile);
            if (shot.IsOk())
                seen = Html(shot, grid->ClientToScreen(client));
        }
        return seen;
    }
    // Whether a rectangle of the grid shows a colour anywhere (text strokes), taken again until it does.
    bool Shows(const CellRect& r, uint32_t rgb)
    {
        const wxColour want((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        for (int attempt = 0; attempt < 20; ++attempt) {
            frame->Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(shotFile);
            if (!shot.IsOk())
                continue;
            const wxPoint origin = grid->ClientToScreen(wxPoint(r.left, r.top));
            for (int y = origin.y; y < origin.y + (r.bottom - r.top) && y < shot.GetHeight(); ++y)
                for (int x = origin.x; x < origin.x + (r.right - r.left) && x < shot.GetWidth(); ++x)
                    if (x >= 0 && y >= 0 && shot.GetRed(x, y) == want.Red() && shot.GetGreen(x, y) == want.Green() &&
                        shot.GetBlue(x, y) == want.Blue())
                        return true;
        }
        return false;
    }
    // Whether a rectangle of the grid holds a pixel the test accepts (text strokes, drawn smooth).
    template <class Accept> bool Inked(const CellRect& r, Accept accept, int attempts = 20)
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            frame->Raise();
            ui::PumpEvents(20);
            const wxImage shot = ui::testing::GrabScreen(shotFile);
            if (!shot.IsOk())
                continue;
            const wxPoint origin = grid->ClientToScreen(wxPoint(r.left, r.top));
            for (int y = std::max(origin.y, 0); y < origin.y + (r.bottom - r.top) && y < shot.GetHeight(); ++y)
                for (int x = std::max(origin.x, 0); x < origin.x + (r.right - r.left) && x < shot.GetWidth(); ++x)
                    if (accept(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)))
                        return true;
        }
        return false;
    }
    // The part of a channel's level line below its number's tab.
    CellRect LevelBand(int channel) const
    {
        CellRect band = grid->LevelRect(channel);
        band.top = std::max(band.top, grid->FillRect(channel).bottom);
        return band;
    }
    // Whether a channel's arrow spot shows either arrow's colour now.
    bool ArrowShown(int channel)
    {
        frame->Raise();
        ui::PumpEvents(40);
        const wxImage shot = ui::testing::GrabScreen(shotFile);
        const std::string seen = shot.IsOk() ? Html(shot, grid->ClientToScreen(ArrowSpot(channel))) : "";
        return seen == Html(kRisingColour) || seen == Html(kFallingColour);
    }
    wxPoint FillCorner(int channel) const
    {
        const CellRect& r = grid->FillRect(channel);
        return wxPoint(r.left + 1, r.top + 1);
    }
    wxPoint ArrowSpot(int channel) const
    {
        const CellRect& r = grid->LevelRect(channel);
        return wxPoint(r.left + 2, r.top + 2);
    }

    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    RecordingOwner owner;
    wxFrame* frame = nullptr;
    CQZNXEditorChannelView* grid = nullptr;
    int motions = 0;
    std::string shotFile;
};

TEST_P(EditorGrid, CellsShowTheFourStatesTheDeviceMarkAndTheTrends)
{
    ShowCue(1);
    grid->DeviceValues()[8] = 1;
    ASSERT_TRUE(ClickCell(9));          // channel 10 selected
    ASSERT_TRUE(ClickCell(11, "alt"));  // channel 12 the second channel
    EXPECT_EQ(Selected(), std::vector<int>({10}));
    EXPECT_TRUE(grid->ChannelMarks()[11] & EDITOR_MARK_SECOND);

    const auto& normal = EditorCellColoursOf(EditorCellState::Normal);
    const auto& selected = EditorCellColoursOf(EditorCellState::Selected);
    const auto& second = EditorCellColoursOf(EditorCellState::Second);
    const auto& device = EditorCellColoursOf(EditorCellState::Device);
    EXPECT_EQ(Pixel(FillCorner(4), Html(normal.brush)), "#404040");
    EXPECT_EQ(Pixel(FillCorner(9), Html(selected.brush)), "#808080");
    EXPECT_EQ(Pixel(FillCorner(11), Html(second.brush)), "#808080");
    EXPECT_EQ(Pixel(FillCorner(8), Html(device.brush)), "#6060A8");
    EXPECT_TRUE(Shows(grid->FillRect(9), 0xFFFFFF)) << "the selected number in white";
    EXPECT_TRUE(Shows(grid->FillRect(11), 0xFFFF00)) << "the second channel's number in yellow";
    EXPECT_TRUE(Inked(grid->FillRect(4), [](int r, int g, int b) { return r == g && g == b && r > 0x40; }))
        << "a normal number in grey";
    // The level line where the number's tab does not cover it.
    const auto bluish = [](int r, int g, int b) { return b > r && b > g; };
    EXPECT_TRUE(Inked(LevelBand(8), bluish)) << "\"V\" on the device channel 9";
    grid->DeviceValues()[8] = 0;
    grid->Redraw();
    EXPECT_FALSE(Inked(LevelBand(8), bluish, 3)) << "no \"V\" without output";

    // Rising on 001, falling on 002, none on 011 (same level), on 003 (parked), on 004 (independent).
    EXPECT_EQ(grid->NextCueTrend()[0], EDITOR_TREND_HIGHER);
    EXPECT_EQ(grid->NextCueTrend()[1], EDITOR_TREND_LOWER);
    EXPECT_EQ(Pixel(ArrowSpot(0), Html(kRisingColour)), Html(kRisingColour));
    EXPECT_EQ(Pixel(ArrowSpot(1), Html(kFallingColour)), Html(kFallingColour));
    for (int ch : {2, 3, 10}) {
        EXPECT_EQ(grid->NextCueTrend()[ch], EDITOR_TREND_NONE) << ch + 1;
        EXPECT_FALSE(ArrowShown(ch)) << ch + 1;
    }

    // A cue of kind 4 shows no arrow; nor does "no cue".
    show->cues.load()[1].kind = EDITOR_NO_TREND_CUE_KIND;
    ShowCue(1);
    EXPECT_EQ(Pixel(FillCorner(4), "#404040"), "#404040");
    EXPECT_FALSE(ArrowShown(0));
    show->cues.load()[1].kind = 0;
    grid->SetCueLevels(-1, nullptr, show->cues.load()[2].levels);
    EXPECT_EQ(Pixel(FillCorner(4), "#404040"), "#404040");
    EXPECT_FALSE(ArrowShown(0));
    EXPECT_EQ(grid->CueLevels()[0], 0);
}

TEST_P(EditorGrid, ShiftCtrlAndAltClicksFollowTheAnchor)
{
    ShowCue(1);
    grid->ChannelMarks()[8] = 0;  // channel 9 a plain channel for the anchor's walk
    ASSERT_TRUE(ClickCell(9));
    EXPECT_EQ(owner.calls, std::vector<std::string>({"cleared:1", "first:9:100"}));
    ASSERT_TRUE(ClickCell(4, "shift"));
    EXPECT_EQ(Selected(), std::vector<int>({5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(grid->Anchor(), 4);
    ASSERT_TRUE(ClickCell(7, "shift"));
    EXPECT_EQ(Selected(), std::vector<int>({5, 9, 10}));
    EXPECT_EQ(grid->Anchor(), 7);
    EXPECT_EQ(owner.calls.back(), "end:7:0");

    // Ctrl adds an unselected channel (the new anchor) and takes a selected one away.
    ASSERT_TRUE(ClickCell(1, "ctrl"));
    EXPECT_EQ(Selected(), std::vector<int>({2, 5, 9, 10}));
    EXPECT_EQ(grid->Anchor(), 1);
    ASSERT_TRUE(ClickCell(4, "ctrl"));
    EXPECT_EQ(Selected(), std::vector<int>({2, 9, 10}));

    // A device channel is never picked, and a Shift range passes over it.
    grid->ChannelMarks()[8] = EDITOR_MARK_DEVICE;
    owner.calls.clear();
    ASSERT_TRUE(ClickCell(8));
    EXPECT_EQ(owner.calls, std::vector<std::string>({"cleared:1"}));
    ASSERT_TRUE(ClickCell(11));
    ASSERT_TRUE(ClickCell(6, "shift"));
    EXPECT_EQ(Selected(), std::vector<int>({7, 8, 10, 11, 12}));
    ASSERT_TRUE(ClickCell(1));
    EXPECT_EQ(Selected(), std::vector<int>({2}));
    ASSERT_TRUE(ClickCell(9, "ctrl"));
    EXPECT_EQ(Selected(), std::vector<int>({2, 10}));

    // Alt on the device channel 9 only clears the second mark.
    grid->ChannelMarks()[20] |= EDITOR_MARK_SECOND;
    owner.calls.clear();
    ASSERT_TRUE(ClickCell(8, "alt"));
    EXPECT_EQ(owner.calls, std::vector<std::string>({"cleared:64"}));
    EXPECT_FALSE(grid->ChannelMarks()[20] & EDITOR_MARK_SECOND);
    EXPECT_EQ(Selected(), std::vector<int>({2, 10}));

    // The right button clears both marks.
    grid->ChannelMarks()[20] |= EDITOR_MARK_SECOND;
    owner.calls.clear();
    ASSERT_TRUE(ClickCell(30, "", "click 3"));
    EXPECT_EQ(owner.calls, std::vector<std::string>({"cleared:1", "cleared:64"}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(grid->ChannelMarks()[20] & EDITOR_MARK_SECOND);
}

TEST_P(EditorGrid, DoubleClickSelectsTheLitChannels)
{
    ShowCue(1);
    ASSERT_TRUE(ClickCell(40, "", "click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !Selected().empty(); }, 5000));
    EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3, 4, 5, 10, 11, 12}));  // 9, the device, is not lit
    EXPECT_EQ(owner.calls.back(), "end:11:100");
    // A cue with no levels: nothing selected, nothing reported (the double click's own calls
    // follow its mark; its first press picked as a click does).
    grid->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        owner.calls.push_back("double");
        event.Skip();
    });
    ShowCue(0);
    ASSERT_TRUE(ClickCell(90));  // elsewhere, so that the next two clicks are a double click of their own
    owner.calls.clear();
    ASSERT_TRUE(ClickCell(40, "", "click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(ui::testing::PumpUntil(
        [&] {
            return !owner.calls.empty() && owner.calls.back() != "double" &&
                   std::count(owner.calls.begin(), owner.calls.end(), "double");
        },
        5000));
    EXPECT_TRUE(Selected().empty());
    const auto mark = std::find(owner.calls.begin(), owner.calls.end(), "double");
    ASSERT_NE(mark, owner.calls.end());
    for (auto call = mark + 1; call != owner.calls.end(); ++call)
        EXPECT_EQ(*call, "cleared:1");
}

TEST_P(EditorGrid, PagesWrapAndTheLayerStaysInBounds)
{
    ShowCue(1);
    grid->SetFirstChannelOfPage(384);
    grid->SetFirstChannelOfPage(EditorNextPageStart(grid->FirstChannelOfPage()));
    EXPECT_EQ(grid->FirstChannelOfPage(), 0);
    grid->Redraw();
    EXPECT_TRUE(Shows(grid->FillRect(0), 0xA0A0A0)) << "001 shown after Page Down from 384";
    EXPECT_EQ(EditorPreviousPageStart(0), 384);
    EXPECT_EQ(EditorNextPageStart(128), 256);
    grid->SetFirstChannelOfPage(100000);
    EXPECT_EQ(grid->FirstChannelOfPage(), 384);
    grid->SetFirstChannelOfPage(-5);
    EXPECT_EQ(grid->FirstChannelOfPage(), 0);

    // A damaged layer table: more than 128 cells, a channel past 511. Kept to 128, the bad cell
    // neither drawn nor picked.
    std::vector<LayerCell> cells(300);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].numberRect = grid->FillRect(int(i % 128));
        cells[i].levelRect = grid->LevelRect(int(i % 128));
        cells[i].frameRect = grid->FrameRect(int(i % 128));
        cells[i].channel = static_cast<uint16_t>(i % 128);
        cells[i].placed = 1;
    }
    cells[0].channel = 9999;
    grid->SetLayerCells(cells.data(), int(cells.size()));
    EXPECT_EQ(grid->LayerCellCount(), 128);
    grid->DrawLayer();
    EXPECT_EQ(grid->ChannelAt(Centre(0) - grid->GetScreenPosition()), -1);
    ASSERT_TRUE(ClickCell(5));
    EXPECT_EQ(Selected(), std::vector<int>({6}));
    grid->SetLayerCells(nullptr, 50);
    EXPECT_EQ(grid->LayerCellCount(), 0);

    // A cue count past the table: the cue's kind is not read beyond it.
    show->cueCount.store(100000);
    grid->SetCueLevels(MAX_CUES + 10, show->cues.load()[1].levels, nullptr);
    EXPECT_EQ(grid->CueIndex(), MAX_CUES + 10);
}

TEST(EditorGridText, LevelTextsAndStates)
{
    struct Row {
        uint8_t level;
        bool device;
        uint8_t value;
        const char* text;
    } rows[] = {{0, false, 0, ""},     {1, false, 0, ""},     {2, false, 0, "01"}, {128, false, 0, "50"},
                {254, false, 0, "FF"}, {255, false, 0, "FF"}, {200, true, 0, ""},  {0, true, 7, "V"}};
    for (const Row& row : rows) {
        char text[4];
        EditorLevelText(row.level, row.device, row.value, text);
        EXPECT_STREQ(text, row.text) << int(row.level);
    }
    EXPECT_EQ(EditorCellStateOf(EDITOR_MARK_SELECTED | EDITOR_MARK_SECOND), EditorCellState::Selected);
    EXPECT_EQ(EditorCellStateOf(EDITOR_MARK_SECOND | EDITOR_MARK_DEVICE), EditorCellState::Second);
    EXPECT_EQ(EditorCellStateOf(EDITOR_MARK_DEVICE), EditorCellState::Device);
    EXPECT_EQ(EditorCellStateOf(0), EditorCellState::Normal);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, EditorGrid, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
