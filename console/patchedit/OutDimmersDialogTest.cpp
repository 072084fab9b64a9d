// The Outputs / Dimmers window as an operator meets it: commands typed into its level field and
// buttons clicked through the X server, the wheel and the spin's speed menu, the override levels
// the playback sends meanwhile, the grid's colours on screen in each screen pack, and what the
// closing leaves behind (the override off, the thread gone, the keys and auto-save back).
#include "console/patchedit/OutDimmersDialog.h"

#include <dirent.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/UiWait.h"
#include "console/patchedit/OutDimmerView.h"
#include "console/patchedit/testsupport/PatchWindowFixture.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/setup/PatchTestFixture.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;
using Clock = std::chrono::steady_clock;
using Script = screentest::ModalScript;
using patch_test::Focus;

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

bool Wait(const std::function<bool()>& done, int ms = 3000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until && !done())
        ui::PumpEvents(20);
    return done();
}

// The pack of this run: the own-screen runs name their class's, else the smallest.
PackCase PackOfRun()
{
    if (const char* suffix = screentest::OwnScreenClassName())
        for (const PackCase& c : kPackCases)
            if (std::string(c.suffix) == suffix)
                return c;
    return kPackCases[0];
}

// The main dialog as the window sees it: a window that keeps the sub-codes posted to it.
class MainDialogStandIn : public wxFrame {
public:
    MainDialogStandIn() : wxFrame(nullptr, wxID_ANY, "main")
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                posted.emplace_back(event.WParam(), event.LParam());
        });
    }
    std::vector<std::pair<uint64_t, int64_t>> posted;
};

class OutDimmersWindow : public patch_test::PatchWindowFixture {
protected:
    OutDimmersWindow() { packCase = PackOfRun(); }
    void SetUp() override
    {
        PatchWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
            live->outputFrame[i] = static_cast<uint8_t>(i * 7);
        show.patch[40].maxLevel = 128;  // output 41
        show.patch[41].curve = 2;       // output 42
        show.setup.defaultLevel = 179;
        show.setup.defaultLevelStep = 13;
        main = new MainDialogStandIn();
        setting.targets = targets;
        setting.autoSaveArmed = &autoSaveArmed;
        setting.autoSaveEnabled = 1;
        setting.programSetup = &programSetup;
        setting.mainDialog = ui::HandleOf(main);
        setting.ticksRun = &ticks;
        // The console's display refresh after each tick, at its default period.
        tick.SetCallback([this] {
            ticks.fetch_add(1);
            SignalOutDimmerRefresh();
        });
        tick.StartEvery(25);
    }
    void TearDown() override
    {
        tick.Stop();
        if (main)
            main->Destroy();
        PatchWindowFixture::TearDown();
    }
    bool Open(COutDimmersDialog& dialog)
    {
        return dialog.CreateFromTemplate(nullptr, pack, dialogIds[COutDimmersDialog::TEMPLATE_ENTRY]);
    }
    uint8_t Override(int output) const { return live->outputOverrideLevels[output - 1]; }

    std::atomic<uint64_t> ticks{0};
    ui::CallbackTimer tick;
    ProgramSetup2035 programSetup{};
    MainDialogStandIn* main = nullptr;
    OutDimmersSetting setting;
};

// Types keys into the level field; true once the window heard them, else the field is emptied
// for another try (a key may come before the field has the focus).
bool Type(COutDimmersDialog& dialog, const std::string& keys, const std::function<bool()>& heard)
{
    Focus(dialog);
    dialog.LevelField()->SetFocus();
    dialog.LevelField()->ChangeValue("");
    ui::PumpEvents(20);
    wxUIActionSimulator().Text(keys.c_str());
    if (Wait(heard))
        return true;
    dialog.LevelField()->ChangeValue("");
    return false;
}

bool PressKey(COutDimmersDialog& dialog, int key, const std::function<bool()>& heard)
{
    Focus(dialog);
    dialog.LevelField()->SetFocus();
    ui::PumpEvents(20);
    wxUIActionSimulator().Char(key);
    return Wait(heard);
}

