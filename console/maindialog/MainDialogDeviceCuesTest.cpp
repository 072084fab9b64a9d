// The device control window as the main dialog makes and keeps it: hidden, then minimised by the
// start-up; its buttons clicked through the X server; the close box toggling its height; Reloc
// from its button and from the main dialog's 91; Escape destroying it for the run while the
// transport plays on, every user then finding it gone.
#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/views/devicecues/DeviceCuesModule.h"
#include "console/views/devicecues/testsupport/DeviceCuesWindowParts.h"
#include "screenpack/FacepackIds.h"
#include "platform/testsupport/ShellOutput.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/testkit/Openbox.h"
#include "ui/WindowHandle.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;
using platform::testing::ShellOutput;
using ui::testing::PumpUntil;

struct SizeCase {
    const char* suffix;
    int sizeClass;
};

class DeviceCuesWindowTest : public maindialog::test::MainDialogFixture,
                             public ::testing::WithParamInterface<SizeCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        transportKeys = false;
        BeforeStart();
        if (HasFatalFailure())
            return;
        Start(GetParam().suffix, GetParam().sizeClass);
        if (HasFatalFailure())
            return;
        dialog->FinishShowOpening();
    }
    virtual void BeforeStart() {}
    CDeviceCuesMainDialog* Window() { return dialog->DeviceCuesDialog().Window(); }
    // Restored and shown, so that clicks reach its buttons.
    void Restore()
    {
        dialog->DeviceCuesDialog().Restore();
        // Without a window manager a window once minimised comes back only when mapped again.
        Window()->Hide();
        Window()->Show();
        Window()->Raise();
        ASSERT_TRUE(PumpUntil([&] { return Window() != nullptr && Window()->IsShownOnScreen(); }, 5000));
        ui::PumpEvents(100);
    }
    // A button's command, as its click gives it.
    void ClickOn(int id)
    {
        ASSERT_NE(Window()->FindWindow(id), nullptr);
        Window()->RunCommand(id);
        ui::PumpEvents(20);
    }
};

TEST_P(DeviceCuesWindowTest, IsMadeHiddenOverTheFrameThenMinimisedAndReachableByTheContext)
{
    CDeviceCuesMainDialog* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialog->Slot(SLOT_DEVICE_CUES), window);
    EXPECT_EQ(window->GetParent(), DesktopFrame);
    EXPECT_TRUE(dialog->DeviceCuesDialog().Minimised());
    ConsoleContext& context = MainConsoleContext();
    EXPECT_EQ(context.DeviceCuesWindowReady.load(), 1);
    EXPECT_EQ(context.DeviceCuesWindow.load(), ui::HandleOf(window));
    EXPECT_TRUE(bool(context.DeviceControls.masterButton));
    EXPECT_TRUE(bool(context.DeviceControls.moverStartPause));
    EXPECT_TRUE(bool(context.DeviceControls.directMoverStep));
    for (int i = 0; i < DEVICE_WINDOW_PANELS; ++i)
        EXPECT_NE(window->Panel(i), nullptr) << i;
    EXPECT_NE(window->List(), nullptr);
    EXPECT_NE(window->GridWindow(), nullptr);
    // Reduced at first, down to the grid's top.
    EXPECT_TRUE(window->Reduced());
    EXPECT_LT(window->ReducedHeight(), window->FullHeight());
    EXPECT_GE(window->ReducedHeight(), window->GridWindow()->GetPosition().y);
    ASSERT_NE(window->PlayPause(), nullptr);
    EXPECT_EQ(window->PlayPause()->StateValue(), 1);
    EXPECT_EQ(window->FindWindow(IDC_DEVCUES_UNIVERSE)->GetLabel(), "UNIV  0");
}

TEST_P(DeviceCuesWindowTest, IsNoWiderThanTheMainDialog)
{
    ASSERT_NE(Window(), nullptr);
    EXPECT_LE(Window()->GetSize().x, dialog->GetSize().x);
}

TEST_P(DeviceCuesWindowTest, TheCloseBoxAlternatesTheTwoHeights)
{
    ASSERT_NO_FATAL_FAILURE(Restore());
    CDeviceCuesMainDialog* window = Window();
    EXPECT_GT(window->FullHeight(), window->ReducedHeight());
    for (int round = 0; round < 3; ++round) {
        const bool wasReduced = window->Reduced();
        EXPECT_FALSE(window->Close());
        ui::PumpEvents(50);
        ASSERT_EQ(Window(), window) << "the close box does not close";
        EXPECT_NE(window->Reduced(), wasReduced);
        EXPECT_TRUE(PumpUntil(
            [&] { return window->GetSize().y == (window->Reduced() ? window->ReducedHeight() : window->FullHeight()); },
            3000));
    }
}

