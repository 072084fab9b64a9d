// The channel level editor as the operator meets it in every size class: levels typed in percent
// and DMX, the typed selection commands and their refusals, the steps, the presets and their
// popup, cut, copy and paste, "ccc", the spin's speed and the controls enabled as a whole; its
// colours checked on screen at computed pixels.
#include "console/screen/ChannelsEditorDialog.h"

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/DialogTemplate.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;

// The editor's place, as the main dialog's 1524 gives it.
constexpr int PLACE_ID = 2061;
// In dialog units: the place leaves a margin of 4 on each side of kHost, as 4 + 186 + 4 = 194
// across and 4 + 118 + 4 = 126 down.
const ui::ControlTemplate kHostControls[] = {
    {ui::ControlKind::Placeholder, PLACE_ID, 4, 4, 186, 118, ui::STYLE_VISIBLE, nullptr, 0},
};
const ui::DialogTemplate kHost = {
    9002, "Editor host", "Microsoft Sans Serif", 8, 194, 126, ui::STYLE_POPUP, nullptr, kHostControls, 1};

// The main dialog's part, over a core and show of the test's own.
struct Host : ChannelsEditorHost {
    // The order of these members matters: transport is built on *live and *store, and clock on
    // *transport, so each is declared after what it refers to and destroyed before it.
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<CueTransport> transport;
    std::unique_ptr<PlaybackClock> clock;
    screentest::EditShowFixture show;
    // The show keeps a bare pointer into this vector, so it must not be resized once the
    // constructor has handed out patch.data().
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    // The playback tick runs on its own thread the whole test, merging the levels the editor
    // writes, as the console's clock thread does.
    std::atomic<bool> ticking{true};
    std::atomic<int> ticks{0};
    std::thread ticker;
    ProgramSetup2035 setup{};
    // True while the console keys act; the popup tests read it from inside the popup, where it
    // must be false, and again after the popup has closed.
    std::atomic<bool> keys{true};
    // A channel index counted from 0, unlike the channel numbers from 1 that Level, Selected,
    // Select and Merged take.
    int cursor = -1;
    int edits = 0;
    // Each posted command as "subCode:lParam", for example "768:1", recorded instead of being
    // queued to a window.
    std::vector<std::string> posts;

