// The move editor on screen in each size class, opened from a test host: the pad's size and
// colours, the shapes drawn by clicks, the time field, the busy rule and a stroke ended by Escape.
#include "console/views/devchaneditor/moveeditor/MoverEditorDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/devices/testsupport/SnapFixtures.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/views/devchaneditor/moveeditor/MoverView.h"
#include "ui/OwnerDraw.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/devices/MoverRuntime.h"
#include "console/records/ConsoleStore.h"
#include "console/screen/OwnerDrawButtons.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;

// The core's messages reach the pad's window as the desktop frame's poster carries them.
void PostToWindow(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Toolkit handles travel as pointer values and fit in 32 bits. A larger value cannot be one,
    // and truncating it could hit some other window, so the message is dropped.
    if (reinterpret_cast<uintptr_t>(window) <= UINT32_MAX)
        ui::PostUiMessage(static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(window)), message, wParam, lParam);
}

// True when the shell command exits with status 0. Its output is thrown away, so a failure shows
// only in the result.
bool Xdo(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string At(const wxPoint& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Stands in for the console: a snapshot world, a guard and a pad state owned by the test. Boxes
// are recorded as text, so no modal box blocks a run and tests can compare what would have been
// shown. The message poster is global, hence its reset in the destructor.
struct WindowHost : MoveEditorHost {
    WindowHost() { SetConsoleMessagePoster(&PostToWindow); }
    ~WindowHost() override { SetConsoleMessagePoster(nullptr); }
    // One playback tick, stepped by the test.
    void Tick()
    {
        // Goes through the guard as playback does; if the guard refuses entry, this tick is
        // skipped and nothing moves.
        if (guard.EnterTick()) {
            StepMoversInTick(*world.store, padState.load());
            guard.LeaveTick();
        }
    }
    snaptest::SnapWorld world;
    PlaybackGuard guard;
    std::atomic<int32_t> padState{0};
    std::vector<std::string> boxes;
    ConsoleStore& Store() override { return *world.store; }
    ShowObject* Show() override { return world.show.get(); }
    PlaybackGuard& Guard() override { return guard; }
    std::atomic<int32_t>& PadState() override { return padState; }
    void ErrorBox(const char* text) override { boxes.push_back(std::string("error:") + text); }
    void WarnBox(const char* text) override { boxes.push_back(std::string("warn:") + text); }
};

// Opens a fresh editor for each test on a 16-bit device. The host belongs to the fixture and
// outlives the editor, whose destructor still needs it. The toolkit deletes the editor, so a test
// that closes it must null the pointer, or TearDown would destroy it twice.
class MoverEditorWindow : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or failure in the base only returns from the base's SetUp, so it has to be
        // checked here. The editor then stays null, which TearDown allows for.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        host = std::make_unique<WindowHost>();
        MoveDeviceBlock block;
        block.channel = 2;
        block.flags = MOVE_MODE_SINGLE | MOVE_FLAG_16BIT;
        block.panHome = 128;
        block.tiltHome = 100;
        // With 16 bits each axis takes two addresses, coarse then fine: pan 12 and 13, tilt 14 and
        // 15. The tests check moverMask and moverLevels at these.
        block.panAddress = 12;
        block.tiltAddress = 14;
        editor = new CMoverEditorDialog(*host, block);
        ASSERT_TRUE(editor->CreateFromTemplate(nullptr, pack, IDD_DEVICE_MOVE_EDITOR));
        screentest::MoveToBottomRightCorner(*editor, GetParam().sizeClass);
        editor->Show();
        ui::PumpEvents(50);
        ASSERT_NE(editor->Pad(), nullptr);
    }
    void TearDown() override
    {
        if (editor != nullptr) {
            editor->Destroy();
        }
        // Deletion of a top-level window can wait for the event loop. Pumping lets the editor and
        // its pad go before the window classes are unregistered.
        ui::PumpEvents(20);
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    void ChooseShape(int shape)
    {
        // Setting a selection from code sends no change event, so Clear is called by hand, as the
        // dialog's command handler would do.
        editor->Control<wxComboBox>(IDC_MOVE_SHAPE)->SetSelection(shape);
        editor->Clear();
    }
    wxString Text(int id) const { return editor->Control(id)->GetLabel(); }
    wxString Time() const { return editor->Control<wxTextCtrl>(IDC_MOVE_TIME)->GetValue(); }

    std::unique_ptr<WindowHost> host;
    CMoverEditorDialog* editor = nullptr;
};

TEST_P(MoverEditorWindow, OpensOnTheDeviceWithThePadAtTwoHundredFiftySixPixels)
{
    // One pixel stands for one coarse position, so coordinates 0 to 255 map straight to pan and
    // tilt bytes.
    EXPECT_EQ(editor->Pad()->GetClientSize(), wxSize(256, 256));
    // The template's placeholder is as near 256 pixels as the class's dialog units allow.
    EXPECT_NEAR(editor->Control(IDC_MOVE_PAD)->GetSize().x, 256, 1);
    EXPECT_NEAR(editor->Control(IDC_MOVE_PAD)->GetSize().y, 256, 1);
    EXPECT_EQ(Text(IDC_MOVE_BITS), "16 bits");
    if (auto* app = dynamic_cast<ui::UiApp*>(wxTheApp)) {
        EXPECT_FALSE(app->ConsoleKeysEnabled());  // the keys reach the editor, not the console
    }
    EXPECT_EQ(editor->Control<wxComboBox>(IDC_MOVE_MODE)->GetStringSelection(), "Single");
    EXPECT_EQ(editor->Control<wxComboBox>(IDC_MOVE_SHAPE)->GetStringSelection(), "Free");
    auto* list = editor->Control<wxListBox>(IDC_MOVE_LIST);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "Circle");
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    // The pad's pixels: grid every 8, home, nothing else.
    const wxImage shot = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    // Packs a pixel as 0xRRGGBB, so that one comparison covers all three channels.
    auto rgb = [&](int x, int y) {
        return uint32_t(shot.GetRed(x, y)) << 16 | uint32_t(shot.GetGreen(x, y)) << 8 | shot.GetBlue(x, y);
    };
    // Grid pixels have a coordinate divisible by 8: x is 0 here, and 40 and 200 are 5 and 25 times
    // 8. At (3, 5) neither is. The home at x 128 also lies on a grid column, so white there shows
    // that it is drawn over the grid.
    EXPECT_EQ(rgb(0, 5), 0x202020u);
    EXPECT_EQ(rgb(40, 200), 0x202020u);
    EXPECT_EQ(rgb(128, 100), 0xFFFFFFu);
    EXPECT_EQ(rgb(3, 5), 0x000000u);
    // The pad lies clear of the dialog's other controls.
    const wxRect pad = editor->Pad()->GetRect();
    for (int id : {IDC_MOVE_NAME, IDC_MOVE_LIST, IDC_MOVE_PAN, IDC_MOVE_TILT, IDC_MOVE_STATUS, IDC_MOVE_MODE}) {
        EXPECT_FALSE(pad.Intersects(editor->Control(id)->GetRect())) << id;
    }
    EXPECT_TRUE(wxRect(editor->GetClientSize()).Contains(pad));

    // On the screen: a line drawn, its points, the grid and the home at computed pixels.
    ChooseShape(MOVE_SHAPE_LINE);
    // A level line from x 20 to 220 at y 30 passes through (100, 30), the pixel polled for below.
    editor->Pad()->ClickAt(20, 30, false);
    editor->Pad()->ClickAt(220, 30, false);
    editor->Raise();
    editor->Pad()->Refresh();
    editor->Pad()->Update();
    ui::PumpEvents(100);
    const wxPoint origin = editor->Pad()->ClientToScreen(wxPoint(0, 0));
    // The process id keeps test processes running at the same time from overwriting each other's
    // picture.
    const std::string file = "/tmp/moveeditor-shot-" + std::to_string(getpid()) + ".png";
    wxImage screen;
    auto screenRgb = [&](int x, int y) {
        const int sx = origin.x + x, sy = origin.y + y;
        return uint32_t(screen.GetRed(sx, sy)) << 16 | uint32_t(screen.GetGreen(sx, sy)) << 8 | screen.GetBlue(sx, sy);
    };
    // The display may lag behind the repaint, so the screen is grabbed again until both the line
    // and the home show, for up to ten seconds. The checks after it use the last picture grabbed.
    ASSERT_TRUE(ui::testing::PumpUntil(
        [&] {
            screen = ui::testing::GrabScreen(file);
            return screen.IsOk() && screenRgb(100, 30) == 0x00FF50u && screenRgb(128, 100) == 0xFFFFFFu;
        },
        10000));
    EXPECT_EQ(screenRgb(16, 3), 0x202020u);
    EXPECT_EQ(screenRgb(3, 16), 0x202020u);
    EXPECT_EQ(screenRgb(3, 3), 0x000000u);
}

