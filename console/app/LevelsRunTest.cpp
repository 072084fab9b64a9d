// The level editor of the installed console, played from outside: commands and levels typed into
// its field (xdotool), the frames the engine was handed read by `enginectl watch`. The show: cue 1
// (3.0 s) brings channel 1 to 255, cue 2 (2.0 s) channel 2 to 128; nothing is played.
#include "console/app/ConsoleRunSession.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::TransportLine;
using consoletest::WaitFor;
using consoletest::Xdotool;

class LevelsRunTest : public consoletest::InstalledConsoleTest<LevelsRunTest> {
public:
    static constexpr const char* MARK = "lvr";
    static constexpr const char* FOLDER = "bv levels";

protected:
    static void SetUpTestSuite()
    {
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        InstalledConsoleTest::SetUpTestSuite();
        if (!site->Ready())
            return;
        showFile = site->UserMainFolder() + "/Shows/Levels.bvw";
        fs::create_directories(site->UserMainFolder() + "/Shows");
        const std::string script = site->Root() + "/levels.core";
        std::ofstream(script) << "cue 1 30 1=255\ncue 2 20 2=128\nsave " << showFile << "\n";
        showWritten = consoletest::RunQuiet({BuiltProgramFolder() + "/corerun", script}) == 0 && fs::exists(showFile);
    }
    void SetUp() override
    {
        InstalledConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(showWritten) << "corerun did not write " << showFile;
        const std::string setup = site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
        ASSERT_EQ(consoletest::RunQuiet(
                      {BuiltProgramFolder() + "/progsetup", setup, "set", "startAction", "1", "lastShow", "Levels"}),
                  0);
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
        const size_t seen = console.Lines(line).size();
        const std::string at = std::to_string(field[0] + field[2] / 2) + " " + std::to_string(field[1] + field[3] / 2);
        for (int attempt = 0; attempt < 5; ++attempt) {
            Xdotool("mousemove " + at + " click --repeat 2 --delay 80 1");
            if (!text.empty())
                Xdotool("type --delay 60 '" + text + "'");
            if (!key.empty())
                Xdotool("key --clearmodifiers " + key);
            if (WaitFor([&] { return console.Lines(line).size() > seen; }, 5000))
                return true;
        }
        return false;
    }
    // Clicks Quit, answering the boxes the quit may show; the exit status.
    int Quit(ConsoleSession& console)
    {
        if (!console.Click(facepack::IDC_MAIN_QUIT))
            return -2;
        std::atomic<bool> running{true};
        std::thread answer([&] {
            while (running.load())
                consoletest::AnswerWindows({consoletest::BoxAnswer("Return")}, running);
        });
        const int status = console.Wait(60000);
        running.store(false);
        answer.join();
        return status;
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
    EXPECT_EQ(Quit(console), 0) << console.Err();
}

}  // namespace
