// The level editor's buttons, the cue list's time cells and the status line of the installed
// console, played from outside: clicks, wheel notches and typing by xdotool, the frames the engine
// was handed read by `enginectl watch`, the show SAVE wrote read back. The show: step 25, default
// level 180; cue 1 (3.0 s) brings channel 1 to 255, cue 2 (2.0 s) channel 2 to 128, cue 3 (2.0 s)
// channel 3 to 64, each with its device cue; nothing is played.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/screen/CueView.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"
#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::ReadSaved;
using consoletest::ScreenRect;
using consoletest::TransportLine;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int kWait = 30000;

class EditingRunTest : public consoletest::TestModeConsoleTest<EditingRunTest> {
public:
    static constexpr const char* MARK = "edr";
    static constexpr const char* FOLDER = "bv editing";

protected:
    void SetUp() override
    {
        TestModeConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        device_show::DeviceShowBuilder builder;
        ASSERT_TRUE(builder.Ready());
        builder.show.setup.defaultLevel = 180;
        builder.show.setup.defaultLevelStep = 25;
        const int times[] = {30, 20, 20};
        const uint8_t levels[] = {255, 128, 64};
        for (int i = 0; i < 3; ++i) {
            builder.AddCue(static_cast<float>(i + 1), static_cast<int16_t>(times[i]));
            builder.show.cues.load()[i + 1].levels[i] = levels[i];
        }
        showFile = consoletest::ShowAtStart(*site, builder, "Editing", BREVANTOR_VERSION_TEXT);
        ASSERT_FALSE(showFile.empty());
    }
    // The console on the show, its places reported, the engine watched from outside.
    void Open(ConsoleSession& console, std::optional<EngineWatch>& watch)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(console.WaitTransport(
            0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
            << console.Err();
        // The status line's place is the last one the console reports.
        ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("status-line:1241:").has_value(); }, kWait)) << console.Err();
        ASSERT_TRUE(console.Place("editor-field:", facepack::IDC_CHANED_LEVEL, field)) << console.Err();
        console.EndAnswering();
        watch.emplace(BuiltProgramFolder() + "/enginectl", site->Root() + "/editing-watch.out");
        ASSERT_TRUE(watch->Started());
    }
    std::optional<ScreenRect> EditorPlace(int id) const
    {
        return session->PlaceOf("editor-field:" + std::to_string(id) + ":");
    }
    // One xdotool action at the centre of a place, then a wait for a line starting with `line` to
    // be added. The action is not repeated: a repeated step or shift would change the levels twice.
    bool ActFor(const std::optional<ScreenRect>& place, const std::string& action, const std::string& line,
                int timeoutMs = kWait)
    {
        if (!place)
            return false;
        const size_t seen = session->Lines(line).size();
        Xdotool("mousemove " + place->Centre() + " " + action);
        return WaitFor([&] { return session->Lines(line).size() > seen; }, timeoutMs);
    }
    bool ClickEditor(int id, const std::string& line) { return ActFor(EditorPlace(id), "click 1", line); }
    // Double-clicks into the editor's field, so that what it shows is selected, and types text (a
    // key name after it, if any) until the editor's line comes.
    bool TypeInField(const std::string& text, const std::string& key, const std::string& line)
    {
        return consoletest::TypeInField(*session, field, text, key, line);
    }
    // The DMX units chosen in the editor.
    bool DmxUnits()
    {
        return session->ClickFor("editor-field:" + std::to_string(facepack::IDC_CHANED_DMX_UNIT) + ":", "click 1",
                                 "editor:unit:") &&
               session->Lines("editor:unit:").back() == "dmx";
    }
    // Channel 1 at 10 and channel 2 at 200, both selected, in DMX units.
    bool TwoLevels()
    {
        return DmxUnits() && TypeInField("1.", "", "editor:command:1.") &&
               TypeInField("10", "Return", "editor:levels:10") && TypeInField("2.", "", "editor:command:2.") &&
               TypeInField("200", "Return", "editor:levels:200") && TypeInField("1+", "", "editor:command:1+");
    }
    // Waits until the engine's latest frame holds these slot levels.
    bool WaitLevels(const std::map<int, int>& wanted, int timeoutMs = kWait)
    {
        return WaitFor(
            [&] {
                const std::vector<std::vector<int>> frames = watch->Frames(16);
                if (frames.empty())
                    return false;
                for (const auto& [slot, level] : wanted)
                    if (frames.back()[static_cast<size_t>(slot - 1)] != level)
                        return false;
                return true;
            },
            timeoutMs);
    }
    std::string Levels() const
    {
        const std::vector<std::vector<int>> frames = watch->Frames(16);
        std::string text = "last frame:";
        if (!frames.empty())
            for (int level : frames.back())
                text += " " + std::to_string(level);
        return text;
    }
    // A console on the show for the test's body.
    void Start()
    {
        std::vector<std::string> launcher;
        if (std::getenv("EDITING_RUN_GDB"))
            launcher = {"/usr/bin/gdb", "-q", "-batch", "-ex", "run", "-ex", "thread apply all bt 20", "--args"};
        session.emplace(*site, std::vector<std::string>{}, launcher);
        ASSERT_NO_FATAL_FAILURE(Open(*session, watch));
    }
    void TearDown() override
    {
        watch.reset();
        session.reset();
    }

    int field[4] = {};
    std::string showFile;
    std::optional<ConsoleSession> session;
    std::optional<EngineWatch> watch;
};

