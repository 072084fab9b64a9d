// The cue actions popup over a host of the test's own, in every size class: the pane it opens on,
// "X" and Escape writing nothing, "OK / Apply" writing all three blocks between ticks, a pane
// refused after Escape, and the frame and ground seen on screen at computed pixels.
#include "console/views/objectseditor/CueActionsPopup.h"

#include "console/core/PlaybackGuard.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditPopups.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;

// Gives each test a show with two added cues, two OSC messages and a host frame that stands in for
// the editor. The host collects the sub-code of each console command in `told`, and `gone` turns
// true when the popup's window is destroyed. Tests therefore wait for `gone` before they read
// `told`.
class ActionsPopup : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base set-up may skip or fail the case; host then stays null, which TearDown allows
        // for.
        if (IsSkipped() || HasFatalFailure())
            return;
        show.AddCue(1.0f);
        // The tests work on the second added cue; one that needs another index changes `cue`
        // before Open.
        cue = show.AddCue(2.0f);
        osc.resize(2);
        std::strcpy(osc[0].name, "A");
        std::strcpy(osc[1].name, "B");
        // The show points straight into the vector's storage, so `osc` must not be resized after
        // this.
        show.Show().oscMessages = osc.data();
        show.Show().oscMessageCount = 2;
        host = new wxFrame(nullptr, wxID_ANY, "Objects");
        host->SetClientSize(400, 400);
        // A second child, as the editor has many: a frame's only child would be stretched over it.
        new wxPanel(host, wxID_ANY, wxPoint(300, 300), wxSize(10, 10));
        // The popup posts its result, so `told` fills only while events are being pumped.
        host->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                told.push_back(event.WParam());
        });
        host->Show();
        screentest::MoveToBottomRightCorner(*host, GetParam().sizeClass);
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The popup is a child of the host, so one that a failed test left open goes with it.
        if (host != nullptr)
            host->Destroy();
        PackDialogTest::TearDown();
    }

    // Opens a popup the way the editor does, with its fields set before Create. The window
    // destroys itself, so the returned pointer must not be used once `gone` is true.
    CXPOPUPAutoSubCtrlChild* Open()
    {
        auto* popup = new CXPOPUPAutoSubCtrlChild;
        popup->owner = ui::HandleOf(host);
        // Client point (30, 20) of the host turned into screen coordinates; the popup turns it
        // back, so its position should read (30, 20) again.
        popup->cellRect = wxRect(host->ClientToScreen(wxPoint(30, 20)), wxSize(40, 16));
        popup->cueIndex = cue;
        popup->show = &show.Show();
        popup->guard = &guard;
        if (!popup->Create(host, pack, IDD_AUTO_SUB_POPUP)) {
            ADD_FAILURE() << "the popup was not made";
            return nullptr;
        }
        // Destroy events of child controls climb to the popup as well, so only the popup's own may
        // set `gone`.
        popup->Bind(wxEVT_DESTROY, [this, popup](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == popup)
                gone = true;
            event.Skip();
        });
        // A popup that cancels in its set-up may never be seen on screen, so `gone` ends the wait
        // too.
        ui::testing::PumpUntil([&] { return gone || popup->IsShownOnScreen(); });
        ui::PumpEvents(20);
        return popup;
    }
    // Moves the real pointer to the middle of the window and clicks there. Events are pumped in
    // between, so that the move has been handled before the button goes down. A null window fails
    // the test but only leaves this function.
    static void Click(wxWindow* window)
    {
        ASSERT_NE(window, nullptr);
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2)));
        ui::PumpEvents(20);
        input.MouseClick();
        ui::PumpEvents(20);
    }
    // Grabs the screen again and again until the pixel has the awaited colour or the wait runs
    // out, since painting may lag behind. The last colour seen is returned, so a failed check
    // prints what was really there.
    wxColour PixelAt(wxWindow* window, wxPoint client, const wxColour& awaited)
    {
        // The process id and the case's suffix keep test runs going on side by side from
        // overwriting each other's picture.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-actionspopup-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
        const wxPoint at = window->ClientToScreen(client);
        wxColour seen;
        ui::testing::PumpUntil([&] {
            const wxImage shot = ui::testing::GrabScreen(file);
            if (shot.IsOk() && shot.GetWidth() > at.x && shot.GetHeight() > at.y)
                seen = wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
            return seen == awaited;
        });
        std::filesystem::remove(file);
        return seen;
    }

    screentest::EditShowFixture show;
    std::vector<OscMessageRecord> osc;
    PlaybackGuard guard;
    int cue = 0;
    wxFrame* host = nullptr;
    std::vector<uint64_t> told;
    bool gone = false;
};