TEST_P(DeviceCuesWindowTest, TheGridButtonsPageAndSwitchTheUniverse)
{
    ASSERT_NO_FATAL_FAILURE(Restore());
    CDeviceCuesMainDialog* grid = Window();
    wxWindow* universe = Window()->FindWindow(IDC_DEVCUES_UNIVERSE);
    ClickOn(IDC_DEVCUES_UNIVERSE);
    EXPECT_EQ(grid->ShownUniverse(), 1);
    EXPECT_EQ(universe->GetLabel(), "Univ 1");
    ClickOn(IDC_DEVCUES_UNIVERSE);
    EXPECT_EQ(grid->ShownUniverse(), 0);
    EXPECT_EQ(universe->GetLabel(), "Univ 0");
    // ">" eight times shows every page once and comes back to the first.
    std::vector<int> pages;
    for (int i = 0; i < 8; ++i) {
        ClickOn(IDC_DEVCUES_NEXT);
        pages.push_back(grid->ShownFirstAddress());
    }
    EXPECT_EQ(pages, (std::vector<int>{64, 128, 192, 256, 320, 384, 448, 0}));
    ClickOn(IDC_DEVCUES_PREVIOUS);
    EXPECT_EQ(grid->ShownFirstAddress(), 448);
}

TEST_P(DeviceCuesWindowTest, RelocAtCueZeroResetsAndOnlyLParam301OfThe91IsReloc)
{
    ConsoleContext& context = MainConsoleContext();
    ShowObject& show = Show();
    const auto scramble = [&] {
        TransportAccess access(console->Transport().Guard());
        show.currentDeviceCue.store(-1);
        show.nextDeviceCue.store(-1);
    };
    ASSERT_EQ(show.currentCue.load(), 0);
    scramble();
    Window()->RelocateDeviceCues();
    EXPECT_NE(show.nextDeviceCue.load(), -1) << "reset to the start";

    struct Case {
        int64_t lParam;
        bool reloc;
    };
    for (const Case& c : {Case{300, false}, Case{DEVWIN_RELOC_CUES, true}, Case{0, false}}) {
        SCOPED_TRACE(c.lParam);
        scramble();
        ::testing::internal::CaptureStderr();
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_DEVICE_CUES_KEY, c.lParam);
        ui::PumpEvents(100);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("slot:"), std::string::npos) << printed;
        EXPECT_EQ(show.nextDeviceCue.load() != -1, c.reloc);
    }
    EXPECT_EQ(context.DeviceCuesWindowReady.load(), 1);
}

TEST_P(DeviceCuesWindowTest, EscapeDestroysTheWindowForTheRunAndEveryUserFindsItGone)
{
    ASSERT_NO_FATAL_FAILURE(Restore());
    ConsoleContext& context = MainConsoleContext();
    CDeviceCuesMainDialog* window = Window();
    window->RunCommand(ui::IDCANCEL);  // Escape
    ASSERT_TRUE(PumpUntil([&] { return Window() == nullptr; }, 5000));
    EXPECT_EQ(context.DeviceCuesWindowReady.load(), 0);
    EXPECT_EQ(context.DeviceCuesWindow.load(), ui::kNoWindow);
    EXPECT_FALSE(bool(context.DeviceControls.masterButton));
    EXPECT_FALSE(bool(context.DeviceControls.moverStartPause));
    EXPECT_FALSE(bool(context.DeviceControls.directMoverStep));
    // The 91, the display refresh, the minimise state and a GO still run without it.
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_DEVICE_CUES_KEY, DEVWIN_RELOC_CUES);
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 1);
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0);
    dialog->DeviceCuesDialog().OnDisplayRefresh();
    Click(IDC_MAIN_GO);
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == 1; }, 20000));
    EXPECT_EQ(Window(), nullptr);
}

