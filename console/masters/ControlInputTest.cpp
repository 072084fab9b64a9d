// The shared controls driven with real input in every size class: what each tells its owner, and
// what it does when its owner, its bound window or its drawing objects are gone.
#include "console/masters/testsupport/ControlGallery.h"
#include "console/masters/testsupport/ScreenShot.h"
#include "console/screen/ColorBrushTable.h"
#include "platform/PumpedWait.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gallery;

const char* const kClassNames[] = {"LO", "ML", "MH", "HI"};

class ControlInput : public ui::testing::GuiTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(CreateGridPaintObjects(), 1);
        SetListFontForClass(GetParam());
        dialog = new ControlGallery(GalleryKind::Showcase, GetParam());
        ASSERT_TRUE(dialog->Make());
        handle = ui::HandleOf(dialog);
        const wxSize screen = wxGetDisplaySize();
        dialog->Move(10, screen.y - dialog->GetSize().y - 30);
        dialog->Show();
        Settle(200);
    }
    void TearDown() override
    {
        if (ui::WindowFromHandle(handle))
            dialog->Destroy();
        ui::PumpEvents(20);
    }
    void Settle(int ms)
    {
        if (ui::WindowFromHandle(handle))
            dialog->Raise();
        ui::PumpEvents(ms);
    }

    // Clicks the window at a point of its client area (the centre by default) until the window saw
    // the release, at most five times: the pointer is shared with other window programs.
    bool ClickAt(wxWindow* window, wxPoint at = wxDefaultPosition, int button = wxMOUSE_BTN_LEFT,
                 std::vector<int> keys = {}, bool twice = false)
    {
        if (at == wxDefaultPosition)
            at = wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
        int ups = 0;
        auto counter = [&ups](wxMouseEvent& event) {
            ++ups;
            event.Skip();
        };
        const wxEventTypeTag<wxMouseEvent> up = button == wxMOUSE_BTN_RIGHT ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP;
        window->Bind(up, counter);
        for (int attempt = 0; attempt < 5 && ups < (twice ? 2 : 1); ++attempt) {
            ups = 0;
            dialog->Raise();
            const wxPoint screen = window->ClientToScreen(at);
            sim.MouseMove(screen);
            Settle(40);
            for (int key : keys)
                sim.KeyDown(key);
            twice ? sim.MouseDblClick(button) : sim.MouseClick(button);
            for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                sim.KeyUp(*key);
            Settle(120);
        }
        window->Unbind(up, counter);
        return ups >= (twice ? 2 : 1);
    }
    // Drags from one client point of the window to another, in steps, holding the left button.
    void Drag(wxWindow* window, wxPoint from, wxPoint to, int steps = 6)
    {
        dialog->Raise();
        sim.MouseMove(window->ClientToScreen(from));
        Settle(40);
        sim.MouseDown();
        Settle(40);
        for (int i = 1; i <= steps; ++i) {
            sim.MouseMove(window->ClientToScreen(from + (to - from) * i / steps));
            Settle(30);
        }
        sim.MouseUp();
        Settle(100);
    }
    std::vector<uint64_t> CodesSince(size_t first, uint64_t low, uint64_t high) const
    {
        std::vector<uint64_t> codes;
        for (size_t i = first; i < dialog->messages.size(); ++i)
            if (dialog->messages[i].message == WM_CONSOLE_COMMAND && dialog->messages[i].wParam >= low &&
                dialog->messages[i].wParam <= high)
                codes.push_back(dialog->messages[i].wParam);
        return codes;
    }

    ControlGallery* dialog = nullptr;
    ui::WindowHandle handle = ui::kNoWindow;
    wxUIActionSimulator sim;
};

