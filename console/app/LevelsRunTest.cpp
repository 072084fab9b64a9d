// The level editor of the installed console, played from outside: commands and levels typed into
// its field (xdotool), the frames the engine was handed read by `enginectl watch`. The show: cue 1
// (3.0 s) brings channel 1 to 255, cue 2 (2.0 s) channel 2 to 128, cue 3 (2.0 s) channel 3 to 64;
// nothing is played.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/core/CueTransport.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"
#include "engines/common/TestFolders.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"
#include "screenpack/FacepackIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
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
using consoletest::SaveByButton;
using consoletest::TransportLine;
using consoletest::WaitFor;
using consoletest::Xdotool;

class LevelsRunTest : public consoletest::TestModeConsoleTest<LevelsRunTest> {
public:
    static constexpr const char* MARK = "lvr";
    static constexpr const char* FOLDER = "bv levels";

protected:
    static void SetUpTestSuite()
    {
        TestModeConsoleTest::SetUpTestSuite();
        if (!site->Ready())
            return;
        showFile = site->UserMainFolder() + "/Shows/Levels.bvw";
        showWritten =
            consoletest::WriteShowByCorerun(*site, showFile, "cue 1 30 1=255\ncue 2 20 2=128\ncue 3 20 3=64\n");
    }
    void SetUp() override
    {
        TestModeConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(showWritten) << "corerun did not write " << showFile;
        ASSERT_TRUE(consoletest::OpenShowAtStart(*site, "Levels"));
    }
    // The console on the show, its places reported, the engine watched from outside.
    void Open(ConsoleSession& console, std::optional<EngineWatch>& watch)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(console.WaitTransport(
            0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
            << console.Err();
        ASSERT_TRUE(WaitFor([&] { return console.Place("editor-field:", facepack::IDC_CHANED_LEVEL, field); }, 30000))
            << console.Err();
        console.EndAnswering();
        watch.emplace(BuiltProgramFolder() + "/enginectl", site->Root() + "/levels-watch.out");
        ASSERT_TRUE(watch->Started());
    }
    // Double-clicks into the editor's field, so that what it shows is selected, and types text (a
    // key name after it, if any) until the editor's line comes. The main keyboard's slash is a
    // console key; the field's slash is the numeric pad's (KP_Divide).
    bool TypeInField(ConsoleSession& console, const std::string& text, const std::string& key, const std::string& line)
    {
        return consoletest::TypeInField(console, field, text, key, line);
    }
    int field[4] = {};
    static std::string showFile;
    static bool showWritten;
};
std::string LevelsRunTest::showFile;
bool LevelsRunTest::showWritten = false;

// In percent: "1." selects channel 1 alone, "10/" the range to 10, "50" Enter sets them to 128,
// and the engine's frames carry 128 on outputs 1-10 and nothing on 11.
TEST_F(LevelsRunTest, ARangeTypedInTheEditorAndAPercentLevelReachTheEnginesFrames)
{
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));

    ASSERT_TRUE(TypeInField(console, "1.", "", "editor:command:1.")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "10", "KP_Divide", "editor:command:10/")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "50", "Return", "editor:levels:128")) << console.Err();
    for (int slot = 1; slot <= 10; ++slot)
        EXPECT_TRUE(watch->WaitForSlot(slot, 128, 30000)) << slot << "\n" << watch->Out();
    EXPECT_FALSE(watch->WaitForSlot(11, 128, 0)) << watch->Out();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// Channel 4 clicked and a level typed at the stage, Record with "2.5" typed into its dialog, SAVE: the file holds cue
// 2.5 between cues 2 and 3 with the typed level, the others as they were.
TEST_F(LevelsRunTest, ACueRecordedFromATypedLevelIsInTheSavedShow)
{
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));
    // Channel 4 selected by a click on its cell.
    int cell[4] = {};
    ASSERT_TRUE(console.Place("cell-number:", 4, cell)) << console.Err();
    const size_t clicks = console.Lines("grid:click:").size();
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(cell[0] + cell[2] / 2) + " " +
                        std::to_string(cell[1] + cell[3] / 2) + " click 1"));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("grid:click:").size() > clicks; }, 10000)) << console.Err();
    ASSERT_TRUE(TypeInField(console, "50", "Return", "editor:levels:128")) << console.Err();
    ASSERT_TRUE(watch->WaitForSlot(4, 128, 30000)) << watch->Out();

    const auto before = fs::last_write_time(showFile);
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_RECORD));
    ASSERT_TRUE(Xdotool("search --sync --onlyvisible --name '^Record New Cue' windowfocus --sync type --delay 60 "
                        "'2.5'"))
        << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Update Existing Cue|^Record New Cue' windowfocus --sync key "
                        "--clearmodifiers Return"));
    ASSERT_TRUE(WaitFor(
        [] {
            return std::system("xdotool search --onlyvisible --name '^Record New Cue' "
                               ">/dev/null 2>&1") != 0;
        },
        10000));
    ASSERT_TRUE(SaveByButton(console, showFile, before)) << console.Err();
    EXPECT_EQ(console.Quit(), 0) << console.Err();

    const std::unique_ptr<device_show::DeviceShowBuilder> saved = ReadSaved(showFile);
    ASSERT_NE(saved, nullptr) << showFile;
    ShowObject& show = saved->show;
    ASSERT_EQ(show.cueCount.load(), 5);
    const CueRecord* cues = show.cues.load();
    const float numbers[] = {0.0f, 1.0f, 2.0f, 2.5f, 3.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(cues[i].number, numbers[i]) << i;
    EXPECT_EQ(cues[3].levels[3], 128);
    EXPECT_EQ(cues[3].levels[0], 0) << "nothing played: the stage holds only the typed level";
    EXPECT_EQ(cues[4].levels[2], 64);
    EXPECT_EQ(cues[4].levels[3], 0);
}