// Channels 1 and 2 at 10 and 200: three "-%" give 0 and 125, three "+%" 10 and 200 again (the step
// works on the levels before clipping); a wheel notch up adds the step, with Ctrl 2; Def Lev gives
// the default level, and pressed again full.
TEST_F(EditingRunTest, TheStepButtonsTheWheelAndDefLevMoveTheSelectedLevels)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(TwoLevels()) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 10}, {2, 200}})) << Levels();

    struct Step {
        int button;
        std::string line;
        int one, two;
    };
    const Step steps[] = {
        {facepack::IDC_CHANED_MINUS, "editor:shift:-25", 0, 175},
        {facepack::IDC_CHANED_MINUS, "editor:shift:-25", 0, 150},
        {facepack::IDC_CHANED_MINUS, "editor:shift:-25", 0, 125},
        {facepack::IDC_CHANED_PLUS, "editor:shift:25", 0, 150},
        {facepack::IDC_CHANED_PLUS, "editor:shift:25", 0, 175},
        {facepack::IDC_CHANED_PLUS, "editor:shift:25", 10, 200},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(ClickEditor(step.button, step.line)) << step.line << "\n" << session->Err();
        // A level taken below 0 shows 0 and is kept for the steps back.
        ASSERT_TRUE(WaitLevels({{1, step.one}, {2, step.two}})) << Levels();
    }
    EXPECT_TRUE(WaitLevels({{1, 10}, {2, 200}})) << Levels();

    const std::optional<ScreenRect> fieldPlace = EditorPlace(facepack::IDC_CHANED_LEVEL);
    ASSERT_TRUE(ActFor(fieldPlace, "click 4", "editor:shift:25")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 35}, {2, 225}})) << Levels();
    ASSERT_TRUE(ActFor(fieldPlace, "keydown ctrl click 4 keyup ctrl", "editor:shift:2")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 37}, {2, 227}})) << Levels();

    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_DEFAULT, "editor:levels:180")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 180}, {2, 180}})) << Levels();
    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_DEFAULT, "editor:levels:255")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 255}, {2, 255}})) << Levels();
    EXPECT_TRUE(WaitLevels({{3, 0}}, 0)) << Levels();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
}