void MoveTo(const wxPoint& onScreen)
{
    wxUIActionSimulator sim;
    sim.MouseMove(onScreen);
    ui::PumpEvents(30);
}

bool Click(COutDimmersDialog& dialog, int id, const std::function<bool()>& landed)
{
    Focus(dialog);
    MoveTo(dialog.Control(id)->GetScreenRect().GetPosition() + wxPoint(6, 6));
    wxUIActionSimulator().MouseClick();
    return Wait(landed);
}

bool ClickCell(COutDimmersDialog& dialog, int place, int button, const std::function<bool()>& landed)
{
    CQZNXOutDimmerView& grid = *dialog.Grid();
    Focus(dialog);
    MoveTo(grid.ClientToScreen(grid.CellFrame(place).GetTopLeft() + wxPoint(2, 2)));
    wxUIActionSimulator().MouseClick(button);
    return Wait(landed);
}

// A wheel notch over the level field, Ctrl held when asked. The toolkit's single-line field takes
// no wheel from the X server, so the notch is handed to the field as the toolkit would hand it.
bool Wheel(COutDimmersDialog& dialog, bool up, bool ctrl, const std::function<bool()>& landed)
{
    wxTextCtrl& field = *dialog.LevelField();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = up ? 120 : -120;
    wheel.m_wheelDelta = 120;
    wheel.m_controlDown = ctrl;
    wheel.SetEventObject(&field);
    field.GetEventHandler()->ProcessEvent(wheel);
    return Wait(landed);
}

// A colour (0xRRGGBB) looked for anywhere in a rectangle of a window's client area.
struct ScreenProbe {
    wxRect client;
    uint32_t rgb = 0;
    bool seen = false;
};

// Looks at the screen until every probe's colour shows in its rectangle (bounded), as the X server
// may not have shown the last paint; one screenshot serves every probe not yet seen, since a
// whole-screen shot is slow under a thread check on a loaded machine.
void LookForColours(wxWindow& window, std::vector<ScreenProbe>& probes)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-outdimm-shot-" + std::to_string(getpid()) + ".png")).string();
    const auto allSeen = [&] {
        return std::all_of(probes.begin(), probes.end(), [](const ScreenProbe& probe) { return probe.seen; });
    };
    for (int attempt = 0; attempt < 50 && !allSeen(); ++attempt) {
        window.Update();
        ui::PumpEvents(40);
        if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
            return;
        const wxImage shot(file, wxBITMAP_TYPE_PNG);
        std::filesystem::remove(file);
        if (!shot.IsOk())
            continue;
        for (ScreenProbe& probe : probes) {
            const wxRect at(window.ClientToScreen(probe.client.GetTopLeft()), probe.client.GetSize());
            const wxColour wanted((probe.rgb >> 16) & 0xFF, (probe.rgb >> 8) & 0xFF, probe.rgb & 0xFF);
            for (int y = at.y; y < at.GetBottom() + 1 && !probe.seen; ++y)
                for (int x = at.x; x < at.GetRight() + 1 && !probe.seen; ++x)
                    probe.seen = shot.GetRed(x, y) == wanted.Red() && shot.GetGreen(x, y) == wanted.Green() &&
                                 shot.GetBlue(x, y) == wanted.Blue();
        }
    }
}