// Each command and the look after it run between two ticks, with the transport's side of the
// guard held: a mover whose move is short would otherwise be ended by the tick between the play
// and the look. The window's own writes take the guard again, which the holder passes through.
TEST_P(DeviceCuesWindowTest, PlayStartsEveryMoverPauseHoldsThemAndPlayResumesAllowLeavesARunningBit)
{
    ConsoleStore& store = *MainConsoleContext().store;
    const ui::WindowHandle window = ui::HandleOf(Window());
    TransportAccess betweenTicks(console->Transport().Guard());
    ui::SendUiMessage(window, WM_PLAYPAUSE, PLAYPAUSE_PLAY, 0);
    EXPECT_EQ(store.moverRunMask.load() & 0xFFFF, 0xFFFF);
    EXPECT_EQ(store.moverPauseMask.load() & 0xFFFF, 0);
    ui::SendUiMessage(window, WM_PLAYPAUSE, PLAYPAUSE_PAUSE, 0);
    EXPECT_EQ(store.moverPauseMask.load() & 0xFFFF, store.moverRunMask.load() & 0xFFFF);
    ui::SendUiMessage(window, WM_PLAYPAUSE, PLAYPAUSE_PLAY, 0);
    EXPECT_EQ(store.moverPauseMask.load() & 0xFFFF, 0);
    // Allow and Disallow change no running mover's bit.
    const int32_t allowed = store.moverAllowMask.load();
    Window()->RunPanelsMenuCommand(ID_DEVWIN_MOVERS_DISALLOW);
    Window()->RunPanelsMenuCommand(ID_DEVWIN_MOVERS_ALLOW);
    EXPECT_EQ(store.moverAllowMask.load(), allowed);
    Window()->RunPanelsMenuCommand(ID_DEVWIN_MOVERS_STOP);
    EXPECT_EQ(store.moverRunMask.load() & 0xFFFF, 0);
}

TEST_P(DeviceCuesWindowTest, AtAShowCloseThePlayPauseButtonShowsPlayAgain)
{
    ui::SendUiMessage(ui::HandleOf(Window()), WM_PLAYPAUSE, PLAYPAUSE_PLAY, 0);
    Window()->PlayPause()->SetStateValue(2);
    dialog->CloseShow();
    ui::PumpEvents(50);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->PlayPause()->StateValue(), 1);
}

// The display refresh against the running tick, 16 movers and a GO fade, with the grid paged
// meanwhile (the thread check's case).
TEST_P(DeviceCuesWindowTest, ThousandsOfRefreshesBesideTheTickAndSixteenMovers)
{
    if (GetParam().sizeClass != 3)
        GTEST_SKIP() << "one class is enough";
    ui::SendUiMessage(ui::HandleOf(Window()), WM_PLAYPAUSE, PLAYPAUSE_PLAY, 0);
    Click(IDC_MAIN_GO);
    for (int i = 0; i < 6000; ++i) {
        dialog->DeviceCuesDialog().OnDisplayRefresh();
        if (i % 100 == 0) {
            Window()->RunCommand(IDC_DEVCUES_NEXT);
            ui::PumpEvents(1);
        }
    }
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == 1; }, 30000));
    Window()->RunPanelsMenuCommand(ID_DEVWIN_MOVERS_STOP);
}

INSTANTIATE_TEST_SUITE_P(Classes, DeviceCuesWindowTest,
                         ::testing::Values(SizeCase{"LO", 0}, SizeCase{"ML", 1}, SizeCase{"MH", 2}, SizeCase{"HI", 3}),
                         [](const auto& info) { return std::string(info.param.suffix); });

using ui::testing::Openbox;

std::string WindowState(wxWindow& window)
{
    return ui::testing::WindowManagerState(window);
}

class DeviceCuesWindowManaged : public DeviceCuesWindowTest {
protected:
    // Restored as an operator does it, through the window manager (a pager's activation), and
    // waited for until the window manager maps it normal.
    void RestoreThroughTheWindowManager()
    {
        CDeviceCuesMainDialog* window = Window();
        ASSERT_NE(window, nullptr);
        dialog->DeviceCuesDialog().Restore();
        std::system(("timeout 10 wmctrl -i -a " + std::to_string(ui::NativeWindowId(window)) + " 2>/dev/null").c_str());
        ASSERT_TRUE(PumpUntil([&] { return WindowState(*window).find("Normal") != std::string::npos; }, 10000))
            << WindowState(*window);
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen() && !window->IsIconized(); }, 5000));
        // The close box twice, as the operator does to see the grid and hide it again: the
        // window is then whole inside the frame.
        for (int round = 0; round < 2; ++round) {
            const bool wasReduced = window->Reduced();
            EXPECT_FALSE(window->Close());
            ASSERT_NE(window->Reduced(), wasReduced);
        }
        window->Raise();
        ui::PumpEvents(300);
    }
    void BeforeStart() override
    {
        openbox = std::make_unique<Openbox>();
        ASSERT_TRUE(openbox->Started());
        ASSERT_TRUE(PumpUntil([] { return Openbox::Running(); }, 20000));
    }
    void TearDown() override
    {
        DeviceCuesWindowTest::TearDown();
        openbox.reset();
    }
    std::unique_ptr<Openbox> openbox;
};