TEST_P(ControlInput, TwoStateButtonChangesItsTextAndTellsItsBoundWindowWhileFlagged)
{
    auto* button = dialog->Control<CBiStableButton>(IDC_BISTABLE);
    std::vector<std::string> during;
    dialog->onBistable = [&](const GalleryMessage& m) {
        during.push_back(std::string(m.wParam == CONSOLE_CMD_BISTABLE_SET ? "set" : "clear") +
                         (button->IsEnabled() ? " enabled" : " disabled") + (button->IsShown() ? " shown" : " hidden"));
    };
    struct Row {
        const char* name;
        bool locked, disable, hide;
        const char* text;
        std::vector<std::string> told;
    } rows[] = {
        {"locked: ignored", true, false, false, "Armed", {}},
        {"disabled while telling", false, true, false, "Safe", {"clear disabled shown"}},
        {"hidden while telling", false, false, true, "Armed", {"set enabled hidden"}},
        {"neither", false, false, false, "Safe", {"clear enabled shown"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        during.clear();
        button->SetLocked(row.locked);
        button->SetNotifyFlags(row.disable, row.hide);
        ASSERT_TRUE(ClickAt(button));
        EXPECT_EQ(button->GetLabel(), row.text);
        // Sent, not posted: the bound window had its answer before the click ended.
        EXPECT_EQ(during, row.told);
        EXPECT_TRUE(button->IsEnabled());
        EXPECT_TRUE(button->IsShown());
    }
    // The bound window gone: nothing is sent, the text still changes.
    auto* bound = new wxWindow(dialog, wxID_ANY, wxPoint(0, 0), wxSize(1, 1));
    button->SetBoundWindow(bound);
    bound->Destroy();
    during.clear();
    const size_t before = dialog->messages.size();
    ASSERT_TRUE(ClickAt(button));
    EXPECT_EQ(button->GetLabel(), "Armed");
    EXPECT_EQ(CodesSince(before, CONSOLE_CMD_BISTABLE_SET, CONSOLE_CMD_BISTABLE_CLEAR).size(), 0u);
}

// The bound window's answer waits with the messages dispatched, and the dialog holding the button
// is closed meanwhile: the button is gone when the answer returns, and nothing of it is touched.
TEST_P(ControlInput, TwoStateButtonClosedWhileItsBoundWindowAnswersIsLeftAlone)
{
    auto* button = dialog->Control<CBiStableButton>(IDC_BISTABLE);
    button->SetNotifyFlags(true, true);
    const ui::WindowHandle buttonHandle = ui::HandleOf(button);
    ui::CallbackTimer close([this] { dialog->Destroy(); });
    dialog->onBistable = [&](const GalleryMessage&) {
        close.StartOnce(10);
        platform::WaitPumping(100);
    };
    button->Toggle();
    EXPECT_EQ(ui::WindowFromHandle(buttonHandle), nullptr);
    EXPECT_EQ(ui::WindowFromHandle(handle), nullptr);
}

TEST_P(ControlInput, PlayPauseButtonTellsItsParentAndIgnoresClicksInStateZero)
{
    auto* button = dialog->Control<CPlayPauseButton>(IDC_PLAYPAUSE);
    struct Row {
        const char* name;
        int button;
        int stateBefore;
        int stateAfter;
        std::vector<uint64_t> sent;
        const char* shown;
    } rows[] = {
        {"play", wxMOUSE_BTN_LEFT, 1, 2, {PLAYPAUSE_PLAY}, "||"},
        {"pause", wxMOUSE_BTN_LEFT, 2, 1, {PLAYPAUSE_PAUSE}, ">>"},
        {"state 0 ignores clicks", wxMOUSE_BTN_LEFT, 0, 0, {}, ""},
        {"a right click makes it play silently", wxMOUSE_BTN_RIGHT, 0, 1, {}, ">>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        button->SetStateValue(row.stateBefore);
        Settle(40);
        const size_t before = dialog->messages.size();
        ASSERT_TRUE(ClickAt(button, wxDefaultPosition, row.button));
        EXPECT_EQ(button->StateValue(), row.stateAfter);
        std::vector<uint64_t> sent;
        for (size_t i = before; i < dialog->messages.size(); ++i)
            if (dialog->messages[i].message == WM_PLAYPAUSE)
                sent.push_back(dialog->messages[i].wParam);
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(button->GetLabel(), row.shown);
    }
}

TEST_P(ControlInput, HoverButtonPostsEnterOnceAndLeaveOnce)
{
    auto* button = dialog->Control<CHoverButton>(IDC_HOVER);
    std::vector<GalleryMessage> enter, leave;
    for (int attempt = 0; attempt < 5 && (enter.size() != 1 || leave.size() != 1); ++attempt) {
        dialog->messages.clear();
        dialog->Raise();
        const wxRect r = button->GetScreenRect();
        sim.MouseMove(r.x - 10, r.y + r.height / 2);
        Settle(60);
        for (int x = 2; x < r.width - 2; x += r.width / 5) {
            sim.MouseMove(r.x + x, r.y + r.height / 2);
            Settle(30);
        }
        sim.MouseMove(r.x + r.width / 2, r.GetBottom() + 12);
        Settle(100);
        enter = dialog->Received(WM_CONSOLE_COMMAND, CONSOLE_CMD_HOVER_ENTER);
        leave = dialog->Received(WM_CONSOLE_COMMAND, CONSOLE_CMD_HOVER_LEAVE);
    }
    ASSERT_EQ(enter.size(), 1u);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(enter[0].lParam, IDC_HOVER) << "the value its owner gave it";
    EXPECT_EQ(leave[0].lParam, IDC_HOVER);
}

TEST_P(ControlInput, CheckFlipsOnlyOnAReleaseAfterAPressOnIt)
{
    auto* check = dialog->Control<CXOwnerDrawCheck>(IDC_CHECK_OFF);
    // Pressed on the dialog beside it, released over it: nothing changes.
    const wxRect r = check->GetScreenRect();
    dialog->Raise();
    sim.MouseMove(r.x + r.width / 2, r.y - 8);
    Settle(40);
    sim.MouseDown();
    Settle(40);
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Settle(40);
    sim.MouseUp();
    Settle(100);
    EXPECT_EQ(check->Checked(), 0);
    // Clicked: flipped before the owner hears of the click.
    int checkedAtClick = -1;
    dialog->onCommand = [&](int id, int code) {
        if (id == IDC_CHECK_OFF && code == ui::BN_CLICKED)
            checkedAtClick = check->Checked();
    };
    ASSERT_TRUE(ClickAt(check));
    EXPECT_EQ(check->Checked(), 1);
    EXPECT_EQ(checkedAtClick, 1);
    // A quick second click is a second press: it flips back.
    ASSERT_TRUE(ClickAt(check));
    EXPECT_EQ(check->Checked(), 0);
}

TEST_P(ControlInput, FramedButtonShowsTheNormalFrameWhileDisabledAndItsMarkAgainWhenEnabled)
{
    auto* button = dialog->Control<CXOwnerDrawButton>(IDC_BUTTON_FRAMED);
    const GridPaintTable& paint = TheGridPaintTable();
    EXPECT_EQ(button->FrameColour(), paint.frameHighlighted);
    button->Enable(false);
    EXPECT_EQ(button->FrameColour(), paint.frameNormal);
    const wxRect r = dialog->TemplateRect(IDC_BUTTON_FRAMED);
    if (CanShoot()) {
        Settle(100);
        const wxImage shot = Shoot(dialog, std::string("framed-disabled") + kClassNames[GetParam()]);
        EXPECT_EQ(Hex(shot, r.x - 1, r.y + r.height / 2), "505050");
        EXPECT_EQ(Hex(shot, r.x + 2, r.y + 2), "606060");
    }
    button->Enable(true);
    EXPECT_EQ(button->FrameColour(), paint.frameHighlighted);
    // Without a parent: no frame, and the button still paints itself.
    EXPECT_EQ(button->SetFrame(nullptr, paint.frameNormal, paint.frameHighlighted), 0);
    EXPECT_FALSE(button->HasFrame());
    wxBitmap painted = ui::RenderToBitmap(*button);
    const wxImage image = painted.ConvertToImage();
    // Normal, or highlighted when the pointer happens to be over it.
    EXPECT_EQ(Hex(image, 2, 2), (button->ItemStateNow() & ODS_FOCUS) ? "000070" : "000050");
}

TEST_P(ControlInput, MasterButtonPostsItsCodesByModifierAndButton)
{
    auto* master = dialog->Control<CMasterXButton>(IDC_MASTER_FIRST);
    struct Row {
        const char* name;
        int button;
        std::vector<int> keys;
        std::vector<uint64_t> codes;
    } rows[] = {
        {"plain", wxMOUSE_BTN_LEFT, {}, {0x10041, 0x10044}},
        {"Shift", wxMOUSE_BTN_LEFT, {WXK_SHIFT}, {0x10042, 0x10045}},
        {"Ctrl", wxMOUSE_BTN_LEFT, {WXK_CONTROL}, {0x10043, 0x10046}},
        {"Shift and Ctrl: plain", wxMOUSE_BTN_LEFT, {WXK_SHIFT, WXK_CONTROL}, {0x10041, 0x10044}},
        {"right", wxMOUSE_BTN_RIGHT, {}, {0x1004B, 0x1004E}},
        {"right with Shift", wxMOUSE_BTN_RIGHT, {WXK_SHIFT}, {0x1004C, 0x1004F}},
        {"right with Ctrl", wxMOUSE_BTN_RIGHT, {WXK_CONTROL}, {0x1004D, 0x10050}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = dialog->messages.size();
        ASSERT_TRUE(ClickAt(master, wxDefaultPosition, row.button, row.keys));
        EXPECT_EQ(CodesSince(before, 0x10041, 0x10050), row.codes);
        EXPECT_EQ(dialog->messages.back().lParam, 0) << "the owner's index";
    }
    // Flash: a double click is two presses and two releases.
    size_t before = dialog->messages.size();
    ASSERT_TRUE(ClickAt(master, wxDefaultPosition, wxMOUSE_BTN_LEFT, {}, true));
    EXPECT_EQ(CodesSince(before, 0x10041, 0x10050), (std::vector<uint64_t>{0x10041, 0x10044, 0x10041, 0x10044}));
    EXPECT_EQ(master->CurrentBrush(), MASTER_GREY);
    // Latching: the first click latches, the second releases, the releases of the button say nothing.
    master->SetModeFlags(MASTER_LATCHING);
    before = dialog->messages.size();
    ASSERT_TRUE(ClickAt(master));
    EXPECT_EQ(CodesSince(before, 0x10041, 0x10050), (std::vector<uint64_t>{0x10041}));
    EXPECT_EQ(master->CurrentBrush(), MASTER_YELLOW);
    before = dialog->messages.size();
    ASSERT_TRUE(ClickAt(master));
    EXPECT_EQ(CodesSince(before, 0x10041, 0x10050), (std::vector<uint64_t>{0x10044}));
    EXPECT_EQ(master->CurrentBrush(), MASTER_GREY);
    // The caption is the index + 1.
    EXPECT_EQ(master->SetupLook(dialog, 15), 1);
    EXPECT_EQ(master->GetLabel(), "16");
    EXPECT_TRUE(master->BoldFont().IsOk());
    EXPECT_EQ(master->BoldFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

// Each colour set as drawn: the face the button paints after a press and after the next release
// (flash) or second press (latching).
TEST_P(ControlInput, MasterButtonDrawsTheColourOfItsSetForEachState)
{
    auto* master = dialog->Control<CMasterXButton>(IDC_MASTER_FIRST);
    const struct {
        const char* name;
        int32_t modes;
        int latched;
        int released;
    } rows[] = {
        {"flash", 0, MASTER_YELLOW, MASTER_GREY},
        {"flash, alternate set", MASTER_ALTERNATE_SET, MASTER_GREEN, MASTER_RED},
        {"flash, pink", MASTER_PINK_LATCHED, MASTER_PINK, MASTER_GREY},
        {"flash, alternate over pink", MASTER_ALTERNATE_SET | MASTER_PINK_LATCHED, MASTER_GREEN, MASTER_RED},
        {"latching, alternate set", MASTER_LATCHING | MASTER_ALTERNATE_SET, MASTER_GREEN, MASTER_RED},
        {"latching, pink", MASTER_LATCHING | MASTER_PINK_LATCHED, MASTER_PINK, MASTER_GREY},
    };
    auto drawn = [&] { return Hex(ui::RenderToBitmap(*master).ConvertToImage(), 2, 2); };
    auto hex = [](int brush) {
        char text[8];
        const uint32_t c = MASTER_COLOURS[brush];
        std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return std::string(text);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        master->SetModeFlags(row.modes);
        master->Press(0);
        EXPECT_EQ(master->CurrentBrush(), row.latched);
        EXPECT_EQ(drawn(), hex(row.latched));
        if (row.modes & MASTER_LATCHING)
            master->Press(0);
        else
            master->Release(0);
        EXPECT_EQ(master->CurrentBrush(), row.released);
        EXPECT_EQ(drawn(), hex(row.released));
    }
}

// The owner changes the mode and colour set while a latching button is latched: it stays latched,
// so its next press releases it, in the new set's colour.
TEST_P(ControlInput, MasterButtonStaysLatchedAcrossANewModeAndColourSet)
{
    auto* master = dialog->Control<CMasterXButton>(IDC_MASTER_FIRST);
    master->SetModeFlags(MASTER_LATCHING);
    const size_t before = dialog->messages.size();
    master->Press(0);
    ASSERT_TRUE(master->Flags() & MASTER_LATCHED);
    master->SetModeFlags(MASTER_LATCHING | MASTER_ALTERNATE_SET);
    EXPECT_EQ(master->Flags(), MASTER_LATCHING | MASTER_ALTERNATE_SET | MASTER_LATCHED);
    master->Press(0);
    EXPECT_EQ(master->Flags(), MASTER_LATCHING | MASTER_ALTERNATE_SET);
    EXPECT_EQ(master->CurrentBrush(), MASTER_RED);
    // The latched bit is the button's own: a mode word carrying it latches nothing.
    master->SetModeFlags(MASTER_LATCHED);
    EXPECT_EQ(master->Flags(), 0);
    ASSERT_TRUE(platform::WaitPumping(5000, [&] { return CodesSince(before, 0x10041, 0x10050).size() >= 2; }));
    EXPECT_EQ(CodesSince(before, 0x10041, 0x10050), (std::vector<uint64_t>{0x10041, 0x10044}));
}

// The macro runner presses and releases from its own thread: each call reaches the button on the
// user-interface thread, in the order made, and the owner hears of each.
TEST_P(ControlInput, MasterButtonPressedFromAWorkerArrivesAsAPostInOrder)
{
    auto* master = dialog->Control<CMasterXButton>(IDC_MASTER_FIRST);
    const size_t before = dialog->messages.size();
    std::thread worker([master] {
        for (int i = 0; i < 20; ++i) {
            master->Press(i % 3 == 1 ? MASTER_MK_SHIFT : 0);
            master->Release(i % 3 == 1 ? MASTER_MK_SHIFT : 0);
        }
    });
    worker.join();
    // Each call makes two hops (onto the interface thread, then the owner's post): pumped until
    // all forty posts are in, however long a loaded machine takes (the limit bounds a lost post).
    std::vector<uint64_t> codes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (codes.size() < 40 && std::chrono::steady_clock::now() < deadline) {
        ui::PumpEvents(20);
        codes = CodesSince(before, 0x10041, 0x10050);
    }
    std::vector<uint64_t> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back(i % 3 == 1 ? 0x10042 : 0x10041);
        expected.push_back(i % 3 == 1 ? 0x10045 : 0x10044);
    }
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(master->CurrentBrush(), MASTER_GREY);
}

TEST_P(ControlInput, SliderLabelShowsPositionTimesStep)
{
    auto* slider = dialog->Control<CSliderLabel>(IDC_SLIDER_LABEL);
    auto label = [&](int id) { return dialog->Control(id)->GetLabel(); };
    EXPECT_EQ(slider->GetRangeMin(), 0);
    EXPECT_EQ(slider->GetRangeMax(), 20);
    EXPECT_EQ(slider->GetPos(), 7);
    EXPECT_EQ(label(IDC_SLIDER_VALUE), "35");
    EXPECT_EQ(label(IDC_SLIDER_MIN), "0");
    EXPECT_EQ(label(IDC_SLIDER_MAX), "100");
    for (int attempt = 0; attempt < 5 && label(IDC_SLIDER_VALUE) != "100"; ++attempt) {
        const wxRect thumb = slider->GetThumbRect();
        const wxPoint from(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
        Drag(slider, from, wxPoint(slider->GetClientSize().x + 30, from.y));
    }
    EXPECT_EQ(slider->GetPos(), 20);
    EXPECT_EQ(label(IDC_SLIDER_VALUE), "100");
    // A step below 1 counts as 1.
    slider->Setup(0, 10, 3, 0, dialog, IDC_SLIDER_VALUE, IDC_SLIDER_MIN, IDC_SLIDER_MAX);
    EXPECT_EQ(slider->Step(), 1);
    EXPECT_EQ(slider->GetRangeMax(), 10);
    EXPECT_EQ(label(IDC_SLIDER_VALUE), "3");
    slider->SetValue(8);
    EXPECT_EQ(label(IDC_SLIDER_VALUE), "8");
}

TEST_P(ControlInput, FaderTakesOnlyItsThumbAndReportsDragsAndTheRelease)
{
    auto* fader = dialog->Control<CFxSlider>(IDC_FADER_FIRST);  // at its minimum
    ASSERT_EQ(fader->GetPos(), 0);
    // Beside the thumb: no move, no move report; the release is reported.
    size_t before = dialog->messages.size();
    ASSERT_TRUE(ClickAt(fader, wxPoint(fader->GetClientSize().x - 4, fader->GetClientSize().y / 2)));
    EXPECT_EQ(fader->GetPos(), 0);
    EXPECT_EQ(CodesSince(before, CONSOLE_CMD_FADER_MOVED, CONSOLE_CMD_FADER_MOVED).size(), 0u);
    EXPECT_EQ(CodesSince(before, CONSOLE_CMD_FADER_RELEASED, CONSOLE_CMD_FADER_RELEASED).size(), 1u);
    // Dragged by its thumb to the end: every move reported as maximum - position.
    std::vector<GalleryMessage> moved;
    for (int attempt = 0; attempt < 5 && fader->GetPos() != 10; ++attempt) {
        before = dialog->messages.size();
        const wxRect thumb = fader->GetThumbRect();
        const wxPoint from(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
        Drag(fader, from, wxPoint(fader->GetClientSize().x + 30, from.y), 8);
    }
    EXPECT_EQ(fader->GetPos(), 10);
    for (size_t i = before; i < dialog->messages.size(); ++i)
        if (dialog->messages[i].wParam == CONSOLE_CMD_FADER_MOVED)
            moved.push_back(dialog->messages[i]);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front().lParam, 10) << "the first move reports the position it started from";
    EXPECT_LT(moved.back().lParam, 10);
    for (size_t i = 1; i < moved.size(); ++i)
        EXPECT_LE(moved[i].lParam, moved[i - 1].lParam);
    EXPECT_EQ(dialog->Received(WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_RELEASED).size(), 2u);
    // The dialog heard how the thumb moved.
    bool tracked = false;
    for (auto [id, code] : dialog->commands)
        tracked = tracked || (id == IDC_FADER_FIRST && code == ui::SB_THUMBTRACK);
    EXPECT_TRUE(tracked);
}

TEST_P(ControlInput, SpinButtonsReportStepsReleaseAndRightClick)
{
    auto* spin = dialog->Control<CNXSpinButtonCtrl>(IDC_SPIN);
    const wxRect up = spin->UpRect(), down = spin->DownRect();
    struct Row {
        const char* name;
        wxPoint at;
        int button;
        std::vector<GalleryMessage> posted;
    } rows[] = {
        {"up",
         wxPoint(up.x + up.width / 2, up.y + up.height / 2),
         wxMOUSE_BTN_LEFT,
         {{WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_DELTA, 1}, {WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RELEASED, 0}}},
        {"down",
         wxPoint(down.x + down.width / 2, down.y + down.height / 2),
         wxMOUSE_BTN_LEFT,
         {{WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_DELTA, -1}, {WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RELEASED, 0}}},
        {"right click",
         wxPoint(up.x + up.width / 2, up.y + up.height / 2),
         wxMOUSE_BTN_RIGHT,
         {{WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RIGHT_CLICK, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->messages.clear();
        ASSERT_TRUE(ClickAt(spin, row.at, row.button));
        Settle(50);
        EXPECT_EQ(dialog->messages, row.posted);
    }
    // Held, it repeats.
    dialog->messages.clear();
    dialog->Raise();
    sim.MouseMove(spin->ClientToScreen(wxPoint(up.x + up.width / 2, up.y + up.height / 2)));
    Settle(40);
    sim.MouseDown();
    Settle(CNXSpinButtonCtrl::kFirstRepeatMs + 4 * CNXSpinButtonCtrl::kRepeatMs);
    sim.MouseUp();
    Settle(60);
    EXPECT_GE(dialog->Received(WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_DELTA).size(), 2u);
}

TEST_P(ControlInput, FitToTextAndInsetMatchTheMeasuredText)
{
    wxWindow* label = dialog->Control(IDC_FIT_TEXT);
    const int zero = label->GetTextExtent("0").x;
    struct Row {
        const char* name;
        const char* text;
        const char* trimmed;
        int width;
    } rows[] = {
        {"narrower", "Level", "Level", 100},
        {"blanks trimmed", "   Go  ", "Go", 100},
        {"wider than the box", "Submaster page eleven", "Submaster page eleven", 40},
        {"odd difference", "Ab", "Ab", 61},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        label->SetSize(20, 30, row.width, 24);
        label->SetLabel(row.text);
        FitWindowToText(label);
        const int text = label->GetTextExtent(row.trimmed).x;
        const int d = (row.width - text) / 2;
        const wxRect expected(20 + d - zero / 2, 30, (row.width - 2 * d) + 2 * (zero / 2), 24);
        EXPECT_EQ(label->GetRect(), expected);
        EXPECT_EQ(label->GetLabel(), row.trimmed);
        InsetWindowByOnePixel(label);
        EXPECT_EQ(label->GetRect(), wxRect(expected).Deflate(1));
    }
}

// A lamp blinks for its time and shows its lamp again; a list flashes and shows plain again. When
// the dialog closes during the wait, neither touches its control afterwards.
TEST_P(ControlInput, BlinkAndFlashRestoreTheirControlOrLeaveItAloneOnceClosed)
{
    auto* lamp = dialog->Control<CXLightButton>(IDC_LAMP_FIRST + 1);
    lamp->Blink(LAMP_RED, 60);
    EXPECT_EQ(lamp->Lamp(), LAMP_GREY);
    auto* list = dialog->Control<CListBoxExtend>(IDC_LIST);
    const ui::WindowHandle lampHandle = ui::HandleOf(lamp), listHandle = ui::HandleOf(list);
    struct Row {
        const char* name;
        std::function<void()> wait;
    } rows[] = {
        {"blink", [lamp] { lamp->Blink(LAMP_GREEN, 300); }},
        {"flash", [list] { list->FlashInvalidList(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!ui::WindowFromHandle(handle))
            break;
        ui::CallbackTimer close([this] { dialog->Destroy(); });
        close.StartOnce(40);
        row.wait();
        EXPECT_EQ(ui::WindowFromHandle(handle), nullptr) << "the dialog closed during the wait";
    }
    EXPECT_EQ(ui::WindowFromHandle(lampHandle), nullptr);
    EXPECT_EQ(ui::WindowFromHandle(listHandle), nullptr);
}

// The toolkit's single-line entry takes no wheel events from the X server, so the turn is handed to
// the field as the toolkit would deliver it.
TEST_P(ControlInput, TheWheelOverTheWheelEditReachesItsDialog)
{
    auto* edit = dialog->Control<CWheelEdit>(IDC_WHEEL_EDIT);
    EXPECT_EQ(edit->GetValue(), "12");
    const struct {
        const char* name;
        int rotation;
        bool control;
        int64_t lParam;
    } rows[] = {{"up", 120, false, 0x0078}, {"down with Ctrl", -120, true, 0x1FF88}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->messages.clear();
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = row.rotation;
        wheel.m_wheelDelta = 120;
        wheel.m_controlDown = row.control;
        wheel.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(wheel);
        Settle(50);
        EXPECT_EQ(dialog->messages, (std::vector<GalleryMessage>{{WM_CONSOLE_COMMAND, 96, row.lParam}}));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ControlInput, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::string(kClassNames[info.param]); });

// Opening and closing the gallery a thousand times leaves no window handle and no drawing object.
TEST(ControlGalleryLife, AThousandGalleriesLeaveNoHandleNorDrawingObject)
{
    if (!ui::testing::GuiAvailable())
        GTEST_SKIP() << "no display";
    ASSERT_EQ(CreateColorBrushes(), 1);
    ASSERT_EQ(CreateGridPaintObjects(), 1);
    auto once = [] {
        auto* g = new ControlGallery(GalleryKind::Showcase, 3);
        ASSERT_TRUE(g->Make());
        g->Destroy();
        ui::PumpEvents(0);
    };
    once();
    ui::PumpEvents(20);
    const size_t handles = ui::LiveHandleCount(), objects = ui::LiveDrawingObjects();
    for (int i = 0; i < 1000; ++i)
        once();
    ui::PumpEvents(50);
    EXPECT_EQ(ui::LiveHandleCount(), handles);
    EXPECT_EQ(ui::LiveDrawingObjects(), objects);
}

// Without the paint table's brushes, without lamp brushes or timer, without owner or font, the
// controls still paint and still work.
TEST(ControlsWithoutTheirObjects, StillPaintAndWork)
{
    if (!ui::testing::GuiAvailable())
        GTEST_SKIP() << "no display";
    ASSERT_EQ(CreateColorBrushes(), 1);
    TheGridPaintTable().Release();
    auto* g = new ControlGallery(GalleryKind::Showcase, 0);
    ASSERT_TRUE(g->Make());
    auto* button = g->Control<CXOwnerDrawButton>(IDC_BUTTON_NORMAL);
    ui::RenderToBitmap(*button);
    ui::RenderToBitmap(*g->Control<CXOwnerDrawCheck>(IDC_CHECK_ON));
    // A lamp never set up blinks at once and shows no lamp.
    auto* lamp = new CXLightButton();
    ASSERT_TRUE(lamp->Create(g, wxID_ANY, wxPoint(0, 0), wxSize(20, 20)));
    lamp->Blink(LAMP_GREEN, 5000);
    EXPECT_EQ(lamp->Lamp(), -1);
    ui::RenderToBitmap(*lamp);
    // A master button without its look: no owner to tell, nothing posted, still drawn.
    auto* master = new CMasterXButton();
    ASSERT_TRUE(master->Create(g, wxID_ANY, wxPoint(0, 30), wxSize(20, 20)));
    EXPECT_EQ(master->SetupLook(nullptr, 2), 0);
    ui::PumpEvents(50);
    const size_t before = g->messages.size();
    master->Press(0);
    master->Release(0);
    ui::PumpEvents(20);
    EXPECT_EQ(g->messages.size(), before);
    ui::RenderToBitmap(*master);
    g->Destroy();
    ui::PumpEvents(20);
    ASSERT_EQ(CreateGridPaintObjects(), 1);
}

}  // namespace
