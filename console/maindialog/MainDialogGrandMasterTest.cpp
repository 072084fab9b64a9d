// The grand master panel in the running console: opened from the channel header's state cell at
// the main window's corner, one at a time; its fader and its BlackOut switch acting on the output
// frame the tick sends; and the grand-master words of another thread, among GOs, run in order on
// the user-interface thread while the tick runs.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/screen/ChannelHeader.h"
#include "console/views/grandmaster/GrandMasterModule.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "console/screen/DialogLook.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/image.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

bool Xdo(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string At(const wxPoint& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

class GrandMasterInConsole : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        programSetup.startFlags = startFlags;
        const PackCase pack = Pack();
        Start(pack.suffix, pack.sizeClass);
        if (dialog == nullptr)
            return;
        // The show opened: the controls take input and the tick plays.
        dialog->FinishShowOpening();
    }
    void AddCues() override
    {
        CueRecord* first = console->AddCue(1.0f, 0);
        ASSERT_NE(first, nullptr);
        first->levels[0] = 200;
    }
    CGrandMasterDialog* Panel() const { return dialog->GrandMaster().Panel(); }
    bool OpenFromTheStateCell()
    {
        auto* header = dynamic_cast<CQZNXChannelHeader*>(dialog->Slot(SLOT_CHANNEL_HEADER));
        if (header == nullptr)
            return false;
        const wxRect cell = header->StateFrame();
        const wxPoint at = header->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2));
        // The pointer first enters the header, then the press comes.
        if (!Xdo("xdotool mousemove " + At(at)))
            return false;
        PumpUntil([&] { return header->GetScreenRect().Contains(wxGetMousePosition()); }, 2000);
        ui::PumpEvents(20);
        return Xdo("xdotool click 1") && PumpUntil([&] { return Panel() != nullptr; });
    }
    // The frame as the last tick left it (the guard keeps the next tick out while it is read).
    std::vector<uint8_t> Frame()
    {
        TransportAccess access(console->Transport().Guard());
        return std::vector<uint8_t>(console->Live().outputFrame, console->Live().outputFrame + DMX_FRAME_OUTPUTS);
    }

    virtual PackCase Pack() const { return kPackCases[1]; }

    uint8_t startFlags = 0;
};

// The start options' flag opens the panel in the second start-up phase, beside the show.
class GrandMasterAtStart : public GrandMasterInConsole {
protected:
    void SetUp() override
    {
        startFlags = START_FLAG_OPEN_GRAND_MASTER;
        GrandMasterInConsole::SetUp();
    }
};

TEST_F(GrandMasterAtStart, TheStartFlagOpensThePanel)
{
    EXPECT_TRUE(PumpUntil([&] { return Panel() != nullptr && Panel()->IsShown(); }));
}

// The console in each screen pack.
class GrandMasterInEachSize : public GrandMasterInConsole, public ::testing::WithParamInterface<PackCase> {
protected:
    PackCase Pack() const override { return GetParam(); }
};

TEST_P(GrandMasterInEachSize, TheStateCellOpensOnePanelAtTheTopRightAndItsEndIsSeen)
{
    // The cell is clicked and the panel looked at where the display shows them: a page larger
    // than this display is tried on its class's own screen.
    if (!wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(dialog->GetScreenRect())) {
        ASSERT_EQ(screentest::OwnScreen(), nullptr) << "the page of this class is larger than its own screen";
        screentest::RunThisTestOnItsOwnScreen(GetParam().suffix);
        return;
    }
    EXPECT_EQ(Panel(), nullptr) << "no panel at start without the start flag";
    ASSERT_TRUE(OpenFromTheStateCell());
    CGrandMasterDialog* first = Panel();
    EXPECT_EQ(first->GetTitle(), "GM");
    EXPECT_EQ(first->Control<wxStaticText>(IDC_GM_PERCENT)->GetLabel(), "100%");
    const wxRect main = dialog->GetScreenRect();
    EXPECT_EQ(first->GetRect().GetRight(), main.GetRight());
    EXPECT_EQ(first->GetRect().GetTop(), main.GetTop());
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);

    // Asked again: the first window goes and one new one stands in its place.
    const ui::WindowHandle firstHandle = ui::HandleOf(first);
    dialog->PostConsoleCommand(CONSOLE_CMD_GRAND_MASTER_PANEL, 0);
    ASSERT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(firstHandle) == nullptr && Panel() != nullptr; }));
    auto panels = [] {
        int count = 0;
        for (wxWindow* window : wxTopLevelWindows)
            count += dynamic_cast<CGrandMasterDialog*>(window) != nullptr && !window->IsBeingDeleted() &&
                     !ui::IsDestructionPending(window);
        return count;
    };
    EXPECT_TRUE(PumpUntil([&] { return panels() == 1; })) << panels();

    // On screen: the panel's frame in colour 0 of the frame palette, at the pixels its client
    // area gives.
    if (ui::testing::ProgramOnPath("import")) {
        CGrandMasterDialog* panel = Panel();
        panel->Raise();
        panel->Refresh();
        panel->Update();
        ui::PumpEvents(30);
        const wxImage shot = ui::testing::GrabScreen("gm-console-" + std::string(GetParam().suffix) + ".png");
        ASSERT_TRUE(shot.IsOk());
        const wxPoint client = panel->ClientToScreen(wxPoint(0, 0));
        const wxSize size = panel->GetClientSize();
        const uint32_t bgr = FramePalette[0];
        const wxColour frame(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
        for (const wxPoint& p : {client + wxPoint(1, size.y / 2), client + wxPoint(size.x / 2, 2),
                                 client + wxPoint(size.x - 2, size.y / 3), client + wxPoint(size.x / 3, size.y - 1)}) {
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight());
            EXPECT_EQ(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)), frame)
                << p.x << "," << p.y;
        }
    }

    Panel()->Destroy();
    ASSERT_TRUE(PumpUntil([&] { return Panel() == nullptr; }));
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
}

