// The 16 submaster strips on screen over their model, in each size class: where the strips and the
// two AutoStart buttons lie on the panel, what a drag, a press and a click beside the thumb do to
// the merged levels (the playback tick runs on its own thread all along), the header's colours,
// ">>" and "||" on a timed fade, the speed menu, the header's clicks, the label refresh and the
// cue actions handed over from another thread.
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXHeader.h"
#include "console/views/submasters/SubMasterXMainView.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "console/views/submasters/PopupSubDialog.h"
#include "console/views/submasters/testsupport/StripsTestKit.h"

#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/PopupColors.h"
#include "console/screen/SubContentDialog.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/DialogTemplate.h"
#include "ui/DrawingObjects.h"
#include "ui/PumpWait.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;

constexpr int PLACE_ID = 2113;
const ui::ControlTemplate kHostControls[] = {
    {ui::ControlKind::Placeholder, PLACE_ID, 4, 4, 186, 200, ui::STYLE_VISIBLE, nullptr, 0},
};
const ui::DialogTemplate kHost = {
    9003, "Strips host", "Microsoft Sans Serif", 8, 194, 208, ui::STYLE_POPUP, nullptr, kHostControls, 1};

// The main dialog's part, recorded.
struct RecordingHost : SubMasterPanelHost {
    ProgramSetup2035 setup{};
    std::atomic<int32_t> headerClick{0};
    std::atomic<int32_t> autoSave{1};
    std::vector<std::string> posts;
    std::vector<int> editTargets;
    std::vector<int> pageStates;
    int modified = 0;

    void SetEditTarget(int code, int copy) override { editTargets.push_back(code * 100 + copy); }
    void PostToMainDialog(uint32_t subCode, int64_t lParam) override
    {
        posts.push_back(std::to_string(subCode) + ":" + std::to_string(lParam));
    }
    void SetPageState(uint8_t state) override { pageStates.push_back(state); }
    void MarkShowModified() override { ++modified; }
    ProgramSetup2035* ProgramSetup() override { return &setup; }
    std::atomic<int32_t>* HeaderClickPending() override { return &headerClick; }
    std::atomic<int32_t>* AutoSaveArmed() override { return &autoSave; }
    int32_t AutoSaveSetting() override { return 1; }
    ShowObject* showObject = nullptr;
    const ui::ResourceSource* packSource = nullptr;
    static std::vector<std::string>& ErrorBoxes()
    {
        static std::vector<std::string> boxes;
        return boxes;
    }
    static int RecordErrorBox(const char* text)
    {
        ErrorBoxes().push_back(std::string("box:error:") + text);
        return 1;
    }
    ShowObject* Show() override { return showObject; }
    const ui::ResourceSource* Pack() override { return packSource; }
    TextBoxFn ErrorBox() override { return &RecordErrorBox; }
    bool Posted(const std::string& post) const
    {
        for (const std::string& p : posts)
            if (p == post)
                return true;
        return false;
    }
};

// A core of the test's own: a one-to-one patch, a show with three pages, and the playback tick on
// a thread of its own running the strips' tick hook, as the console's clock thread does.
struct Core {
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<CueTransport> transport;
    std::unique_ptr<PlaybackClock> clock;
    std::unique_ptr<SubMasterBank> bank;
    StripRedrawPost redraw;
    screentest::EditShowFixture show;
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    std::vector<SubMasterPage> pages = std::vector<SubMasterPage>(3);
    std::vector<EffectRecord> effects = std::vector<EffectRecord>(1);
    std::unique_ptr<VirtualSeqRecord[]> sequences{new VirtualSeqRecord[2]()};
    std::atomic<bool> ticking{true};
    std::atomic<uint64_t> ticks{0};
    std::thread ticker;

