// The example of ui/README.md run as a person would use it: values through every binding of the
// dialog, each notification from real input, and the grid fed by a worker thread at 100 Hz.
#include "ui/DialogExample.h"
#include "ui/GuiTestMain.h"

#include "platform/PumpedWait.h"

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace ui::example;
using ui::testing::GuiTest;

// The tests run on the UI thread, so queued posts and simulated input are handled during these
// waits and not between them.
void Settle(int ms)
{
    platform::WaitPumping(ms);
}

// Each test gets its own dialog and its own levels. A test that destroys the dialog itself must
// null the pointer, or TearDown would destroy it again.
class DialogExample : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skipped test leaves dialog null, which TearDown checks for.
        if (IsSkipped())
            return;
        dialog = new LevelsDialog(levels);
        ASSERT_TRUE(dialog->Create(nullptr));
        dialog->Show();
        dialog->Raise();
        Settle(250);
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        // Destroy may put off the deletion of a top-level window until the event loop is idle;
        // this gives it the chance.
        Settle(20);
    }
    bool Received(int id, int code) const
    {
        // Searches everything recorded since the dialog was made, so an earlier command with the
        // same id and code counts too.
        auto& c = dialog->commands;
        return std::find(c.begin(), c.end(), std::make_pair(id, code)) != c.end();
    }
    std::shared_ptr<ChannelLevels> levels = std::make_shared<ChannelLevels>();
    LevelsDialog* dialog = nullptr;
};

TEST_F(DialogExample, SettingsRoundTripThroughEveryBinding)
{
    EXPECT_EQ(dialog->Control<wxTextCtrl>(IDC_LABEL_EDIT)->GetValue(), "Front");
    EXPECT_EQ(dialog->Control<wxSlider>(IDC_MASTER_SLIDER)->GetValue(), 100);
    // Each value differs from its default (Front, 0, 0, 100), so after the reset below a binding
    // that moved nothing shows up.
    const LevelsDialog::Settings in{"Back light", 2, 1, 200};
    dialog->settings = in;
    ASSERT_TRUE(dialog->TransferToControls());
    dialog->settings = {};
    ASSERT_TRUE(dialog->TransferFromControls());
    EXPECT_EQ(dialog->settings.label, in.label);
    EXPECT_EQ(dialog->settings.universe, in.universe);
    EXPECT_EQ(dialog->settings.curve, in.curve);
    EXPECT_EQ(dialog->settings.master, in.master);
}