    // The live state and the store are initialised before the transport takes them, and the show's
    // setup and patch are filled before it is attached. The ticker starts last because its thread
    // uses the clock at once.
    Host()
    {
        InitLiveOutputState(*live);
        ResetLiveOutputState(*live);
        InitConsoleStore(*store);
        transport = std::make_unique<CueTransport>(*live, *store);
        // With the stage as edit target the editor's levels land in currentCueLayer, which Level()
        // reads and the tick merges into channelLevels for Merged().
        SelectLiveEditTarget(*live, EDIT_TARGET_STAGE, 0);
        // The steps test counts on these two numbers: Default gives 180, and a minus, a plus or a
        // plain wheel notch moves a level by 25.
        show.Show().setup.defaultLevel = 180;
        show.Show().setup.defaultLevelStep = 25;
        setup.channelEditorSpeed = 0;
        // One to one: entry 0 gets channel 1, since the patch holds channel numbers from 1 while
        // the index runs from 0.
        for (int i = 0; i < CONSOLE_CHANNELS; ++i)
            patch[i].channel = int16_t(i + 1);
        show.Show().patch = patch.data();
        transport->AttachShow(&show.Show());
        clock = std::make_unique<PlaybackClock>(*transport);
        ticker = std::thread([this] {
            while (ticking.load()) {
                clock->RunPlaybackTick();
                ticks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The thread has to end before the members go: it still calls into clock, and destroying a
    // std::thread that was not joined terminates the program.
    ~Host()
    {
        ticking.store(false);
        ticker.join();
    }
    // A level as the tick last merged it onto the stage's output.
    uint8_t Merged(int channel)
    {
        // The ticker thread writes channelLevels, so the read takes the same guard as the editor's
        // writes.
        TransportAccess access(transport->Guard());
        return live->channelLevels[channel - 1];
    }
    CueTransport& Transport() override { return *transport; }
    ShowObject* OpenShow() override { return &show.Show(); }
    int SpinSpeed() override { return setup.channelEditorSpeed; }
    // Ignores how long the spin is held, so a step is the same on a slow machine: 3 for Fast, 1
    // for the other speeds.
    uint32_t SpinIncrement(uint32_t) override { return setup.channelEditorSpeed == 2 ? 3 : 1; }
    bool ChooseSpinSpeed(int speed) override
    {
        setup.channelEditorSpeed = static_cast<uint8_t>(speed);
        PostConsoleCommand(CONSOLE_CMD_SETUP_CHANGED, 1);
        return true;
    }
    std::atomic<bool>& ConsoleKeys() override { return keys; }
    int CursorChannel() override { return cursor; }
    void OpenChannelLevelEditor(int) override {}
    // Takes a channel index from 0. EDITOR_SELECT_REMOVE and EDITOR_SELECT_WITH_LEVEL fall to the
    // default and change nothing here, so a typed "5-" has to deselect its channel by another
    // route than this call.
    void ApplyChannelSelection(int channel, int kind) override
    {
        switch (kind) {
        case EDITOR_SELECT_ONLY:
            DeselectAllChannels(*live);
            SelectChannel(*live, channel);
            cursor = channel;
            break;
        case EDITOR_SELECT_RANGE:
            // Runs in either direction between the cursor and the channel. After "1." the cursor
            // is 0, so "10/" (index 9) selects 0 to 9, channels 1 to 10; from 9 back to 3 it
            // selects 3 to 9. Without a cursor (-1) the lower end is held at 0, so no negative
            // index is selected.
            for (int ch = std::min(std::max(cursor, 0), channel); ch <= std::max(cursor, channel); ++ch)
                SelectChannel(*live, ch);
            cursor = channel;
            break;
        case EDITOR_SELECT_ADD:
            SelectChannel(*live, channel);
            cursor = channel;
            break;
        case EDITOR_SELECT_NONE:
            DeselectAllChannels(*live);
            break;
        default:
            break;
        }
    }
    // Bit 0 of an entry flags its channel. The loop goes upwards, so the cursor ends on the last
    // channel selected; with none selected it stays where it was.
    void SelectFlaggedChannels(const int32_t* list) override
    {
        DeselectAllChannels(*live);
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if ((list[ch] & 1) && IsChannelSelectable(*live, ch)) {
                SelectChannel(*live, ch);
                cursor = ch;
            }
    }
    void NotifyLevelsEdited() override { ++edits; }
    void PostConsoleCommand(uint32_t subCode, int64_t lParam) override
    {
        posts.push_back(std::to_string(subCode) + ":" + std::to_string(lParam));
    }

    // The level as written by the editor, before any tick; Merged() gives the one the tick has
    // carried to the output.
    uint8_t Level(int channel) const { return live->currentCueLayer.source[channel - 1]; }
    bool Selected(int channel) const { return LoadChannelFlags(*live, channel - 1) & CHF_SELECTED; }
    // Adds to the selection without clearing it. Level and flag are set under one hold of the
    // guard, so no tick runs between the two.
    void Select(int channel, int level)
    {
        TransportAccess access(transport->Guard());
        live->currentCueLayer.source[channel - 1] = static_cast<uint8_t>(level);
        SelectChannel(*live, channel - 1);
    }
};

// Runs once for each pack case. The frame and the editor are plain pointers: the editor is the
// frame's child and goes with it, and both must be gone before host, which the editor refers to.
class ChannelsEditor : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or fatal failure in the base only returns from its own SetUp, so it is asked for
        // here; frame then stays null, which TearDown allows for.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The clipboard belongs to neither the host nor the fixture, so what one test copied would
        // still be there for the next and would show in the paste button.
        ClearChannelClipboard(TheChannelClipboard());
        // The host in the pack's font of the class, as the main dialog's template is.
        hostTemplate = kHost;
        // A sizeClass of 0 keeps 8 points and one of 2 gives 10. Placeholder and editor are
        // measured in dialog units of this font, so their pixel sizes follow it.
        hostTemplate.pointSize = static_cast<int16_t>(8 + GetParam().sizeClass);
        frame = new ui::TemplateDialog();
        ASSERT_TRUE(frame->CreateFromTemplate(nullptr, hostTemplate));
        frame->Move(20, 20);
        // The placeholder gives the editor its rectangle and is then hidden, not destroyed: the
        // cut and paste test compares the two rectangles later.
        wxWindow* place = frame->Control(PLACE_ID);
        editor = new CNXChannelsEditorDialog(host);
        ASSERT_TRUE(editor->Create(frame, pack, place->GetPosition(), place->GetSize()));
        place->Hide();
        editor->Show();
        frame->Show();
        Settle(100);
        // Simulated keys go to whichever window has the input focus. The result is ignored, so
        // without xdotool the test still goes on.
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(frame)) + " 2>/dev/null").c_str());
        editor->LevelField()->SetFocus();
        Settle(50);
    }
    void TearDown() override
    {
        // Destroying the frame destroys the editor too, while the host it refers to is still
        // alive.
        if (frame)
            frame->Destroy();
        PackDialogTest::TearDown();
    }
    void Settle(int ms) { ui::PumpEvents(ms); }
    // Waits for a state, never a fixed time: up to 20 s on a loaded machine.
    bool WaitFor(const std::function<bool()>& done)
    {
        // The state is tested before the deadline, so one that already holds returns without
        // pumping. The editor's own timers and queued messages run inside PumpEvents, so a plain
        // sleep here would never let the state come about.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ui::PumpEvents(10);
        }
        return true;
    }
    // Keys typed into the level field through the input simulator.
    void Type(const std::string& text, bool enter = false)
    {
        // A click on a button may have taken the focus away, and without the selection the new
        // text would be added to the old. Selection commands such as "1." act as they are typed; a
        // level needs enter.
        editor->LevelField()->SetFocus();
        editor->LevelField()->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(text.c_str());
        if (enter)
            sim.Char(WXK_RETURN);
        Settle(30);
    }
    void Click(int id, bool right = false)
    {
        wxWindow* control = editor->Control(id);
        // Leaves Click alone, not the calling test, which goes on with the failure recorded.
        ASSERT_NE(control, nullptr);
        wxUIActionSimulator sim;
        const wxRect r = control->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        // Lets the control see the pointer arrive before the button goes down.
        Settle(20);
        sim.MouseClick(right ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
        Settle(30);
    }
    bool SettledField(const std::string& text)
    {
        return WaitFor([&] { return editor->LevelField()->GetValue().ToStdString() == text; });
    }
    wxColour Pixel(const wxImage& shot, wxWindow* control, int dx, int dy)
    {
        // The grab is indexed by screen coordinates, so the control's offset is taken from its
        // screen position, not from its place in the parent.
        const wxPoint at = control->GetScreenPosition() + wxPoint(dx, dy);
        return wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
    }

    Host host;
    ui::DialogTemplate hostTemplate{};
    ui::TemplateDialog* frame = nullptr;
    CNXChannelsEditorDialog* editor = nullptr;
};