TEST(ActionsPopupStart, TheFirstBlockThatHoldsAnythingNamesThePane)
{
    // Each row holds the submaster mask, the MIDI count, the network count and the pane expected.
    // The second row fills all three blocks to show that the mask wins, the third shows MIDI
    // winning over network, and the first is an empty cue.
    const struct {
        uint16_t mask;
        int32_t midi, net;
        int32_t pane;
    } cases[] = {{0, 0, 0, CUE_ACTIONS_PANE_SUBM},
                 {1, 2, 1, CUE_ACTIONS_PANE_SUBM},
                 {0, 2, 1, CUE_ACTIONS_PANE_MIDI},
                 {0, 0, 1, CUE_ACTIONS_PANE_NETWORK}};
    for (const auto& c : cases) {
        CueRecord cue{};
        cue.autoSubMask = c.mask;
        cue.midiMessageCount = c.midi;
        cue.netMessageCount = c.net;
        EXPECT_EQ(StartPaneOf(cue), c.pane) << c.mask << c.midi << c.net;
    }
}

TEST_P(ActionsPopup, OpensOnTheMidiPaneOfAMidiCueAndXWritesNothing)
{
    CueRecord& record = show.Cue(cue);
    record.midiMessageCount = 1;
    record.midiMessages[0] = {0x90, 60, 127, 0};
    // With network messages there as well, opening on the MIDI pane also checks the order of
    // choice.
    record.netMessageCount = 1;
    record.netMessages[0] = {CUE_NET_KIND_OSC, 1};
    CXPOPUPAutoSubCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->StartPane(), CUE_ACTIONS_PANE_MIDI);
    EXPECT_EQ(popup->ShownPane(), CUE_ACTIONS_PANE_MIDI);
    EXPECT_EQ(popup->Control<CXOwnerDrawCheck>(IDC_AUTOPOP_MIDI)->Checked(), 1);
    EXPECT_EQ(popup->Control<CXOwnerDrawCheck>(IDC_AUTOPOP_SUBM)->Checked(), 0);
    EXPECT_EQ(popup->GetPosition(), wxPoint(30, 20));
    // The pane lies over the placeholder's corner.
    EXPECT_EQ(popup->Midi()->GetPosition(), popup->Control(IDC_AUTOPOP_PANE)->GetPosition());

    // On screen: the two-pixel frame in palette entry 1, the popup ground inside it.
    const wxColour frame = ui::FromColorRef(FramePalette[1]);
    EXPECT_EQ(PixelAt(popup, wxPoint(0, popup->GetClientSize().y / 2), frame), frame);
    EXPECT_EQ(PixelAt(popup, wxPoint(1, popup->GetClientSize().y / 2), frame), frame);

    // Deleting the message in the pane, then "X": the cue keeps it.
    Click(popup->Midi()->FindWindow(IDC_CUEMIDI_DELETE));
    // The pane counts its own copy. Waiting for 0 makes sure the deletion has happened before "X"
    // is pressed; otherwise an unchanged record would prove nothing.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->Midi()->Count() == 0; }));
    Click(popup->FindWindow(ui::IDCANCEL));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
    EXPECT_EQ(record.midiMessageCount, 1);
    EXPECT_EQ(show.Show().modified.load(), 0);
}

TEST_P(ActionsPopup, OkWritesAllThreeBlocksAndTellsTheOwnerOnce)
{
    CueRecord& record = show.Cue(cue);
    record.netMessageCount = 1;
    record.netMessages[0] = {CUE_NET_KIND_OSC, 1};
    // Bytes the popup must put back as they are.
    record.autoSubActions[3] = {5, 0x35, 3};
    CXPOPUPAutoSubCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ShownPane(), CUE_ACTIONS_PANE_NETWORK);
    // Only the network pane touched: a second message.
    auto* combo = dynamic_cast<wxItemContainer*>(popup->Netw()->FindWindow(IDC_CUENET_MESSAGE));
    // Entry 0 of the list is the OSC message with index 0, while the cue already holds the one
    // with index 1. The new message can so be told from the old one in the record.
    combo->SetSelection(0);
    Click(popup->Netw()->FindWindow(IDC_CUENET_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->Netw()->Count() == 2; }));
    // Written behind the popup's back, after the pane has loaded its copy. If OK left out the
    // untouched MIDI block, 0x55 would still be there and the status check below would fail.
    std::memset(record.midiMessages, 0x55, sizeof record.midiMessages);
    Click(popup->FindWindow(ui::IDOK));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    // Comparing the whole list also catches a second message or a cancel sent after the apply.
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_APPLIED});
    EXPECT_EQ(record.netMessageCount, 2);
    EXPECT_EQ(record.netMessages[1].oscIndex, 0);
    EXPECT_EQ(record.netMessages[1].kind, CUE_NET_KIND_OSC);
    // The Midi block written too, as its pane loaded it (the slots after the count cleared).
    EXPECT_EQ(record.midiMessageCount, 0);
    EXPECT_EQ(record.midiMessages[0].status, 0);
    EXPECT_EQ(record.autoSubActions[3].stripSlot, 0x35);
    // Each of the three writes marks the show modified, yet the value reads 1: it is a flag and
    // not a count.
    EXPECT_EQ(show.Show().modified.load(), 1);
}

