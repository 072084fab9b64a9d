// The grand master panel over a frame of the test's own, in each screen pack: where it opens and
// how it looks, the fader under real mouse input (xdotool), and the words and feedback notes the
// panel sends for its switches and for the commands of the other controllers.
#include "console/views/grandmaster/GrandMasterDialog.h"

#include "console/core/HeadlessConsole.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

// The window the panel posts to: every console command it is sent.
class Receiver : public wxFrame {
public:
    // The panel posts to a window handle, so a tiny frame can take the main dialog's place.
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            // Other messages are ignored. For a console command the first parameter is the
            // sub-command and the second the word.
            if (event.Id() == WM_CONSOLE_COMMAND)
                commands.push_back({event.WParam(), event.LParam()});
        });
    }
    // The words keep their order of arrival, so back() is the latest level or switch state.
    std::vector<int64_t> Words() const
    {
        std::vector<int64_t> words;
        for (const auto& [subCode, lParam] : commands)
            if (subCode == CONSOLE_CMD_GRAND_MASTER)
                words.push_back(lParam);
        return words;
    }
    size_t Count(uint64_t subCode) const
    {
        size_t n = 0;
        for (const auto& command : commands)
            n += command.first == subCode;
        return n;
    }
    std::vector<std::pair<uint64_t, int64_t>> commands;
};