    Core()
    {
        InitLiveOutputState(*live);
        ResetLiveOutputState(*live);
        InitConsoleStore(*store);
        transport = std::make_unique<CueTransport>(*live, *store);
        for (int i = 0; i < CONSOLE_CHANNELS; ++i)
            patch[i].channel = int16_t(i + 1);
        show.Show().patch = patch.data();
        std::strcpy(pages[1].name, SUBMASTER_PAGE_MAIN_NAME);
        std::strcpy(pages[2].name, "B");
        show.Show().subMasterPages = pages.data();
        show.Show().subMasterPageCount = 3;
        // Effect 0: channels 10, 11 and 12 at full in turn, five ticks a step at speed 100.
        EffectRecord& chase = effects[0];
        std::strcpy(chase.name, "Chase");
        chase.stepCount = 3;
        chase.channelCount = 3;
        chase.speed = 50;
        for (int k = 0; k < 3; ++k) {
            chase.channels[k] = static_cast<uint16_t>(9 + k);
            chase.stepLevels[k][k] = 255;
            chase.stepTimes[k] = 5;
        }
        show.Show().effects = effects.data();
        show.Show().effectCount = 1;
        // Cue 1 with channel 1 at 200, cue 12.5 with channel 7 at full; the sequence "Walk"; a
        // default crossfade of 3 s.
        show.Cue(show.AddCue(1.0f)).levels[0] = 200;
        show.Cue(show.AddCue(12.5f)).levels[6] = 255;
        std::strcpy(sequences[0].name, "Walk");
        sequences[0].frameCount = 1;
        show.Show().virtualSeqs = sequences.get();
        show.Show().virtualSeqCount = 1;
        show.Show().setup.defaultCrossfadeTime = 30;
        transport->AttachShow(&show.Show());
        bank = std::make_unique<SubMasterBank>(*transport);
        SubMasterServices services;
        services.context = &redraw;
        services.requestRedraw = &StripRedrawPost::Request;
        bank->SetServices(services);
        clock = std::make_unique<PlaybackClock>(*transport);
        clock->hooks.context = bank.get();
        clock->hooks.submasterStrips = &SubMasterBank::TickHook;
        ticker = std::thread([this] {
            while (ticking.load()) {
                clock->RunPlaybackTick();
                ticks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Core()
    {
        ticking.store(false);
        ticker.join();
    }
    // A level as the tick last merged it.
    uint8_t Merged(int channel)
    {
        TransportAccess access(transport->Guard());
        return live->channelLevels[channel - 1];
    }
    uint8_t StripSource(int strip, int channel)
    {
        TransportAccess access(transport->Guard());
        return live->subMasterLayers[strip].source[channel - 1];
    }
};

SubMasterSlot LevelSlot(const char* name, int channel, uint8_t level, uint32_t state = 0)
{
    SubMasterSlot slot{};
    std::strncpy(slot.name, name, sizeof slot.name - 1);
    slot.levels[channel - 1] = level;
    slot.state = state;
    slot.presetLevel = 100;
    return slot;
}

class StripsWindow : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        ASSERT_EQ(CreateGridPaintObjects(), 1);
        host.setup.channelEditorSpeed = 1;
        core = std::make_unique<Core>();
        host.showObject = &core->show.Show();
        host.packSource = &pack;
        RecordingHost::ErrorBoxes().clear();
        hostTemplate = kHost;
        hostTemplate.pointSize = static_cast<int16_t>(8 + GetParam().sizeClass);
        frame = new ui::TemplateDialog();
        ASSERT_TRUE(frame->CreateFromTemplate(nullptr, hostTemplate));
        frame->Move(10, 10);
        frame->Show();
        wxWindow* place = frame->Control(PLACE_ID);
        panel = new CSubMasterXMainView(*core->bank, host, core->redraw);
        ASSERT_TRUE(panel->CreateAt(pack, IDD_SUBMASTER_PAGE, place->GetScreenRect(), frame));
        ASSERT_EQ(panel->CreateStrips(), 1);
        place->Hide();
        panel->Show();
        ui::PumpEvents(100);
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(frame)) + " 2>/dev/null").c_str());
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        core.reset();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    // Waits for a state, never a fixed time: up to 20 s on a loaded machine.
    bool WaitFor(const std::function<bool()>& done) { return ui::testing::PumpUntil(done, 20000); }
    // Waits until the tick has run n more times.
    bool TicksPass(uint64_t n)
    {
        const uint64_t from = core->ticks.load();
        return WaitFor([&] { return core->ticks.load() >= from + n; });
    }
    static void Xdo(const std::string& args) { std::system(("timeout 10 xdotool " + args + " 2>/dev/null").c_str()); }
    static std::string At(const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    CSubMasterX& Strip(int i) { return *panel->Strip(i); }
    wxPoint FaderPoint(int strip, int position) { return stripstest::FaderPoint(Strip(strip), position); }
    void DragFader(int strip, int position) { stripstest::DragFader(Strip(strip), position, sim); }
    void Press(wxWindow* window, bool down)
    {
        const wxRect r = window->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        down ? sim.MouseDown() : sim.MouseUp();
    }
    void Click(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        sim.MouseClick();
    }
    void LoadSlot(int strip, const SubMasterSlot& slot)
    {
        core->bank->Strip(strip).LoadSlot(slot);
        Strip(strip).RefreshFromModel();
    }
    wxImage Shot() { return ui::testing::GrabScreen(std::string("/tmp/brv-strips-") + GetParam().suffix + ".png"); }
    // As "RRGGBB", so that a failure names the colour.
    static std::string PixelAt(const wxImage& shot, wxWindow* window, int dx, int dy)
    {
        const wxPoint p = window->GetScreenPosition() + wxPoint(dx, dy);
        return Hex(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)));
    }
    static std::string Hex(const wxColour& c)
    {
        return wxString::Format("%02X%02X%02X", c.Red(), c.Green(), c.Blue()).ToStdString();
    }
    static std::string Ref(uint32_t colorRef) { return Hex(ui::FromColorRef(colorRef)); }
    // Whether a pixel of the window's rectangle r (client coordinates) has the colour, each
    // channel within tolerance (the figures are drawn with smoothed edges).
    static bool AnyPixel(const wxImage& shot, wxWindow* window, const wxRect& r, uint32_t colorRef, int tolerance = 0)
    {
        const wxColour want = ui::FromColorRef(colorRef);
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                const wxPoint p = window->GetScreenPosition() + wxPoint(x, y);
                if (std::abs(shot.GetRed(p.x, p.y) - want.Red()) <= tolerance &&
                    std::abs(shot.GetGreen(p.x, p.y) - want.Green()) <= tolerance &&
                    std::abs(shot.GetBlue(p.x, p.y) - want.Blue()) <= tolerance)
                    return true;
            }
        return false;
    }

    std::unique_ptr<Core> core;
    RecordingHost host;
    ui::DialogTemplate hostTemplate{};
    ui::TemplateDialog* frame = nullptr;
    CSubMasterXMainView* panel = nullptr;
    wxUIActionSimulator sim;
};

TEST_P(StripsWindow, TheStripsLieOverThePlaceholdersWithTheButtonsAfterTheEighth)
{
    stripstest::ExpectStripsPlaced(*panel);
    // The panel where the main dialog's place for it was.
    EXPECT_EQ(panel->GetScreenRect().GetTopLeft(), frame->Control(PLACE_ID)->GetScreenRect().GetTopLeft());
}

