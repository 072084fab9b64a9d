// The "TapTempo / VUmeter" window over a frame of the test's own, in each screen pack: the one
// driver of the sequence, the sources whose meter is missing, the VU part hidden without meters,
// the trigger fader dragged by real input (xdotool), the choices kept over a VU off and on, Record
// into the show, and the level bar on screen.
#include "console/views/taptempo/TapTempoDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/UiImageTable.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDrawControls.h"
#include "ui/PumpWait.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

// The box functions are plain functions without captures, so what they are shown goes into this
// global. SetUp empties it for each test, and the "warn:" or "error:" prefix lets one comparison
// check both the kind of box and its text.
std::vector<std::string> g_boxes;
int WarnBox(const char* text)
{
    g_boxes.push_back(std::string("warn:") + text);
    return 1;
}
int ErrorBox(const char* text)
{
    g_boxes.push_back(std::string("error:") + text);
    return 1;
}

// The main dialog the window posts to: every console command it is sent.
class Receiver : public wxFrame {
public:
    // Posted messages reach the handler only while events are pumped, so a test pumps before it
    // reads commands. Messages with another id are not recorded.
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                commands.push_back({event.WParam(), event.LParam()});
        });
    }
    // Gives the lParams of one sub-code in order of arrival. Comparing the whole vector therefore
    // checks the number of posts as well as their values.
    std::vector<int64_t> Of(uint64_t subCode) const
    {
        std::vector<int64_t> values;
        for (const auto& [code, lParam] : commands)
            if (code == subCode)
                values.push_back(lParam);
        return values;
    }
    std::vector<std::pair<uint64_t, int64_t>> commands;
};