TEST_P(MoverEditorWindow, LineAndCircleDrawnByClicks)
{
    ChooseShape(MOVE_SHAPE_LINE);
    editor->Pad()->ClickAt(0, 0, false);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_STEPS)->GetString(0), "clic End Line");
    editor->Pad()->ClickAt(255, 255, false);
    // A line has one point for each unit of its longer side, without the end pixel: 0 to 255 gives
    // 255 points. The time follows as points less one, 254 tenths, shown as 25.4.
    EXPECT_EQ(editor->Model().Working().pointCount, 255);
    EXPECT_EQ(Time(), "25.4");
    ui::PumpEvents(20);
    const wxImage shot = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    EXPECT_EQ(shot.GetRed(60, 60), 0x00);
    EXPECT_EQ(shot.GetGreen(60, 60), 0xFF);
    EXPECT_EQ(shot.GetBlue(60, 60), 0x50);

    ChooseShape(MOVE_SHAPE_CIRCLE);
    EXPECT_EQ(editor->Model().Working().pointCount, 0);
    // The first click is the centre, the second sets the radius: 178 - 128 = 50. The top of the
    // circle is therefore at y 128 - 50 = 78, where the pixel is checked.
    editor->Pad()->ClickAt(128, 128, false);
    editor->Pad()->ClickAt(178, 128, false);
    const wxImage figure = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    EXPECT_EQ(figure.GetRed(128, 78), 0x80);
    EXPECT_EQ(figure.GetGreen(128, 78), 0x80);
    EXPECT_EQ(figure.GetBlue(128, 78), 0x00);
    // The arc runs clockwise from the top to the right-hand edge. It has one point per pan column
    // with both ends included, 128 to 178, hence 51.
    editor->Pad()->ClickAt(128, 78, false);
    editor->Pad()->ClickAt(178, 128, false);
    const MoveTableRecord& m = editor->Model().Working();
    ASSERT_EQ(m.pointCount, 51);
    for (int i = 0; i < 51; ++i) {
        // Points are stored in 16 bits with the pad coordinate in the high byte, so the shift gets
        // the pixel column back.
        EXPECT_EQ(m.pan[i] >> 8, 128 + i);
    }
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_STEPS)->GetString(0), "- End -");

    // A third click off the figure leaves the pad dead until Clear.
    ChooseShape(MOVE_SHAPE_CIRCLE);
    editor->Pad()->ClickAt(128, 128, false);
    editor->Pad()->ClickAt(178, 128, false);
    // The centre is 50 pixels from the figure, so it cannot start an arc. The click after it is on
    // the circle and would count if the pad still took clicks.
    editor->Pad()->ClickAt(128, 128, false);
    EXPECT_FALSE(editor->Pad()->ClicksEnabled());
    editor->Pad()->ClickAt(128, 78, false);
    EXPECT_EQ(editor->Model().Working().pointCount, 0);
    editor->Clear();
    EXPECT_TRUE(editor->Pad()->ClicksEnabled());
}

