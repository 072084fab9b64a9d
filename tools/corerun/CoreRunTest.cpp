// corerun playing scripts on the console core with DrivexV behind the real engine link. Every
// test has its own runtime folder and object namespace.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engines/common/TestFolders.h"
#include "platform/Process.h"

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
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    }
    void TearDown() override { system(("rm -rf '" + folder + "'").c_str()); }

    // options: words put before the script on corerun's command line (already quoted).
    ScriptRun Play(const std::string& script, const std::string& options = "")
    {
        const std::string scriptPath = folder + "/show.txt";
        std::ofstream(scriptPath) << script;
        const std::string out = folder + "/out.txt";
        const std::string err = folder + "/err.txt";
        platform::ChildProcess child;
        ScriptRun run;
        const std::string command = "exec '" + BuiltProgramFolder() + "/corerun' " + options + " '" + scriptPath +
                                    "' >'" + out + "' 2>'" + err + "'";
        if (!child.Spawn({"/bin/sh", "-c", command},
                         {"BREVANTOR_RUNTIME_DIR=" + folder, "BREVANTOR_OBJECT_NAMESPACE=" + tag}) ||
            !child.Wait(60000)) {
            child.Kill();
            return run;
        }
        run.exitCode = child.ExitCode();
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

// The show that the README's run command plays until the console's windows exist: each run of
// the real clock ends with the cue list at rest where the script says.
TEST_F(CoreRunTest, TheDemoShowOfTheRunCommandPlaysToItsEnd)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    ASSERT_NE(source, nullptr);
    const std::string script = ReadFile(std::string(source) + "/scripts/demo-show.core");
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
        system(("rm -rf '" + record + "'").c_str());
        if (row.bytes == -2)
            ASSERT_EQ(system(("mkdir '" + record + "'").c_str()), 0);
        else if (row.bytes >= 0)
            std::ofstream(record, std::ios::binary) << std::string(static_cast<size_t>(row.bytes), '\x01');
        const ScriptRun run =
            Play("channels 1\ncue 1 0 1=9\nrestart\ngo\ntick 1\n", "--detect-record '" + record + "'");
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(run.lines.size(), row.exitCode == 0 ? 1u : 0u);
    }
}

}  // namespace