// The centre of a window on the screen, as xdotool takes it.
std::string CentreOf(const wxWindow& window)
{
    const wxRect rect = window.GetScreenRect();
    return std::to_string(rect.x + rect.width / 2) + " " + std::to_string(rect.y + rect.height / 2);
}

void PointerClick(const wxWindow& window)
{
    std::system(("timeout 10 xdotool mousemove " + CentreOf(window) + " click 1 2>/dev/null").c_str());
}

// Colours as "RRGGBB" texts, so that a failure shows them.
std::string RgbText(int r, int g, int b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", r & 0xFF, g & 0xFF, b & 0xFF);
    return text;
}

std::string RgbColour(uint32_t rgb)
{
    return RgbText(int(rgb >> 16), int(rgb >> 8), int(rgb));
}

std::string ColourRefColour(uint32_t bgr)
{
    return RgbText(int(bgr), int(bgr >> 8), int(bgr >> 16));
}

std::string PixelAt(const wxImage& shot, const wxPoint& p)
{
    if (!shot.IsOk() || p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
        return "off the screen";
    return RgbText(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
}

// Restored from the start-up's minimise, the window as the screen shows it at both heights: its
// frame in colour entry 0 along the current client area, the list top left, the 16 panels side
// by side below it, and the grid at the bottom at full height only.
TEST_P(DeviceCuesWindowManaged, RestoredItShowsItsFrameListPanelsAndAtFullHeightTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(RestoreThroughTheWindowManager());
    CDeviceCuesMainDialog* window = Window();
    const std::string frameColour = ColourRefColour(FramePalette[0]);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full height" : "reduced height");
        EXPECT_FALSE(window->Close());
        ASSERT_EQ(window->Reduced(), !full);
        const int height = full ? window->FullHeight() : window->ReducedHeight();
        ASSERT_TRUE(PumpUntil([&] { return window->GetSize().y == height; }, 5000));
        window->Refresh();
        window->Update();
        ui::PumpEvents(100);
        const wxImage shot = ui::testing::GrabScreen(std::string("devcues-") + (full ? "full-" : "reduced-") +
                                                     GetParam().suffix + ".png");
        ASSERT_TRUE(shot.IsOk());
        if (!wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(window->GetScreenRect()))
            GTEST_SKIP() << "the window at this size class is larger than the test display";
        const wxSize client = window->GetClientSize();
        const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
        // The frame: the four corners of the client area and the middle of the bottom edge.
        for (const wxPoint& p : {wxPoint(1, 1), wxPoint(client.x - 2, 1), wxPoint(1, client.y - 2),
                                 wxPoint(client.x - 2, client.y - 2), wxPoint(client.x / 2, client.y - 2)})
            EXPECT_EQ(PixelAt(shot, origin + p), frameColour) << p.x << "," << p.y;
        // The list in the top left quarter, above the panels.
        const wxRect list = window->List()->GetScreenRect();
        EXPECT_LT(list.x - origin.x, client.x / 4);
        EXPECT_LT(list.y - origin.y, client.y / 4);
        // The 16 panels in one row, left to right, each whole inside the client area.
        const wxRect area(origin, client);
        for (int i = 0; i < DEVICE_WINDOW_PANELS; ++i) {
            const wxRect panel = window->Panel(i)->GetScreenRect();
            EXPECT_TRUE(area.Contains(panel)) << i;
            EXPECT_GT(panel.y, list.GetBottom()) << i;
            if (i > 0) {
                const wxRect before = window->Panel(i - 1)->GetScreenRect();
                EXPECT_EQ(panel.y, before.y) << i;
                // Side by side: at most the one pixel column that the rounding of dialog units
                // gives to two neighbours.
                EXPECT_GE(panel.x, before.GetRight()) << i;
            }
            EXPECT_NE(PixelAt(shot, wxPoint(panel.x + panel.width / 2, panel.y + panel.height / 2)), frameColour) << i;
        }
        // The grid's first cell: the cell colour at full height; the reduced height leaves it out.
        const CellRect& cell = window->Grid()->AddressRect(0);
        const wxPoint inCell = window->GridWindow()->ClientToScreen(wxPoint(cell.left + 1, cell.top + 1));
        if (full) {
            EXPECT_TRUE(area.Contains(window->GridWindow()->GetScreenRect()));
            EXPECT_EQ(PixelAt(shot, inCell), RgbColour(DEVGRID_CELL));
        } else {
            EXPECT_GE(inCell.y, area.GetBottom());
        }
    }
}

// Minimised by the start-up as the window manager sees it. In the larger size classes its place
// lies below the bottom of the test display, and the window manager keeps it inside: the window
// takes where it was left rather than asking for its place again at each move without end.
TEST_P(DeviceCuesWindowManaged, AfterTheStartUpTheWindowManagerHoldsItIconic)
{
    CDeviceCuesMainDialog* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return WindowState(*window).find("Iconic") != std::string::npos; }, 10000))
        << WindowState(*window);
    const int placed = window->MinimisedPlacements();
    // Each look goes through the X server, so what the window manager answered meanwhile is in.
    for (int look = 0; look < 10; ++look) {
        EXPECT_NE(WindowState(*window).find("Iconic"), std::string::npos);
        ui::PumpEvents(10);
    }
    EXPECT_LE(window->MinimisedPlacements(), placed + 1);
}

