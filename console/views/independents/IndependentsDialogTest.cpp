// The independents' window over a frame of the test's own, on a headless console core: the
// panels as a show loads them, real clicks on a level cell and on a master button, the fader's
// levels and feedback, the menu's commands, the window-closed path and the show's close; the
// window in the four screen packs, with its cells' pixels.
#include "console/views/independents/IndependentsDialog.h"
#include "console/views/independents/IndependentsModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/screen/ColorBrushTable.h"
#include "platform/testsupport/ShellOutput.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnedWindows.h"
#include "ui/PumpWait.h"
#include "ui/testkit/Openbox.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace facepack;
using platform::testing::ShellOutput;

// Channel indexes count from 0, so channel 6 of the tests' descriptions is index 5 in every level
// and flag array.
constexpr int CH1 = 0;
constexpr int CH5 = 4;
constexpr int CH6 = 5;

// Pumps events until done holds and returns false when the time runs out. Clicks, window manager
// changes and repaints arrive asynchronously, so the tests wait on a condition here instead of
// reading a result straight after the cause.
bool Reached(const std::function<bool()>& done, int seconds = 10)
{
    return ui::testing::PumpUntil(done, seconds * 1000);
}

// Blocks until the tool ends, at most 10 seconds. Its exit status is dropped, so input that never
// arrived shows up only as a later expectation that fails.
void Xdotool(const std::string& arguments)
{
    std::system(("timeout 10 xdotool " + arguments + " 2>/dev/null").c_str());
}

