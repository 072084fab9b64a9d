// corerun playing scripts on the console core with DrivexV behind the real engine link. Every
// test has its own runtime folder and object namespace.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/audio/SoundServerTestSupport.h"
#include "console/records/ConsoleStore.h"
#include "engines/common/TestFolders.h"
#include "platform/testsupport/OutputFilesRun.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

namespace {

struct ScriptRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CoreRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short: the engine's message port lives in this folder, and socket paths are short.
        static int runs = 0;
        tag = "crun" + std::to_string(getpid()) + "_" + std::to_string(++runs);
        folder = ::testing::TempDir() + "/" + tag;
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        ASSERT_FALSE(made) << folder << ": " << made.message();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // options: arguments put before the script on corerun's command line.
    ScriptRun Play(const std::string& script, const std::vector<std::string>& options = {})
    {
        const std::string scriptPath = folder + "/show.txt";
        std::ofstream(scriptPath) << script;
        const std::string out = folder + "/out.txt";
        const std::string err = folder + "/err.txt";
        std::vector<std::string> args = {BuiltProgramFolder() + "/corerun"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(scriptPath);
        ScriptRun run;
        // The bound only ends a failure: 36,000 ticks under the thread sanitizer on a loaded
        // machine take over a minute.
        run.exitCode = platform::test::RunWithOutputFiles(
            args, {"BREVANTOR_RUNTIME_DIR=" + folder, "BREVANTOR_OBJECT_NAMESPACE=" + tag}, out, err, 300000);
        if (run.exitCode < 0)
            return run;
        std::istringstream in(ReadFile(out));
        for (std::string line; std::getline(in, line);)
            run.lines.push_back(line);
        run.err = ReadFile(err);
        return run;
    }

    std::string tag;
    std::string folder;
};

TEST_F(CoreRunTest, PlaysACueAndItsWaitTriggeredFollowerFrameByFrameOnTheEngine)
{
    const ScriptRun run = Play("engine " + BuiltProgramFolder() +
                               "/DrivexV\n"
                               "channels 1 2\n"
                               "cue 1 30 1=255 2=200   # 3.0 s\n"
                               "cue 2 20 1=100 wait=5\n"
                               "restart\n"
                               "go\n"
                               "tick 36\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 36u);
    EXPECT_EQ(run.lines[0], "tick 1 state 1 current 0 next 1 levels 9 7");
    EXPECT_EQ(run.lines[28], "tick 29 state 1 current 0 next 1 levels 247 193");
    EXPECT_EQ(run.lines[29], "tick 30 state 1 current 1 next 2 levels 255 200") << "cue 2 started by its wait";
    EXPECT_EQ(run.lines[34], "tick 35 state 1 current 1 next 2 levels 255 200");
    EXPECT_EQ(run.lines[35], "tick 36 state 1 current 1 next 2 levels 250 193");
}

TEST_F(CoreRunTest, ALineItCannotReadStopsTheScriptWithItsNumber)
{
    const char* const badLines[] = {
        "cue 1 30 1=300",  // a level above 255
        "cue 1 30 wait=-5", "cue 1 -30", "goto 3 -1", "gm zz",          "speed 40",
        "tick abc",         "tick -2",   "run -5",    "backtime 99999", "jump",
    };
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        const ScriptRun run = Play(std::string("channels 1\n") + bad + "\ngo\ntick 1\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
        EXPECT_TRUE(run.lines.empty());
    }
}

// A show a script built, written by save and opened again: the cues play frame for frame as they
// did before the save; a path that names no show file, or a folder that is not there, stops the
// script at that line and writes nothing.
TEST_F(CoreRunTest, SaveWritesTheScriptsShowThatOpenPlaysAgain)
{
    const std::string file = folder + "/Saved.bvw";
    const std::string play = "channels 1 2 3\nrestart\ngo\ntick 40\ngo\ntick 30\nback\ntick 40\n";
    const ScriptRun built =
        Play("cue 1 30 1=255 2=200\ncue 2 20 1=100 3=50 wait=5\ncue 3 15 2=128\nsave " + file + "\n" + play);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const ScriptRun opened = Play("open " + file + "\n" + play);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    ASSERT_EQ(built.lines.size(), 110u);
    EXPECT_EQ(opened.lines, built.lines);
    EXPECT_EQ(built.lines[29], "tick 30 state 1 current 1 next 2 levels 255 200 0");

    ScriptRun run;
    for (const std::string& bad : {folder + "/Saved.txt", folder + "/missing/Saved.bvw", folder + "/.bvw"}) {
        SCOPED_TRACE(bad);
        run = Play("cue 1 30 1=255\nsave " + bad + "\ngo\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(bad).good());
    }
}

// The demonstration show of the run command, saved by corerun, carries the program's version in
// its identity: Showlift's version check, on an install of that version, takes it as the
// program's own.
TEST_F(CoreRunTest, ASavedShowPassesShowliftsVersionCheck)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    ASSERT_NE(source, nullptr);
    const std::string file = folder + "/Demo.bvw";
    const ScriptRun saved = Play(ReadFile(std::string(source) + "/scripts/demo-show.core") + "\nsave " + file + "\n");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::vector<std::string> store = {"BREVANTOR_MACHINE_REG=" + folder + "/machine.reg",
                                            "BREVANTOR_USER_REG=" + folder + "/user.reg"};
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
    for (const std::vector<std::string>& value :
         {std::vector<std::string>{"Version", "4.3.5.1"}, std::vector<std::string>{"InstallDirectory", folder}}) {
        ASSERT_EQ(platform::test::RunWithOutputFiles(
                      {BuiltProgramFolder() + "/bvreg", "write", key, value[0], "sz", value[1]}, store,
                      folder + "/bvreg.out", folder + "/bvreg.err", 20000),
                  0)
            << ReadFile(folder + "/bvreg.err");
    }
    const std::string library = BuiltProgramFolder() + "/../lib/libShowlift.so";
    const int code = platform::test::RunWithOutputFiles({BuiltProgramFolder() + "/showlift-probe", "--lib", library,
                                                         "SHLF_InitializeA", "+", "SHLF_VerifyShowVersionA", file},
                                                        store, folder + "/probe.out", folder + "/probe.err", 20000);
    ASSERT_EQ(code, 0) << ReadFile(folder + "/probe.err");
    EXPECT_EQ(ReadFile(folder + "/probe.out"), "SHLF_InitializeA\nresult 1\nSHLF_VerifyShowVersionA\nresult 1\n");
}

// A cue's time is kept as unsigned tenths up to 35990 (3599.0 s) and more: saved in the show
// file and opened again, the cue fades channel 1 for exactly that many ticks, halfway at half.
TEST_F(CoreRunTest, ALongCueTimeSavedAndOpenedAgainFadesThatManyTicks)
{
    for (const int tenths : {300, 32767, 32768, 35990}) {
        SCOPED_TRACE(tenths);
        const std::string file = folder + "/Long.bvw";
        const ScriptRun saved = Play("cue 1 " + std::to_string(tenths) + " 1=254\nsave " + file + "\n");
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        const ScriptRun run = Play("open " + file + "\nchannels 1\nrestart\ngo\ntick " + std::to_string(tenths) + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.lines.size(), static_cast<std::size_t>(tenths));
        EXPECT_NE(run.lines[tenths - 2].find("state 1 "), std::string::npos) << "still fading a tick before the end";
        EXPECT_NE(run.lines[tenths - 1].find("state 0 current 1 next -1 levels 254"), std::string::npos)
            << run.lines[tenths - 1];
        EXPECT_NE(run.lines[tenths / 2 - 1].find("levels 127"), std::string::npos) << run.lines[tenths / 2 - 1];
    }
}

// The cue sound at a fade's end, through the sound line, on a sound server of the test's own: the
// console's IDR_WAVE_OK (120 ms at 880 Hz) reaches the default output once, and nothing plays
// with the sounds off or without the line.
TEST_F(CoreRunTest, AFadeEndPlaysTheCueSoundOnceWhileTheSoundsAreOn)
{
    sound_test::SoundServer server;
    ASSERT_TRUE(server.Start(folder + "/snd")) << server.Log();
    struct Row {
        const char* line;
        std::size_t bursts;
    } rows[] = {{"sound on\n", 1}, {"sound off\n", 0}, {"", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        sound_test::Recording recording;
        ASSERT_TRUE(recording.Start("render.monitor", folder + "/monitor.raw"));
        ASSERT_TRUE(recording.WaitRunning());
        // The real clock runs the half-second fade to its end, and on while the sound plays.
        const ScriptRun run = Play(std::string("speed 0\ncue 1 10 1=255\nrestart\n") + row.line + "go\nrun 1200\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_NE(run.lines[0].find("state 0 current 1 next -1 levels 255"), std::string::npos) << run.lines[0];
        // The player lets its last sound play out before the program ends.
        EXPECT_TRUE(recording.WaitMore(0.2));
        const std::vector<sound_test::Burst> bursts = sound_test::FindBursts(recording.Stop());
        ASSERT_EQ(bursts.size(), row.bursts);
        for (const sound_test::Burst& burst : bursts) {
            EXPECT_NEAR(burst.frequency, 880, 20);
            EXPECT_NEAR(static_cast<double>(burst.length) / sound_test::RATE, 0.11, 0.03);
        }
    }
}

TEST_F(CoreRunTest, TheRealClockRunsTheFadeToItsEnd)
{
    const ScriptRun run = Play("speed 0\n"  // a tick every 10 ms
                               "cue 1 10 1=255\n"
                               "restart\n"
                               "go\n"
                               "run 800\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_NE(run.lines[0].find("state 0 current 1 next -1 levels 255"), std::string::npos) << run.lines[0];
}

// The example show of corerun: each run of
// the real clock ends with the cue list at rest where the script says.
TEST_F(CoreRunTest, TheDemoShowOfTheRunCommandPlaysToItsEnd)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    ASSERT_NE(source, nullptr);
    const std::string script = ReadFile(std::string(source) + "/tools/corerun/examples/demo-show.core");
    ASSERT_FALSE(script.empty());
    const ScriptRun run = Play(script);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u);
    const char* settled[] = {
        "state 0 current 2 next 3 levels 100 0 200 0",  // cue 1, then cue 2 by its wait
        "state 0 current 3 next -1 levels 0 0 0 255",   // GO: cue 3
        "state 0 current 2 next 3 levels 100 0 200 0",  // BACK: cue 2 again
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(run.lines[i].find(settled[i]), std::string::npos) << run.lines[i];
}

}  // namespace

namespace {

// A detection record for OPEN is taken whole or not at all: corerun refuses to start on anything
// but one record's worth of bytes in a regular file, before any engine runs.
TEST_F(CoreRunTest, ADetectionRecordIsTakenWholeOrCorerunDoesNotStart)
{
    struct Row {
        const char* name;
        long bytes;  // -1: no file at all; -2: a folder
        int exitCode;
        const char* message;
    };
    const Row rows[] = {
        {"one record", 284, 0, ""},
        {"no file", -1, 2, "cannot open"},
        {"a folder", -2, 2, "not a regular file"},
        {"one byte short", 283, 2, "holds 283 bytes, expected 284"},
        {"one byte over", 285, 2, "holds 285 bytes, expected 284"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string record = folder + "/detect.bin";
        std::error_code ignored;
        std::filesystem::remove_all(record, ignored);
        if (row.bytes == -2)
            ASSERT_TRUE(std::filesystem::create_directory(record));
        else if (row.bytes >= 0)
            std::ofstream(record, std::ios::binary) << std::string(static_cast<size_t>(row.bytes), '\x01');
        const ScriptRun run = Play("channels 1\ncue 1 0 1=9\nrestart\ngo\ntick 1\n", {"--detect-record", record});
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(run.lines.size(), row.exitCode == 0 ? 1u : 0u);
    }
}

}  // namespace

// --- shows with moving lights, opened from their files ---

namespace {

using device_show::DeviceShowBuilder;

// A PAR on channel 1 (outputs 1-4) and a spot on channel 2 (outputs 11-18: dimmer, 16-bit pan on
// 12-13, 16-bit tilt on 14-15, colour, snapping gobo, zoom).
constexpr int SPOT_DIMMER = 11, SPOT_PAN = 12, SPOT_TILT = 14, SPOT_COLOR = 16, SPOT_ZOOM = 18;

void PatchFixtures(DeviceShowBuilder& show)
{
    ASSERT_TRUE(show.Ready());
    ASSERT_TRUE(show.Patch(1, "PAR RGB", 1));
    ASSERT_TRUE(show.Patch(2, "Spot 575", 11));
}

// One played tick: the frame line's levels and the device line that follows it.
struct PlayedTick {
    std::vector<int> levels;
    int state = -1;
    int previous = -1;
    int active = -1;
    int next = -1;
    std::vector<int> rows;
    int marks = 0;
    int unmarks = 0;
};

std::vector<PlayedTick> Ticks(const ScriptRun& run)
{
    std::vector<PlayedTick> ticks;
    for (const std::string& line : run.lines) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "tick") {
            PlayedTick tick;
            while (in >> word && word != "levels") {
            }
            for (int level; in >> level;)
                tick.levels.push_back(level);
            ticks.push_back(tick);
        } else if (word == "devices" && !ticks.empty()) {
            PlayedTick& tick = ticks.back();
            in >> word >> tick.state >> word >> tick.previous >> word >> tick.active >> word >> tick.next >> word;
            tick.rows.resize(6);
            for (int& row : tick.rows)
                in >> row;
            in >> word >> tick.marks >> tick.unmarks;
        }
    }
    return ticks;
}

class CoreRunDevicesTest : public CoreRunTest {
protected:
    // The script's lines after the engine, the show's opening and the device lines.
    ScriptRun PlayShow(DeviceShowBuilder& show, const std::string& channels, const std::string& script,
                       const std::string& before = "")
    {
        const std::string path = show.Write(folder, "Rig");
        EXPECT_FALSE(path.empty());
        return Play("engine " + BuiltProgramFolder() + "/DrivexV\n" + before + "open " + path + "\nchannels " +
                    channels + "\ndevices on\n" + script);
    }
};

TEST_F(CoreRunDevicesTest, APanFadeRampsPausesAndResumesWithoutAJumpAndGotoOfACueOnlyNumberLeavesTheDevices)
{
    DeviceShowBuilder show;
    PatchFixtures(show);
    DeviceCueRecord& one = show.AddCue(1.0f, 20);
    DeviceShowBuilder::SetLevel(one, SPOT_PAN, 200);
    one.levels[0] = 255;  // the PAR's dimmer
    DeviceCueRecord& two = show.AddCue(2.0f, 20);
    DeviceShowBuilder::SetLevel(two, SPOT_PAN, 100);
    show.AddCue(4.5f, 10, false);  // a cue the device-cue list does not hold

    const ScriptRun run =
        PlayShow(show, "1 12 13", "go\ntick 22\ngo\ntick 5\npause\ntick 5\ngo\ntick 16\ngoto 4.5 10\ntick 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<PlayedTick> ticks = Ticks(run);
    ASSERT_EQ(ticks.size(), 49u);
    // GO: pan 0 to 200 in 2.0 s, a step every tick, there at tick 20 and not before; the fade
    // ends on the tick after.
    for (int t = 1; t < 19; ++t) {
        SCOPED_TRACE(t);
        EXPECT_GT(ticks[t].levels[1], ticks[t - 1].levels[1]);
        EXPECT_LT(ticks[t].levels[1], 200);
        EXPECT_EQ(ticks[t].state, DEVCUE_GO);
    }
    EXPECT_EQ(ticks[19].levels[1], 200);
    EXPECT_EQ(ticks[19].levels[0], 255);
    EXPECT_EQ(ticks[21].state, DEVCUE_IDLE);
    EXPECT_EQ(ticks[21].active, 1);
    EXPECT_EQ(ticks[21].next, 2);
    EXPECT_EQ(ticks[21].rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // GO to cue 2, PAUSE after 5 ticks: frozen; GO resumes from where it stood.
    const int paused = ticks[26].levels[1];
    EXPECT_EQ(paused, 175);
    for (int t = 27; t < 32; ++t) {
        EXPECT_EQ(ticks[t].levels[1], paused) << t;
        EXPECT_EQ(ticks[t].state, DEVCUE_GO | DEVCUE_PAUSED) << t;
    }
    EXPECT_EQ(ticks[32].state, DEVCUE_GO);
    EXPECT_EQ(ticks[32].levels[1], 170) << "one step on, no jump";
    EXPECT_EQ(ticks[46].levels[1], 100);
    EXPECT_EQ(ticks[47].state, DEVCUE_IDLE);
    EXPECT_EQ(ticks[47].active, 2);
    EXPECT_EQ(ticks[47].next, -1) << "cue 2 is the last device cue";
    // GOTO 4.5: only the cue list has it; the devices stay where they stand.
    EXPECT_EQ(ticks[48].levels[1], 100);
    EXPECT_EQ(ticks[48].state, DEVCUE_IDLE);
    EXPECT_EQ(ticks[48].active, 2);
    EXPECT_EQ(ticks[48].next, -1);
}

TEST_F(CoreRunDevicesTest, AMoveInBlackSpotMovesAllButItsDimmerBeforeGoBetweenTheMarkAndTheUnmark)
{
    DeviceShowBuilder show;
    PatchFixtures(show);
    show.show.setup.moveInBlackDelay = 0;
    show.show.setup.moveInBlackTime = 10;
    show.AddCue(1.0f, 10);
    DeviceCueRecord& two = show.AddCue(2.0f, 10);
    two.levels[SPOT_DIMMER - 1] = 255;
    two.levels[SPOT_COLOR - 1] = 50;
    two.levels[SPOT_ZOOM - 1] = 100;
    DeviceShowBuilder::SetLevel(two, SPOT_PAN, 0x8000, true);
    two.moveInBlack[1] = 1;  // console channel 2: the spot
    two.moveInBlackUsed = 1;

    const ScriptRun run = PlayShow(show, "11 12 16 18", "go\ntick 10\ntick 14\ngo\ntick 10\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<PlayedTick> ticks = Ticks(run);
    ASSERT_EQ(ticks.size(), 34u);
    // The GO to cue 1 ends at tick 10 and loads cue 2, which starts the move in black.
    EXPECT_EQ(ticks[9].state, DEVCUE_MIB_FADE);
    EXPECT_EQ(ticks[9].marks, 1);
    EXPECT_EQ(ticks[9].unmarks, 0);
    int ended = -1;
    for (int t = 10; t < 24 && ended < 0; ++t) {
        EXPECT_EQ(ticks[t].levels[0], 0) << "the dimmer stays dark, tick " << t;
        if (ticks[t].state == DEVCUE_IDLE)
            ended = t;
    }
    ASSERT_GT(ended, 0);
    EXPECT_EQ(ticks[ended].previous, DEVCUE_MIB_FADE);
    EXPECT_EQ(ticks[ended].marks, 1);
    EXPECT_EQ(ticks[ended].unmarks, 1);
    EXPECT_EQ(ticks[ended].levels, (std::vector<int>{0, 128, 50, 100})) << "moved, but dark";
    EXPECT_EQ(ticks[ended].rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // GO: only the dimmer fades in.
    EXPECT_EQ(ticks[33].levels, (std::vector<int>{255, 128, 50, 100}));
    for (int t = 24; t < 34; ++t) {
        EXPECT_EQ(ticks[t].levels[1], 128) << t;
        EXPECT_EQ(ticks[t].levels[2], 50) << t;
    }
}

// A pass of 40 points in 4.0 s writes one point a tick; the tick that restarts the loop writes
// none and holds the last point, so the loop comes round every 41 ticks.
TEST_F(CoreRunDevicesTest, ASloopMoveOfFortyPointsPlaysOnePointATickAndComesRoundAgain)
{
    DeviceShowBuilder show;
    PatchFixtures(show);
    show.AddCue(1.0f, 10);
    DeviceCueRecord& two = show.AddCue(2.0f, 10);
    const int move = show.AddMove(
        2, "Circle", MOVE_MODE_SLOOP | MOVE_FLAG_16BIT, 40, 40, [](int i) { return (10 + 5 * i) << 8; },
        [](int i) { return (200 - 4 * i) << 8; });
    show.Link(two, 0, 2, move, 40, 0);

    // GO to cue 1 (its fade ends at tick 11 and loads cue 2's link), then GO to cue 2.
    const ScriptRun run = PlayShow(show, "12 14", "go\ntick 12\ngo\ntick 128\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<PlayedTick> ticks = Ticks(run);
    ASSERT_EQ(ticks.size(), 140u);
    constexpr int FIRST = 12;  // tick 13, the first after the GO
    constexpr int LOOP = 41;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ticks[FIRST + i].levels[0], 10 + 5 * i);
        EXPECT_EQ(ticks[FIRST + i].levels[1], 200 - 4 * i);
    }
    EXPECT_EQ(ticks[FIRST + 40].levels[0], 205) << "the restarting tick holds the last point";
    for (int t = FIRST; t + LOOP < 140; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(ticks[t + LOOP].levels[0], ticks[t].levels[0]);
        EXPECT_EQ(ticks[t + LOOP].levels[1], ticks[t].levels[1]);
    }
}

TEST_F(CoreRunDevicesTest, AnApproachWaitsItsDelayThenLandsOnTheFirstPoint)
{
    DeviceShowBuilder show;
    PatchFixtures(show);
    show.show.setup.moveInBlackDelay = 10;  // 1.0 s
    show.show.setup.moveInBlackTime = 20;   // 2.0 s
    DeviceCueRecord& one = show.AddCue(1.0f, 10);
    show.AddCue(2.0f, 10);
    const int move = show.AddMove(
        2, "Line", MOVE_MODE_SINGLE | MOVE_FLAG_16BIT, 40, 4, [](int i) { return (40 + 20 * i) << 8; },
        [](int) { return 60 << 8; });
    show.Link(one, 0, 2, move, 40, MOVERLINK_MOVE_IN_BLACK);

    // The approaches step with the ticks: both are 100 ms.
    const ScriptRun run = PlayShow(show, "12 14", "tick 40\n", "approaches by-tick\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<PlayedTick> ticks = Ticks(run);
    ASSERT_EQ(ticks.size(), 40u);
    const int home = ticks[0].levels[0];
    for (int t = 0; t < 11; ++t)
        EXPECT_EQ(ticks[t].levels[0], home) << "still waiting, tick " << t + 1;
    EXPECT_LT(ticks[11].levels[0], home) << "moving from tick 12";
    EXPECT_EQ(ticks[39].levels[0], 40);
    EXPECT_EQ(ticks[39].levels[1], 60);
}

TEST(DeviceShowFile, TheDeviceSectionsReadBackFieldByField)
{
    const std::string folder = ::testing::TempDir() + "/devshow-" + std::to_string(getpid());
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << folder << ": " << made.message();
    std::string written[3], read[3];
    {
        DeviceShowBuilder show;
        PatchFixtures(show);
        DeviceCueRecord& one = show.AddCue(1.0f, 20);
        DeviceShowBuilder::SetLevel(one, SPOT_PAN, 0x1234, true);
        one.inTimes[SPOT_ZOOM - 1] = 35;
        one.moveInBlack[1] = 1;
        one.moveInBlackUsed = 1;
        std::strcpy(one.name, "Opening");
        const int move = show.AddMove(
            2, "Circle", MOVE_MODE_SLOOP | MOVE_FLAG_16BIT, 40, 3, [](int i) { return i * 1000; },
            [](int i) { return 60000 - i; });
        show.Link(one, 2, 2, move, 40, MOVERLINK_MOVE_IN_BLACK | MOVERLINK_KEEP_ON_ENDING);
        ASSERT_FALSE(show.Write(folder, "Rig").empty());
        written[0] = device_show::DumpDmxDevices(show.show);
        written[1] = device_show::DumpDeviceCues(show.show);
        written[2] = device_show::DumpDeviceMoveTable(show.show);
    }
    {
        DeviceShowBuilder back;
        SetupFoldersNVX folders{};
        platform::CopyToField(folders.showsFolder, sizeof folders.showsFolder, folder);
        ASSERT_TRUE(BuildShowPaths("Rig", folders));
        ASSERT_EQ(ReadShowFile(back.show, folders, "Rig"), 1);
        read[0] = device_show::DumpDmxDevices(back.show);
        read[1] = device_show::DumpDeviceCues(back.show);
        read[2] = device_show::DumpDeviceMoveTable(back.show);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EXPECT_NE(written[0].find("model=\"Spot 575\""), std::string::npos) << written[0];
    EXPECT_NE(written[1].find("link=2 move=0 flags=3"), std::string::npos) << written[1];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read[i], written[i]);
}

}  // namespace