TEST_P(ChannelsEditor, TypedSelectionsThenPercentLevelReachTheChannels)
{
    Type("1.");
    ASSERT_TRUE(WaitFor([&] { return host.Selected(1); }));
    EXPECT_EQ(editor->Flashes(), 1);  // not a device channel
    // A range from the cursor that "1." left on channel 1, so channels 1 to 10 are selected.
    Type("10/");
    ASSERT_TRUE(WaitFor([&] { return host.Selected(10); }));
    // 50 percent of 255 is 127.5, rounded up to 128.
    Type("50", true);
    ASSERT_TRUE(WaitFor([&] { return host.Level(10) == 128; }));
    for (int ch = 1; ch <= 10; ++ch)
        EXPECT_EQ(host.Level(ch), 128) << ch;
    // Channel 11 lies just past the range and shows that the level went no further than the
    // selection.
    EXPECT_EQ(host.Level(11), 0);
    // The running tick merges them.
    ASSERT_TRUE(WaitFor([&] { return host.Merged(10) == 128; }));
    EXPECT_EQ(host.Merged(11), 0);

    // DMX unit: 300 and 513+ are refused with a flash and change nothing; 5- only deselects 5.
    Click(IDC_CHANED_DMX_UNIT);
    ASSERT_TRUE(WaitFor([&] { return editor->DmxUnit(); }));
    // Counted from here because "1." has flashed once already.
    const int flashes = editor->Flashes();
    Type("300", true);
    ASSERT_TRUE(WaitFor([&] { return editor->Flashes() == flashes + 1; }));
    Type("513+");
    ASSERT_TRUE(WaitFor([&] { return editor->Flashes() == flashes + 2; }));
    // This is 2^32 + 1: cut to 32 bits it would read as channel 1 and be taken. Channel 1 is
    // selected already, so it is the flash that tells the refusal.
    Type("4294967297+");
    ASSERT_TRUE(WaitFor([&] { return editor->Flashes() == flashes + 3; }));
    // Channel 1 is still selected after the three refusals.
    EXPECT_FALSE(host.Selected(1) == false);
    Type("5-");
    ASSERT_TRUE(WaitFor([&] { return !host.Selected(5); }));
    EXPECT_TRUE(host.Selected(4));
    EXPECT_EQ(host.Level(5), 128);
    EXPECT_EQ(editor->Flashes(), flashes + 3);
}