// Channel 1 at full in strip 1: the fader at 60 % gives 153; the button held gives full, its
// release 153 again; a click beside the thumb moves nothing.
TEST_P(StripsWindow, TheFaderTheButtonAndAClickBesideTheThumbReachTheMergedLevels)
{
    LoadSlot(0, LevelSlot("", 1, 255));
    DragFader(0, 40);
    ASSERT_TRUE(WaitFor([&] { return core->Merged(1) == 153; }))
        << int(core->Merged(1)) << " fader " << Strip(0).Fader()->GetPos() << " source " << int(core->StripSource(0, 1))
        << " output " << int(core->live->subMasterLayers[0].output[0]) << " percent "
        << core->live->subMasterLayers[0].percent << " level " << int(Strip(0).View().level);
    EXPECT_TRUE(host.Posted("64:0"));  // the fader's release refreshes the editor

    Press(Strip(0).Button(), true);
    EXPECT_TRUE(WaitFor([&] { return core->Merged(1) == 255; })) << int(core->Merged(1));
    Press(Strip(0).Button(), false);
    EXPECT_TRUE(WaitFor([&] { return core->Merged(1) == 153; })) << int(core->Merged(1));

    host.posts.clear();
    sim.MouseMove(FaderPoint(0, 95));
    ui::PumpEvents(40);
    sim.MouseClick();
    ASSERT_TRUE(TicksPass(5));
    ui::PumpEvents(50);
    EXPECT_EQ(Strip(0).Fader()->GetPos(), 40);
    EXPECT_EQ(core->Merged(1), 153);
    EXPECT_EQ(host.posts, std::vector<std::string>{"64:0"});  // only the fader's release
}

// AutoStart at 0 climbing to its preset of 80 over 20 ticks: ">>" starts it, "||" freezes it,
// ">>" goes on to exactly 80.
TEST_P(StripsWindow, StartAndPauseRunAndFreezeTheTimedFade)
{
    SubMasterSlot slot = LevelSlot("Auto", 3, 255, SUBSTATE_AUTOSTART);
    slot.presetLevel = 80;
    slot.fadeInTicks = 1500;
    LoadSlot(2, slot);
    Click(panel->StartButton());
    ASSERT_TRUE(WaitFor([&] { return core->Merged(3) > 0; }));
    Click(panel->PauseButton());
    ASSERT_TRUE(WaitFor([&] { return panel->FadesPaused(); }));
    ASSERT_TRUE(TicksPass(3));
    const uint8_t frozen = core->Merged(3);
    ASSERT_TRUE(TicksPass(10));
    EXPECT_EQ(core->Merged(3), frozen);
    EXPECT_LT(frozen, 204);
    Click(panel->StartButton());
    EXPECT_TRUE(WaitFor([&] { return !panel->FadesPaused(); }));
    EXPECT_TRUE(WaitFor([&] { return core->Merged(3) == 204; })) << int(core->Merged(3));
    // The level header follows the fade on the user-interface thread.
    EXPECT_TRUE(WaitFor([&] { return Strip(2).Header()->Level() == 80; }));
}

// The header's colours: AutoStart framed red, Toggle framed twice, "FF" in yellow at full, the
// Modulator's green figures, the hatched bar of a slot waiting for its strip to reach 0.
TEST_P(StripsWindow, TheHeadersShowTheStripsStates)
{
    core->show.Show().setup.transparentSubsLoad = 1;
    LoadSlot(2, LevelSlot("Auto", 3, 255, SUBSTATE_AUTOSTART));
    LoadSlot(6, LevelSlot("Tog", 7, 255, SUBSTATE_TOGGLE));
    LoadSlot(7, LevelSlot("Mod", 8, 255, SUBSTATE_MODULATOR));
    LoadSlot(0, LevelSlot("One", 1, 255));
    DragFader(0, 0);
    DragFader(7, 50);
    LoadSlot(1, LevelSlot("Two", 2, 255));
    DragFader(1, 50);
    LoadSlot(1, LevelSlot("New", 2, 100));  // waits: the strip is at 50 %
    ASSERT_TRUE(WaitFor([&] { return (Strip(1).Header()->Flags() & SUBHEADER_DRAW_PENDING) != 0; }));
    ui::PumpEvents(100);
    const wxImage shot = Shot();
    ASSERT_TRUE(shot.IsOk());
    if (const char* keep = std::getenv("STRIPS_SHOT"))
        shot.SaveFile(keep, wxBITMAP_TYPE_PNG);
    // The frames at the middle of their left edges.
    const int middle = Strip(0).Header()->GetClientSize().y / 2;
    CQZNXSubMasterXHeader* autoStart = Strip(2).Header();
    EXPECT_EQ(PixelAt(shot, autoStart, 0, middle), Ref(SUBHEADER_AUTOSTART_FRAME));
    CQZNXSubMasterXHeader* toggle = Strip(6).Header();
    EXPECT_EQ(PixelAt(shot, toggle, 0, middle), Ref(SUBHEADER_FRAME));
    EXPECT_EQ(PixelAt(shot, toggle, 2, middle), Ref(SUBHEADER_FRAME));
    EXPECT_EQ(PixelAt(shot, Strip(3).Header(), 2, middle), "000000");  // one frame only
    EXPECT_TRUE(AnyPixel(shot, Strip(0).Header(), Strip(0).Header()->Bar(), SUBHEADER_TEXT, 0x30)) << "FF";
    EXPECT_TRUE(AnyPixel(shot, Strip(7).Header(), Strip(7).Header()->Bar(), SUBHEADER_MODULATOR_TEXT, 0x30));
    EXPECT_FALSE(AnyPixel(shot, Strip(0).Header(), Strip(0).Header()->Bar(), SUBHEADER_MODULATOR_TEXT, 0x30));
    EXPECT_TRUE(AnyPixel(shot, Strip(1).Header(), Strip(1).Header()->Bar(), SUBHEADER_PENDING_HATCH));
    EXPECT_FALSE(AnyPixel(shot, Strip(0).Header(), Strip(0).Header()->Bar(), SUBHEADER_PENDING_HATCH));
    // The old content plays on while the new one waits.
    EXPECT_EQ(core->Merged(2), 128);
}

// Left on the header: the grid edits this strip's layer and the main dialog shows the selection;
// right: the popup's slot.
TEST_P(StripsWindow, AHeaderClickMakesTheGridEditItsLayer)
{
    Click(Strip(4).Header());
    ASSERT_TRUE(WaitFor([&] { return !host.editTargets.empty(); }));
    EXPECT_EQ(host.editTargets.front(), 500);
    EXPECT_EQ(host.headerClick.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return host.Posted("8711:0"); }));
}