// Restored after the start-up, its "Univ" button clicked by the pointer and the title bar's close
// (wmctrl -c) alternating the two heights.
TEST_P(DeviceCuesWindowManaged, RestoredItsButtonTakesAClickAndTheWindowManagersCloseTogglesTheHeight)
{
    CDeviceCuesMainDialog* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialog->DeviceCuesDialog().Minimised());
    dialog->DeviceCuesDialog().Restore();
    ASSERT_TRUE(PumpUntil([&] { return WindowState(*window).find("Normal") != std::string::npos; }, 10000))
        << WindowState(*window);
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }, 5000));
    window->Raise();
    ui::PumpEvents(200);
    wxWindow* universe = window->FindWindow(IDC_DEVCUES_UNIVERSE);
    ASSERT_NE(universe, nullptr);
    const wxRect rect = universe->GetScreenRect();
    const std::string at = std::to_string(rect.x + rect.width / 2) + " " + std::to_string(rect.y + rect.height / 2);
    std::system(("timeout 10 xdotool mousemove " + at + " click 1 2>/dev/null").c_str());
    EXPECT_TRUE(PumpUntil([&] { return universe->GetLabel() == "Univ 1"; }, 5000)) << universe->GetLabel();
    const std::string close = "timeout 10 wmctrl -i -c " + std::to_string(ui::NativeWindowId(window));
    for (int round = 0; round < 2; ++round) {
        const bool wasReduced = window->Reduced();
        std::system(close.c_str());
        EXPECT_TRUE(PumpUntil([&] { return window->Reduced() != wasReduced; }, 5000)) << round;
        ASSERT_EQ(Window(), window);
    }
}