bool Xdo(const std::string& command)
{
    // True when the command exits with status 0; its output is thrown away.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string At(const wxPoint& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

class GrandMasterPanel : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The base set-up may have skipped the test, and returning from it does not stop this
        // function.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        ASSERT_EQ(CreateColorBrushes(), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // The main window: the panel opens at its top-right corner.
        owner = new wxFrame(nullptr, wxID_ANY, "Brevantor main", wxPoint(60, 40), wxSize(700, 500));
        owner->Show();
        receiver = new Receiver();
        ASSERT_TRUE(PumpUntil([&] { return owner->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Looked up by handle because a test may have destroyed the panel already; a kept pointer
        // would then dangle.
        if (wxWindow* window = ui::WindowFromHandle(panel))
            window->Destroy();
        if (owner)
            owner->Destroy();
        if (receiver)
            receiver->Destroy();
        // Destroying a top-level window is deferred in wxWidgets. Pumping lets the deletions run
        // while the console still exists, as the panel holds a pointer to its transport.
        ui::PumpEvents(20);
        console.reset();
        pack.Unload();
    }
    CGrandMasterDialog* Open(GrandMasterPanelState state = {})
    {
        // Whatever owner the caller passed is replaced by the real rectangle; the tests choose
        // just the switch states and the percent.
        state.owner = owner->GetScreenRect();
        auto* dialog = new CGrandMasterDialog(ui::HandleOf(receiver), &console->Transport(), state);
        EXPECT_TRUE(dialog->Create(owner, pack, IDD_GRAND_MASTER));
        // The handle is what TearDown and Panel use to find the window again.
        panel = ui::HandleOf(dialog);
        dialog->Show();
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        // The window manager's placement is asked for again: the request is what is checked.
        dialog->Move(state.owner.GetRight() + 1 - dialog->GetSize().x, state.owner.GetTop());
        // Paint now, so that a test starts from a drawn panel.
        dialog->Update();
        return dialog;
    }
    CGrandMasterDialog* Panel() const { return dynamic_cast<CGrandMasterDialog*>(ui::WindowFromHandle(panel)); }
    std::string Label() const
    {
        // With no panel or no label the result is an empty string, which makes a comparison fail
        // instead of crashing.
        auto* label = Panel() ? Panel()->Control<wxStaticText>(IDC_GM_PERCENT) : nullptr;
        return label ? label->GetLabel().utf8_string() : std::string();
    }
    // The feedback the transport has queued for the MIDI-out thread (taken).
    std::vector<MidiShortMessage> Feedback()
    {
        // Taking empties the queue, so a second call returns just what was queued since. This is
        // also how a test discards old notes.
        MidiFeedbackQueue queue{};
        if (!console->Transport().MidiFeedback().Take(queue))
            return {};
        return {queue.messages, queue.messages + queue.count};
    }
    // Without this flag the transport queues no notes, as the row with MIDI off shows.
    void MidiFeedbackOn(bool on) { console->Transport().midiStatusFlags.store(on ? MIDI_STATUS_FEEDBACK : 0); }
    // Pumps until the receiver holds more than before words, or the limit.
    bool WordsAfter(size_t before)
    {
        // The caller must count the words before it acts; a count taken afterwards could already
        // include the awaited one.
        return PumpUntil([&] { return receiver->Words().size() > before; }, 5000);
    }

    ui::ResourceModule pack;
    std::unique_ptr<HeadlessConsole> console;
    wxFrame* owner = nullptr;
    Receiver* receiver = nullptr;
    ui::WindowHandle panel = ui::kNoWindow;
};

TEST_P(GrandMasterPanel, OpensAtTheMainWindowsTopRightShowingTheLiveStatesAndPostsNothing)
{
    // In field order: owner, filled in by Open, then blackout on, freeze off, XoutBO on and 60 %.
    CGrandMasterDialog* dialog = Open({{}, 1, 0, 1, 60});
    ASSERT_NE(dialog, nullptr);
    const wxRect main = owner->GetScreenRect();
    // Both right edges are last pixels inside, so they compare without an offset.
    EXPECT_EQ(dialog->GetRect().GetRight(), main.GetRight());
    EXPECT_EQ(dialog->GetRect().GetTop(), main.GetTop());
    EXPECT_EQ(dialog->GetTitle(), "GM");
    EXPECT_EQ(Label(), "60%");
    // The fader counts down from the top: 100 - 60 = 40.
    EXPECT_EQ(dialog->Fader()->GetPos(), 40);
    EXPECT_EQ(dialog->Control<CXOwnerDrawCheck>(IDC_GM_BLACKOUT)->Checked(), 1);
    EXPECT_EQ(dialog->Control<CXOwnerDrawCheck>(IDC_GM_FREEZE)->Checked(), 0);
    EXPECT_EQ(dialog->Control<CXOwnerDrawCheck>(IDC_GM_XOUTBO)->Checked(), 1);
    for (int id : {IDC_GM_BLACKOUT, IDC_GM_FREEZE, IDC_GM_XOUTBO})
        EXPECT_EQ(dialog->Control<CXOwnerDrawCheck>(id)->ColourIndex(), 3);
    // A posted word would arrive later, so the queue is pumped before checking that there is none.
    ui::PumpEvents(20);
    EXPECT_TRUE(receiver->Words().empty());
}

TEST_P(GrandMasterPanel, OnScreenItsFrameIsColourZeroAndTheThumbStandsAtTheTop)
{
    // The screen is captured with an external program, so the test is skipped where that is
    // missing.
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "ImageMagick's import is not installed";
    CGrandMasterDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Label(), "100%");
    // Draw the panel again and let the events settle, so the capture does not catch an older
    // picture.
    dialog->Refresh();
    dialog->Update();
    ui::PumpEvents(20);
    // The pack's suffix in the file name keeps the captures of different packs apart.
    const wxImage shot = ui::testing::GrabScreen("gm-panel-" + std::string(GetParam().suffix) + ".png");
    ASSERT_TRUE(shot.IsOk());
    // The four frame lines along the client area's edges, in colour 0 of the frame palette.
    const wxPoint client = dialog->ClientToScreen(wxPoint(0, 0));
    const wxSize size = dialog->GetClientSize();
    // The colour holds red in its lowest byte, then green, then blue, so it is taken apart in that
    // order for wxColour.
    const uint32_t bgr = FramePalette[0];
    const wxColour frame(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    // The left line is sampled at x 0 and x 3, so its thickness is tested along with its colour.
    for (const wxPoint& p : {client + wxPoint(0, size.y / 2), client + wxPoint(3, size.y / 2),
                             client + wxPoint(size.x / 2, 0), client + wxPoint(size.x - 1, size.y / 2)}) {
        // Reading a pixel outside the image is not allowed, so a panel partly off the screen stops
        // the test here.
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight());
        EXPECT_EQ(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)), frame)
            << p.x << "," << p.y;
    }
    // The thumb's face at the top of the channel (100 %).
    CGMSlider* fader = dialog->Fader();
    const wxRect thumb = fader->GetThumbRect();
    // The capture covers the whole screen, so the thumb's centre is converted from the fader's
    // coordinates.
    const wxPoint centre = fader->ClientToScreen(thumb.GetPosition() + wxPoint(thumb.width / 2, thumb.height / 2));
    const wxColour face(TRACKBAR_THUMB & 0xFF, (TRACKBAR_THUMB >> 8) & 0xFF, (TRACKBAR_THUMB >> 16) & 0xFF);
    EXPECT_EQ(
        wxColour(shot.GetRed(centre.x, centre.y), shot.GetGreen(centre.x, centre.y), shot.GetBlue(centre.x, centre.y)),
        face);
    // The colour alone could match elsewhere; this also requires the thumb to start in the top
    // quarter.
    EXPECT_LT(thumb.y, fader->GetClientSize().y / 4);
}