TEST_F(OutDimmersWindow, CommandsAndButtonsSetTheSelectedOutputsOverride)
{
    uint8_t frameAtOpening[DMX_FRAME_OUTPUTS];
    std::memcpy(frameAtOpening, live->outputFrame, sizeof frameAtOpening);
    COutDimmersDialog dialog(setting);
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(autoSaveArmed.load(), 0);
    EXPECT_EQ(live->outputOverrideOn.load(), 1);
    EXPECT_EQ(std::memcmp(live->outputOverrideLevels, frameAtOpening, DMX_FRAME_OUTPUTS), 0);
    EXPECT_TRUE(dialog.Refresh().Running());

    bool keysWhileOpen = true;
    const auto selected = [&](int output) {
        return [&dialog, output] { return dialog.Model().Selected() == output - 1; };
    };
    const auto level = [&](int output, int value) {
        return [this, output, value] { return Override(output) == value; };
    };
    const auto flashed = [&](int before) { return [&dialog, before] { return dialog.Flashes() > before; }; };
    int flashes = 0;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
                    keysWhileOpen = app && app->ConsoleKeysEnabled();
                });
    script.Then([] { return true; }, [&] { return Type(dialog, "40*", selected(40)); });
    script.Then([] { return true; }, [&] { return Click(dialog, IDC_OUT_DIMM_FULL, level(40, 255)); });
    // The maximum level caps a test level; a relay curve sends nothing or its maximum.
    script.Then([] { return true; }, [&] { return Type(dialog, "41*", selected(41)); });
    script.Then([] { return true; }, [&] { return Click(dialog, IDC_OUT_DIMM_FULL, level(41, 128)); });
    script.Then([] { return true; }, [&] { return Type(dialog, "42*", selected(42)); });
    script.Then([] { return true; },
                [&] { return Click(dialog, IDC_OUT_DIMM_HALF, level(42, show.curves[2].levels[128])); });
    script.Then([] { return true; }, [&] { return Type(dialog, "40*", selected(40)); });
    script.Then([] { return true; }, [&] { return Click(dialog, IDC_OUT_DIMM_ZERO, level(40, 0)); });
    // Typed and sent by Enter; the field keeps the level being typed until then.
    script.Then([] { return true; },
                [&] { return Type(dialog, "77", [&] { return dialog.LevelField()->GetValue() == "77"; }); });
    script.Then([] { return true; }, [&] { return PressKey(dialog, WXK_RETURN, level(40, 77)); });
    script.Then([] { return true; }, [&] { return Click(dialog, IDC_OUT_DIMM_ZERO, level(40, 0)); });
    script.Then([] { return true; }, [&] { return Wheel(dialog, true, false, level(40, 13)); });
    script.Then([] { return true; }, [&] { return Wheel(dialog, true, true, level(40, 15)); });
    // Def sends the default level and remembers the field; Prev sends it back.
    script.Then([] { return true; }, [&] { return Click(dialog, IDC_OUT_DIMM_DEFAULT, level(40, 179)); });
    script.Then([] { return true; }, [&] { EXPECT_EQ(dialog.Control(IDC_OUT_DIMM_DEFAULT)->GetLabel(), "Prev"); });
    script.Then([] { return true; }, [&] { return ClickCell(dialog, 5, wxMOUSE_BTN_RIGHT, level(40, 15)); });
    // A number past 32 bits is no level; one past the grid selects and patches nothing.
    script.Then([] { return true; },
                [&] {
                    flashes = dialog.Flashes();
                    return Type(dialog, "4294967301", [&] { return dialog.LevelField()->GetValue() == "4294967301"; });
                });
    script.Then([] { return true; }, [&] { return PressKey(dialog, WXK_RETURN, flashed(flashes)); });
    script.Then([] { return true; },
                [&] {
                    flashes = dialog.Flashes();
                    return Type(dialog, "513*", flashed(flashes));
                });
    script.Then([] { return true; },
                [&] {
                    flashes = dialog.Flashes();
                    return Type(dialog, "600C", flashed(flashes));
                });
    // "12C" patches output 40 to channel 12 and holds the override over the change.
    script.Then(
        [] { return true; },
        [&] { return Type(dialog, "12C", [&] { return show.patch[39].channel == 12 && !dialog.Reloading(); }); });
    script.Then([] { return true; },
                [&] { return Type(dialog, "0C", [&] { return show.patch[39].channel == 0 && !dialog.Reloading(); }); });
    // A left click selects the cell's output.
    script.Then([] { return true; }, [&] { return ClickCell(dialog, 6, wxMOUSE_BTN_LEFT, selected(7)); });
    script.Then([] { return true; },
                [&] { return PressKey(dialog, WXK_PAGEDOWN, [&] { return dialog.Model().Page() == 128; }); });
    script.Then([] { return true; },
                [&] { return PressKey(dialog, WXK_PAGEUP, [&] { return dialog.Model().Page() == 0; }); });
    int threadsOpen = 0;
    script.Then([] { return true; }, [&] { threadsOpen = ThreadCount(); });
    script.Then([] { return true; }, [&] { return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); }); });
    // Some twenty steps of real input: under the thread check on a loaded machine they take more
    // than the usual minute.
    script.Start(dialog, 480000);
    dialog.RunModal();
    script.Stop();

    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(dialog.Flashes(), flashes + 1);
    EXPECT_EQ(show.patch[39].channel, 0);
    EXPECT_EQ(live->outputOverrideOn.load(), 0);
    EXPECT_FALSE(dialog.Refresh().Running());
    // The refresh thread is gone from the task list (the toolkit's own threads may have come).
    EXPECT_TRUE(Wait([&] { return ThreadCount() == threadsOpen - 1; })) << ThreadCount() << " " << threadsOpen;
    EXPECT_EQ(autoSaveArmed.load(), 1);
    EXPECT_EQ(OutDimmerSelectedOf(show.setup), 6);
    EXPECT_EQ(show.modified.load(), 1);
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    EXPECT_TRUE(app && app->ConsoleKeysEnabled());
}