// The other buttons by the pointer: the grid's paging, play and pause, the direct mover above
// "||", and the two menus (each shown with its entries, then dismissed). Each click waits for the
// state the one before led to.
TEST_P(DeviceCuesWindowManaged, RestoredItsButtonsTakePointerClicks)
{
    ASSERT_NO_FATAL_FAILURE(RestoreThroughTheWindowManager());
    CDeviceCuesMainDialog* window = Window();
    const wxSize display = wxGetDisplaySize();
    if (!wxRect(0, 0, display.x, display.y).Contains(window->GetScreenRect()))
        GTEST_SKIP() << "the window at this size class is larger than the test display";
    ui::PumpEvents(200);

    wxWindow* next = window->FindWindow(IDC_DEVCUES_NEXT);
    wxWindow* previous = window->FindWindow(IDC_DEVCUES_PREVIOUS);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    std::vector<int> pages;
    for (int i = 0; i < 8; ++i) {
        const int before = window->ShownFirstAddress();
        PointerClick(*next);
        EXPECT_TRUE(PumpUntil([&] { return window->ShownFirstAddress() != before; }, 5000)) << i;
        pages.push_back(window->ShownFirstAddress());
    }
    EXPECT_EQ(pages, (std::vector<int>{64, 128, 192, 256, 320, 384, 448, 0}));
    PointerClick(*previous);
    EXPECT_TRUE(PumpUntil([&] { return window->ShownFirstAddress() == 448; }, 5000)) << window->ShownFirstAddress();

    ConsoleStore& store = *MainConsoleContext().store;
    CPlayPauseButton* playPause = window->PlayPause();
    ASSERT_NE(playPause, nullptr);
    // Play: every mover runs and the face turns to pause; the next click turns it back to play.
    // The play's click and the look at the movers come between two ticks (the transport's side of
    // the guard held meanwhile): a mover with a short move would otherwise be ended by the tick
    // before the look. Each click waits for the face the one before led to.
    const int played = playPause->StateValue();
    {
        TransportAccess betweenTicks(console->Transport().Guard());
        PointerClick(*playPause);
        ASSERT_TRUE(PumpUntil([&] { return playPause->StateValue() != played; }, 15000)) << played;
        EXPECT_EQ(store.moverRunMask.load() & 0xFFFF, 0xFFFF);
        EXPECT_EQ(store.moverPauseMask.load() & 0xFFFF, 0);
    }
    const int paused = playPause->StateValue();
    PointerClick(*playPause);
    EXPECT_TRUE(PumpUntil([&] { return playPause->StateValue() != paused; }, 15000)) << paused;
    window->RunPanelsMenuCommand(ID_DEVWIN_MOVERS_STOP);

    wxWindow* direct = window->FindWindow(IDC_DEVCUES_DIRECT);
    ASSERT_NE(direct, nullptr);
    PointerClick(*direct);
    ASSERT_TRUE(PumpUntil([&] { return window->DirectMover().IsOpen(); }, 5000));
    CMoverDirectDialog* mover = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* found = dynamic_cast<CMoverDirectDialog*>(top))
            mover = found;
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return mover->IsShownOnScreen(); }, 5000));
    // Above "||" where the screen has room for it there; else the screen's top edge holds it.
    const wxRect moverRect = mover->GetScreenRect();
    if (moverRect.height < playPause->GetScreenRect().GetTop() && moverRect.y > 0)
        EXPECT_LE(moverRect.GetBottom(), playPause->GetScreenRect().GetTop());
    window->DirectMover().Close();
    ASSERT_TRUE(PumpUntil([&] { return !window->DirectMover().IsOpen(); }, 5000));

    // A menu's entries as it opens; Escape from the pointer's side once it is up.
    std::atomic<bool> menuOpen{false};
    std::vector<std::string> menus;
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (wxMenu* menu = event.GetMenu()) {
            std::string line;
            for (const wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator())
                    line += "|" + item->GetItemLabelText().ToStdString();
            menus.push_back(line);
            menuOpen = true;
        }
        event.Skip();
    });
    std::atomic<bool> menuClosed{false};
    window->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        menuClosed = true;
        event.Skip();
    });
    struct MenuCase {
        int button;
        const char* entries;  // labels the menu must hold
    };
    for (const MenuCase& c : {MenuCase{IDC_DEVCUES_HOME_MENU, "Home"}, MenuCase{IDC_DEVCUES_SUB, "Stop"}}) {
        SCOPED_TRACE(c.button);
        wxWindow* button = window->FindWindow(c.button);
        ASSERT_NE(button, nullptr);
        menus.clear();
        menuOpen = false;
        menuClosed = false;
        // Escape only once the menu is up (it holds the keyboard then: an Escape that reached the
        // window itself would end it), and again while it is still up after a long wait.
        std::thread keys([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!menuOpen && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            while (menuOpen && !menuClosed && std::chrono::steady_clock::now() < until) {
                std::system("timeout 10 xdotool key --delay 80 Escape 2>/dev/null");
                const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(6);
                while (!menuClosed && std::chrono::steady_clock::now() < again)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        PointerClick(*button);
        EXPECT_TRUE(PumpUntil([&] { return !menus.empty(); }, 10000));
        EXPECT_TRUE(PumpUntil([&] { return menuClosed.load(); }, 20000));
        keys.join();
        ui::PumpEvents(50);
        ASSERT_FALSE(menus.empty());
        EXPECT_NE(menus.front().find(c.entries), std::string::npos) << menus.front();
    }
    EXPECT_EQ(Window(), window);
}

INSTANTIATE_TEST_SUITE_P(Classes, DeviceCuesWindowManaged,
                         ::testing::Values(SizeCase{"LO", 0}, SizeCase{"ML", 1}, SizeCase{"MH", 2}, SizeCase{"HI", 3}),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