// "cut" takes the selected levels out to the engine's 0 and "pst" brings them back; "ccc" with
// cue 3 typed and nothing selected selects the channels cue 3 lights and gives them its levels.
TEST_F(EditingRunTest, CutPasteAndTheLevelsOfATypedCueReachTheEngine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(TwoLevels()) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 10}, {2, 200}})) << Levels();

    Xdotool("mousemove " + EditorPlace(facepack::IDC_CHANED_CUT)->Centre() + " click 1");
    ASSERT_TRUE(WaitLevels({{1, 0}, {2, 0}})) << Levels();
    Xdotool("mousemove " + EditorPlace(facepack::IDC_CHANED_PASTE)->Centre() + " click 1");
    ASSERT_TRUE(WaitLevels({{1, 10}, {2, 200}})) << Levels();
    // The selection came back with the levels: a step moves both.
    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_PLUS, "editor:shift:25")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 35}, {2, 225}})) << Levels();

    ASSERT_TRUE(TypeInField("U", "", "editor:command:U")) << session->Err();
    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_CCC, "editor:ccc-open")) << session->Err();
    ASSERT_TRUE(Xdotool("type --delay 60 '3'")) << session->Err();
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitLevels({{1, 35}, {2, 225}, {3, 64}})) << Levels();
    // Only channel 3 is selected now.
    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_MINUS, "editor:shift:-25")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 35}, {2, 225}, {3, 39}})) << Levels();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
}