TEST_P(ChannelsEditor, StepsKeepTheShapeAndDefaultTwiceGivesFull)
{
    // Two levels far apart, so that three steps of 25 take one of them past 0 and leave the other
    // in range.
    host.Select(10, 10);
    host.Select(200, 200);
    for (int i = 0; i < 3; ++i)
        Click(IDC_CHANED_MINUS);
    // 200 - 3 * 25 = 125, while 10 - 75 = -65 shows as 0.
    ASSERT_TRUE(WaitFor([&] { return host.Level(200) == 125; }));
    EXPECT_EQ(host.Level(10), 0);
    for (int i = 0; i < 3; ++i)
        Click(IDC_CHANED_PLUS);
    ASSERT_TRUE(WaitFor([&] { return host.Level(200) == 200; }));
    // The steps down are remembered below 0: -65 + 75 gives 10 back. Had the level been cut off at
    // 0 it would now be 75, and the difference of 190 between the two channels would be lost.
    EXPECT_EQ(host.Level(10), 10);
    // A wheel notch: the level step, with Ctrl 2.
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDIT_WHEEL, EditWheelParam(120, false));
    // One notch up: 10 + 25 = 35. The message is sent, not posted, so the level is there when the
    // call returns.
    EXPECT_EQ(host.Level(10), 35);
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDIT_WHEEL, EditWheelParam(-120, true));
    // One notch down with Ctrl: 35 - 2 = 33.
    EXPECT_EQ(host.Level(10), 33);

    Click(IDC_CHANED_DMX_UNIT);
    ASSERT_TRUE(WaitFor([&] { return editor->DmxUnit(); }));
    Click(IDC_CHANED_DEFAULT);
    ASSERT_TRUE(WaitFor([&] { return host.Level(10) == 180; }));
    // The selection already stands at the default of 180, so the second press goes on to 255.
    Click(IDC_CHANED_DEFAULT);
    ASSERT_TRUE(WaitFor([&] { return host.Level(10) == 255; }));
    EXPECT_EQ(host.Level(200), 255);
    Click(IDC_CHANED_ZERO);
    ASSERT_TRUE(WaitFor([&] { return host.Level(10) == 0; }));
}