// An effect strip shows its speed control at the effect's speed; a step of it changes the speed,
// and the strip plays the effect's steps in turn.
TEST_P(StripsWindow, AnEffectStripShowsItsSpeedControlAndPlays)
{
    SubMasterSlot slot{};
    slot.state = SUBSTATE_EFFECT;
    slot.contentNumber = 0;
    slot.presetLevel = 100;
    LoadSlot(3, slot);
    CNXSpinButtonCtrl* speed = Strip(3).SpeedControl();
    ASSERT_TRUE(WaitFor([&] { return speed->IsShown(); }));
    EXPECT_EQ(Strip(3).SpeedPosition(), 50);
    EXPECT_EQ(speed->GetRect(), Strip(3).Control(IDC_SUB_STRIP_SPEED_PLACE)->GetRect());
    const wxRect up = speed->UpRect();
    sim.MouseMove(speed->ClientToScreen(wxPoint(up.x + up.width / 2, up.y + up.height / 2)));
    ui::PumpEvents(40);
    sim.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return Strip(3).View().speed == 51; })) << Strip(3).View().speed;
    EXPECT_TRUE(WaitFor([&] { return host.Posted("64:0"); }));  // the release refreshes the editor
    DragFader(3, 0);
    for (int channel : {10, 11, 12})
        EXPECT_TRUE(WaitFor([&] { return core->Merged(channel) == 255; })) << channel;
}

// Right on the master button asks the main dialog to select the strip's channels, Shift + right
// to load their levels too.
TEST_P(StripsWindow, ARightClickOnTheButtonAsksForTheStripsChannels)
{
    const wxRect r = Strip(2).Button()->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    ui::PumpEvents(40);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(WaitFor([&] { return host.Posted("165:258"); }));
    sim.KeyDown(WXK_SHIFT);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    sim.KeyUp(WXK_SHIFT);
    EXPECT_TRUE(WaitFor([&] { return host.Posted("165:514"); }));
}

// Disabled, the strips take no input; cleared, each is empty under its default name, with the
// auto-save open again afterwards.
TEST_P(StripsWindow, DisabledStripsTakeNoInputAndClearedOnesAreEmpty)
{
    LoadSlot(4, LevelSlot("Front", 5, 255));
    DragFader(4, 0);
    ASSERT_TRUE(WaitFor([&] { return core->Merged(5) == 255; }));
    panel->EnableStrips(false);
    for (int id : {IDC_SUB_START, IDC_SUB_PAUSE})
        EXPECT_FALSE(panel->Control(id)->IsEnabled()) << id;
    EXPECT_FALSE(Strip(4).Fader()->IsEnabled());
    EXPECT_FALSE(Strip(4).Button()->IsEnabled());
    panel->EnableStrips(true);
    EXPECT_TRUE(Strip(4).Fader()->IsEnabled());

    host.autoSave.store(7);
    panel->ClearAllStrips();
    EXPECT_EQ(host.autoSave.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return core->Merged(5) == 0; }));
    EXPECT_STREQ(Strip(4).View().name, "Sub 5");
    EXPECT_EQ(Strip(4).NameLabel()->GetLabel(), "Sub");
}

// The speed control's menu checks the strips' stored speed (byte 2 of the setting) and writes
// only that byte.
TEST_P(StripsWindow, TheSpeedMenuChecksAndWritesTheStripsSpeedByte)
{
    EXPECT_EQ(Strip(3).SpeedAcceleration(), SpinAccelTables[1]);  // the first byte at creation
    host.setup.effectSubmasterSpeed = 0;
    const wxRect r = Strip(3).GetScreenRect();
    Xdo("mousemove --sync " + At(r.GetTopLeft() + wxPoint(r.width / 2, r.height / 2)));
    ui::PostUiMessage(Strip(3).Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RIGHT_CLICK, 0);
    // The menu is modal: the keys come from another thread once it is up.
    std::atomic<bool> done{false};
    CSubMasterX* strip = &Strip(3);
    std::thread keys([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            if (strip->SpeedMenuOpen())
                Xdo("key Down Down Down Return");
            else
                std::this_thread::yield();
        }
    });
    const bool chosen = WaitFor([&] { return host.Posted("768:1"); });
    done.store(true);
    keys.join();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(host.setup.effectSubmasterSpeed, 2);
    EXPECT_EQ(host.setup.channelEditorSpeed, 1);
    EXPECT_EQ(Strip(3).SpeedAcceleration(), SpinAccelTables[2]);
}