TEST_P(MoverEditorWindow, AStrokeIsBusyAndEscapeEndsItWhole)
{
    editor->Pad()->ClickAt(100, 50, false);
    EXPECT_EQ(host->padState.load(), 2);
    EXPECT_TRUE(editor->Pad()->HasCapture());
    // The stroke takes hold of the device at once: the coarse pan output is claimed and carries
    // the clicked x of 100.
    EXPECT_EQ(host->world.store->moverMask[12], 1);
    EXPECT_EQ(host->world.store->moverLevels[12], 100);
    // Busy: Add does nothing, Play is refused.
    editor->Control<wxTextCtrl>(IDC_MOVE_NAME)->ChangeValue("Sweep");
    editor->RunCommand(IDC_MOVE_ADD);
    EXPECT_EQ(host->world.show->moveTableCount, 1);
    // Called directly, past the command handler's busy check, so this exercises the check inside
    // Play itself.
    editor->Play();
    EXPECT_EQ(host->padState.load(), 2);
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(editor->Pad());
    // The key goes to the pad's own handler, so the stroke ends while the dialog stays open for
    // the rest of the test.
    editor->Pad()->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(host->padState.load(), 0);
    EXPECT_FALSE(editor->Pad()->HasCapture());
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    // A grab the pad loses ends a stroke the same way.
    editor->Pad()->ClickAt(120, 60, false);
    ASSERT_EQ(host->padState.load(), 2);
    wxMouseCaptureLostEvent lost(editor->Pad()->GetId());
    lost.SetEventObject(editor->Pad());
    editor->Pad()->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(host->padState.load(), 0);
    EXPECT_FALSE(editor->Pad()->HasCapture());
    // Now Add stores the stroke.
    editor->RunCommand(IDC_MOVE_ADD);
    ASSERT_EQ(host->world.show->moveTableCount, 2);
    // The mode bit 0x1 together with the 16-bit flag 0x100, both taken from the device block.
    EXPECT_EQ(host->world.show->moveTables[1].flags, 0x101u);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_LIST)->GetCount(), 2u);
    // Closing releases the stroke's outputs.
    editor->Destroy();
    editor = nullptr;
    ui::PumpEvents(20);
    EXPECT_EQ(host->world.store->moverMask[12], 0);
}