// 100 loaded in percent shows 39; applied untouched it stays 100 and is not made 99. The cursor's
// move that loads it changes no level of the selection.
TEST_P(ChannelsEditor, AnUntouchedPercentFieldAppliesTheLevelItWasLoadedWith)
{
    host.Select(3, 0);
    // The low word is the level, 100, and the 2 above it is the index of channel 3.
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL, (2 << 16) | 100);
    // 100 of 255 is 39.2 percent, shown as 39.
    EXPECT_EQ(editor->LevelField()->GetValue(), "39");
    EXPECT_EQ(host.Level(3), 0);
    // Nothing was typed, so the remembered 100 is applied and not the 39 in the field.
    Click(IDC_CHANED_APPLY);
    EXPECT_EQ(host.Level(3), 100);
    // The same text, but typed: 39 percent of 255 is 99.45, so the level becomes 99.
    Type("39", true);
    ASSERT_TRUE(WaitFor([&] { return host.Level(3) == 99; }));
}

// A selection posts the editor its channel's level; keys typed at once after a double click into
// the field reach the window before that notice does (input goes ahead of posts). The notice must
// neither undo what was typed nor leave the typed text behind its own: the double click selected the
// field whole, so the keys replace it. xdotool sends the double click and the keys in one go while
// the notice waits in the queue.
TEST_P(ChannelsEditor, KeysTypedAtOnceAfterADoubleClickAreAllKeptWhileASelectionsNoticeWaits)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    host.Select(3, 100);
    const wxRect r = editor->LevelField()->GetScreenRect();
    const std::string at = std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
    const struct {
        const char* typed;
        const char* shown;
    } rows[] = {{"50", "50"}, {"7", "7"}, {"12", "12"}};
    // Each row's clicks are a double click of their own, not the third and fourth of the last.
    const int doubleClickMs = std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 500);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Settle(doubleClickMs + 100);
        // Posted, not sent, so that it waits in the queue. std::system blocks this thread until
        // xdotool has finished, so neither the notice nor the keys are handled before all of them
        // are there.
        ui::PostUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL, (2 << 16) | 100);
        ASSERT_EQ(std::system(
                      ("xdotool mousemove " + at + " click --repeat 2 --delay 80 1 type --delay 20 '" + row.typed + "'")
                          .c_str()),
                  0);
        // The length is only a lower bound; the 100 ms after it let a late notice or a surplus
        // character show itself before the exact comparison.
        ASSERT_TRUE(WaitFor([&] { return editor->LevelField()->GetValue().length() >= std::strlen(row.shown); }));
        Settle(100);
        EXPECT_EQ(editor->LevelField()->GetValue().ToStdString(), row.shown);
    }
    // What was typed is what Enter applies.
    wxUIActionSimulator sim;
    // The field holds the last row's 12: 12 percent of 255 is 30.6, rounded to 31.
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return host.Level(3) == 31; }));
}

