// The installed console run to its main dialog on DrivexV, with an effect made in it as an operator
// makes one: "New ..." and a name typed, the channels clicked in the grid and taken, a step recorded
// at each of three cues, a time typed and pasted, Start and Stop, Record, the effects list opened.
// The engine's frames are read by `enginectl watch` beside the console. The show: a one-to-one
// patch, cues 1-3 of 0 s with channel 1, 2 and 3 at full, cue 4 dark, a device on channel 12.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"

#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::GoTo;
using consoletest::WaitFor;
using consoletest::Xdotool;

// The lit slot (1..3) of each frame from the `from`th on: 0 none, -1 several.
std::vector<int> LitFrom(const EngineWatch& watch, size_t from)
{
    std::vector<int> lit;
    const std::vector<std::vector<int>> frames = watch.Frames(3);
    for (size_t i = from; i < frames.size(); ++i) {
        int which = 0;
        for (int s = 0; s < 3; ++s)
            if (frames[i][s] == 255)
                which = which == 0 ? s + 1 : -1;
        lit.push_back(which);
    }
    return lit;
}

bool BuildEffectsFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || !builder.Patch(12, "PAR RGB", 300))
        return false;
    for (int n = 1; n <= 4; ++n) {
        builder.AddCue(static_cast<float>(n), 0);
        CueRecord& cue = builder.show.cues.load()[builder.show.cueCount.load() - 1];
        if (n <= 3)
            cue.levels[n - 1] = 255;
    }
    // Strip 3 of the main page holds channel 5 at full.
    SubMasterSlot& strip3 = builder.show.subMasterPages[builder.show.setup.currentSubMasterPage].slots[2];
    std::snprintf(strip3.name, sizeof strip3.name, "%s", "Five");
    strip3.levels[4] = 255;
    return true;
}

class EffectsRunTest : public consoletest::ShowAtStartConsoleTest<EffectsRunTest> {
public:
    static constexpr const char* MARK = "p16r";
    static constexpr const char* FOLDER = "bv effects";
    static constexpr const char* SHOW = "Effects";
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildEffectsFixture(builder); }
};

std::string EditorButton(int id)
{
    return "effect-editor:button:" + std::to_string(id) + ":";
}
std::string EditorCell(int row, int column)
{
    return "effect-editor:cell:" + std::to_string(row) + ":" + std::to_string(column) + ":";
}