TEST_P(MoverEditorWindow, PlayRunsThePreviewOnSteppedTicksUntilItEnds)
{
    ConsoleStore& store = *host->world.store;
    ChooseShape(MOVE_SHAPE_LINE);
    editor->Pad()->ClickAt(0, 20, false);
    editor->Pad()->ClickAt(11, 20, false);
    // From x 0 to 11 the line yields 11 points, so the equal button below gives a time of 10, one
    // tick per step.
    ASSERT_EQ(editor->Model().Working().pointCount, 11);
    editor->RunCommand(IDC_MOVE_EQUAL);
    EXPECT_EQ(editor->Control<CXPOPUPEditTextCtrl>(IDC_MOVE_TIME)->GetIntValue(), 10);
    auto* play = editor->Control<CBiStableButton>(IDC_MOVE_PLAY);
    // Goes the whole way round: the button changes state, notifies the dialog, and the dialog
    // starts the preview.
    play->Toggle();
    EXPECT_EQ(host->padState.load(), MOVER_PAD_PREVIEW);
    EXPECT_EQ(play->StateValue(), 0);
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "PLAY");
    EXPECT_EQ(store.moverMask[12], 1);
    // Busy: Clear and Del do nothing.
    editor->RunCommand(IDC_MOVE_CLEAR);
    EXPECT_EQ(editor->Model().Working().pointCount, 11);
    // Five of the ten ticks put the preview midway, where pan has left 0. Ten more carry it past
    // its end, so the exact last tick does not matter.
    for (int i = 0; i < 5; ++i) {
        host->Tick();
    }
    EXPECT_GT(store.moverLevels[12], 0);
    for (int i = 0; i < 10; ++i) {
        host->Tick();
    }
    // The end notice comes back through the pad to the editor: the button shows Play again.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return play->StateValue() == 1; }, 5000));
    EXPECT_EQ(host->padState.load(), MOVER_PAD_IDLE);
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    EXPECT_EQ(store.moverMask[12], 1);  // held until the editor closes
    editor->Destroy();
    editor = nullptr;
    ui::PumpEvents(20);
    // The sum covers coarse and fine outputs of both axes, so a fine channel left held would show
    // too.
    EXPECT_EQ(store.moverMask[12] + store.moverMask[13] + store.moverMask[14] + store.moverMask[15], 0);
}