// Runs a shell command with its output discarded; true means exit status 0. The call blocks the
// user-interface thread, so input it injects is handled only when the test pumps events
// afterwards.
bool Xdo(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes a screen point as "x y", the form xdotool mousemove takes: (120, 45) becomes "120 45".
std::string At(const wxPoint& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Holds one console, one owner frame and one receiver per test, and runs each test once per screen
// pack. Open builds the window from a starting word and meter flags. The helpers that go through
// Dialog() need an open window, so Open has to come first.
class TapTempoWindow : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    TapTempoWindow() : context(quit) {}
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be asked for
        // here. Google Test still calls TearDown after a skip, with owner and receiver null.
        if (IsSkipped())
            return;
        // Loading the pack fills the three id tables, and LoadUiImages below looks its pictures up
        // through two of them, so the pack comes first.
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(LoadUiImages(pack, bitmapIds.data(), iconIds.data()), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // The context points into the console's own objects, so the console has to outlive every
        // window that uses the context.
        context.store = &console->Store();
        context.live = &console->Live();
        context.transport = &console->Transport();
        context.clock = &console->Clock();
        context.boxes.warnBox = &WarnBox;
        context.boxes.errorBox = &ErrorBox;
        g_boxes.clear();
        owner = new wxFrame(nullptr, wxID_ANY, "Brevantor main", wxPoint(40, 40), wxSize(600, 400));
        owner->Show();
        receiver = new Receiver();
        ASSERT_TRUE(PumpUntil([&] { return owner->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The window is looked up by its handle and not kept as a pointer, because a test may have
        // destroyed it already.
        if (wxWindow* window = ui::WindowFromHandle(handle))
            window->Destroy();
        if (owner)
            owner->Destroy();
        if (receiver)
            receiver->Destroy();
        // Destroying a top-level window in wxWidgets only queues its deletion. Pumping here lets
        // the windows go while the console, the images and the pack they use still exist.
        ui::PumpEvents(20);
        console.reset();
        ReleaseUiImages();
        pack.Unload();
    }
    // The word is stored before the window is built, so that its controls start from it. The
    // handle is kept for Dialog() and TearDown, and a second Open in the same test replaces it.
    CTapTempoVUDialog* Open(int32_t word, int32_t meters)
    {
        SetWord(word);
        auto* dialog = new CTapTempoVUDialog(context, ui::HandleOf(receiver), meters);
        EXPECT_TRUE(dialog->Create(owner, pack));
        handle = ui::HandleOf(dialog);
        dialog->Move(owner->GetScreenPosition() + wxPoint(20, 20));
        dialog->Show();
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        ui::PumpEvents(20);
        return dialog;
    }
    // Fills both copies of the word, the context's setting and the clock's, so that they agree
    // when the window opens. Word() reads back the clock's copy.
    void SetWord(int32_t word)
    {
        context.AudioControlSetting.store(word);
        console->Clock().audioControl.store(word);
    }
    int32_t Word() const { return console->Clock().audioControl.load(); }
    CTapTempoVUDialog* Dialog() const { return dynamic_cast<CTapTempoVUDialog*>(ui::WindowFromHandle(handle)); }
    // A choice as the operator's pick gives it: the row selected, then the change told.
    void Choose(int id, int row)
    {
        auto* combo = Dialog()->Control<wxComboBox>(id);
        ASSERT_NE(combo, nullptr);
        // SetSelection sends no event in wxWidgets, so the change event is built by hand below. A
        // failed ASSERT in this helper leaves only the helper and the calling test goes on.
        combo->SetSelection(row);
        wxCommandEvent event(wxEVT_COMBOBOX, id);
        event.SetEventObject(combo);
        event.SetInt(row);
        combo->GetEventHandler()->ProcessEvent(event);
    }
    void Check(int id, bool on)
    {
        auto* box = Dialog()->Control<wxCheckBox>(id);
        ASSERT_NE(box, nullptr);
        // SetValue changes the box without an event, as SetSelection does for a combo, so the
        // click event follows by hand.
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // Gives "-" when the control is missing or has no row selected, so a comparison fails with
    // readable text and GetString never gets index -1.
    std::string Chosen(int id) const
    {
        auto* combo = Dialog()->Control<wxComboBox>(id);
        return combo != nullptr && combo->GetSelection() >= 0 ? combo->GetString(combo->GetSelection()).utf8_string()
                                                              : std::string("-");
    }
    // Reads the control's own shown flag, which stays set even when a parent is hidden. A control
    // that does not exist counts as not shown.
    bool Shown(int id) const
    {
        wxWindow* control = Dialog()->Control(id);
        return control != nullptr && control->IsShown();
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    std::unique_ptr<HeadlessConsole> console;
    // quit stands before context because members are initialised in declaration order and the
    // constructor passes quit to context.
    std::atomic<int32_t> quit{0};
    ConsoleContext context;
    wxFrame* owner = nullptr;
    Receiver* receiver = nullptr;
    ui::WindowHandle handle = ui::kNoWindow;
};

const std::string kOneDriver = std::string("warn:") + ONE_SEQUENCE_DRIVER_WARNING;

// Only one of the two drives the sequence: each refusal shows the warning and leaves
// "(No Control)"; the refused VU choice posts nothing, even with tap tempo unchecked.
TEST_P(TapTempoWindow, TheSequenceHasOneDriverOnly)
{
    // Both parts are enabled and the VU meter already has the sequence (0x8), so choosing row 2
    // for tap tempo has to be refused.
    Open(0x20 | 0x40 | 0x8 | 0x10000, 0x3);
    EXPECT_EQ(Chosen(IDC_VUMETER_TARGET), "Sequence");
    Choose(IDC_TAPTEMPO_TARGET, 2);
    EXPECT_EQ(g_boxes, std::vector<std::string>{kOneDriver});
    EXPECT_EQ(Chosen(IDC_TAPTEMPO_TARGET), "(No Control)");
    EXPECT_EQ(Word() & 0x3, 0);

    // Moving the VU meter to the chasers frees the sequence, and the same tap tempo choice now
    // goes through and sets the target bits to 2.
    Choose(IDC_VUMETER_TARGET, 1);
    Choose(IDC_TAPTEMPO_TARGET, 2);
    EXPECT_EQ(Word() & 0x3, 2);
    Check(IDC_TAPTEMPO_ENABLE, false);
    // The accepted choices have posted by now. Waiting for two posts and then clearing the list
    // keeps late arrivals out of the check that the refusal posts nothing.
    ASSERT_TRUE(PumpUntil([&] { return receiver->Of(CONSOLE_CMD_AUDIO_CONTROL).size() >= 2; }));
    ui::PumpEvents(20);
    receiver->commands.clear();
    g_boxes.clear();
    // Tap tempo is unchecked but its target bits still say sequence, and that alone is enough for
    // a refusal. The refusal also drops the earlier chasers bit 0x4, so the VU target bits end at
    // 0.
    Choose(IDC_VUMETER_TARGET, 2);
    ui::PumpEvents(20);
    EXPECT_EQ(g_boxes, std::vector<std::string>{kOneDriver});
    EXPECT_EQ(Chosen(IDC_VUMETER_TARGET), "(No Control)");
    EXPECT_EQ(Word() & 0x1C, 0);
    EXPECT_TRUE(receiver->Of(CONSOLE_CMD_AUDIO_CONTROL).empty());
    EXPECT_TRUE(Shown(IDC_VUMETER_TRIGGER)) << "the trigger stays shown";
}

// The VU targets' rows: the bits, the trigger shown or not and what the main dialog is told.
TEST_P(TapTempoWindow, EachVuTargetSetsItsBitsShowsTheTriggerAndTellsTheMainDialog)
{
    Open(0x40 | 0x10000, 0x3);
    struct Row {
        int row;
        int32_t bits;
        bool trigger;
        int64_t mode;
    };
    // Each row has to replace the bits of the one before: 0x4, 0x8, 0x10, then 0. Row 3 is the
    // only one announced with 16, and rows 3 and 0 hide the trigger.
    for (const Row& row :
         {Row{1, 0x4, true, 17}, Row{2, 0x8, true, 17}, Row{3, 0x10, false, 16}, Row{0, 0x0, false, 17}}) {
        SCOPED_TRACE(row.row);
        // Cleared in each round so that the list compared at the end holds the posts of this
        // choice alone.
        receiver->commands.clear();
        Choose(IDC_VUMETER_TARGET, row.row);
        EXPECT_TRUE(PumpUntil([&] { return !receiver->commands.empty(); }));
        EXPECT_EQ(Word() & 0x1C, row.bits);
        EXPECT_EQ(Shown(IDC_VUMETER_TRIGGER), row.trigger);
        EXPECT_EQ(Shown(IDC_VUMETER_TRIGGER_LABEL), row.trigger);
        EXPECT_EQ(receiver->Of(CONSOLE_CMD_AUDIO_CONTROL), std::vector<int64_t>{row.mode});
    }
}

// A source whose meter the start-up did not open is refused with its box; without any meter the
// VU part cannot be switched on at all.
TEST_P(TapTempoWindow, MissingMetersRefuseTheirSourceAndHideTheVuPart)
{
    // Only the output meter is open (0x1), so row 2, the input, is refused and both source bits
    // stay 0, while row 1 sets 0x10000.
    Open(0x40, 0x1);
    Choose(IDC_VUMETER_SOURCE, 2);
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + INPUT_SOURCE_ERROR});
    EXPECT_EQ(Chosen(IDC_VUMETER_SOURCE), "(No Source)");
    EXPECT_EQ(Word() & 0x30000, 0);
    Choose(IDC_VUMETER_SOURCE, 1);
    EXPECT_EQ(Word() & 0x30000, 0x10000);
    Dialog()->Destroy();
    // Lets the queued deletion of the first window finish before a second one is opened on the
    // same context.
    ui::PumpEvents(20);

    // The word asks for the VU meter on the sequence, yet with no meter open its controls are
    // hidden, the enable box included. The tap tempo part stays.
    Open(0x40 | 0x8, 0);
    EXPECT_FALSE(Shown(IDC_VUMETER_ENABLE));
    EXPECT_FALSE(Shown(IDC_VUMETER_ENABLE_LABEL));
    for (int id : {IDC_VUMETER_TARGET, IDC_VUMETER_SOURCE, IDC_VUMETER_TRIGGER, IDC_VUMETER_LEVEL})
        EXPECT_FALSE(Shown(id)) << id;
    EXPECT_TRUE(Shown(IDC_TAPTEMPO_ENABLE));
}

// Unchecked, the VU part is hidden and its choices stay in the word; checked again they return.
// Record puts the whole word into the show.
TEST_P(TapTempoWindow, VuOffAndOnKeepsItsChoicesAndRecordStoresTheWord)
{
    // The threshold sits in bits 8 to 15: 35 << 8 is 0x2300, which makes the whole word 0x12365.
    // Unchecking the VU meter may clear only 0x40, leaving 0x12325.
    Open(0x20 | 0x1 | 0x40 | 0x4 | 0x10000 | (35 << 8), 0x3);
    EXPECT_EQ(Dialog()->ModePicture(), 3);
    Check(IDC_VUMETER_ENABLE, false);
    EXPECT_FALSE(Shown(IDC_VUMETER_TARGET));
    EXPECT_EQ(Dialog()->ModePicture(), 1);
    EXPECT_EQ(Word(), 0x20 | 0x1 | 0x4 | 0x10000 | (35 << 8));
    Check(IDC_VUMETER_ENABLE, true);
    EXPECT_EQ(Chosen(IDC_VUMETER_TARGET), "Chasers");
    EXPECT_EQ(Chosen(IDC_VUMETER_SOURCE), "Output");
    EXPECT_EQ(Dialog()->Fader()->GetPos(), 35);

    ShowObject& show = console->Show();
    // The flag is reset first so that the 1 read below can come only from Record.
    show.modified.store(0);
    receiver->commands.clear();
    Dialog()->RunCommand(IDC_TAPTEMPO_RECORD);
    EXPECT_TRUE(PumpUntil([&] { return !receiver->Of(CONSOLE_CMD_DATA_CHANGED).empty(); }));
    EXPECT_EQ(show.setup.audioSettings, Word());
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_EQ(receiver->Of(CONSOLE_CMD_DATA_CHANGED), std::vector<int64_t>{1});
}

// The trigger fader taken by its thumb to 35 with real input: the threshold and bits 8-15 follow.
// A press beside the thumb moves nothing.
TEST_P(TapTempoWindow, TheTriggerDraggedTo35SetsTheThreshold)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // Starts at threshold 10, a word of 0x10A44. After the drag to 35 it has to be 0x12344, with
    // nothing outside bits 8 to 15 changed.
    CTapTempoVUDialog* dialog = Open(0x40 | 0x4 | 0x10000 | (10 << 8), 0x3);
    CVUThresholdSlider* fader = dialog->Fader();
    ASSERT_NE(fader, nullptr);
    ASSERT_TRUE(fader->IsShownOnScreen());
    const wxRect thumb = fader->GetThumbRect();
    const int y = thumb.y + thumb.height / 2;
    // The point lies where the thumb would be at 80, far from its place at 10. A trackbar that
    // jumped or paged on such a press would leave 10.
    const wxPoint beside = fader->ClientToScreen(wxPoint(fader->CoordinateOf(80), y));
    ASSERT_TRUE(Xdo("xdotool mousemove " + At(beside) + " click 1"));
    ui::PumpEvents(50);
    EXPECT_EQ(fader->GetPos(), 10);
    // Up to three tries. Each one takes the thumb at its current position, so a drag that ended
    // elsewhere is continued from there.
    for (int attempt = 0; attempt < 3 && fader->GetPos() != 35; ++attempt) {
        const wxPoint grab = fader->ClientToScreen(wxPoint(fader->CoordinateOf(fader->GetPos()), y));
        const wxPoint to = fader->ClientToScreen(wxPoint(fader->CoordinateOf(35), y));
        ASSERT_TRUE(Xdo("xdotool mousemove " + At(grab) + " mousedown 1"));
        // The next move is sent only once the fader has seen the press; a move handled before it
        // would not count as a drag.
        ASSERT_TRUE(PumpUntil([&] { return fader->Dragging(); }, 5000));
        // A stop halfway gives the fader a move event in between, so the drag is made of several
        // steps and not one jump.
        ASSERT_TRUE(Xdo("xdotool mousemove " + At((grab + to) / 2)));
        ui::PumpEvents(30);
        ASSERT_TRUE(Xdo("xdotool mousemove " + At(to)));
        ASSERT_TRUE(PumpUntil([&] { return fader->GetPos() == 35; }, 5000));
        ASSERT_TRUE(Xdo("xdotool mouseup 1"));
        ASSERT_TRUE(PumpUntil([&] { return !fader->Dragging(); }, 5000));
    }
    ASSERT_EQ(fader->GetPos(), 35);
    // The fader posts its threshold to the window, so the clock's value follows only after events
    // are pumped.
    EXPECT_TRUE(PumpUntil([&] { return console->Clock().audioThreshold.load() == 35; }));
    EXPECT_EQ((Word() >> 8) & 0xFF, 35);
    EXPECT_EQ(context.AudioMode.load(), 35);
    // Masks the threshold out and compares the rest, to show that the drag left the target, source
    // and enable bits alone.
    EXPECT_EQ(Word() & ~0xFF00, 0x40 | 0x4 | 0x10000);
}

// On screen the bar fills to the level it is given: at 80 its left part shows the fill, at 0
// the same pixel shows the empty bar.
TEST_P(TapTempoWindow, TheLevelBarOnScreenFollowsTheMeter)
{
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "no screen grabber";
    CTapTempoVUDialog* dialog = Open(0x40 | 0x4 | 0x10000, 0x3);
    auto* bar = dialog->Control<ui::ProgressBar>(IDC_VUMETER_LEVEL);
    ASSERT_NE(bar, nullptr);
    const wxSize size = bar->GetClientSize();
    // The two points lie at 25% and 90% of the width. At level 80 a bar 200 pixels wide is filled
    // up to 160, so x = 50 is inside the fill and x = 180 is past it.
    const wxPoint inside = bar->ClientToScreen(wxPoint(size.x / 4, size.y / 2));
    const wxPoint past = bar->ClientToScreen(wxPoint(size.x * 9 / 10, size.y / 2));
    // Screen coordinates index the shot directly, so the grab has to start at the screen's origin.
    auto pixel = [](const wxImage& shot, const wxPoint& p) {
        return std::make_tuple(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
    };
    const std::string suffix = GetParam().suffix;
    dialog->ShowLevel(80);
    // Update paints the pending change at once, and the pumping after it gives the display time to
    // show it before the grab.
    bar->Update();
    ui::PumpEvents(30);
    // The pack's suffix is part of the file name, so runs for different packs do not overwrite
    // each other's shots.
    const wxImage full = ui::testing::GrabScreen("/tmp/brv-taptempo-80-" + suffix + ".png");
    dialog->ShowLevel(0);
    bar->Update();
    ui::PumpEvents(30);
    const wxImage empty = ui::testing::GrabScreen("/tmp/brv-taptempo-0-" + suffix + ".png");
    ASSERT_TRUE(full.IsOk() && empty.IsOk());
    EXPECT_NE(pixel(full, inside), pixel(empty, inside));
    EXPECT_EQ(pixel(full, past), pixel(empty, past));
    EXPECT_EQ(bar->GetValue(), 0);
}

// On screen the mode picture is the one of the enable bits: none, tap tempo, VU meter, both.
TEST_P(TapTempoWindow, TheModePictureOnScreenFollowsTheEnableChecks)
{
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "no screen grabber";
    CTapTempoVUDialog* dialog = Open(0x4 | 0x10000, 0x3);
    wxWindow* picture = dialog->Control(IDC_TAPTEMPO_LAMP);
    ASSERT_NE(picture, nullptr);
    struct Step {
        int id;
        bool on;
        int mode;
    };
    const std::string suffix = GetParam().suffix;
    // The steps build on one another: nothing enabled gives 0, tap tempo 1, both 3, the VU meter
    // alone 2. Id 0 stands for no click and checks the opening state.
    for (const Step& step : {Step{0, false, 0}, Step{IDC_TAPTEMPO_ENABLE, true, 1}, Step{IDC_VUMETER_ENABLE, true, 3},
                             Step{IDC_TAPTEMPO_ENABLE, false, 2}}) {
        SCOPED_TRACE(step.mode);
        if (step.id != 0)
            Check(step.id, step.on);
        EXPECT_EQ(dialog->ModePicture(), step.mode);
        picture->Update();
        ui::PumpEvents(30);
        const wxImage image = TheUiImageTable().tapTempo[step.mode]->ConvertToImage();
        const wxSize size = picture->GetClientSize();
        // Expects the picture centred in its control: an image 32 pixels wide in a control of 40
        // starts at x = 4.
        const wxPoint corner((size.x - image.GetWidth()) / 2, (size.y - image.GetHeight()) / 2);
        const wxImage shot = ui::testing::GrabScreen("/tmp/brv-taptempo-mode-" + suffix + ".png");
        ASSERT_TRUE(shot.IsOk());
        int same = 0, compared = 0;
        // Samples every fourth pixel and leaves out a 4-pixel border. A 32 by 32 image gives 6 by
        // 6 = 36 points.
        for (int y = 4; y < image.GetHeight() - 4; y += 4)
            for (int x = 4; x < image.GetWidth() - 4; x += 4) {
                const wxPoint at = picture->ClientToScreen(corner + wxPoint(x, y));
                ++compared;
                same += shot.GetRed(at.x, at.y) == image.GetRed(x, y) &&
                        shot.GetGreen(at.x, at.y) == image.GetGreen(x, y) &&
                        shot.GetBlue(at.x, at.y) == image.GetBlue(x, y);
            }
        // More than nine tenths of the points have to match exactly: of 36 at least 33, since 330
        // > 324 but 320 is not. An image too small to give any point fails, as 0 > 0 is false.
        EXPECT_GT(same * 10, compared * 9) << same << " of " << compared;
    }
}

std::vector<int> g_helpPages;
void HelpRoute(wxWindow*, int page)
{
    g_helpPages.push_back(page);
}

// F1 in the window asks for its quick-help page.
TEST_P(TapTempoWindow, F1AsksForItsHelpPage)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // The pages and the route are global, so the list is emptied before the route is set, and the
    // route is taken back at the end.
    g_helpPages.clear();
    SetQuickHelpRoute(&HelpRoute);
    CTapTempoVUDialog* dialog = Open(0x20, 0x3);
    dialog->Raise();
    // xdotool sends the key to the window that has the focus, and --sync makes it wait until the
    // focus has really moved.
    ASSERT_TRUE(Xdo("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog))));
    ASSERT_TRUE(Xdo("xdotool key F1"));
    EXPECT_TRUE(PumpUntil([&] { return !g_helpPages.empty(); }, 10000));
    SetQuickHelpRoute(nullptr);
    EXPECT_EQ(g_helpPages, std::vector<int>{TAP_TEMPO_HELP_PAGE});
}

// Runs every test once per entry of kPackCases and names the run after the pack, so a failure
// tells which pack it came from.
INSTANTIATE_TEST_SUITE_P(EachPack, TapTempoWindow, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
