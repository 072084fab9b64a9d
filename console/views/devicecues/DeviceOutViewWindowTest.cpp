// The device output grid on screen over a console core whose clock ticks, in each size class: a
// parked output's olive cell and texts, the snap's level over a running mover, the info menu of
// a real click on the Spot's tilt and none for an output of no device, the pages round the
// universe, and the refresh beside the tick with sixteen movers running.
#include "console/views/devicecues/DeviceOutView.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/MoverRuntime.h"
#include "console/devices/testsupport/EditorDevices.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;
constexpr unsigned kGridPlace = 1050;
// The Spot on channel 2 sends from output 11: pan 11, pan fine 12, tilt 13, tilt fine 14, gobo,
// dimmer.
constexpr int kSpotPan = 10, kSpotTilt = 12;

std::string Hex(const wxColour& c)
{
    return wxString::Format("%02X%02X%02X", c.Red(), c.Green(), c.Blue()).ToStdString();
}
std::string HexOf(uint32_t rgb)
{
    return wxString::Format("%06X", rgb).ToStdString();
}

class DeviceOutGrid : public screentest::PackDialogTest {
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
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // The playback tick runs on its own thread all along, as in the console.
        ASSERT_TRUE(console->StartThreads());
        context = std::make_unique<ConsoleContext>(quit);
        context->store = &console->Store();
        context->live = &console->Live();
        context->transport = &console->Transport();
        BetweenTicks([&] { devchantest::LayEditorDevices(console->Store()); });

        const CellRect& last = TheCellLayouts().ChanCellRect[DEVICE_GRID_CELLS - 1];
        const wxSize gridSize(last.right + 4, last.bottom + 4);
        frame = new wxFrame(nullptr, wxID_ANY, "device outputs", wxDefaultPosition, gridSize + wxSize(40, 40));
        new wxWindow(frame, kGridPlace, wxPoint(10, 10), gridSize);
        screentest::MoveToBottomRightCorner(*frame, GetParam().sizeClass);
        frame->Show();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return frame->IsShownOnScreen(); }, 5000));
        grid = new CQZNXDEVOutView(*context);
        ASSERT_TRUE(grid->CreateOverPlaceholder(frame, kGridPlace));
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return grid->IsShownOnScreen(); }, 5000));
        grid->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu()) {
                std::string line;
                for (const wxMenuItem* item : menu->GetMenuItems())
                    line += "|" + item->GetItemLabelText().ToStdString();
                menus.push_back(line);
                menuOpen = true;
            }
            event.Skip();
        });
        grid->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            ++clicks;
            event.Skip();
        });
    }
    void TearDown() override
    {
        if (console) {
            BetweenTicks([&] {
                for (int i = 0; i < MOVER_SLOTS; ++i)
                    UnloadMoverSlot(console->Store(), i);
            });
            console->StopThreads();
        }
        if (frame != nullptr)
            frame->Destroy();
        ui::PumpEvents(20);
        context.reset();
        console.reset();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }

    void BetweenTicks(const std::function<void()>& work)
    {
        TransportAccess access(console->Transport().Guard());
        work();
    }
    uint8_t* DeviceFrame()
    {
        ConsoleStore& store = console->Store();
        uint8_t* source = store.outputSource.load();
        return source != nullptr ? source : store.currentLevels.levels;
    }
    // Plays a looping move on slot of the device on channel from its pan address (8-bit pan and
    // tilt), as a device cue's link would.
    void RunMover(int slot, int channel, int panAddress, int tiltAddress)
    {
        auto move = std::make_unique<MoveTableRecord>();
        move->flags = MOVE_MODE_SLOOP;
        move->time = 40;
        move->pointCount = 40;
        for (int i = 0; i < move->pointCount; ++i) {
            move->pan[i] = uint16_t((60 + i * 4) * 0x101);
            move->tilt[i] = uint16_t((30 + i * 2) * 0x101);
        }
        DeviceCueMoverLink link{};
        link.channel = channel;
        link.moveTime = 40;
        link.panAddress = uint16_t(panAddress);
        link.tiltAddress = uint16_t(tiltAddress);
        link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
        BetweenTicks([&] {
            ConsoleStore& store = console->Store();
            LoadMover(store.moverSlots[slot], slot, link, *move, 0, 0);
            StartMover(store.moverSlots[slot]);
            store.moverLoadedMask.fetch_or(1 << slot);
            store.moverAllowMask.fetch_or(1 << slot);
            store.moverRunMask.fetch_or(1 << slot);
        });
    }
    bool WaitFor(const std::function<bool()>& done) { return ui::testing::PumpUntil(done, 20000); }
    wxImage Shot() { return ui::testing::GrabScreen(std::string("/tmp/brv-devout-") + GetParam().suffix + ".png"); }
    // The screen once it shows what `shows` looks for (a busy server draws late); the last shot
    // after the time is out, for the test's own checks.
    wxImage ShotWhen(const std::function<bool(const wxImage&)>& shows)
    {
        wxImage shot;
        ui::testing::PumpUntil([&] { return shows(shot = Shot()); }, 20000);
        return shot;
    }
    std::string ScreenAt(const wxImage& shot, int x, int y) const
    {
        const wxPoint p = grid->GetScreenPosition() + wxPoint(x, y);
        return Hex(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)));
    }
    int CountInRect(const wxImage& shot, const CellRect& r, uint32_t rgb) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += ScreenAt(shot, x, y) == HexOf(rgb);
        return n;
    }
    // True when the screen shows the back buffer's pixels in r.
    bool ScreenShowsBackBuffer(const wxImage& shot, const CellRect& r) const
    {
        const wxImage back = grid->BackBuffer().ConvertToImage();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (ScreenAt(shot, x, y) != Hex(wxColour(back.GetRed(x, y), back.GetGreen(x, y), back.GetBlue(x, y))))
                    return false;
        return true;
    }
    void ClickCell(int cell)
    {
        const CellRect& r = grid->AddressRect(cell);
        const wxPoint p = grid->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        sim.MouseMove(p.x, p.y);
        ui::PumpEvents(40);
        sim.MouseClick();
    }

    std::atomic<int32_t> quit{0};
    std::unique_ptr<HeadlessConsole> console;
    std::unique_ptr<ConsoleContext> context;
    wxFrame* frame = nullptr;
    CQZNXDEVOutView* grid = nullptr;
    wxUIActionSimulator sim;
    std::vector<std::string> menus;
    std::atomic<bool> menuOpen{false};
    int clicks = 0;
};