TEST_P(MoverEditorWindow, ModBlinksTheListAndDelOfAllEmptiesIt)
{
    auto* list = editor->Control<wxListBox>(IDC_MOVE_LIST);
    // A stroke over the loaded move takes the device's channel and flags.
    editor->Pad()->ClickAt(10, 10, false);
    editor->Pad()->EndStroke();
    editor->Control<wxTextCtrl>(IDC_MOVE_NAME)->ChangeValue("Sweep");
    editor->RunCommand(IDC_MOVE_ADD);
    ASSERT_EQ(host->world.show->moveTableCount, 2);
    EXPECT_EQ(host->world.show->moveTables[1].flags, 0x101u);
    EXPECT_EQ(list->GetSelection(), 1);
    // Mod: no selection while it blinks, the move selected and loaded again after.
    int during = 99;
    ui::CallbackTimer probe([&] { during = list->GetSelection(); });
    // Mod pumps messages for 150 ms with no selection, so a timer of 50 ms fires inside that gap.
    probe.StartOnce(50);
    editor->RunCommand(IDC_MOVE_MOD);
    EXPECT_EQ(during, wxNOT_FOUND);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_STREQ(host->world.show->moveTables[1].name, "Sweep");
    // An empty name is refused.
    editor->Control<wxTextCtrl>(IDC_MOVE_NAME)->ChangeValue("");
    editor->RunCommand(IDC_MOVE_ADD);
    EXPECT_EQ(host->world.show->moveTableCount, 2);
    // Del of all.
    editor->RunCommand(IDC_MOVE_DEL);
    editor->RunCommand(IDC_MOVE_DEL);
    EXPECT_EQ(host->world.show->moveTableCount, 0);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    // With no move left, the working move falls back to the device's own channel.
    EXPECT_EQ(editor->Model().Working().channel, 2);
    // The refused empty name is reported by the flashing field, not by a box.
    EXPECT_TRUE(host->boxes.empty());
    // A full table.
    host->world.show->moveTableCount = MAX_MOVE_TABLES;
    editor->Control<wxTextCtrl>(IDC_MOVE_NAME)->ChangeValue("One more");
    editor->RunCommand(IDC_MOVE_ADD);
    ASSERT_EQ(host->boxes.size(), 1u);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \xe9 escape.
    EXPECT_EQ(host->boxes[0], "error:Erreur\nCr\xe9"
                              "ation de DeviceMoveTable.");
    host->world.show->moveTableCount = 0;
}