// RefreshStripLabels marks the page edited for an unnamed strip whose "*" levels have gone, and
// for nothing else.
TEST_P(StripsWindow, OnlyAnUnnamedStripWhoseLevelsWentMarksThePageEdited)
{
    struct Row {
        const char* what;
        const char* name;
        bool levelsBefore;
        bool levelsAfter;
        bool edited;
        const char* label;
    };
    const Row rows[] = {
        {"unnamed, levels removed in the grid", "", true, false, true, ""},
        {"unnamed, levels kept", "", true, true, false, "*"},
        {"unnamed, levels set in the grid", "", false, true, false, "*"},
        {"named, levels removed", "Front", true, false, false, "Fro"},
        {"unnamed and empty", "", false, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host.pageStates.clear();
        host.modified = 0;
        core->bank->Strip(5).ClearSlot();
        LoadSlot(5, LevelSlot(row.name, 9, row.levelsBefore ? 200 : 0));
        panel->RefreshStripLabels();
        panel->RedrawMarkedStrips();  // the clear's own page mark taken now
        host.pageStates.clear();
        host.modified = 0;
        {
            // The channel grid's edit, between two ticks.
            TransportAccess access(core->transport->Guard());
            core->live->subMasterLayers[5].source[8] = row.levelsAfter ? 90 : 0;
        }
        panel->RefreshStripLabels();
        EXPECT_EQ(!host.pageStates.empty() && host.pageStates.back() == SUBPAGE_EDITED, row.edited);
        EXPECT_EQ(host.modified, row.edited ? 1 : 0);
        EXPECT_EQ(Strip(5).NameLabel()->GetLabel().ToStdString(), row.label);
    }
}

// A cue's actions from the tick's thread run on the user-interface thread: strip 9 loads page 2's
// slot 3, strip 1 is cleared, and the page header shows the cue's change.
TEST_P(StripsWindow, CueActionsFromTheTickRunOnTheInterfaceThread)
{
    core->pages[2].slots[3] = LevelSlot("Chase", 10, 255);
    LoadSlot(0, LevelSlot("One", 1, 255));
    CueRecord cue{};
    cue.autoSubMask = 0x3;
    cue.autoSubActions[0] = {2, static_cast<uint8_t>(8 * 16 + 3), 1};  // Load
    cue.autoSubActions[1] = {0, 0, 6};                                 // Clear
    std::thread tick([&] { CSubMasterXMainView::CueActionsHook(panel, cue); });
    tick.join();
    ASSERT_TRUE(WaitFor([&] { return std::strncmp(Strip(8).View().name, "Chase", 5) == 0; }));
    EXPECT_TRUE(WaitFor([&] { return Strip(0).View().name[0] == 'S'; }));  // its default name back
    EXPECT_EQ(core->StripSource(0, 1), 0);
    EXPECT_EQ(core->StripSource(8, 10), 255);
    ASSERT_FALSE(host.pageStates.empty());
    EXPECT_EQ(host.pageStates.back(), SUBPAGE_CUE_CHANGED);
}

// A page name of 19 characters, the longest a page holds, in a header narrower than it: cut at
// its end with an ellipsis, inside the header; a short name stays whole.
TEST_P(StripsWindow, ANineteenCharacterNameEndsInAnEllipsis)
{
    const wxString name = "Scene Deux Acte III";
    ASSERT_EQ(name.length(), 19u);
    wxBitmap bitmap(200, 20, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(MakeListFont());
    const int width = dc.GetTextExtent(name).x * 2 / 3;
    const wxString shown = EllipsizedToWidth(dc, name, width);
    EXPECT_LT(shown.length(), name.length());
    EXPECT_TRUE(shown.EndsWith("...")) << shown.ToStdString();
    EXPECT_TRUE(name.StartsWith(shown.Left(shown.length() - 3)));
    EXPECT_LE(dc.GetTextExtent(shown).x, width);
    EXPECT_EQ(EllipsizedToWidth(dc, "A", width), "A");
    // Drawn centred: no ink outside the rectangle.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    const wxRect rect(20, 2, width, 16);
    DrawCentredWithEndEllipsis(dc, name, rect);
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    int inkLeft = 200, inkRight = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.GetRed(x, y) > 0x40) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    EXPECT_GE(inkLeft, rect.GetLeft());
    EXPECT_LE(inkRight, rect.GetRight());
}

INSTANTIATE_TEST_SUITE_P(EveryClass, StripsWindow, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// A strip's popup run by a real right click on its header. Each dialog the strip opens is handed
// to the step of its template, once, inside the dialog's modal loop; the steps drive it by real
// input. A dialog without a step is left with Escape.
class StripPopup : public StripsWindow {
protected:
    using Step = std::function<void(ui::TemplateDialog&)>;
    std::map<int, Step> steps;
    std::vector<int> shown;
    std::thread menuKeys;
    std::atomic<bool> menuDone{false};

    void TearDown() override
    {
        JoinMenuKeys();
        StripsWindow::TearDown();
    }
    void JoinMenuKeys()
    {
        menuDone.store(true);
        if (menuKeys.joinable())
            menuKeys.join();
    }
    // True once the popup and what it opened have ended (the strip asks for the editor's refresh).
    bool RunPopup(int strip)
    {
        CSubMasterX& target = Strip(strip);
        target.whenDialogShown = [this](ui::TemplateDialog& dialog, int templateId) {
            shown.push_back(templateId);
            Xdo("windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)));
            ui::PumpEvents(20);
            const auto step = steps.find(templateId);
            if (step == steps.end()) {
                Xdo("key Escape");
                return;
            }
            const Step run = step->second;
            steps.erase(step);
            run(dialog);
        };
        host.posts.clear();
        const wxRect r = target.Header()->GetScreenRect();
        const std::size_t before = shown.size();
        auto clicked = std::chrono::steady_clock::now();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        // Right after an earlier popup the toolkit can lose a click on a header that stood under
        // the pointer all along; one that opened nothing within a few seconds is clicked again.
        const bool done = WaitFor([&] {
            if (host.Posted("64:0"))
                return true;
            if (shown.size() == before && std::chrono::steady_clock::now() - clicked > std::chrono::seconds(3)) {
                sim.MouseMove(r.x + r.width / 2 + 1, r.y + r.height / 2);
                sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
                ui::PumpEvents(40);
                sim.MouseClick(wxMOUSE_BTN_RIGHT);
                clicked = std::chrono::steady_clock::now();
            }
            return false;
        });
        target.whenDialogShown = nullptr;
        JoinMenuKeys();
        return done;
    }
    static void ClickOn(wxWindow* control, int clicks = 1)
    {
        const wxRect r = control->GetScreenRect();
        Xdo("mousemove " + At(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        Xdo("click --repeat " + std::to_string(clicks) + " --delay 60 1");
    }
    // A double click on a list's line, found by the list's own hit test.
    static void DoubleClickLine(wxListBox* list, int line)
    {
        for (int y = 1; y < list->GetClientSize().y; ++y)
            if (list->HitTest(wxPoint(4, y)) == line) {
                const wxPoint p = list->ClientToScreen(wxPoint(8, y + 2));
                Xdo("mousemove " + At(p));
                Xdo("click --repeat 2 --delay 60 1");
                return;
            }
        ADD_FAILURE() << "no line " << line;
    }
    // A field's whole text replaced by typing.
    static void TypeInto(wxWindow* field, const std::string& text)
    {
        ClickOn(field);
        Xdo("key ctrl+a BackSpace");
        Xdo("type --delay 20 '" + text + "'");
    }
    // "Load ..." clicked, and the menu's line (1 the first) chosen by keys once the menu is up.
    void ChooseLoad(ui::TemplateDialog& popup, int line)
    {
        menuDone.store(false);
        menuKeys = std::thread([this, line] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!menuDone.load() && !CPopupSubDialog::AnyLoadMenuOpen() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (!CPopupSubDialog::AnyLoadMenuOpen())
                return;
            std::string keys = "key";
            for (int i = 0; i < line; ++i)
                keys += " Down";
            Xdo(keys + " Return");
        });
        ClickOn(popup.Control(IDC_SUB_POPUP_LOAD));
    }
    static CPopupSubDialog& Popup(ui::TemplateDialog& dialog) { return dynamic_cast<CPopupSubDialog&>(dialog); }
    static wxSize CharSize(wxWindow& window)
    {
        wxClientDC dc(&window);
        dc.SetFont(MakeListFont());
        return dc.GetTextExtent("0");
    }
};

// Strip 3's popup, titled with its default name, stands above its header, its left a character
// left of the header's, in the popup colours; for a strip near the top of the screen it stands
// below the header. Escape changes nothing.
TEST_P(StripPopup, ThePopupStandsNextToTheHeaderInThePopupColours)
{
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high ? "near the top" : "lower down");
        frame->Move(10, high ? 0 : 600);
        ASSERT_TRUE(WaitFor([&] {
            const int y = frame->GetScreenRect().y;
            return high ? y < 300 : y >= 500;
        }));
        ui::PumpEvents(100);
        const wxRect header = Strip(2).Header()->GetScreenRect();
        wxRect popupRect;
        std::string caption, back;
        steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) {
            popupRect = dialog.GetScreenRect();
            caption = dialog.GetTitle().ToStdString();
            const wxSize character = CharSize(dialog);
            EXPECT_EQ(popupRect.x, header.x - character.x);
            // Between the name field and the Tin field, beside the Tin field: the dialog's own colour.
            wxWindow* name = dialog.Control(IDC_SUB_POPUP_NAME);
            wxWindow* tin = dialog.Control(IDC_SUB_POPUP_TIN);
            const wxPoint spot(
                (tin->GetScreenRect().GetRight() + dialog.Control(IDC_SUB_POPUP_AUTOSTART)->GetScreenRect().GetLeft()) /
                    2,
                (name->GetScreenRect().GetBottom() + tin->GetScreenRect().GetTop()) / 2);
            const std::string want = Ref(TheColorBrushTable().At(4, SCHEME_DIALOG).back);
            ui::testing::PumpUntil(
                [&] {
                    const wxImage shot =
                        ui::testing::GrabScreen(std::string("/tmp/brv-subpopup-") + GetParam().suffix + ".png");
                    back = shot.IsOk() ? Hex(wxColour(shot.GetRed(spot.x, spot.y), shot.GetGreen(spot.x, spot.y),
                                                      shot.GetBlue(spot.x, spot.y)))
                                       : "";
                    return back == want;
                },
                15000);
            EXPECT_EQ(back, want);
            Xdo("key Escape");
        };
        ASSERT_TRUE(RunPopup(2));
        EXPECT_EQ(caption, " Sub 3");
        if (high)
            EXPECT_GT(popupRect.GetTop(), header.GetBottom());
        else
            EXPECT_LT(popupRect.GetBottom(), header.GetTop());
        EXPECT_EQ(Strip(2).View().state, 0u);
        EXPECT_TRUE(host.pageStates.empty());
    }
}

// AutoStart checked gives both times the show's default crossfade, level 100 and Toggle; cleared,
// 0, 0, 0 and Flash. A Tin of "3599" flashes the field red and keeps the popup open; "3600" goes
// through with the name, the level and the state.
TEST_P(StripPopup, AutoStartFillsTheFieldsAndARefusedTimeKeepsThePopupOpen)
{
    std::vector<std::string> seen;
    bool flashed = false;
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) {
        CPopupSubDialog& popup = Popup(dialog);
        auto read = [&] {
            return std::to_string(popup.FadeInField()->GetIntValue()) + "," +
                   std::to_string(popup.FadeOutField()->GetIntValue()) + "," +
                   std::to_string(popup.LevelField()->GetIntValue()) + "," +
                   std::to_string(popup.ButtonModeList()->GetSelection());
        };
        ClickOn(popup.Check(IDC_SUB_POPUP_AUTOSTART));
        ui::testing::PumpUntil([&] { return popup.Check(IDC_SUB_POPUP_AUTOSTART)->GetValue(); }, 10000);
        seen.push_back(read());
        ClickOn(popup.Check(IDC_SUB_POPUP_AUTOSTART));
        ui::testing::PumpUntil([&] { return !popup.Check(IDC_SUB_POPUP_AUTOSTART)->GetValue(); }, 10000);
        seen.push_back(read());
        TypeInto(popup.NameField(), "Front");
        TypeInto(popup.LevelField(), "80");
        TypeInto(popup.FadeInField(), "3599");
        // The flash runs inside the click's handler: a one-shot timer, armed again by its handler,
        // watches the field's colour meanwhile.
        const wxColour red = ui::FromColorRef(0x0000E0);
        wxTimer watch;
        bool restored = false;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const bool isRed = popup.FadeInField()->GetBackgroundColour() == red;
            flashed = flashed || isRed;
            restored = flashed && !isRed;
            if (!restored)
                watch.StartOnce(5);
        });
        watch.StartOnce(5);
        ClickOn(popup.Control(IDC_SUB_POPUP_SET));
        ui::testing::PumpUntil([&] { return restored; }, 15000);
        watch.Stop();
        EXPECT_FALSE(popup.HasEnded());
        TypeInto(popup.FadeInField(), "3600");
        ClickOn(popup.Control(IDC_SUB_POPUP_SET));
    };
    ASSERT_TRUE(RunPopup(2));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "30,30,100,1");
    EXPECT_EQ(seen[1], "0,0,0,0");
    EXPECT_TRUE(flashed);
    const SubMasterStripView& view = Strip(2).View();
    EXPECT_STREQ(view.name, "Front");
    EXPECT_EQ(view.fadeInTicks, 21600);
    EXPECT_EQ(view.presetLevel, 80);
    EXPECT_EQ(view.state, 0u);
    ASSERT_FALSE(host.pageStates.empty());
    EXPECT_EQ(host.pageStates.back(), SUBPAGE_EDITED);
    EXPECT_EQ(host.modified, 1);
}