// New, channels 1-3 from the grid, a step at each of cues 1-3, "1" typed into the first time and
// pasted into the others, cue 4, Start: the engine's frames light channels 1, 2 and 3 in turn, a
// second each; Stop holds the selected step; Record announces the effect; the list shows it.
TEST_F(EffectsRunTest, AnEffectMadeWithTheMouseAndKeysPlaysItsStepsAtTheEngineAndIsRecorded)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/effects-watch.out");
    ASSERT_TRUE(watch.Started());
    ASSERT_TRUE(GoTo(console, 1)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return !watch.Frames(3).empty() && watch.Frames(3).back()[0] == 255; }, 30000))
        << watch.Out();

    // "New ...": the chooser takes the name typed, and the editor opens.
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_NEW)) << console.Err();
    ASSERT_TRUE(consoletest::WaitForWindow("Add new effect \\.\\.\\.", 30000).has_value()) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync type --delay 50 'Chase'"));
    // Return pressed with the chooser focused, not sent at its window: the key closes the window,
    // and xdotool would fail on it between the press and the release, leaving Return held.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("effect-editor:open:").empty(); }, 30000)) << console.Err();
    EXPECT_TRUE(consoletest::WaitForWindow("Edit Effect - Chase", 10000).has_value());
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(EditorCell(3, 1)).has_value(); }, 10000)) << console.Err();
    // Without a window manager the stacking is the X server's: the editor is raised above the
    // desktop frame that the chooser's end presented, as a manager keeps an owned window.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));

    // Channels 1-3 clicked in the grid (Ctrl adds), taken by "Set EFF Channels".
    ASSERT_TRUE(console.ClickFor("cell-number:1:", "click 1", "grid:click:")) << console.Err();
    ASSERT_TRUE(console.ClickFor("cell-number:2:", "keydown ctrl click 1 keyup ctrl", "grid:click:"));
    ASSERT_TRUE(console.ClickFor("cell-number:3:", "keydown ctrl click 1 keyup ctrl", "grid:click:"));
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_SET_CHANNELS), "click 1", "effect-editor:channels:"))
        << console.Err();
    EXPECT_EQ(console.Lines("effect-editor:channels:").back(), "3");

    // A step at each of cues 1, 2, 3.
    for (int cue = 1; cue <= 3; ++cue) {
        if (cue > 1) {
            ASSERT_TRUE(GoTo(console, cue)) << console.Err();
        }
        ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_REC_STEP), "click 1", "effect-editor:rec:"))
            << console.Err();
        EXPECT_EQ(console.Lines("effect-editor:rec:").back(), std::to_string(cue - 1) + ":" + std::to_string(cue));
    }

    // "1" typed into the first time cell, pasted with the right button into the two others.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowfocus --sync"));
    ASSERT_TRUE(console.ClickFor(EditorCell(0, 1), "click --repeat 2 --delay 80 1", "effect-editor:time-editor:"))
        << console.Err();
    ASSERT_TRUE(Xdotool("key --clearmodifiers ctrl+a"));
    ASSERT_TRUE(Xdotool("type --delay 50 '1'"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("effect-editor:time:0:").empty(); }, 10000)) << console.Err();
    EXPECT_EQ(console.Lines("effect-editor:time:0:").back(), "10");
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(Xdotool("mousemove " + console.PlaceOf(EditorCell(row, 0))->Centre() + " click 1"));
        ASSERT_TRUE(console.ClickFor(EditorCell(row, 1), "click 3", "effect-editor:pasted:")) << console.Err();
        EXPECT_EQ(console.Lines("effect-editor:pasted:").back(), std::to_string(row) + ":10");
    }

    // Cue 4 dark, then Start: 1, 2, 3 in turn at the engine, ten frames each; the first step's
    // first frame falls before the first tick plays, so it shows nine.
    ASSERT_TRUE(GoTo(console, 4)) << console.Err();
    ASSERT_TRUE(
        WaitFor([&] { return !watch.Frames(3).empty() && watch.Frames(3).back() == std::vector<int>(3, 0); }, 30000))
        << watch.Out();
    const size_t beforeStart = watch.FrameCount();
    // Raised again: without a window manager the frame's redraw after the time editor stacks it
    // over the editor.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_START), "click 1", "effect-editor:start:"))
        << console.Err();
    EXPECT_EQ(console.Lines("effect-editor:start:").back(), "3");
    // The watch prints a frame when a slot changes: one line a step.
    ASSERT_TRUE(WaitFor([&] { return LitFrom(watch, beforeStart).size() >= 5; }, 30000)) << watch.Out();
    const std::vector<int> lit = LitFrom(watch, beforeStart);
    EXPECT_EQ(std::vector<int>(lit.begin(), lit.begin() + 5), (std::vector<int>{1, 2, 3, 1, 2})) << watch.Out();
    // Ten frames a step: the watch's frame times (ms) of the changes, 1 s apart.
    const std::vector<double> times = watch.TimesFrom(beforeStart);
    for (size_t i = 2; i < std::min<size_t>(times.size(), 5); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 1000.0, 150.0) << i << "\n" << watch.Out();

    // Stop: the effect ends; the selected row's step stays in the edit layer, the stage, so the
    // engine then holds one frame still.
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_STOP), "click 1", "effect-editor:stop"));
    size_t frames = watch.FrameCount();
    const bool still = WaitFor(
        [&] {
            const size_t now = watch.FrameCount();
            if (now != frames) {
                frames = now;
                return false;
            }
            return WaitFor([&] { return watch.FrameCount() != now; }, 1500) == false;
        },
        20000);
    EXPECT_TRUE(still) << watch.Out();
    const std::vector<int> held = watch.Frames(3).back();
    EXPECT_LE(std::count(held.begin(), held.end(), 255), 1) << watch.Out();

    // Record: the editor goes, 2560 is announced.
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_RECORD), "click 1", "effect-editor:closed"))
        << console.Err();
    EXPECT_TRUE(console.Has("effect-editor:recorded"));
    EXPECT_TRUE(WaitFor([&] { return !console.Lines("strips:2560:").empty(); }, 10000)) << console.Err();

    // "List ...": the effects list shows, Escape closes it and opens nothing.
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_LIST));
    ASSERT_TRUE(consoletest::WaitForWindow("Effects List", 20000).has_value()) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Effects List$' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Escape"));
    EXPECT_TRUE(WaitFor([] { return consoletest::ShownWindows("Effects List").empty(); }, 20000));
    EXPECT_EQ(console.Lines("effect-editor:open:").size(), 1u) << "the list chose nothing";

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// Clicks at the centre of the place on the first line starting with prefix.
bool ClickAt(const ConsoleSession& console, const std::string& prefix)
{
    const std::optional<consoletest::ScreenRect> place = console.PlaceOf(prefix);
    return place && Xdotool("mousemove " + place->Centre() + " click 1");
}