TEST_P(MoverEditorWindow, RealStrokeFollowsThePenAndTheTwoThousandFortyNinthPointEndsIt)
{
    if (!ui::testing::ProgramOnPath("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ConsoleStore& store = *host->world.store;
    editor->Raise();
    ui::PumpEvents(50);
    CQZNX_MoverView* pad = editor->Pad();
    // A failed ASSERT returns from the test at once; the destructor still lets go of the real
    // mouse button.
    struct ButtonUp {
        ~ButtonUp() { Xdo("xdotool mouseup 1"); }
    } up;
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(100, 50))) + " mousedown 1"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->padState.load() == MOVER_PAD_RECORDING; }, 5000));
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(150, 60)))));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return store.moverLevels[12] == 150; }, 5000));
    EXPECT_EQ(store.moverLevels[14], 60);
    // Pixels give whole coarse steps, so the fine pan byte stays 0.
    EXPECT_EQ(store.moverLevels[13], 0);
    EXPECT_EQ(Text(IDC_MOVE_PAN), "Pan\n150");
    // Off the pad: the pointer is kept on its edge.
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(400, 60)))));
    ASSERT_TRUE(
        ui::testing::PumpUntil([&] { return wxGetMousePosition().x <= pad->ClientToScreen(wxPoint(255, 0)).x; }, 5000));
    EXPECT_TRUE(pad->HasCapture());
    ASSERT_TRUE(Xdo("xdotool mouseup 1"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->padState.load() == MOVER_PAD_IDLE; }, 5000));
    EXPECT_FALSE(pad->HasCapture());

    // Point 2,049: the stroke ends whole with one box.
    editor->Model().Working().pointCount = 2047;
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(10, 10))) + " mousedown 1"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return editor->Model().Working().pointCount == 2048; }, 5000));
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(20, 20)))));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->padState.load() == MOVER_PAD_IDLE; }, 5000));
    // The button is still down here; another move must neither restart the stroke nor bring up a
    // second box.
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(30, 30)))));
    ui::PumpEvents(50);
    EXPECT_FALSE(pad->HasCapture());
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    EXPECT_EQ(host->boxes, (std::vector<std::string>{"warn:\nLimit reached (2048 steps)."}));
    ASSERT_TRUE(Xdo("xdotool mouseup 1"));
    ui::PumpEvents(50);
}

TEST_P(MoverEditorWindow, EscapeMidStrokeClosesTheEditorAndGivesBackPointerAndDevice)
{
    if (!ui::testing::ProgramOnPath("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ConsoleStore& store = *host->world.store;
    editor->Raise();
    ui::PumpEvents(50);
    // The editor deletes itself on closing, so the wait below asks for the handle and does not
    // touch the pointer.
    const ui::WindowHandle dialog = ui::HandleOf(editor);
    // A real key goes to the focused window, so the editor must have the focus before Escape is
    // sent.
    ASSERT_TRUE(Xdo("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(editor))));
    CQZNX_MoverView* pad = editor->Pad();
    // The button comes up whatever happens, so that no later test starts with it held.
    struct ButtonUp {
        ~ButtonUp() { Xdo("xdotool mouseup 1"); }
    } up;
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(100, 50))) + " mousedown 1"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->padState.load() == MOVER_PAD_RECORDING; }, 5000));
    EXPECT_EQ(store.moverMask[12], 1);
    // Unlike an Escape handed straight to the pad, the real key closes the whole editor, and this
    // must also end the stroke, free the outputs and drop the capture.
    ASSERT_TRUE(Xdo("xdotool key Escape"));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return ui::WindowFromHandle(dialog) == nullptr; }, 5000));
    editor = nullptr;
    EXPECT_EQ(host->padState.load(), MOVER_PAD_IDLE);
    EXPECT_EQ(store.moverMask[12] + store.moverMask[13] + store.moverMask[14] + store.moverMask[15], 0);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