// A ninth name character cannot be typed; a double click on "Solo" applies the state alone: the
// typed name, time and level are dropped.
TEST_P(StripPopup, TheNameTakesEightCharactersAndSoloAppliesOnlyTheState)
{
    LoadSlot(4, LevelSlot("Back", 5, 255));
    std::string typed;
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) {
        CPopupSubDialog& popup = Popup(dialog);
        TypeInto(popup.NameField(), "ABCDEFGHI");
        ui::testing::PumpUntil([&] { return popup.NameField()->GetValue().length() >= 8; }, 10000);
        ui::PumpEvents(200);
        typed = popup.NameField()->GetValue().ToStdString();
        TypeInto(popup.LevelField(), "40");
        DoubleClickLine(popup.MixModeList(), 1);
    };
    ASSERT_TRUE(RunPopup(4));
    EXPECT_EQ(typed, "ABCDEFGH");
    const SubMasterStripView& view = Strip(4).View();
    EXPECT_EQ(view.state, uint32_t(SUBSTATE_SOLO));
    EXPECT_STREQ(view.name, "Back");
    EXPECT_EQ(view.presetLevel, 100);
}

// Load Cue of cue 12.5: the strip is named "12.5", its label reads "12.", and with the fader up
// channel 7 is at full.
TEST_P(StripPopup, LoadCueTakesTheCuesLevelsAndNumber)
{
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { ChooseLoad(dialog, 2); };
    steps[IDD_LOAD_CUE] = [&](ui::TemplateDialog& dialog) {
        if (wxWindow* list = dialog.Control(IDC_LOAD_CUE_LIST))
            ClickOn(list);
        Xdo("key Home Down Return");
    };
    ASSERT_TRUE(RunPopup(2));
    EXPECT_EQ(shown, (std::vector<int>{CPopupSubDialog::TEMPLATE_ID, IDD_LOAD_CUE}));
    ASSERT_TRUE(WaitFor([&] { return std::strcmp(Strip(2).View().name, "12.5") == 0; })) << Strip(2).View().name;
    EXPECT_EQ(Strip(2).NameLabel()->GetLabel(), "12.");
    EXPECT_EQ(core->StripSource(2, 7), 255);
    DragFader(2, 0);
    EXPECT_TRUE(WaitFor([&] { return core->Merged(7) == 255; })) << int(core->Merged(7));
}