TEST_F(OutDimmersWindow, AClosingWithoutAPatchChangeKeepsTheModifiedFlagAndTheRememberedOutput)
{
    SetOutDimmerSelected(show.setup, 299);
    COutDimmersDialog dialog(setting);
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(dialog.Model().Selected(), 299);
    EXPECT_EQ(dialog.Model().Page(), 256);
    EXPECT_EQ(dialog.LevelField()->GetValue(), std::to_string(live->outputFrame[299]));
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] { return Click(dialog, IDC_OUT_DIMM_FULL, [&] { return Override(300) == 255; }); });
    script.Then([] { return true; }, [&] { return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); }); });
    script.Start(dialog, 480000);
    dialog.RunModal();
    script.Stop();
    EXPECT_EQ(show.modified.load(), 0);
    EXPECT_EQ(OutDimmerSelectedOf(show.setup), 299);
}

// "Fast" from the spin's right-click menu: this window's speed byte alone, the main dialog told
// (768, lParam 1), and the next opening takes the fast table.
TEST_F(OutDimmersWindow, TheSpeedMenuStoresFastAndTheNextOpeningUsesIt)
{
    programSetup.channelEditorSpeed = 1;
    programSetup.effectSubmasterSpeed = 2;
    programSetup.reserved3439[0] = 1;
    {
        COutDimmersDialog dialog(setting);
        ASSERT_TRUE(Open(dialog));
        EXPECT_EQ(dialog.SpinAcceleration(), SpinAccelTables[SPIN_SPEED_SLOW]);
        Script script;
        // The menu runs its own loop from the window's handler: the next steps come from there.
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] {
                        CNXSpinButtonCtrl& spin = *dialog.Spin();
                        Focus(dialog);
                        MoveTo(spin.GetScreenRect().GetPosition() + wxPoint(3, 3));
                        wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT);
                    });
        script.Then([&] { return dialog.SpeedMenuOpen(); },
                    [&] {
                        ui::PumpEvents(100);
                        std::system("xdotool key --delay 80 Down Down Down Return 2>/dev/null");
                    });
        script.Then([&] { return !dialog.SpeedMenuOpen(); }, [] {});
        script.Then([] { return true; },
                    [&] { return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); }); });
        script.Start(dialog, 480000);
        dialog.RunModal();
        script.Stop();
    }
    EXPECT_EQ(programSetup.outputsViewSpeed, SPIN_SPEED_FAST);
    EXPECT_EQ(programSetup.channelEditorSpeed, 1);
    EXPECT_EQ(programSetup.effectSubmasterSpeed, 2);
    EXPECT_EQ(programSetup.reserved3439[0], 1);
    ASSERT_TRUE(Wait([&] { return !main->posted.empty(); }));
    EXPECT_EQ(main->posted.back(), std::make_pair(uint64_t(CONSOLE_CMD_SETUP_CHANGED), int64_t(1)));
    COutDimmersDialog again(setting);
    ASSERT_TRUE(Open(again));
    EXPECT_EQ(again.SpinAcceleration(), SpinAccelTables[SPIN_SPEED_FAST]);
    again.RunCommand(ui::IDCANCEL);
}