// With "Chk" on neither "New ..." nor "List ..." opens anything: "Chk" clicked off after them (the
// clicks are taken in order) gives the stage back, and no window came. Then strip 3 at 50 %: an
// effect editor opened and left with Escape records nothing and leaves the strip's level and the
// stage as they were.
TEST_F(EffectsRunTest, ChkBlocksTheEffectCommandsAndEscapeLeavesTheStripsAndTheStageAlone)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("strip-pause:0:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(console.MapEngine());
    ASSERT_TRUE(GoTo(console, 1)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Level(1) == 255; }, 30000)) << console.Level(1);

    ASSERT_TRUE(ClickAt(console, "header-check:71:"));
    ASSERT_TRUE(WaitFor([&] { return console.Level(1) == 0; }, 20000)) << "\"Chk\" on";
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_NEW));
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_LIST));
    ASSERT_TRUE(ClickAt(console, "header-check:71:"));
    ASSERT_TRUE(WaitFor([&] { return console.Level(1) == 255; }, 20000)) << "\"Chk\" off";
    EXPECT_TRUE(consoletest::ShownWindows("Add new effect").empty());
    EXPECT_TRUE(consoletest::ShownWindows("Effects List").empty());
    EXPECT_TRUE(console.Lines("effect-editor:open:").empty());

    // Strip 3 dragged to 50 %: channel 5 at 128.
    const std::optional<consoletest::ScreenRect> from = console.PlaceOf("strip-thumb:2:100:");
    const std::optional<consoletest::ScreenRect> to = console.PlaceOf("strip-thumb:2:50:");
    ASSERT_TRUE(from && to);
    const std::string x = std::to_string(from->x + from->width / 2);
    bool half = false;
    for (int attempt = 0; attempt < 5 && !half; ++attempt) {
        std::string drag = "mousemove " + x + " " + std::to_string(from->y) + " mousedown 1";
        for (int i = 1; i <= 6; ++i)
            drag += " sleep 0.03 mousemove " + x + " " + std::to_string(from->y + (to->y - from->y) * i / 6);
        Xdotool(drag + " sleep 0.03 mouseup 1");
        half = WaitFor([&] { return console.Level(5) == 128; }, 5000);
    }
    ASSERT_TRUE(half) << console.Level(5);

    // "New ...", "Chase", the editor; Escape: it closes without a record.
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_NEW)) << console.Err();
    ASSERT_TRUE(consoletest::WaitForWindow("Add new effect \\.\\.\\.", 30000).has_value()) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync type --delay 50 'Chase'"));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("effect-editor:open:").empty(); }, 30000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(EditorCell(3, 1)).has_value(); }, 10000)) << console.Err();
    EXPECT_EQ(console.Level(5), 128);
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise windowfocus --sync");
        Xdotool("key --clearmodifiers Escape");
        closed = WaitFor([&] { return console.Has("effect-editor:closed"); }, 5000);
    }
    ASSERT_TRUE(closed) << console.Err();
    EXPECT_FALSE(console.Has("effect-editor:recorded"));
    EXPECT_TRUE(console.Lines("strips:2560:").empty());
    EXPECT_TRUE(WaitFor([] { return consoletest::ShownWindows("Edit Effect - Chase").empty(); }, 20000));
    EXPECT_EQ(console.Level(5), 128);
    EXPECT_EQ(console.Level(1), 255);

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// The effect the next test records as an operator makes it: "Chase", channels 1-3 lit in turn, a
// second a step, mode and speed as a new effect has them.
EffectRecord RecordedChase()
{
    EffectRecord chase{};
    std::snprintf(chase.name, sizeof chase.name, "%s", "Chase");
    chase.stepCount = 3;
    chase.channelCount = 3;
    for (int k = 0; k < 3; ++k) {
        chase.channels[k] = static_cast<uint16_t>(k);
        chase.stepLevels[k][k] = 255;
        chase.stepTimes[k] = 10;
    }
    chase.mode = 0;
    chase.speed = 100;
    return chase;
}