// Load VSeq "Walk": Toggle, AutoStart and the sequence (0xC2), level 100, fade times of one tick.
TEST_P(StripPopup, LoadVSeqAttachesTheSequence)
{
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { ChooseLoad(dialog, 4); };
    steps[IDD_VSEQ_LOAD] = [&](ui::TemplateDialog&) { Xdo("key Return"); };
    ASSERT_TRUE(RunPopup(5));
    const SubMasterStripView& view = Strip(5).View();
    EXPECT_EQ(view.state, 0xC2u);
    EXPECT_STREQ(view.name, "Walk");
    EXPECT_EQ(view.presetLevel, 100);
    EXPECT_EQ(view.fadeInTicks, 1);
    EXPECT_EQ(view.fadeOutTicks, 1);
    EXPECT_EQ(view.buttonSequenceColours, 1);
}

// Load Effect ended with Cancel: the strip's running effect has stopped, its levels stay still.
TEST_P(StripPopup, LoadEffectCancelledLeavesTheEffectStopped)
{
    SubMasterSlot slot{};
    slot.state = SUBSTATE_EFFECT;
    slot.presetLevel = 100;
    LoadSlot(3, slot);
    DragFader(3, 0);
    ASSERT_TRUE(WaitFor([&] { return core->Merged(11) == 255; }));
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { ChooseLoad(dialog, 3); };
    ASSERT_TRUE(RunPopup(3));
    EXPECT_EQ(shown, (std::vector<int>{CPopupSubDialog::TEMPLATE_ID, IDD_EFFECTS_LIST}));
    EXPECT_EQ(Strip(3).View().effectRunning, 0);
    uint8_t before[3], after[3];
    for (int k = 0; k < 3; ++k)
        before[k] = core->StripSource(3, 10 + k);
    ASSERT_TRUE(TicksPass(30));
    for (int k = 0; k < 3; ++k)
        after[k] = core->StripSource(3, 10 + k);
    EXPECT_EQ(std::memcmp(before, after, 3), 0);
}