// A patch change from the window pauses the override until the playback has computed a frame
// with the new patch: at the default tick and at a tick a second, output 40 patched to channel 12
// is reloaded with channel 12's level, never with the frame of the old patch.
TEST_F(OutDimmersWindow, APatchChangeReloadsTheOverrideFromAFrameOfTheNewPatch)
{
    tick.Stop();
    // The playback as the window meets it: each tick, every output from its channel's level.
    const auto channelLevel = [](int channel) { return static_cast<uint8_t>(channel > 0 ? 300 - channel : 0); };
    ui::CallbackTimer playback([&] {
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
            live->outputFrame[i] = channelLevel(show.patch[i].channel);
        ticks.fetch_add(1);
        SignalOutDimmerRefresh();
    });
    for (const int periodMs : {25, 1000}) {
        SCOPED_TRACE(periodMs);
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
            show.patch[i].channel = static_cast<int16_t>(i + 1);
        playback.Notify();
        playback.StartEvery(periodMs);
        COutDimmersDialog dialog(setting);
        ASSERT_TRUE(Open(dialog));
        Script script;
        script.Then([&] { return dialog.IsShownOnScreen(); },
                    [&] { return Type(dialog, "40*", [&] { return dialog.Model().Selected() == 39; }); });
        script.Then(
            [] { return true; },
            [&] { return Type(dialog, "12C", [&] { return show.patch[39].channel == 12 && !dialog.Reloading(); }); });
        script.Then([] { return true; },
                    [&] { return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); }); });
        script.Start(dialog, 480000);
        dialog.RunModal();
        script.Stop();
        playback.Stop();
        EXPECT_EQ(show.patch[39].channel, 12);
        EXPECT_EQ(int(Override(40)), int(channelLevel(12)));
    }
}

// The grid on screen, in the computed places of this run's pack: the selected output, a device
// output, patched and unpatched outputs, and the texts of the selected cell.
// A console that plays nothing runs no display refresh: the window's first page and a page
// change still show at once.
TEST_F(OutDimmersWindow, AnIdleConsoleShowsTheFirstPageAndEachPageChange)
{
    tick.Stop();
    COutDimmersDialog dialog(setting);
    ASSERT_TRUE(Open(dialog));
    bool first = false, next = false;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    first = Wait([&] { return dialog.Grid()->Shown().cells[0].output == 1; });
                    return true;
                });
    script.Then([] { return true; },
                [&] {
                    return Click(dialog, IDC_OUT_DIMM_PAGE_FORWARD,
                                 [&] { return dialog.Grid()->Shown().cells[0].output == OUT_DIMMER_PAGE_CELLS + 1; });
                });
    script.Then([] { return true; },
                [&] {
                    next = true;
                    return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); });
                });
    script.Start(dialog, 480000);
    dialog.RunModal();
    script.Stop();
    EXPECT_TRUE(first) << "the first page never showed";
    EXPECT_TRUE(next) << "the next page never showed";
}