TEST_P(ActionsPopup, APaneLeftByEscapeIsNotShownAgainAndEscapeOnThePopupCancels)
{
    CXPOPUPAutoSubCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ShownPane(), CUE_ACTIONS_PANE_SUBM);
    Click(popup->FindWindow(IDC_AUTOPOP_MIDI));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->ShownPane() == CUE_ACTIONS_PANE_MIDI; }));
    // Escape goes to the window that has the focus, so a field inside the pane must hold it for
    // the pane to take the key.
    popup->Midi()->Data(1)->SetFocus();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == popup->Midi()->Data(1); }));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->Midi()->unavailable == 1; }));
    EXPECT_FALSE(gone);
    Click(popup->FindWindow(IDC_AUTOPOP_SUBM));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->ShownPane() == CUE_ACTIONS_PANE_SUBM; }));
    Click(popup->FindWindow(IDC_AUTOPOP_MIDI));
    // A refused pane gives nothing to wait for, so events are pumped for a while before the old
    // state is checked.
    ui::PumpEvents(50);
    EXPECT_EQ(popup->ShownPane(), CUE_ACTIONS_PANE_SUBM);
    EXPECT_EQ(popup->Control<CXOwnerDrawCheck>(IDC_AUTOPOP_MIDI)->Checked(), 0);
    EXPECT_EQ(popup->Control<CXOwnerDrawCheck>(IDC_AUTOPOP_SUBM)->Checked(), 1);
    // Escape outside the panes: the popup cancels.
    popup->FindWindow(ui::IDOK)->SetFocus();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == popup->FindWindow(ui::IDOK); }));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
}

TEST_P(ActionsPopup, ACueThatIsNotThereCancelsAtOnce)
{
    // Lies beyond the cues of this show, so Cue returns null and OnInitPage cancels. The popup
    // pointer is still not null, because the set-up reports success.
    cue = 9;
    CXPOPUPAutoSubCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
}

TEST_P(ActionsPopup, ACueRecordedWhileOpenCancelsTheWrite)
{
    CueRecord& record = show.Cue(cue);
    record.midiMessageCount = 1;
    record.midiMessages[0] = {0x90, 60, 127, 0};
    CXPOPUPAutoSubCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    Click(popup->Midi()->FindWindow(IDC_CUEMIDI_DELETE));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->Midi()->Count() == 0; }));
    // Raises the cue count above the one noted at opening, so Apply gives up before its first
    // write and the deletion made in the pane is lost.
    show.AddCue(1.5f);
    Click(popup->FindWindow(ui::IDOK));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
    EXPECT_EQ(show.Cue(cue).midiMessageCount, 1);
}

TEST_P(ActionsPopup, OkWritesBetweenTheTicksOfAnotherThread)
{
    if (GetParam().sizeClass != 0)
        GTEST_SKIP() << "one class is enough for the thread check";
    // A tick of its own reads the blocks the popup writes, as the playback clock does at a cue's
    // start.
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    // Plays the part of the playback clock: it reads the cue only between EnterTick and LeaveTick,
    // and tries again after a yield when the tick is refused.
    std::thread clock([&] {
        while (!stop.load()) {
            if (guard.EnterTick()) {
                const CueRecord& record = show.Show().cues.load()[cue];
                int sum = record.midiMessageCount + record.netMessageCount + record.autoSubMask;
                for (const CueMidiMessage& message : record.midiMessages)
                    sum += message.status;
                // The counts and status bytes cannot add up to less than zero here; the check just
                // puts the sum to use, so that the reads are not idle.
                if (sum >= 0)
                    ticks.fetch_add(1);
                guard.LeaveTick();
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 40; ++round) {
        // Left true by the round before; without the reset both waits of this round would end at
        // once.
        gone = false;
        CXPOPUPAutoSubCtrlChild* popup = Open();
        ASSERT_NE(popup, nullptr);
        popup->Midi()->Data(1)->SetValue(int32_t(round));
        popup->Midi()->Data(2)->SetValue(int32_t(1));
        auto* status = dynamic_cast<wxItemContainer*>(popup->Midi()->FindWindow(IDC_CUEMIDI_STATUS));
        status->SetSelection(4);
        // A full pane has no room, so one message is deleted before the next is added. The cue
        // gains one message a round until it is full and then stays full, which gives the count
        // checked after the loop.
        if (popup->Midi()->Count() == CUE_MIDI_MESSAGES)
            popup->Midi()->RunCommand(IDC_CUEMIDI_DELETE);
        popup->Midi()->RunCommand(IDC_CUEMIDI_ADD);
        popup->Apply();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    }
    stop.store(true);
    // Joined before the results are read, so nothing else touches the show by then.
    clock.join();
    // Without a single completed tick the writes would have met no reader, and the test would show
    // nothing.
    EXPECT_GT(ticks.load(), 0);
    EXPECT_EQ(show.Cue(cue).midiMessageCount, CUE_MIDI_MESSAGES);
    EXPECT_EQ(std::count(told.begin(), told.end(), CONSOLE_CMD_POPUP_APPLIED), 40);
}

// Runs each TEST_P above once for each entry of kPackCases; the plain TEST of StartPaneOf needs no
// window and runs once.
INSTANTIATE_TEST_SUITE_P(EveryClass, ActionsPopup, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