INSTANTIATE_TEST_SUITE_P(EachPack, GrandMasterInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

TEST_F(GrandMasterInConsole, TheFaderScalesTheFrameAndBlackOutEmptiesIt)
{
    dialog->OnConsoleCommand(CONSOLE_CMD_GRAND_MASTER_PANEL, 0);
    ASSERT_TRUE(PumpUntil([&] { return Panel() != nullptr && Panel()->IsShownOnScreen(); }));
    console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
    ASSERT_TRUE(PumpUntil([&] { return Frame()[0] == 200; }));

    Panel()->ApplyCommand(50 << 8 | GRAND_MASTER_LEVEL);
    ASSERT_TRUE(PumpUntil([&] { return Frame()[0] == 100; }));
    EXPECT_EQ(std::string(console->Transport().Views().grandMasterCaption), "[GM  50%]");

    // BlackOut clicked for real: every output at 0, the header's mark on.
    auto* blackout = Panel()->Control<CXOwnerDrawCheck>(IDC_GM_BLACKOUT);
    const wxPoint at = blackout->ClientToScreen(wxPoint(blackout->GetSize().x / 2, blackout->GetSize().y / 2));
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(at) + " click 1"));
    ASSERT_TRUE(PumpUntil([&] { return console->Transport().Views().blackoutMark.load() == 1; }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<uint8_t> frame = Frame();
        return std::all_of(frame.begin(), frame.end(), [](uint8_t l) { return l == 0; });
    }));
    EXPECT_EQ(blackout->Checked(), 1);
    EXPECT_EQ(Panel()->Blackout(), 0);  // the panel's copy follows the opener and ApplyCommand only
}

// A macro runner's burst: words from 0 % up to 100 %, a GO every fiftieth, while the tick runs.
// Each reaches the panel and the core on the user-interface thread, in the order given.
TEST_F(GrandMasterInConsole, AnotherThreadsWordsAmongGOsRunInOrderWhileTheTickRuns)
{
    dialog->OnConsoleCommand(CONSOLE_CMD_GRAND_MASTER_PANEL, 0);
    ASSERT_TRUE(PumpUntil([&] { return Panel() != nullptr; }));
    CGrandMasterDialog* panel = Panel();
    GrandMasterModule& module = dialog->GrandMaster();
    panel->ApplyCommand(0 << 8 | GRAND_MASTER_LEVEL);
    ASSERT_TRUE(PumpUntil([&] { return console->Live().grandMasterPercent.load() == 0; }));
    constexpr int kWords = 1000;
    std::atomic<int> refused{0};
    std::atomic<bool> done{false};
    std::thread runner([&] {
        for (int i = 0; i < kWords; ++i) {
            if (i % 50 == 0)
                console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
            if (!module.ApplyCommand((i * 100 / (kWords - 1)) << 8 | GRAND_MASTER_LEVEL))
                refused.fetch_add(1);
        }
        done.store(true);
    });
    int last = -1;
    int backwards = 0;
    const bool finished = PumpUntil(
        [&] {
            const int now = panel->StoredPercent();
            backwards += now < last;
            last = now;
            return done.load() && console->Live().grandMasterPercent.load() == 100;
        },
        60000);
    runner.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(panel->StoredPercent(), 100);
    EXPECT_EQ(panel->Fader()->Percent(), 100);
}

}  // namespace