constexpr int STORED_PAGE = 0;  // a page the strips do not play

// The fixture with four effects before the one recorded ("One" to "Four", each lighting a channel
// of its own), and on page 0 strip 5 storing the third, strip 6 the fourth.
bool BuildFourEffectsFixture(device_show::DeviceShowBuilder& builder)
{
    if (!BuildEffectsFixture(builder))
        return false;
    ShowObject& show = builder.show;
    const char* names[] = {"One", "Two", "Three", "Four"};
    for (int e = 0; e < 4; ++e) {
        EffectRecord& effect = show.effects[e];
        effect = EffectRecord{};
        std::snprintf(effect.name, sizeof effect.name, "%s", names[e]);
        effect.stepCount = 1;
        effect.channelCount = 1;
        effect.channels[0] = static_cast<uint16_t>(30 + e);
        effect.stepLevels[0][0] = 255;
        effect.stepTimes[0] = 5;
        effect.speed = 100;
    }
    show.effectCount.store(4);
    SubMasterSlot* slots = show.subMasterPages[STORED_PAGE].slots;
    for (int k : {4, 5}) {
        slots[k] = SubMasterSlot{};
        std::snprintf(slots[k].name, sizeof slots[k].name, "%s", k == 4 ? "Third" : "Fourth");
        slots[k].state = SUBSTATE_EFFECT;
        slots[k].contentNumber = static_cast<uint16_t>(k - 2);
        slots[k].presetLevel = 100;
    }
    return true;
}

using consoletest::AnswerBoxFor;