TEST_P(GrandMasterPanel, RealMouseOnTheFader)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    CGrandMasterDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CGMSlider* fader = dialog->Fader();
    // Measured while the thumb is at 100 %. The points below are fixed from this start and do not
    // follow the thumb later.
    const wxRect thumb = fader->GetThumbRect();
    const wxPoint grab = fader->ClientToScreen(thumb.GetPosition() + wxPoint(thumb.width / 2, thumb.height / 2));
    // The end point is 40 pixels below the fader, so the drag overshoots and the thumb has to stop
    // at its limit.
    const wxPoint channelEnd = fader->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader->GetClientSize().y + 40));

    // A press beside the thumb: nothing moves, nothing is posted.
    const wxPoint beside = fader->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader->GetClientSize().y * 3 / 4));
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(beside) + " click 1"));
    ui::PumpEvents(50);
    // Make sure the click is over before looking, or a late event could disturb the drag that
    // follows.
    ASSERT_TRUE(PumpUntil([&] { return !fader->Tracking(); }));
    EXPECT_TRUE(receiver->Words().empty());
    EXPECT_EQ(fader->GetPos(), 0);

    // The thumb dragged below the channel's end and let go: the last word is 0 % (1), "0%".
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(grab) + " mousedown 1"));
    // Each stage waits for its effect before the next is sent; otherwise the motion could overtake
    // the press and there would be no drag.
    ASSERT_TRUE(PumpUntil([&] { return fader->Dragging(); }));
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(channelEnd)));
    ASSERT_TRUE(PumpUntil([&] { return fader->GetPos() == 100; }));
    ASSERT_TRUE(Xdo("xdotool mouseup 1"));
    // The release may still have its word in the queue, so the next wait looks for the final value
    // instead of a number of words.
    ASSERT_TRUE(PumpUntil([&] { return !fader->Dragging() && !receiver->Words().empty(); }));
    // At 0 % the value byte is empty and the word is just the level kind, 1.
    ASSERT_TRUE(PumpUntil([&] { return receiver->Words().back() == GRAND_MASTER_LEVEL; }, 5000));
    EXPECT_EQ(Label(), "0%");

    // A wheel notch up over the fader: one line up, posted.
    const size_t before = receiver->Words().size();
    const wxPoint over = fader->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader->GetClientSize().y / 2));
    // In X11, button 4 is a wheel notch up. The pointer is half way down, away from the thumb,
    // because the wheel does not need to be on it.
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(over) + " click 4"));
    ASSERT_TRUE(WordsAfter(before));
    EXPECT_EQ(fader->GetPos(), 99);
    // Position 99 is 1 %, so the word is 256 + 1 = 257.
    EXPECT_EQ(receiver->Words().back(), (1 << 8) | GRAND_MASTER_LEVEL);
    EXPECT_EQ(Label(), "1%");

    // The keyboard moves the thumb and posts nothing.
    const size_t posted = receiver->Words().size();
    // The X server sends keys to the focused window, so the panel gets the focus first and the
    // fader within it next.
    ASSERT_TRUE(Xdo("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog))));
    fader->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return fader->HasFocus(); }, 5000));
    ASSERT_TRUE(Xdo("xdotool key Up"));
    // Waiting for the thumb to move proves that the key arrived; without that, the unchanged word
    // count would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return fader->GetPos() != 99; }, 5000));
    ui::PumpEvents(30);
    EXPECT_EQ(receiver->Words().size(), posted);
}