TEST_P(DeviceOutGrid, ParkedOutputIsOliveWithOliveTexts)
{
    constexpr int parked = 4, plain = 5;
    BetweenTicks([&] {
        console->Store().devicesState[parked].fetch_or(DEVSTATE_PARKED);
        DeviceFrame()[parked] = 77;
        DeviceFrame()[plain] = 77;
    });
    grid->RefreshCells();
    ASSERT_TRUE(grid->Page().parked[parked]);
    EXPECT_EQ(grid->Page().levels[parked], 77);
    const CellRect frameRect = grid->FrameRect(parked), address = grid->AddressRect(parked);
    const int middle = (frameRect.top + frameRect.bottom) / 2;
    const wxImage shot = ShotWhen([&](const wxImage& s) {
        return ScreenAt(s, frameRect.left, middle) == HexOf(DEVGRID_PARKED) &&
               ScreenAt(s, grid->FrameRect(plain).left, middle) == HexOf(DEVGRID_FRAME);
    });
    // Frames at the middle of their left edges, the cell at its top-left corner inside the frame.
    EXPECT_EQ(ScreenAt(shot, frameRect.left, middle), HexOf(DEVGRID_PARKED));
    EXPECT_EQ(ScreenAt(shot, grid->FrameRect(plain).left, middle), HexOf(DEVGRID_FRAME));
    EXPECT_EQ(ScreenAt(shot, address.left + 1, address.top + 1), HexOf(DEVGRID_PARKED));
    EXPECT_EQ(ScreenAt(shot, grid->AddressRect(plain).left + 1, grid->AddressRect(plain).top + 1), HexOf(DEVGRID_CELL));
    EXPECT_GT(CountInRect(shot, address, DEVGRID_PARKED_ADDRESS), 0);
    EXPECT_EQ(CountInRect(shot, address, DEVGRID_ADDRESS), 0);
    EXPECT_GT(CountInRect(shot, grid->LevelRect(parked), DEVGRID_PARKED_LEVEL), 0);
    EXPECT_GT(CountInRect(shot, grid->AddressRect(plain), DEVGRID_ADDRESS), 0);
    EXPECT_GT(CountInRect(shot, grid->LevelRect(plain), DEVGRID_LEVEL), 0);
    // An output at 0 writes no level.
    EXPECT_EQ(CountInRect(shot, grid->LevelRect(plain + 1), DEVGRID_LEVEL), 0);
    EXPECT_TRUE(ScreenShowsBackBuffer(shot, frameRect));
}

TEST_P(DeviceOutGrid, HeldSnapShowsOverARunningMover)
{
    RunMover(0, 2, kSpotPan, kSpotTilt);
    // The mover runs: its pan changes on the stage and in the grid.
    grid->RefreshCells();
    const uint8_t first = grid->Page().levels[kSpotPan];
    ASSERT_TRUE(WaitFor([&] {
        grid->RefreshCells();
        return grid->Page().levels[kSpotPan] != first && grid->Page().levels[kSpotPan] >= 60;
    }));
    // The snap of a held device submaster: pan 40.
    BetweenTicks([&] {
        console->Store().secondOverrideLevels[kSpotPan] = 40;
        console->Store().secondOverrideMask[kSpotPan] = 1;
    });
    // The mover still runs under the snap.
    uint8_t moverPan = 0, now = 0;
    BetweenTicks([&] { moverPan = console->Store().moverLevels[kSpotPan]; });
    ASSERT_TRUE(WaitFor([&] {
        BetweenTicks([&] { now = console->Store().moverLevels[kSpotPan]; });
        return now != moverPan;
    }));
    grid->RefreshCells();
    EXPECT_EQ(grid->Page().levels[kSpotPan], 40);
    EXPECT_GE(grid->Page().levels[kSpotTilt], 30);  // the tilt stays the mover's
    const CellRect level = grid->LevelRect(kSpotPan);
    const wxImage shot = ShotWhen([&](const wxImage& s) { return ScreenShowsBackBuffer(s, level); });
    EXPECT_TRUE(ScreenShowsBackBuffer(shot, level));
    EXPECT_GT(CountInRect(shot, level, DEVGRID_LEVEL), 0);
}

