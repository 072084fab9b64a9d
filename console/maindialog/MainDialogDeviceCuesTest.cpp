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
#include "console/screen/OwnerDrawButtons.h"
#include "console/views/devicecues/DeviceCuesModule.h"
#include "screenpack/FacepackIds.h"
#include "platform/testsupport/ShellOutput.h"
#include "ui/PumpWait.h"
#include "ui/testkit/Openbox.h"
#include "ui/WindowHandle.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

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

TEST_P(DeviceCuesWindowTest, PlayStartsEveryMoverPauseHoldsThemAndPlayResumesAllowLeavesARunningBit)
{
    ConsoleStore& store = *MainConsoleContext().store;
    const ui::WindowHandle window = ui::HandleOf(Window());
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

INSTANTIATE_TEST_SUITE_P(Classes, DeviceCuesWindowManaged,
                         ::testing::Values(SizeCase{"LO", 0}, SizeCase{"ML", 1}, SizeCase{"MH", 2}, SizeCase{"HI", 3}),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