// Load SubContent of page 0 (no strips there): the error box, and the strip as it was.
TEST_P(StripPopup, LoadSubContentOfPageZeroShowsTheErrorBox)
{
    LoadSlot(6, LevelSlot("Keep", 2, 255));
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { ChooseLoad(dialog, 5); };
    steps[CSubContentDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { dialog.PostCommand(ui::IDOK); };
    ASSERT_TRUE(RunPopup(6));
    EXPECT_EQ(RecordingHost::ErrorBoxes(), std::vector<std::string>{"box:error:\nErreur de chargement de SubMaster."});
    EXPECT_STREQ(Strip(6).View().name, "Keep");
    EXPECT_EQ(core->StripSource(6, 2), 255);
}

// Load View at the stage takes the levels on stage (here strip 1's channel 1 at full) with the
// typed name; Clear SubMaster then empties the strip.
TEST_P(StripPopup, LoadViewTakesTheStageAndClearEmptiesTheStrip)
{
    LoadSlot(0, LevelSlot("One", 1, 255));
    DragFader(0, 0);
    ASSERT_TRUE(WaitFor([&] { return core->Merged(1) == 255; }));
    {
        TransportAccess access(core->transport->Guard());
        SelectLiveEditTarget(*core->live, EDIT_TARGET_STAGE, 0);
    }
    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) {
        TypeInto(Popup(dialog).NameField(), "View");
        ChooseLoad(dialog, 1);
    };
    ASSERT_TRUE(RunPopup(7));
    EXPECT_STREQ(Strip(7).View().name, "View");
    EXPECT_EQ(core->StripSource(7, 1), 255);
    EXPECT_EQ(Strip(7).View().contentEdited, 1);

    steps[CPopupSubDialog::TEMPLATE_ID] = [&](ui::TemplateDialog& dialog) { ChooseLoad(dialog, 6); };
    ASSERT_TRUE(RunPopup(7));
    EXPECT_STREQ(Strip(7).View().name, "");
    EXPECT_EQ(Strip(7).View().state, 0u);
    EXPECT_EQ(core->StripSource(7, 1), 0);
}

// The strips' panel destroyed while a strip's popup is up (a show closed meanwhile): "Set Params"
// then ends the popup, and nothing reaches the strip's model.
TEST_P(StripPopup, AStripGoneWhileItsPopupIsUpTakesNothing)
{
    LoadSlot(3, LevelSlot("Keep", 4, 255));
    bool ran = false;
    Strip(3).whenDialogShown = [&](ui::TemplateDialog& dialog, int) {
        ran = true;
        CPopupSubDialog& popup = Popup(dialog);
        delete panel;
        panel = nullptr;
        TypeInto(popup.NameField(), "Gone");
        ClickOn(popup.Control(IDC_SUB_POPUP_SET));
    };
    const wxRect r = Strip(3).Header()->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    ui::PumpEvents(40);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return ran && ui::RunningModalLoops() == 0; }));
    SubMasterStripView view{};
    core->bank->Strip(3).ReadView(view);
    EXPECT_STREQ(view.name, "Keep");
    EXPECT_TRUE(host.pageStates.empty());
    EXPECT_EQ(host.modified, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, StripPopup, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// --- without a window ------------------------------------------------------------------------

TEST(StripHeaderText, TheLevelReadsFFAtFullTwoDigitsBelowAndNothingAtZero)
{
    char text[4];
    EXPECT_STREQ(SubHeaderLevelText(100, text), "FF");
    EXPECT_STREQ(SubHeaderLevelText(60, text), "60");
    EXPECT_STREQ(SubHeaderLevelText(5, text), "05");
    EXPECT_STREQ(SubHeaderLevelText(0, text), "");
}

// The popup's place: above the header by its height and a character, a character to the left;
// below the header when it would reach the desktop's top.
TEST(SubPopupPlace, AboveTheHeaderUnlessThatReachesTheTop)
{
    const wxSize character(8, 13);
    struct Case {
        wxRect header;
        int height;
        wxPoint want;
    };
    const Case cases[] = {
        {wxRect(100, 500, 40, 20), 200, wxPoint(92, 287)},
        {wxRect(100, 213, 40, 20), 200, wxPoint(92, 246)},  // top would be 0: below
        {wxRect(100, 214, 40, 20), 200, wxPoint(92, 1)},
        {wxRect(0, 10, 40, 20), 200, wxPoint(-8, 43)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubPopupPlacement(c.header, character, c.height, 0), c.want) << c.header.y;
}

TEST(SubPopupMenu, EachLoadCommandHasItsAction)
{
    const std::pair<int, int> table[] = {
        {ID_SUBPOPUP_LOAD_VIEW, SUBPOPUP_LOAD_VIEW},
        {ID_SUBPOPUP_LOAD_CUE, SUBPOPUP_LOAD_CUE},
        {ID_SUBPOPUP_LOAD_EFFECT, SUBPOPUP_LOAD_EFFECT},
        {ID_SUBPOPUP_LOAD_VSEQ, SUBPOPUP_LOAD_VSEQ},
        {ID_SUBPOPUP_LOAD_CONTENT, SUBPOPUP_LOAD_CONTENT},
        {ID_SUBPOPUP_CLEAR, SUBPOPUP_CLEAR},
        {0, SUBPOPUP_NONE},
        {32873, SUBPOPUP_NONE},
    };
    for (auto [command, action] : table)
        EXPECT_EQ(SubPopupActionOfCommand(command), action) << command;
}

// The popup colours: the seven control kinds take the popup scheme's seven entries in table order
// 28 to 34 (button, dialog, edit, list box, message box, scroll bar, static).
TEST(PopupColours, EachKindTakesItsEntryOfThePopupScheme)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    const std::pair<int, int> kinds[] = {
        {ui::CTLCOLOR_BTN, 28},    {ui::CTLCOLOR_DLG, 29},       {ui::CTLCOLOR_EDIT, 30},   {ui::CTLCOLOR_LISTBOX, 31},
        {ui::CTLCOLOR_MSGBOX, 32}, {ui::CTLCOLOR_SCROLLBAR, 33}, {ui::CTLCOLOR_STATIC, 34},
    };
    for (auto [kind, entry] : kinds) {
        ui::CtlColors colors;
        ASSERT_TRUE(SetPopupCtlColor(colors, kind)) << kind;
        EXPECT_EQ(colors.back, ui::FromColorRef(TheColorBrushTable().Entry(entry).back)) << kind;
        EXPECT_EQ(colors.text, ui::FromColorRef(TheColorBrushTable().Entry(entry).text)) << kind;
    }
    ui::CtlColors colors;
    EXPECT_FALSE(SetPopupCtlColor(colors, 7));
}

}  // namespace