TEST_F(OutDimmersWindow, TheGridShowsEachKindOfOutputInItsColours)
{
    SetDevice(5, 100, 1);       // output 100 holds a device
    show.patch[2].channel = 0;  // output 3 unpatched
    COutDimmersDialog dialog(setting);
    ASSERT_TRUE(Open(dialog));
    bool selectedFill = false, numberText = false, levelText = false, device = false, patched = false, other = false,
         channelFill = false;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] { return ClickCell(dialog, 1, wxMOUSE_BTN_LEFT, [&] { return dialog.Model().Selected() == 1; }); });
    script.Then([] { return true; },
                [&] { return Click(dialog, IDC_OUT_DIMM_FULL, [&] { return Override(2) == 255; }); });
    script.Then(
        [] { return true; },
        [&] {
            CQZNXOutDimmerView& grid = *dialog.Grid();
            // The frame the refresh thread posted after the change, painted.
            if (!Wait([&] {
                    return grid.Shown().cells[1].level == 255 && grid.Shown().cells[1].colours.numberFill == 0x0000C0;
                }))
                return false;
            const auto corner = [&](int place) {
                return wxRect(grid.CellFrame(place).GetTopLeft() + wxPoint(1, 1), wxSize(1, 1));
            };
            const wxRect channel = grid.ChannelRect(2);
            std::vector<ScreenProbe> probes = {
                {corner(1), 0xC00000},
                {grid.NumberRect(1), 0xFFFF00},
                {grid.LevelRect(1), 0xFF0000},
                {corner(99), 0x8888D0},
                {corner(3), 0x707070},
                {corner(2), 0x404040},
                {wxRect(channel.GetTopLeft() + wxPoint(channel.width / 2, channel.height / 2), wxSize(1, 1)), 0x000080},
            };
            LookForColours(grid, probes);
            selectedFill = probes[0].seen;
            numberText = probes[1].seen;
            levelText = probes[2].seen;
            device = probes[3].seen;
            patched = probes[4].seen;
            other = probes[5].seen;
            channelFill = probes[6].seen;
            return true;
        });
    script.Then([] { return true; }, [&] { return PressKey(dialog, WXK_ESCAPE, [&] { return dialog.HasEnded(); }); });
    // Screenshots of a whole screen in one step: under the thread check on a loaded machine they
    // take more than the usual minute.
    script.Start(dialog, 480000);
    dialog.RunModal();
    script.Stop();
    EXPECT_TRUE(selectedFill);
    EXPECT_TRUE(numberText);
    EXPECT_TRUE(levelText);
    EXPECT_TRUE(device);
    EXPECT_TRUE(patched);
    EXPECT_TRUE(other);
    EXPECT_TRUE(channelFill);
}

// The same grid on each screen size, with the pack of that size's class.
TEST_F(OutDimmersWindow, TheGridShowsItsColoursOnEachScreenSize)
{
    screentest::RunOnEachOwnScreen(
        [](const screentest::OwnScreenClass&) { return "OutDimmersWindow.TheGridShowsEachKindOfOutputInItsColours"; });
}

// Fifty openings and closings while the refresh ticks leave no window, drawing object or thread.
TEST_F(OutDimmersWindow, FiftyOpeningsLeaveNothingBehind)
{
    {
        COutDimmersDialog first(setting);
        ASSERT_TRUE(Open(first));
        first.RunCommand(ui::IDCANCEL);
    }
    ui::PumpEvents(50);
    const size_t windows = wxTopLevelWindows.GetCount();
    const size_t drawing = ui::LiveDrawingObjects();
    const int threads = ThreadCount();
    for (int k = 0; k < 50; ++k) {
        COutDimmersDialog dialog(setting);
        ASSERT_TRUE(Open(dialog));
        ASSERT_TRUE(dialog.Refresh().Running());
        const uint64_t filled = dialog.Refresh().FramesFilled();
        ASSERT_TRUE(Wait([&] { return dialog.Refresh().FramesFilled() > filled; }));
        dialog.RunCommand(ui::IDCANCEL);
        EXPECT_FALSE(dialog.Refresh().Running());
        EXPECT_EQ(live->outputOverrideOn.load(), 0);
    }
    ui::PumpEvents(50);
    EXPECT_TRUE(Wait([&] { return wxTopLevelWindows.GetCount() == windows; })) << wxTopLevelWindows.GetCount();
    EXPECT_EQ(ui::LiveDrawingObjects(), drawing);
    EXPECT_TRUE(Wait([&] { return ThreadCount() == threads; })) << ThreadCount() << " " << threads;
}

}  // namespace