TEST_F(DialogExample, EachNotificationReachesOnCommandWithItsCode)
{
    wxUIActionSimulator sim;
    // The pointer is shared with other window tests on the display: a click is tried again until
    // the control has answered (or five times).
    auto click = [&](int id, int code, bool twice = false) {
        for (int attempt = 0; attempt < 5 && !Received(id, code); ++attempt) {
            dialog->Raise();
            wxRect r = dialog->Control(id)->GetScreenRect();
            // Half the height but at most 30 pixels down: 10 in a radio button 20 high, 30 in a
            // list 80 high. In the list the point has to hit the second row, since universe 1 is
            // expected at the end.
            sim.MouseMove(r.x + 6, r.y + std::min(r.height / 2, 30));
            Settle(30);
            twice ? sim.MouseDblClick() : sim.MouseClick();
            Settle(120);
        }
    };
    // Keys likewise: pressed again, the control focused, until it answered.
    auto key = [&](int id, int keyCode, int code) {
        for (int attempt = 0; attempt < 5 && !Received(id, code); ++attempt) {
            dialog->Raise();
            dialog->Control(id)->SetFocus();
            Settle(50);
            sim.Char(keyCode);
            Settle(120);
        }
    };
    // The rows run in order on one dialog and build on each other: the focus the edit loses is the
    // one the row before gave it.
    struct Row {
        const char* name;
        int id;
        int code;
        std::function<void()> input;
    } rows[] = {
        {"radio clicked", IDC_CURVE_FAST, ui::BN_CLICKED, [&] { click(IDC_CURVE_FAST, ui::BN_CLICKED); }},
        {"list selection", IDC_UNIVERSE_LIST, ui::LBN_SELCHANGE, [&] { click(IDC_UNIVERSE_LIST, ui::LBN_SELCHANGE); }},
        {"list double-click", IDC_UNIVERSE_LIST, ui::LBN_DBLCLK,
         [&] { click(IDC_UNIVERSE_LIST, ui::LBN_DBLCLK, true); }},
        {"edit changed", IDC_LABEL_EDIT, ui::EN_CHANGE, [&] { key(IDC_LABEL_EDIT, 'x', ui::EN_CHANGE); }},
        {"edit lost focus", IDC_LABEL_EDIT, ui::EN_KILLFOCUS,
         [&] {
             dialog->Control(IDC_MASTER_SLIDER)->SetFocus();
             Settle(80);
         }},
        {"slider moved a line", IDC_MASTER_SLIDER, ui::SB_LINEDOWN,
         [&] { key(IDC_MASTER_SLIDER, WXK_RIGHT, ui::SB_LINEDOWN); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.input();
        EXPECT_TRUE(Received(row.id, row.code));
    }
    // Reads back what the input left: Fast is index 2, one line to the right of 100 is 101, and
    // the second list row is 1.
    dialog->TransferFromControls();
    EXPECT_EQ(dialog->settings.curve, 2);
    EXPECT_EQ(dialog->settings.master, 101);
    EXPECT_EQ(dialog->settings.label.back(), 'x');  // typed over the text or after it
    EXPECT_EQ(dialog->settings.universe, 1);
}

TEST_F(DialogExample, WorkerAt100HzKeepsOnePendingFrameAndTheGridShowsTheLastLevel)
{
    ChannelGridView* grid = dialog->Grid();
    ASSERT_NE(grid, nullptr);
    // The worker gets shared pointers to the signal and the levels and never touches the grid
    // itself.
    std::shared_ptr<ui::FrameSignal> signal = grid->Signal();
    std::atomic<bool> stop{false};
    std::atomic<int> mostInFlight{0};
    std::atomic<int> lastLevel{0};
    std::thread worker([&, levels = levels, signal] {
        auto next = std::chrono::steady_clock::now();
        for (int tick = 0; tick < 200 && !stop; ++tick) {
            // The level changes on every tick, so each frame has cells to paint: 0, 7, up to 252
            // at tick 36, then 259 % 256 = 3.
            int level = (tick * 7) % 256;
            // The formula would end on 1393 % 256 = 113; 255 gives the checks below a full bar.
            if (tick == 199)
                level = 255;
            for (auto& channel : levels->level)
                channel.store(uint8_t(level), std::memory_order_relaxed);
            lastLevel = level;
            signal->Post();
            // Only this thread writes the maximum, so the separate load and store lose nothing.
            mostInFlight = std::max(mostInFlight.load(), signal->PostsInFlight());
            // Advancing a fixed deadline keeps the pace at 10 ms whatever the work took; 200 ticks
            // last about 2 s.
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    // The UI thread keeps dispatching meanwhile, sometimes slower than the worker posts.
    for (int i = 0; i < 60; ++i) {
        Settle(20);
        // Nothing is dispatched during this sleep, so posts meet a frame still waiting. 60 rounds
        // of 35 ms make 2.1 s, about the worker's whole run.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    worker.join();
    // Lets the worker's last post be delivered before the counts and levels are checked.
    Settle(100);
    EXPECT_LE(mostInFlight.load(), 1);
    EXPECT_EQ(signal->PostsInFlight(), 0);
    EXPECT_GT(signal->Delivered(), 10u);
    EXPECT_EQ(lastLevel.load(), 255);
    for (int channel : {0, 255, 511})
        EXPECT_EQ(grid->ShownLevel(channel), 255) << channel;
    // The full bar of the last cell is on screen: its right end is the bar colour.
    wxImage shown = grid->BackBuffer().ConvertToImage();
    wxRect cell = grid->CellRect(511);
    // In a cell 20 wide the full bar covers offsets 1 to 18 and the border is at 19, so offset 17
    // is on the bar; the row is the lower of its two.
    int x = cell.x + cell.width - 3, y = cell.GetBottom() - 1;
    EXPECT_EQ(wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)), ChannelGridView::kBar);
}

TEST_F(DialogExample, PostAfterTheViewIsGoneIsDropped)
{
    std::shared_ptr<ui::FrameSignal> signal = dialog->Grid()->Signal();
    dialog->Destroy();
    dialog = nullptr;
    Settle(50);
    // The signal outlives the view: the post is still queued and delivered, finds no window, and
    // the count returns to 0.
    std::thread([signal] { signal->Post(); }).join();
    Settle(50);
    EXPECT_EQ(signal->PostsInFlight(), 0);
}

}  // namespace