// A device among the channels is refused with its box and takes nothing; the effect then recorded
// is saved byte for byte as one built with its records; the third of five deleted from the list is
// announced to the strips, and the saved show holds four effects, the stored slot that named the
// fourth naming the third, the one that named the third emptied as a new strip is.
TEST_F(EffectsRunTest, ADeviceIsRefusedTheRecordedEffectIsSavedAsBuiltAndTheThirdOfFiveDeletedRenumbersTheSlots)
{
    device_show::DeviceShowBuilder fixture;
    ASSERT_TRUE(BuildFourEffectsFixture(fixture));
    const std::string showFile = consoletest::ShowAtStart(*site, fixture, "Effects", BREVANTOR_VERSION_TEXT);
    ASSERT_FALSE(showFile.empty());
    const std::string opened = consoletest::ReadAll(showFile);
    // The show as it should be saved after the record: the same show (its creation time too) with
    // the recorded effect fifth.
    fixture.show.effects[4] = RecordedChase();
    fixture.show.effectCount.store(5);
    const std::string expectedFolder = site->Root() + "/expected";
    fs::create_directories(expectedFolder);
    const std::string expectedFile = fixture.Write(expectedFolder, "Effects");
    ASSERT_FALSE(expectedFile.empty());

    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(console.MapEngine());
    ASSERT_TRUE(GoTo(console, 1)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Level(1) == 255; }, 30000)) << console.Level(1);

    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_NEW)) << console.Err();
    ASSERT_TRUE(consoletest::WaitForWindow("Add new effect \\.\\.\\.", 30000).has_value()) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync type --delay 50 'Chase'"));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Add new effect' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("effect-editor:open:").empty(); }, 30000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(EditorCell(3, 1)).has_value(); }, 10000)) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));

    // The device on 12 selected: "Set EFF Channels" warns and takes nothing.
    ASSERT_TRUE(console.ClickFor("cell-number:12:", "click 1", "grid:click:")) << console.Err();
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_SET_CHANNELS), "click 1", "box:warn:"))
        << console.Err();
    EXPECT_EQ(console.Lines("box:warn:").back(), "\\nDevices non support\xC3\xA9s dans les effets.");
    ASSERT_TRUE(AnswerBoxFor(console, "effect-editor:channels:")) << console.Err();
    EXPECT_EQ(console.Lines("effect-editor:channels:"), std::vector<std::string>{"refused"});

    // Channels 1-3 (a plain click drops 12), a step at each of cues 1-3, a second each.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));
    ASSERT_TRUE(console.ClickFor("cell-number:1:", "click 1", "grid:click:")) << console.Err();
    ASSERT_TRUE(console.ClickFor("cell-number:2:", "keydown ctrl click 1 keyup ctrl", "grid:click:"));
    ASSERT_TRUE(console.ClickFor("cell-number:3:", "keydown ctrl click 1 keyup ctrl", "grid:click:"));
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_SET_CHANNELS), "click 1", "effect-editor:channels:"))
        << console.Err();
    EXPECT_EQ(console.Lines("effect-editor:channels:").back(), "3");
    for (int cue = 1; cue <= 3; ++cue) {
        if (cue > 1) {
            ASSERT_TRUE(GoTo(console, cue)) << console.Err();
        }
        // Raised again: the box's end stacked the desktop frame over the editor.
        ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));
        ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_REC_STEP), "click 1", "effect-editor:rec:"))
            << console.Err();
    }
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowfocus --sync"));
    ASSERT_TRUE(console.ClickFor(EditorCell(0, 1), "click --repeat 2 --delay 80 1", "effect-editor:time-editor:"))
        << console.Err();
    ASSERT_TRUE(Xdotool("key --clearmodifiers ctrl+a"));
    ASSERT_TRUE(Xdotool("type --delay 50 '1'"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("effect-editor:time:0:").empty(); }, 10000)) << console.Err();
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(Xdotool("mousemove " + console.PlaceOf(EditorCell(row, 0))->Centre() + " click 1"));
        ASSERT_TRUE(console.ClickFor(EditorCell(row, 1), "click 3", "effect-editor:pasted:")) << console.Err();
    }
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Edit Effect - Chase$' windowraise"));
    ASSERT_TRUE(console.ClickFor(EditorButton(facepack::IDC_EFFECT_RECORD), "click 1", "effect-editor:closed"))
        << console.Err();
    EXPECT_TRUE(console.Has("effect-editor:recorded"));
    EXPECT_TRUE(WaitFor([&] { return !console.Lines("strips:2560:").empty(); }, 10000)) << console.Err();

    // SAVE: the file is the one built, but for the write's stamps and the live channel flags.
    const std::string savedCopy = site->Root() + "/effects-saved.bvw";
    ASSERT_TRUE(consoletest::SaveByButton(console, showFile, fs::last_write_time(showFile))) << console.Err();
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(expectedFile, savedCopy));
    // The creation stamp is the one the opened show had; each write of the builder stamps its own.
    std::string built = consoletest::ReadAll(expectedFile);
    const size_t flagsAt = consoletest::ChannelFlagsAt(built);
    ASSERT_NE(flagsAt, std::string::npos);
    const size_t createdAt = built.find(std::string(SYSIDENT_SHOW, sizeof SYSIDENT_SHOW)) + offsetof(SysIdent, created);
    ASSERT_EQ(opened.find(std::string(SYSIDENT_SHOW, sizeof SYSIDENT_SHOW)) + offsetof(SysIdent, created), createdAt);
    built.replace(createdAt, sizeof(SystemTime), opened, createdAt, sizeof(SystemTime));
    std::ofstream(expectedFile, std::ios::binary | std::ios::trunc) << built;
    for (size_t offset : consoletest::DifferingOffsets(expectedFile, savedCopy, site->Root() + "/effects-cmp.out"))
        EXPECT_TRUE(offset >= flagsAt && offset < flagsAt + CONSOLE_CHANNELS * sizeof(int32_t))
            << offset << " (flags at " << flagsAt << ")\n"
            << consoletest::ReadAll(site->Root() + "/effects-cmp.out").substr(0, 2000);
    {
        const std::unique_ptr<device_show::DeviceShowBuilder> saved = consoletest::ReadSaved(showFile);
        ASSERT_NE(saved, nullptr);
        ASSERT_EQ(saved->show.effectCount.load(), 5);
        const EffectRecord chase = RecordedChase();
        EXPECT_EQ(std::memcmp(&saved->show.effects[4], &chase, sizeof chase), 0);
    }

    // "List ...": the third row selected by a click and deleted; 2561 names it.
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_LIST));
    ASSERT_TRUE(consoletest::WaitForWindow("Effects List", 20000).has_value()) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("effect-list:row:4:").has_value(); }, 20000)) << console.Err();
    EXPECT_EQ(console.Lines("effect-list:rows:").back(), "5");
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Effects List$' windowraise"));
    ASSERT_TRUE(Xdotool("mousemove " + console.PlaceOf("effect-list:row:2:")->Centre() + " click 1"));
    ASSERT_TRUE(console.ClickFor("effect-list:button:" + std::to_string(facepack::IDC_EFFECTS_LIST_DELETE) + ":",
                                 "click 1", "strips:2561:"))
        << console.Err();
    EXPECT_EQ(console.Lines("strips:2561:"), std::vector<std::string>{"2"});
    EXPECT_TRUE(WaitFor([&] { return console.Lines("effect-list:rows:").back() == "4"; }, 10000)) << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Effects List$' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Escape"));
    EXPECT_TRUE(WaitFor([] { return consoletest::ShownWindows("Effects List").empty(); }, 20000));
    EXPECT_EQ(console.Lines("effect-editor:open:").size(), 1u) << "the list chose nothing";

    ASSERT_TRUE(consoletest::SaveByButton(console, showFile, fs::last_write_time(showFile))) << console.Err();
    const std::unique_ptr<device_show::DeviceShowBuilder> saved = consoletest::ReadSaved(showFile);
    ASSERT_NE(saved, nullptr);
    const ShowObject& show = saved->show;
    ASSERT_EQ(show.effectCount.load(), 4);
    const char* names[] = {"One", "Two", "Four", "Chase"};
    for (int e = 0; e < 4; ++e)
        EXPECT_STREQ(show.effects[e].name, names[e]) << e;
    const SubMasterSlot* slots = show.subMasterPages[STORED_PAGE].slots;
    SubMasterSlot emptied{};
    std::snprintf(emptied.name, sizeof emptied.name, "%s", "Sub 5");
    emptied.presetLevel = 100;
    EXPECT_EQ(std::memcmp(&slots[4], &emptied, sizeof emptied), 0) << slots[4].name;
    EXPECT_STREQ(slots[5].name, "Fourth");
    EXPECT_EQ(slots[5].state, static_cast<uint32_t>(SUBSTATE_EFFECT));
    EXPECT_EQ(slots[5].contentNumber, 2);

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