// The fixture's tests run once for each screen pack, with the pack's name in the test name.
INSTANTIATE_TEST_SUITE_P(EachPack, GrandMasterPanel, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// The words of the other controllers, on the low-resolution pack: what the panel shows, posts
// and queues for MIDI.
class GrandMasterCommands : public GrandMasterPanel {};

TEST_P(GrandMasterCommands, EachKindShowsPostsAndSendsItsNote)
{
    // The high byte of command is the value and the low byte the kind. An empty posted list means
    // that the command must have no effect.
    struct Row {
        const char* name;
        uint16_t command;
        bool midi;
        std::vector<int64_t> posted;
        std::vector<uint8_t> notes;
        int checkId;  // the switch that shows it, 0 none
        int checked;
    };
    // 0x0104 is kind 4 with value 1, or 260 in decimal, and comes back as the same word. The level
    // of 150 is the exception: the fader holds it at 100, so 0x6401 is posted. Kinds 3, 5 and 16
    // belong to no control. The last row shows that the word does not depend on MIDI.
    const Row rows[] = {
        {"XoutBO on", 0x0104, true, {260}, {GM_NOTE_XOUT_BLACKOUT}, IDC_GM_XOUTBO, 1},
        {"freeze on", 0x0108, true, {264}, {GM_NOTE_FREEZE}, IDC_GM_FREEZE, 1},
        {"blackout on", 0x0102, true, {258}, {GM_NOTE_BLACKOUT}, IDC_GM_BLACKOUT, 1},
        {"blackout off", 0x0002, true, {2}, {GM_NOTE_BLACKOUT}, IDC_GM_BLACKOUT, 0},
        {"a level above full", 150 << 8 | 1, true, {0x6401}, {}, 0, 0},
        {"half", 50 << 8 | 1, true, {0x3201}, {}, 0, 0},
        {"kind 3", 0x0103, true, {}, {}, 0, 0},
        {"kind 5", 0x0105, true, {}, {}, 0, 0},
        {"kind 16", 0x0110, true, {}, {}, 0, 0},
        {"XoutBO with MIDI off", 0x0104, false, {260}, {}, IDC_GM_XOUTBO, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh panel for each row starts with the switches off and the fader at 100 %, so no
        // row inherits a state.
        CGrandMasterDialog* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        MidiFeedbackOn(row.midi);
        // Throw away notes left from before, so that the row sees just its own.
        Feedback();
        // This also removes the refresh request of the previous panel, which the count of exactly
        // one at the end depends on.
        receiver->commands.clear();
        dialog->ApplyCommand(row.command);
        // Expected words can be waited for, but the absence of words can only be checked after
        // giving them some time to arrive.
        if (!row.posted.empty())
            ASSERT_TRUE(PumpUntil([&] { return receiver->Words().size() >= row.posted.size(); }, 5000));
        else
            ui::PumpEvents(30);
        // Comparing the whole list also catches an extra or repeated word.
        EXPECT_EQ(receiver->Words(), row.posted);
        std::vector<uint8_t> notes;
        // The message is a note-on even when a switch goes off, as the blackout rows show; the
        // note number alone tells the switches apart.
        for (const MidiShortMessage& m : Feedback()) {
            EXPECT_EQ(m.status, MIDI_NOTE_ON);
            EXPECT_EQ(m.data2, 64);
            notes.push_back(m.data1);
        }
        EXPECT_EQ(notes, row.notes);
        if (row.checkId != 0) {
            EXPECT_EQ(dialog->Control<CXOwnerDrawCheck>(row.checkId)->Checked(), row.checked);
        }
        // Kind 1 is the level. For 150 the fader must show 100, and for 50 it must show 50.
        if ((row.command & 0xFF) == 1) {
            EXPECT_EQ(dialog->Fader()->Percent(), std::min(row.command >> 8, 100));
        }
        dialog->Destroy();
        // Wait until the window is really gone, because the next row reuses the handle variable.
        ASSERT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(panel) == nullptr; }));
        // Its destruction asks for the level editor's refresh.
        ASSERT_TRUE(PumpUntil([&] { return receiver->Count(CONSOLE_CMD_REFRESH_LEVEL_EDITOR) == 1; }, 5000));
    }
}

TEST_P(GrandMasterCommands, WithoutAShowASwitchPostsButSendsNoNote)
{
    CGrandMasterDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Feedback is switched on, so the detached show is the one thing left that can hold the note
    // back.
    MidiFeedbackOn(true);
    console->Transport().AttachShow(nullptr);
    // Freeze on, which is posted as 264 even though no note follows.
    dialog->ApplyCommand(0x0108);
    ASSERT_TRUE(PumpUntil([&] { return !receiver->Words().empty(); }, 5000));
    EXPECT_EQ(receiver->Words(), std::vector<int64_t>{264});
    EXPECT_TRUE(Feedback().empty());
}

// One pack is enough here, because these tests compare words, notes and control states, not the
// layout.
INSTANTIATE_TEST_SUITE_P(LowResolution, GrandMasterCommands, ::testing::Values(kPackCases[0]),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