TEST_P(MoverEditorWindow, HoverMarksTheFigureAndCtrlClickJumpsHome)
{
    if (!ui::testing::ProgramOnPath("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    editor->Raise();
    ui::PumpEvents(50);
    CQZNX_MoverView* pad = editor->Pad();
    ChooseShape(MOVE_SHAPE_CIRCLE);
    pad->ClickAt(128, 128, false);
    pad->ClickAt(178, 128, false);
    // The hover is fed as the toolkit's motion events: as the first window of a fresh process the
    // pad on the smallest pack gets no pointer motion from the X server before other input, which
    // the strokes' tests cover with real moves.
    const auto moveTo = [pad](int x, int y) {
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(wxPoint(x, y));
        motion.SetEventObject(pad);
        pad->GetEventHandler()->ProcessEvent(motion);
    };
    // (128, 78) is the top of the circle of radius 50, so the hover mark appears. (128, 120),
    // tried next, is 8 pixels from the centre and well off the line, so it goes away.
    moveTo(128, 78);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Text(IDC_MOVE_HOVER) == "IIIII"; }, 5000));
    EXPECT_EQ(Text(IDC_MOVE_PAN), "Pan\n128");
    EXPECT_EQ(Text(IDC_MOVE_TILT), "Tilt\n78");
    moveTo(128, 120);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Text(IDC_MOVE_HOVER).empty(); }, 5000));
    // Ctrl with the left button: the pointer jumps to the home position, no click is taken.
    ASSERT_TRUE(Xdo("xdotool mousemove --sync " + At(pad->ClientToScreen(wxPoint(30, 200))) +
                    " keydown ctrl click 1 keyup ctrl"));
    // The home is pan 128, tilt 100 from the fixture's device block, read directly as pad pixels.
    const wxPoint home = pad->ClientToScreen(wxPoint(128, 100));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxGetMousePosition() == home; }, 5000));
    EXPECT_TRUE(pad->ClicksEnabled());
    // The pad still asks for the arc's start, which shows that the Ctrl click was not taken as the
    // third click.
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_STEPS)->GetString(0), "clic Start Arc on circle (clockwise)");
}

TEST_P(MoverEditorWindow, AnEightBitDeviceShowsItAndItsStrokeWritesCoarseBytesOnly)
{
    // The fixture's 16-bit editor is replaced. Pumping lets it finish closing before the second
    // editor works on the same host.
    editor->Destroy();
    ui::PumpEvents(20);
    MoveDeviceBlock block;
    block.channel = 3;
    block.flags = MOVE_MODE_SINGLE;
    // The two axes sit side by side, so a fine byte written by mistake would land on 31 or 32, and
    // the checks below would catch it.
    block.panAddress = 30;
    block.tiltAddress = 31;
    editor = new CMoverEditorDialog(*host, block);
    ASSERT_TRUE(editor->CreateFromTemplate(nullptr, pack, IDD_DEVICE_MOVE_EDITOR));
    editor->Show();
    ui::PumpEvents(20);
    EXPECT_EQ(Text(IDC_MOVE_BITS), "8 bits");
    ChooseShape(MOVE_SHAPE_SINE);
    editor->Pad()->ClickAt(10, 100, false);
    editor->Pad()->ClickAt(110, 50, false);
    // From x 10 to 110 there are 100 points. Halfway, at index 50, the curve has reached the
    // second click's y of 50, stored in the high byte as 50 * 256.
    EXPECT_EQ(editor->Model().Working().pointCount, 100);
    EXPECT_EQ(editor->Model().Working().tilt[50], 50 * 256);
    ChooseShape(MOVE_SHAPE_FREE);
    editor->Pad()->ClickAt(70, 80, false);
    ConsoleStore& store = *host->world.store;
    // A sum of 2 means both coarse outputs are held; address 32 must stay free.
    EXPECT_EQ(store.moverMask[30] + store.moverMask[31], 2);
    EXPECT_EQ(store.moverMask[32], 0);
    EXPECT_EQ(store.moverLevels[30], 70);
    EXPECT_EQ(store.moverLevels[31], 80);
    editor->Pad()->EndStroke();
    // Only the mode bit is set: the 16-bit flag, 0x100, is absent because this device block lacks
    // it.
    EXPECT_EQ(editor->Model().Working().flags, 0x1u);
}

// Runs every test above once per screen pack, with the pack's name in the test's name so that a
// failure tells which size broke.
INSTANTIATE_TEST_SUITE_P(EveryClass, MoverEditorWindow, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