TEST_P(ChannelsEditor, CutPasteGiveTheSelectionBackAndPasteTurnsYellow)
{
    // Two different levels, so that a paste giving both channels the same one would be noticed.
    host.Select(7, 90);
    host.Select(8, 180);
    Click(IDC_CHANED_CUT);
    // Cut takes the channels out of the selection as well as to 0; the paste has to bring back
    // both.
    ASSERT_TRUE(WaitFor([&] { return !host.Selected(7); }));
    EXPECT_EQ(host.Level(7), 0);
    EXPECT_EQ(host.Level(8), 0);
    Click(IDC_CHANED_PASTE);
    ASSERT_TRUE(WaitFor([&] { return host.Selected(8); }));
    EXPECT_TRUE(host.Selected(7));
    EXPECT_EQ(host.Level(7), 90);
    EXPECT_EQ(host.Level(8), 180);
    // The refresh the paste posts is skipped once: the levels stay what the clipboard gave.
    Settle(100);
    EXPECT_EQ(host.Level(7), 90);

    Click(IDC_CHANED_COPY);
    // Brush 0 is the paste button's colour while the clipboard holds something; the pixel below
    // shows it on screen.
    ASSERT_TRUE(WaitFor([&] { return editor->PasteButton()->SelectedBrush() == 0; }));
    editor->Refresh();
    Settle(100);
    // The process id in the name keeps test programs running side by side from overwriting each
    // other's picture.
    const wxImage shot = ui::testing::GrabScreen("/tmp/chaned-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(shot.IsOk());
    wxWindow* paste = editor->PasteButton();
    // The colour is written blue, green, red from the high byte down, so 0x00FFFF is yellow.
    EXPECT_EQ(Pixel(shot, paste, paste->GetSize().x / 2, 3), ui::FromColorRef(0x00FFFF));
    // The editor fills 1524's place: its own background at its corners, scheme 1's dialog colour.
    const wxColour back = ui::FromColorRef(TheColorBrushTable().At(1, SCHEME_DIALOG).back);
    EXPECT_EQ(Pixel(shot, editor, 1, 1), back);
    EXPECT_EQ(Pixel(shot, editor, editor->GetSize().x - 2, editor->GetSize().y - 2), back);
    EXPECT_EQ(editor->GetRect(), frame->Control(PLACE_ID)->GetRect());
}

TEST_P(ChannelsEditor, ThePresetPopupRefusesAbove100AndSetsThePreset)
{
    host.Select(2, 0);
    // The editor makes the popup itself and hands out no pointer, so it is looked up among the
    // top-level windows.
    auto popupOpen = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CNXChanLevelButtonPopup*>(window); popup && popup->IsShown())
                return popup;
        // The cast gives both returns the same type, which the deduced return type of the lambda
        // requires.
        return static_cast<CNXChanLevelButtonPopup*>(nullptr);
    };
    bool keysHeld = true;
    int flashesSeen = 0;
    screentest::ModalScript script;
    script.Then([&] { return popupOpen() != nullptr; },
                [&] {
                    keysHeld = !host.keys.load();
                    CXPOPUPEditTextCtrl* edit = popupOpen()->Edit();
                    edit->SetFocus();
                    edit->SelectAll();
                    wxUIActionSimulator().Text("110");
                    wxUIActionSimulator().Char(WXK_RETURN);
                });
    // A popup still open with "110" in it is the sign of the refusal, as a number it takes closes
    // it.
    script.Then([&] { return popupOpen() != nullptr && popupOpen()->Edit()->GetValue() == "110"; },
                [&] {
                    // Marks that this step was reached; it is not a count of flashes.
                    flashesSeen = 1;
                    CXPOPUPEditTextCtrl* edit = popupOpen()->Edit();
                    edit->SetFocus();
                    edit->SelectAll();
                    wxUIActionSimulator().Text("100");
                    wxUIActionSimulator().Char(WXK_RETURN);
                });
    // Started before the click, because the popup opens and is answered while Click is still
    // pumping events.
    script.Start(*frame);
    Click(IDC_CHANED_PRESET1, true);
    ASSERT_TRUE(WaitFor([&] { return editor->Preset(0)->Level() == 255; }));
    script.Stop();
    EXPECT_EQ(flashesSeen, 1);
    EXPECT_TRUE(keysHeld);
    EXPECT_TRUE(host.keys.load());
    EXPECT_EQ(editor->Preset(0)->GetLabel(), "100 %");
    // Looked for anywhere in the list, so other posts may come before or after it.
    EXPECT_NE(std::find(host.posts.begin(), host.posts.end(), "768:21"), host.posts.end());
    Click(IDC_CHANED_PRESET1);
    ASSERT_TRUE(WaitFor([&] { return host.Level(2) == 255; }));
    // An empty preset does nothing.
    {
        TransportAccess access(host.transport->Guard());
        // Index 1 is channel 2, still selected; 7 is a level that neither preset would give, so
        // any write shows.
        host.live->currentCueLayer.source[1] = 7;
    }
    Click(IDC_CHANED_PRESET2);
    // There is no change to wait for, so a fixed time is given in which a wrong one could happen.
    Settle(50);
    EXPECT_EQ(host.Level(2), 7);

    Settle(100);
    const wxImage shot = ui::testing::GrabScreen("/tmp/chaned-p-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(Pixel(shot, editor->Preset(0), 3, 3), ui::FromColorRef(0x00FFFF));
    EXPECT_EQ(Pixel(shot, editor->Preset(1), 3, 3), ui::FromColorRef(TheColorBrushTable().At(3, SCHEME_BUTTON).back));
    ShowObject saved{};
    editor->SavePresets(saved);
    // The first preset is the lowest byte of levelPresets.
    EXPECT_EQ(saved.setup.levelPresets & 0xFF, 255);
}