// A preset set to "100" in its popup (right click) holds full; SAVE writes it into the show, and
// the show opened again gives the button back: a click on it sets the selection full.
TEST_F(EditingRunTest, APresetSetInItsPopupComesBackWithTheSavedShow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(TypeInField("1.", "", "editor:command:1.")) << session->Err();
    ASSERT_TRUE(TypeInField("50", "Return", "editor:levels:128")) << session->Err();
    ASSERT_TRUE(WaitLevels({{1, 128}})) << Levels();
    ASSERT_TRUE(ActFor(EditorPlace(facepack::IDC_CHANED_PRESET1), "click 3", "editor:preset-open")) << session->Err();
    ASSERT_TRUE(Xdotool("type --delay 60 '100'"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(WaitFor([&] { return session->Has("editor:preset:1525:255"); }, kWait)) << session->Err();
    ASSERT_TRUE(WaitFor([&] { return session->Has("slot:768"); }, kWait)) << session->Err();

    const auto before = fs::last_write_time(showFile);
    ASSERT_TRUE(consoletest::SaveByButton(*session, showFile, before)) << session->Err();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
    {
        const std::unique_ptr<device_show::DeviceShowBuilder> saved = ReadSaved(showFile);
        ASSERT_NE(saved, nullptr) << showFile;
        EXPECT_EQ(saved->show.setup.levelPresets & 0xFF, 255);
        EXPECT_EQ(saved->show.cues.load()[1].levels[0], 255) << "the cues are as they were";
    }

    TearDown();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(TypeInField("2.", "", "editor:command:2.")) << session->Err();
    ASSERT_TRUE(ClickEditor(facepack::IDC_CHANED_PRESET1, "editor:levels:255")) << session->Err();
    ASSERT_TRUE(WaitLevels({{2, 255}})) << Levels();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
}

// A double click on cue 2's Tin cell opens its time popup; "12.5" Enter and SAVE: the file holds
// 125 tenths as the in time of cue 2 and of device cue 2, the other cues unchanged.
TEST_F(EditingRunTest, AnInTimeTypedInTheCueListIsInTheSavedShow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The row showing cue 2: the rows before it (an empty one, cue 0's) open no popup; cue 1's
    // popup is closed by Esc, which changes nothing.
    bool found = false;
    for (int r = 0; r < CUE_LIST_ROWS && !found; ++r) {
        const std::string place = "cuelist-hit:" + std::to_string(r * CUE_HIT_AREAS + CUE_HIT_IN) + ":";
        const size_t seen = session->Lines("cuelist:popup:").size();
        if (!ActFor(session->PlaceOf(place), "click --repeat 2 --delay 80 1", "cuelist:popup:", 5000))
            continue;
        found = session->Lines("cuelist:popup:")[seen].rfind("in:2:20", 0) == 0;
        if (!found)
            Xdotool("key --clearmodifiers Escape");
    }
    ASSERT_TRUE(found) << session->Err();
    ASSERT_TRUE(Xdotool("type --delay 60 '12.5'"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Return"));
    const auto before = fs::last_write_time(showFile);
    ASSERT_TRUE(consoletest::SaveByButton(*session, showFile, before)) << session->Err();
    EXPECT_EQ(session->Quit(), 0) << session->Err();

    const std::unique_ptr<device_show::DeviceShowBuilder> saved = ReadSaved(showFile);
    ASSERT_NE(saved, nullptr) << showFile;
    ShowObject& show = saved->show;
    ASSERT_EQ(show.cueCount.load(), 4);
    EXPECT_EQ(show.cues.load()[2].defaultInTime, 125);
    EXPECT_EQ(show.deviceCues.load()[2].inTime, 125);
    EXPECT_EQ(show.cues.load()[1].defaultInTime, 30);
    EXPECT_EQ(show.cues.load()[3].defaultInTime, 20);
    EXPECT_EQ(show.deviceCues.load()[3].inTime, 20);
}

// With the engine running the status line's DMX item reads "Ok" (its menu, opened by a right click
// on the line, names what the icon shows).
TEST_F(EditingRunTest, TheStatusLineShowsDmxOkWithTheEngineRunning)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(session->MapEngine());
    const std::optional<ScreenRect> line = session->PlaceOf("status-line:1241:");
    ASSERT_TRUE(line.has_value());
    bool ok = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const size_t seen = session->Lines("status-menu:").size();
            Xdotool("mousemove " + line->Centre() + " click 3");
            Xdotool("key --clearmodifiers Escape");
            if (!WaitFor([&] { return session->Lines("status-menu:").size() > seen; }, 5000))
                return false;
            ok = session->Lines("status-menu:").back().rfind("DMX :  Ok|", 0) == 0;
            return ok;
        },
        60000))
        << session->Err();
    EXPECT_TRUE(ok);
    EXPECT_EQ(session->Quit(), 0) << session->Err();
}

// Goto with "3" typed and "Tcut" double-clicked in the popup's list: cue 3 is current at once and
// the engine shows its level; Next with "1" and "Tcut" makes cue 1 the next one, cue 3 staying.
TEST_F(EditingRunTest, TheGoToPopupsListTakesADoubleClickOnItsWay)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Route {
        int button;
        const char* typed;
        int current, next;
    };
    const Route routes[] = {{facepack::IDC_MAIN_GOTO, "3", 3, -2}, {facepack::IDC_MAIN_NEXT, "1", 3, 1}};
    for (const Route& route : routes) {
        const size_t shown = session->Lines("goto:item:2:").size();
        ASSERT_TRUE(session->Click(route.button));
        ASSERT_TRUE(WaitFor([&] { return session->Lines("goto:item:2:").size() > shown; }, kWait)) << session->Err();
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(session->Lines("goto:item:2:").back().c_str(), "%d:%d", &x, &y), 2);
        ASSERT_TRUE(Xdotool(std::string("type --delay 60 '") + route.typed + "'"));
        const size_t lines = session->Transport().size();
        ASSERT_TRUE(
            Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1"));
        ASSERT_TRUE(session->WaitTransport(lines, [&](const TransportLine& t) {
            return t.current == route.current && (route.next == -2 || t.next == route.next) && t.state == 0;
        })) << session->Err();
    }
    EXPECT_TRUE(WaitLevels({{1, 0}, {2, 0}, {3, 64}})) << Levels();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
}

}  // namespace
namespace {

// A level typed, SAVE answered with Yes, then Quit at once: the console ends with 0. A Quit met in
// SAVE's own waits ran the shutdown under SAVE's click, deleting the button under its handler.
TEST_F(EditingRunTest, QuitRightAfterSaveEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(TypeInField("1.", "", "editor:command:1.")) << session->Err();
    ASSERT_TRUE(TypeInField("50", "Return", "editor:levels:128")) << session->Err();
    const auto before = fs::last_write_time(showFile);
    ASSERT_TRUE(consoletest::SaveByButton(*session, showFile, before)) << session->Err();
    EXPECT_EQ(session->Quit(), 0) << session->Err();
    const std::unique_ptr<device_show::DeviceShowBuilder> saved = ReadSaved(showFile);
    ASSERT_NE(saved, nullptr) << showFile;
    EXPECT_EQ(saved->show.cueCount.load(), 4);
}

}  // namespace