// In DMX units: "200" Enter sets the range 1-10 to 200; "300" and "513+" are refused with a flash and
// change nothing; "5-" deselects channel 5 alone, so "100" Enter then leaves it at 200.
TEST_F(LevelsRunTest, InDmxUnitsOutOfRangeEntriesFlashAndChangeNothingAndAMinusDeselectsOneChannel)
{
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));
    ASSERT_TRUE(TypeInField(console, "1.", "", "editor:command:1.")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "10", "KP_Divide", "editor:command:10/")) << console.Err();
    const std::string dmxCheck = "editor-field:" + std::to_string(facepack::IDC_CHANED_DMX_UNIT) + ":";
    ASSERT_TRUE(console.ClickFor(dmxCheck, "click 1", "editor:unit:")) << console.Err();
    ASSERT_EQ(console.Lines("editor:unit:").back(), "dmx");
    ASSERT_TRUE(TypeInField(console, "200", "Return", "editor:levels:200")) << console.Err();
    for (int slot = 1; slot <= 10; ++slot)
        ASSERT_TRUE(watch->WaitForSlot(slot, 200, 30000)) << slot << "\n" << watch->Out();

    const size_t applied = console.Lines("editor:levels:").size();
    ASSERT_TRUE(TypeInField(console, "300", "Return", "editor:flash")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "513+", "", "editor:flash")) << console.Err();
    EXPECT_EQ(console.Lines("editor:levels:").size(), applied) << console.Err();

    ASSERT_TRUE(TypeInField(console, "5-", "", "editor:command:5-")) << console.Err();
    ASSERT_TRUE(TypeInField(console, "100", "Return", "editor:levels:100")) << console.Err();
    for (int slot : {1, 4, 6, 10})
        EXPECT_TRUE(watch->WaitForSlot(slot, 100, 30000)) << slot << "\n" << watch->Out();
    // Every frame on the way: only the levels typed that were taken, 5 kept, 11 untouched.
    const std::vector<std::vector<int>> frames = watch->Frames(11);
    ASSERT_FALSE(frames.empty());
    for (const std::vector<int>& frame : frames) {
        for (int slot = 1; slot <= 10; ++slot)
            EXPECT_TRUE(frame[slot - 1] == 0 || frame[slot - 1] == 200 || frame[slot - 1] == 100) << slot;
        EXPECT_NE(frame[4], 100);
        EXPECT_EQ(frame[10], 0);
    }
    EXPECT_EQ(frames.back()[4], 200) << watch->Out();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// "12." on a device's channel selects it and opens the device view (8710) instead of flashing; the
// device sits in the second universe.
TEST_F(LevelsRunTest, ADotOnADeviceChannelOpensTheDeviceView)
{
    device_show::DeviceShowBuilder builder;
    ASSERT_TRUE(builder.Ready());
    ASSERT_TRUE(builder.Patch(12, "PAR RGB", 1));
    builder.show.devices[11].universe = 1;
    std::snprintf(builder.show.versionText, sizeof builder.show.versionText, "%s", BREVANTOR_VERSION_TEXT);
    builder.AddCue(1.0f, 0);
    ASSERT_FALSE(builder.Write(site->UserMainFolder() + "/Shows", "LevelsDevice").empty());
    ASSERT_TRUE(consoletest::OpenShowAtStart(*site, "LevelsDevice"));

    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(Open(console, watch));
    const size_t flashes = console.Lines("editor:flash").size();
    ASSERT_TRUE(TypeInField(console, "12.", "", "devchan:load:11")) << console.Err();
    EXPECT_EQ(console.Lines("editor:command:12.").size(), 1u) << console.Err();
    EXPECT_EQ(console.Lines("editor:flash").size(), flashes) << console.Err();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