TEST_P(ChannelsEditor, CccTakesACuesLevelsAndSelectsItsLitChannels)
{
    const int cue = host.show.AddCue(3.0f);
    // The cue's levels are indexed from 0: entries 4 and 9 are channels 5 and 10.
    host.show.Cue(cue).levels[4] = 60;
    host.show.Cue(cue).levels[9] = 200;
    auto popupOpen = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CChanCCCDialog*>(window); popup && popup->IsShown())
                return popup;
        return static_cast<CChanCCCDialog*>(nullptr);
    };
    bool keysHeld = false;
    auto typeIn = [&](const char* text) {
        CXPOPUPEditTextCtrl* edit = popupOpen()->Edit();
        edit->SetFocus();
        edit->SelectAll();
        wxUIActionSimulator().Text(text);
        wxUIActionSimulator().Char(WXK_RETURN);
    };
    screentest::ModalScript script;
    script.Then([&] { return popupOpen() != nullptr; },
                [&] {
                    keysHeld = !host.keys.load();
                    // No cue has the number 7, so the popup stays open, which the next step waits
                    // for; 3 is the cue added above.
                    typeIn("7");
                });
    script.Then([&] { return popupOpen() != nullptr && popupOpen()->Edit()->GetValue() == "7"; }, [&] { typeIn("3"); });
    script.Start(*frame);
    Click(IDC_CHANED_CCC);
    ASSERT_TRUE(WaitFor([&] { return host.Selected(10); }));
    script.Stop();
    EXPECT_TRUE(keysHeld);
    EXPECT_TRUE(host.keys.load());
    EXPECT_TRUE(host.Selected(5));
    // Channel 1 has no level in the cue, so it is not selected with the lit ones.
    EXPECT_FALSE(host.Selected(1));
    EXPECT_EQ(host.Level(5), 60);
    EXPECT_EQ(host.Level(10), 200);
}

TEST_P(ChannelsEditor, DisableGreysItsControlsAndTheSpinSpeedIsKept)
{
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_DISABLE_EDITOR, 0);
    for (int id : CNXChannelsEditorDialog::kControlled)
        EXPECT_FALSE(editor->Control(id)->IsEnabled()) << id;
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_ENABLE_EDITOR, 0);
    for (int id : CNXChannelsEditorDialog::kControlled)
        EXPECT_TRUE(editor->Control(id)->IsEnabled()) << id;
    // The spin goes back onto 1001's place after the frame's restore.
    editor->Spin()->Move(0, 0);
    // The 0 stands for the restored frame, on which the editor puts the spin back.
    ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0);
    EXPECT_EQ(editor->Spin()->GetRect(), editor->SpinPlacement());
    EXPECT_EQ(editor->SpinPlacement(), editor->Control(IDC_CHANED_SPIN_PLACE)->GetRect());
    // "Fast" reaches the host, which stores it.
    editor->ChooseSpinSpeed(2);
    EXPECT_EQ(host.setup.channelEditorSpeed, 2);
    EXPECT_EQ(host.posts.back(), "768:1");
    // The spin steps by the fast table in DMX.
    Click(IDC_CHANED_DMX_UNIT);
    ASSERT_TRUE(WaitFor([&] { return editor->DmxUnit(); }));
    host.Select(1, 100);
    // The click lands in the middle of the spin, where either half may take it, so the test asks
    // for a changed level and not for a direction.
    Click(IDC_CHANED_SPIN);
    ASSERT_TRUE(WaitFor([&] { return host.Level(1) != 100; }));
}

// The pack case's name becomes part of each test's name, so a failure tells the class it happened
// in.
INSTANTIATE_TEST_SUITE_P(EveryClass, ChannelsEditor, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