std::string At(wxPoint p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// The pixel as 0xRRGGBB. A point outside the picture gives 0xFFFFFFFF, which no 24-bit colour can
// equal, so a cell lying off the screen fails the comparison instead of reading beyond the image.
uint32_t RgbAt(const wxImage& shot, wxPoint p)
{
    if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
        return 0xFFFFFFFF;
    return uint32_t(shot.GetRed(p.x, p.y)) << 16 | shot.GetGreen(p.x, p.y) << 8 | shot.GetBlue(p.x, p.y);
}

// The process id in the file name keeps test processes running side by side from overwriting each
// other's picture.
wxImage Screen()
{
    return ui::testing::GrabScreen(
        (std::filesystem::temp_directory_path() / ("brv-indep-shot-" + std::to_string(getpid()) + ".png")).string());
}

using ui::testing::Openbox;

// Asks for the state the window manager holds, which can lag behind or differ from what wxWidgets
// believes about the window.
std::string WindowState(wxWindow& window)
{
    return ui::testing::WindowManagerState(window);
}

// Gives each test a console core, a module and a frame of its own, once per screen pack. The
// host's calls are replaced by lambdas that note their codes in targets and posted, so a test can
// check what the panels asked of the host.
class IndependentsWindow : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The base class may have skipped the test. Returning from its SetUp does not leave this
        // one, so the check is needed before anything else is built.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        CreateColorBrushes();
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // The context must point at the core before the model is first asked for: Masters() makes
        // it from context.transport and returns null while that is null.
        context.live = &console->Live();
        context.store = &console->Store();
        context.transport = &console->Transport();
        context.clock = &console->Clock();
        module = std::make_unique<IndependentsModule>(context, packPointer);
        IndependentsCalls calls;
        // Switches the live edit target as well as noting the code, so a test can go on to edit
        // the layer that a click selected.
        calls.setEditTarget = [this](int code, int copy) {
            SelectLiveEditTarget(console->Live(), code, copy);
            targets.push_back(code);
        };
        calls.postToMainDialog = [this](uint32_t code, int64_t) { posted.push_back(code); };
        calls.show = [this]() -> ShowObject* { return showOpen ? &console->Show() : nullptr; };
        module->SetCalls(std::move(calls));
        frame = new wxFrame(nullptr, wxID_ANY, "Brevantor frame", wxPoint(0, 0), wxSize(900, 640));
        frame->Show();
        ASSERT_TRUE(Reached([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The module goes first, because its window stands over the frame and its model works on
        // the console's transport. The events pumped after the frame's Destroy let delayed window
        // deletions run while the console still exists. The frame is null when SetUp stopped
        // early.
        module.reset();
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        console.reset();
        pack.Unload();
    }

    ShowObject& Show() { return console->Show(); }
    IndependentMasters& Masters() { return *module->Masters(); }
    CIndependentsDialog* Window() { return module->Window(); }
    CIndepMasterX& Panel(int index) { return *Window()->Panel(index); }
    uint8_t Output(int index, int channel) { return console->Live().independentLayers[index].output[channel]; }

    // Independent 1: channel 1 at 255; 2: channel 6 at 5, no name; 3: "Intro1" with channel 5.
    void FillShow()
    {
        Show().independents[0].levels[CH1] = 255;
        Show().independents[1].levels[CH6] = 5;
        std::strcpy(Show().independents[2].name, "Intro1");
        Show().independents[2].levels[CH5] = 255;
        SetChannelFlagBits(console->Live(), CH1, CHF_INDEPENDENT);
    }
    // The window made as the console makes it (hidden), then shown.
    void OpenWindow()
    {
        ASSERT_NE(module->Make({frame, wxID_ANY, wxPoint(40, 40), wxDefaultSize, false}), nullptr);
        // Loads the panels from the show as it is now, so a test that wants FillShow's contents
        // must call that before OpenWindow.
        module->OnShowSetUp();
        Window()->Show();
        // Waits for the last panel too, since a real click needs its target on screen and not just
        // the window around it.
        ASSERT_TRUE(Reached([&] { return Window()->IsShownOnScreen() && Panel(7).IsShownOnScreen(); }));
        ui::PumpEvents(50);
    }
    // The MIDI messages queued for feedback, or an empty list when Take yields no queue.
    std::vector<MidiShortMessage> Feedback()
    {
        MidiFeedbackQueue queue{};
        std::vector<MidiShortMessage> messages;
        if (console->Transport().MidiFeedback().Take(queue))
            messages.assign(queue.messages, queue.messages + queue.count);
        return messages;
    }
    // The middle of the control in screen coordinates, which is what the pointer commands need.
    wxPoint CentreOf(wxWindow& control) { return control.ClientToScreen(wxPoint(0, 0)) + control.GetSize() / 2; }

    ui::ResourceModule pack;
    // The module keeps a reference to this pointer, not a copy of it, so the pointer must stay in
    // place as long as the module lives.
    const ui::ResourceSource* packPointer = &pack;
    std::unique_ptr<HeadlessConsole> console;
    // Declared ahead of context, whose initialiser takes it: members are built in the order of
    // their declaration.
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    std::unique_ptr<IndependentsModule> module;
    wxFrame* frame = nullptr;
    bool showOpen = true;
    std::vector<int> targets;
    std::vector<uint32_t> posted;
};

// Made hidden, then minimised and restored: eight panels loaded from the show, their labels, tips
// and cells, and the cells' colour on screen.
TEST_P(IndependentsWindow, HiddenThenMinimisedAndRestoredTheEightPanelsShowTheShow)
{
    // Iconic and Normal are states a window manager sets, so the test starts one and waits until
    // it runs before making the window.
    Openbox openbox;
    ASSERT_TRUE(openbox.Started());
    ASSERT_TRUE(Reached(&Openbox::Running, 20));
    FillShow();
    ASSERT_NE(module->Make({frame, wxID_ANY, wxPoint(40, 40), wxDefaultSize, false}), nullptr);
    EXPECT_FALSE(Window()->IsShown());
    module->OnShowSetUp();
    module->Minimise();
    EXPECT_TRUE(Reached([&] { return WindowState(*Window()).find("Iconic") != std::string::npos; }))
        << WindowState(*Window());
    // The window manager iconifies a window standing over another with its owner: the frame, and
    // with it the whole console, stays on screen.
    EXPECT_NE(WindowState(*frame).find("Normal"), std::string::npos) << WindowState(*frame);
    module->Restore();
    ASSERT_TRUE(Reached([&] { return WindowState(*Window()).find("Normal") != std::string::npos; }))
        << WindowState(*Window());
    EXPECT_TRUE(ui::OwnedWindowStandsOverOwner(Window()));
    // The close box minimises it alone too, and the window manager's restore gives it back.
    Window()->RunCommand(ui::IDCANCEL);
    EXPECT_TRUE(Reached([&] { return WindowState(*Window()).find("Iconic") != std::string::npos; }))
        << WindowState(*Window());
    EXPECT_NE(WindowState(*frame).find("Normal"), std::string::npos) << WindowState(*frame);
    // Activates the window by its numeric id from outside the program, so this restore does not
    // pass through the module's Restore().
    ShellOutput("wmctrl -i -a " + std::to_string(ui::NativeWindowId(Window())));
    ASSERT_TRUE(Reached([&] { return WindowState(*Window()).find("Normal") != std::string::npos; }))
        << WindowState(*Window());
    ASSERT_TRUE(Reached([&] { return ui::OwnedWindowStandsOverOwner(Window()); }));
    ASSERT_TRUE(Reached([&] { return Window()->IsShownOnScreen(); }));
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        ASSERT_NE(Window()->Panel(i), nullptr) << i;
    // Independents 1 and 2 hold levels but no name and show a star. The third shows the first
    // three letters of "Intro1" and keeps the whole name for its tip, and the empty fourth shows
    // nothing.
    EXPECT_EQ(Panel(0).LabelText(), "*");
    EXPECT_EQ(Panel(1).LabelText(), "*");
    EXPECT_EQ(Panel(2).LabelText(), "Int");
    EXPECT_EQ(Panel(2).NameTip(), "Intro1");
    EXPECT_EQ(Panel(3).LabelText(), "");

    // One case for each form of the cell's text: nothing at 0, two digits with a leading zero at
    // 5, and "FF" at 100. The levels go in through the model and are read back from the cells,
    // which proves the link between them.
    const struct {
        int index;
        int level;
        const char* text;
    } cells[] = {{0, 0, ""}, {1, 5, "05"}, {2, 100, "FF"}};
    for (const auto& cell : cells) {
        Masters().ApplyCommand(cell.index, INDEP_COMMAND_LEVEL, static_cast<uint8_t>(cell.level));
        EXPECT_EQ(CQZNXIndepMasterXHeader::LevelText(Panel(cell.index).Cell()->Level()), cell.text);
    }
    // The colours are read from a picture of the whole screen, so nothing may cover the window.
    Window()->Raise();
    ui::PumpEvents(100);
    // With the variable set to a directory, each pack's window is also saved there as a picture.
    if (std::getenv("BREVANTOR_SHOTS") != nullptr)
        Screen().SaveFile(std::string(std::getenv("BREVANTOR_SHOTS")) + "/independents-" + GetParam().suffix + ".png",
                          wxBITMAP_TYPE_PNG);
    wxImage shot;
    // A fresh picture is taken on each try, because the cell may be repainted only after the first
    // one.
    ASSERT_TRUE(Reached([&] {
        shot = Screen();
        CQZNXIndepMasterXHeader* cell = Panel(2).Cell();
        // The cell colour 0xFF0070 is stored as 0xBBGGRR, so red is 0x70, green 0 and blue 0xFF,
        // which RgbAt returns as 0x7000FF. The pixel one step further in must already be the black
        // ground.
        return shot.IsOk() && RgbAt(shot, cell->ClientToScreen(wxPoint(0, 0))) == 0x7000FF &&
               RgbAt(shot, cell->ClientToScreen(wxPoint(1, 1))) == 0x000000;
    })) << "the cell's frame in 70 00 FF on black: "
        << std::hex << RgbAt(shot, Panel(2).Cell()->ClientToScreen(wxPoint(0, 0))) << " "
        << RgbAt(shot, Panel(2).Cell()->ClientToScreen(wxPoint(1, 1)));
}

// A real click on cell 1 edits independent 1's layer and tells the grid (8711); channels 5 and 6
// set to 255 there and captured are stored in record 1.
TEST_P(IndependentsWindow, AClickOnACellEditsItsLayerAndCaptureStoresTheSelection)
{
    // The show is not filled here, so the two channels captured below are the only levels in
    // record 1.
    OpenWindow();
    Xdotool("mousemove --sync " + At(CentreOf(*Panel(0).Cell())) + " click 1");
    ASSERT_TRUE(Reached([&] { return !targets.empty(); }));
    EXPECT_EQ(targets, std::vector<int>{EDIT_TARGET_INDEPENDENT_FIRST});
    EXPECT_EQ(posted, std::vector<uint32_t>{CONSOLE_CMD_SHOW_CHANNEL_EDITOR});
    LevelLayer* layer = console->Live().editLayer.load();
    ASSERT_EQ(layer, &console->Live().independentLayers[0]);
    // Writes the levels straight into the edited layer, in place of the channel grid. Both
    // channels are then flagged as selected, which is what the capture goes by.
    layer->source[CH5] = layer->source[CH6] = 255;
    SetChannelFlagBits(console->Live(), CH5, CHF_SELECTED);
    SetChannelFlagBits(console->Live(), CH6, CHF_SELECTED);
    Panel(0).RunMenuCommand(ID_INDEP_CAPTURE);
    // Reads the record as raw bytes to pin its layout as well as its values: channel 5 has index 4
    // and lies at byte 13, so the levels start at byte 9.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Show().independents[0]);
    EXPECT_EQ(std::make_tuple(bytes[13], bytes[14]), std::make_tuple(255, 255));
    EXPECT_EQ(Show().independents[0].flags, INDEPENDENT_STORED);
    EXPECT_EQ(Panel(0).LabelText(), "*");
}

// Fader at 30 %, the button held by the mouse and let go: the layer at full, then back at 30 %;
// the fader's feedback is the one control change.
TEST_P(IndependentsWindow, TheButtonFlashesTheLayerToFullOverTheFadersLevel)
{
    FillShow();
    OpenWindow();
    // Feedback is switched on before the level command, whose message is counted below.
    console->Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    Masters().ApplyCommand(0, INDEP_COMMAND_LEVEL, 30);
    // 30 % of 255 is 76.5, which is rounded up to 77. The fader runs from 0 at the top to 100 at
    // the bottom, so 30 % puts the thumb at 70.
    EXPECT_EQ(Output(0, CH1), 77);
    EXPECT_EQ(Panel(0).Fader()->GetPos(), 70);
    EXPECT_EQ(CQZNXIndepMasterXHeader::LevelText(Panel(0).Cell()->Level()), "30");
    const std::vector<MidiShortMessage> sent = Feedback();
    ASSERT_EQ(sent.size(), 1u);
    // 0xB0 is a control change on the first MIDI channel, and 0x26 is 38, which is 30 % of 127
    // rounded down from 38.1.
    EXPECT_EQ(std::make_tuple(sent[0].status, sent[0].data1, sent[0].data2), std::make_tuple(0xB0, 0x29, 0x26));

    // Press and release are sent separately so that the layer and the thumb can be checked while
    // the button is held.
    Xdotool("mousemove --sync " + At(CentreOf(*Panel(0).Button())) + " mousedown 1");
    EXPECT_TRUE(Reached([&] { return Output(0, CH1) == 255; }));
    EXPECT_EQ(Panel(0).Fader()->GetPos(), 0) << "the thumb at the top";
    Xdotool("mouseup 1");
    // The flash must leave the fader's 30 % untouched, as the release goes back to it: 77 on the
    // layer and 70 on the thumb.
    EXPECT_TRUE(Reached([&] { return Output(0, CH1) == 77; }));
    EXPECT_EQ(Panel(0).Fader()->GetPos(), 70);
}

// Real input on a fader: a press beside the thumb does nothing, a drag of the thumb sets the level
// (and the layer), a wheel notch moves the thumb alone.
TEST_P(IndependentsWindow, OnlyADragOfTheThumbSetsTheLevelAndTheWheelMovesTheThumbAlone)
{
    FillShow();
    OpenWindow();
    CIndepMstSlider& fader = *Panel(0).Fader();
    const wxRect thumb = fader.GetThumbRect();
    const wxPoint onThumb = fader.ClientToScreen(thumb.GetPosition() + thumb.GetSize() / 2);
    // In line with the thumb but a third of the way down, well away from where it rests at the
    // bottom.
    const wxPoint beside = fader.ClientToScreen(wxPoint(thumb.x + thumb.width / 2, fader.GetClientSize().y / 3));
    Xdotool("mousemove --sync " + At(beside) + " click 1");
    // There is no change to wait for when nothing should happen, so a fixed time is given for a
    // wrong one to appear.
    ui::PumpEvents(100);
    EXPECT_EQ(fader.GetPos(), 100);
    EXPECT_EQ(Masters().Panel(0).level, 0);

    // The target is the fader's own coordinate for position 50, at the x of the grab point, so the
    // drag runs straight up.
    const wxPoint up = fader.ClientToScreen(wxPoint(onThumb.x - fader.GetScreenPosition().x, fader.CoordinateOf(50)));
    Xdotool("mousemove --sync " + At(onThumb) + " mousedown 1");
    ASSERT_TRUE(Reached([&] { return fader.Dragging(); }));
    // The pointer moves in four steps with events handled in between, so that the drag sees a
    // series of motions like a hand's and not a single jump.
    for (int step = 1; step <= 4; ++step) {
        Xdotool("mousemove --sync " + At(onThumb + (up - onThumb) * step / 4));
        ui::PumpEvents(30);
    }
    // The level is the thumb's percent, about half way (the grab point rounds it).
    EXPECT_TRUE(Reached([&] { return Masters().Panel(0).level == 100 - fader.GetPos(); }));
    const int level = Masters().Panel(0).level;
    EXPECT_NEAR(level, 50, 3);
    Xdotool("mouseup 1");
    EXPECT_TRUE(Reached([&] { return !fader.Dragging(); }));
    // The layer must follow the very level the drag ended on, so the expected output is computed
    // from it and not from an assumed 50.
    EXPECT_EQ(Output(0, CH1), ScaleLevel(255, level));

    const int position = fader.GetPos();
    // Button 4 is a wheel notch upwards in X.
    Xdotool("mousemove --sync " + At(fader.ClientToScreen(fader.GetThumbRect().GetPosition())) + " click 4");
    EXPECT_TRUE(Reached([&] { return fader.GetPos() != position; }));
    // Leaves time for a level posted by the wheel to arrive, as otherwise the next check could
    // pass too early.
    ui::PumpEvents(50);
    EXPECT_EQ(Masters().Panel(0).level, level) << "the wheel posts no level";
}

// "Flash / Toggle": a press latches, a release does nothing, the next press releases; a level
// while latched is shown and kept for the release.
TEST_P(IndependentsWindow, InToggleModeThePressLatchesAndALevelWaitsForTheRelease)
{
    FillShow();
    OpenWindow();
    Panel(0).RunMenuCommand(ID_INDEP_FLASH_TOGGLE);
    EXPECT_TRUE(Panel(0).Cell()->ToggleFrame());
    // The mode is kept in the show's record as well as shown by the cell's inner frame.
    EXPECT_EQ(Show().independents[0].flags & INDEPENDENT_TOGGLE, INDEPENDENT_TOGGLE);
    Masters().ApplyCommand(0, INDEP_COMMAND_LEVEL, 30);
    Masters().ApplyCommand(0, INDEP_COMMAND_PRESS, 0);
    ASSERT_TRUE(Reached([&] { return Output(0, CH1) == 255; }));
    // In flash mode this release would end the full level; here the state must still be on
    // afterwards.
    Masters().ApplyCommand(0, INDEP_COMMAND_RELEASE, 0);
    ui::PumpEvents(50);
    EXPECT_EQ(Masters().Panel(0).state, INDEP_STATE_ON);
    Masters().ApplyCommand(0, INDEP_COMMAND_LEVEL, 10);
    EXPECT_EQ(CQZNXIndepMasterXHeader::LevelText(Panel(0).Cell()->Level()), "10");
    // The cell already shows the new 10 %, but the latched layer stays at full.
    EXPECT_EQ(Output(0, CH1), 255);
    Masters().ApplyCommand(0, INDEP_COMMAND_PRESS, 0);
    // The second press releases to the level given while latched, not to the earlier 30 %: 10 % of
    // 255 is 25.5, rounded up to 26.
    EXPECT_TRUE(Reached([&] { return Output(0, CH1) == 26; }));
    EXPECT_EQ(Masters().Panel(0).state, INDEP_STATE_OFF);
}

// The window destroyed: the commands act on the live state alone, with no feedback.
TEST_P(IndependentsWindow, WithTheWindowGoneAPressStillDrivesTheLayerWithoutFeedback)
{
    FillShow();
    OpenWindow();
    module->DestroyWindow();
    // The window may be deleted only at a later idle time, so the test waits until the model has
    // lost its link to the panel.
    ASSERT_TRUE(Reached([&] { return Masters().Link(0) == nullptr; }));
    EXPECT_TRUE(
        Reached([&] { return std::count(posted.begin(), posted.end(), CONSOLE_CMD_REFRESH_LEVEL_EDITOR) == 1; }));
    // Feedback is switched on so that the empty queue at the end means something: the messages are
    // missing because there is no window, not because feedback is off.
    console->Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    Masters().ApplyCommand(0, INDEP_COMMAND_PRESS, 0);
    // Checked without pumping events, because with no panel the command must reach the layer
    // before it returns.
    EXPECT_EQ(Output(0, CH1), 255);
    Masters().ApplyMidiCommand(0, INDEP_MIDI_CONTROL, 64);
    // The controller value 64 of 127 is 50.4 %, which gives level 50.
    EXPECT_EQ(Masters().Panel(0).level, 50);
    EXPECT_TRUE(Feedback().empty());
}

// Independent 3 is given a level and toggle mode first, so that closing the show has a label, a
// thumb, a cell, a frame and an output to clear there. Thumb position 100 is the bottom of the
// fader, level 0.
TEST_P(IndependentsWindow, AClosedShowLeavesThePanelsEmptyAndTheFadersAtZero)
{
    FillShow();
    OpenWindow();
    Masters().ApplyCommand(2, INDEP_COMMAND_LEVEL, 80);
    Panel(2).RunMenuCommand(ID_INDEP_FLASH_TOGGLE);
    module->OnShowClosed();
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i) {
        EXPECT_EQ(Panel(i).LabelText(), "") << i;
        EXPECT_EQ(Panel(i).Fader()->GetPos(), 100) << i;
        EXPECT_EQ(Panel(i).Cell()->Level(), 0) << i;
        EXPECT_FALSE(Panel(i).Cell()->ToggleFrame()) << i;
    }
    EXPECT_EQ(Output(2, CH5), 0);
}

// The name editor takes eight characters and turns the console keys off while it is open.
TEST_P(IndependentsWindow, TheNameEditorTakesEightCharactersWithTheConsoleKeysOff)
{
    OpenWindow();
    context.ConsoleKeysEnabled.store(true);
    // Starts as true, so the check below also fails when the code meant to run inside the editor
    // never did.
    bool keysWhileOpen = true;
    std::string shown;
    // Handed over before the menu command, because that call returns only once the editor is
    // closed. The typing therefore has to run from within the editor's own event loop.
    ui::RunOnUiThread([&] {
        ASSERT_TRUE(Reached([&] {
            return dynamic_cast<CIndepMstNameDialog*>(wxGetActiveWindow()) != nullptr ||
                   wxDynamicCast(wxWindow::FindFocus(), wxTextCtrl) != nullptr;
        }));
        auto* field = wxDynamicCast(wxWindow::FindFocus(), wxTextCtrl);
        ASSERT_NE(field, nullptr);
        keysWhileOpen = context.ConsoleKeysEnabled.load();
        // Ten characters are typed into a field that takes eight. The wait ends at the eighth, and
        // the events pumped after it give the last two their chance to be wrongly accepted.
        wxUIActionSimulator().Text("Ouverture9");
        Reached([&] { return field->GetValue().length() >= 8; }, 5);
        ui::PumpEvents(50);
        shown = field->GetValue().utf8_string();
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    Panel(1).RunMenuCommand(ID_INDEP_NAME);
    ui::PumpEvents(20);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(shown, "Ouvertur");
    // The name must reach the model and the show's record alike, while the label shows only its
    // first three letters.
    EXPECT_STREQ(Masters().Panel(1).name, "Ouvertur");
    EXPECT_STREQ(Show().independents[1].name, "Ouvertur");
    EXPECT_EQ(Panel(1).LabelText(), "Ouv");
    EXPECT_TRUE(context.ConsoleKeysEnabled.load());
}

// Runs every test above once for each screen pack, with the pack's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Packs, IndependentsWindow, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