TEST_P(DeviceOutGrid, ClickOnTheSpotsTiltNamesChannelDeviceAndParameter)
{
    for (int attempt = 0; attempt < 3 && menus.empty(); ++attempt) {
        menuOpen = false;
        std::thread keys([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!menuOpen && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::system("xdotool key --delay 80 Escape 2>/dev/null");
        });
        ClickCell(kSpotTilt);
        WaitFor([&] { return !menus.empty(); });
        keys.join();
        ui::PumpEvents(50);
    }
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.front(), "|Channel  2|Acme|Spot|Tilt");
}

TEST_P(DeviceOutGrid, OutputOfNoDeviceOpensNoMenu)
{
    grid->SetFirstAddress(64);
    constexpr int cell = 99 - 64;  // output 100
    const int before = clicks;
    ClickCell(cell);
    // The click's handling is over once the grid has seen the button.
    ASSERT_TRUE(WaitFor([&] { return clicks > before; }));
    ui::PumpEvents(50);
    EXPECT_TRUE(menus.empty()) << menus.front();
}

TEST_P(DeviceOutGrid, PagesGoRoundTheUniverse)
{
    struct Step {
        int asked;
        int shown;
        const char* firstText;
    };
    // ">" eight times from 001 comes back to 001; "<" there shows 449; a universe change keeps the page.
    const Step steps[] = {
        {64, 64, "065"}, {448, 448, "449"}, {448 + 64, 0, "001"}, {0 - 64, 448, "449"}, {100, 64, "065"}};
    for (const Step& s : steps) {
        grid->SetFirstAddress(s.asked);
        EXPECT_EQ(grid->FirstAddress(), s.shown) << s.asked;
        EXPECT_EQ(grid->Page().firstAddress, s.shown) << s.asked;
    }
    grid->SetFirstAddress(0);
    for (int i = 0; i < 8; ++i)
        grid->SetFirstAddress(grid->FirstAddress() + 64);
    EXPECT_EQ(grid->FirstAddress(), 0);
    grid->SetFirstAddress(grid->FirstAddress() - 64);
    EXPECT_EQ(grid->FirstAddress(), 448);
    grid->SetUniverse(1);
    EXPECT_EQ(grid->Page().universe, 1);
    EXPECT_EQ(grid->FirstAddress(), 448);
    const CellRect r = grid->AddressRect(0);
    const wxImage shot = ShotWhen([&](const wxImage& s) { return ScreenShowsBackBuffer(s, r); });
    EXPECT_TRUE(ScreenShowsBackBuffer(shot, r));
    EXPECT_GT(CountInRect(shot, r, DEVGRID_ADDRESS), 0);
}

// The refresh beside the tick: sixteen movers running, the pages and universes changing, the
// snap bytes written between ticks. Under the thread check this is the test that counts.
TEST_P(DeviceOutGrid, RefreshesBesideTheTickWithSixteenMovers)
{
    for (int slot = 0; slot < MOVER_SLOTS; ++slot)
        RunMover(slot, slot + 1, 100 + slot * 4, 102 + slot * 4);
    const uint64_t ticks = console->Clock().ticksRun.load();
    // 1,500 refreshes a class, or as many as ten seconds take under the thread check.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int refreshes = 0;
    for (int i = 0; i < 1500 && (i < 100 || std::chrono::steady_clock::now() < until); ++i, ++refreshes) {
        if (i % 100 == 0) {
            grid->SetUniverse(i / 100 % 2);
            grid->SetFirstAddress(64 + (i / 200) % 2 * 64);
            BetweenTicks([&] {
                console->Store().secondOverrideLevels[100] = uint8_t(i);
                console->Store().secondOverrideMask[100] = uint8_t(i / 100 % 2);
            });
        }
        grid->RefreshCells();
        if (i % 50 == 0)
            ui::PumpEvents(1);
    }
    EXPECT_GE(grid->RefreshCount(), uint64_t(refreshes));
    ASSERT_TRUE(WaitFor([&] { return console->Clock().ticksRun.load() > ticks + 2; }));
    BetweenTicks([&] {
        console->Store().secondOverrideLevels[100] = 40;
        console->Store().secondOverrideMask[100] = 1;
    });
    grid->SetUniverse(0);
    grid->SetFirstAddress(64);
    EXPECT_EQ(grid->Page().levels[100 - 64], 40);  // slot 0's pan, under the snap
}

INSTANTIATE_TEST_SUITE_P(EveryClass, DeviceOutGrid, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
