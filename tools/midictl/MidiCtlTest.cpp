// midictl and Notepump as two processes on a dummy JACK server: the link's start, a note out on
// the slot's channel, and what stays behind when either side is killed.
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/common/TestFolders.h"
#include "platform/InstanceLock.h"
#include "platform/PumpedWait.h"
#include "platform/RuntimeFolder.h"

namespace {

// Every object file of the runtime folder but the instance locks (which stay by design, empty).
std::vector<std::string> NamedObjectsLeft()
{
    std::vector<std::string> left;
    DIR* dir = opendir(platform::RuntimeFolder().c_str());
    if (!dir)
        return left;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0))
            continue;
        left.push_back(name);
    }
    closedir(dir);
    return left;
}

struct CtlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs midictl with the words (no shell), its output and errors into files of the test's folder.
CtlRun RunMidictl(const std::vector<std::string>& words)
{
    static int runs = 0;
    const std::string base = OwnRuntimeFolders() + "/run" + std::to_string(++runs);
    std::string command = "exec \"$0\" \"$@\" >'" + base + ".out' 2>'" + base + ".err'";
    std::vector<std::string> args = {"/bin/sh", "-c", command, BuiltProgramFolder() + "/midictl"};
    args.insert(args.end(), words.begin(), words.end());
    CtlRun run;
    platform::ChildProcess child;
    if (!child.Spawn(args))
        return run;
    if (!child.Wait(60000)) {
        child.Kill();
        child.Wait(-1);
    }
    run.exitCode = child.ExitCode();
    run.out = ReadAll(base + ".out");
    run.err = ReadAll(base + ".err");
    return run;
}

// Running, not a zombie nobody has reaped yet.
bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

std::string Midictl()
{
    return BuiltProgramFolder() + "/midictl";
}

// midictl left running beside the test, its output and errors in files of the test's folder.
// The engine's lock is taken before the engine is ready, so the test waits for midictl's own
// word that the start is done before it touches either process.
class BackgroundMidictl {
public:
    bool Start(const std::vector<std::string>& words)
    {
        static int runs = 0;
        const std::string base = OwnRuntimeFolders() + "/background" + std::to_string(++runs);
        m_out = base + ".out";
        m_err = base + ".err";
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >'" + m_out + "' 2>'" + m_err + "'",
                                         Midictl()};
        args.insert(args.end(), words.begin(), words.end());
        return m_process.Spawn(args);
    }
    bool WaitForOutput(const std::string& text, int timeoutMs)
    {
        return platform::WaitPumping(timeoutMs, [&] { return Output().find(text) != std::string::npos; });
    }
    // The engine's pid from the "start 1 ms=<ms> pid=<pid>" line; 0 without one.
    pid_t StartedEnginePid()
    {
        const std::string out = Output();
        const std::size_t at = out.find("start 1 ");
        const std::size_t pid = at == std::string::npos ? at : out.find("pid=", at);
        return pid == std::string::npos ? 0 : static_cast<pid_t>(std::atol(out.c_str() + pid + 4));
    }
    std::string Output() { return ReadAll(m_out); }
    std::string Errors() { return ReadAll(m_err); }
    platform::ChildProcess& Process() { return m_process; }

private:
    platform::ChildProcess m_process;
    std::string m_out;
    std::string m_err;
};

class MidiCtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
    }
    miditest::JackServer m_server;
};

TEST_F(MidiCtlTest, ANoteLeavesOnTheSlotsChannelAndQuitLeavesNothing)
{
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("peer", {"USB MIDI 1"}, {}));
    const CtlRun run = RunMidictl({"out", "USB MIDI 1", "3", "start", "send", "OPEN_OUTPUTS", "post", "SEND_SHORT",
                                   "0x7F3C90", "send", "OUTPUTS_COMPLETE", "stop"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("start 1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("reply 0x40A 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("reply 0x410 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("stop 1\n"), std::string::npos) << run.out;
    EXPECT_TRUE(peer.WaitForBytes(0, {0x92, 0x3C, 0x7F}, 5000)) << miditest::HexBytes(peer.Received(0));
    EXPECT_EQ(NamedObjectsLeft(), std::vector<std::string>{});
}

TEST_F(MidiCtlTest, AConsoleKilledTakesItsEngineAndItsNamesAlong)
{
    BackgroundMidictl midictl;
    ASSERT_TRUE(midictl.Start({"start", "hold"}));
    ASSERT_TRUE(midictl.WaitForOutput("holding\n", 20000)) << midictl.Output() << midictl.Errors();
    const pid_t engine = platform::InstanceLock::HolderPid(NOTEPUMP_INSTANCE_LOCK);
    ASSERT_GT(engine, 0);
    EXPECT_EQ(engine, midictl.StartedEnginePid()) << "the lock names the engine the console started";
    platform::ChildProcess& console = midictl.Process();
    console.Kill(SIGKILL);
    ASSERT_TRUE(console.Wait(5000));
    EXPECT_TRUE(platform::WaitPumping(5000, [] { return !platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK); }))
        << "the engine ends with its console";
    EXPECT_TRUE(platform::WaitPumping(5000, [] { return NamedObjectsLeft().empty(); }));
    EXPECT_EQ(NamedObjectsLeft(), std::vector<std::string>{});
}

TEST_F(MidiCtlTest, AKilledEngineLeavesNothingOnceTheConsoleStops)
{
    BackgroundMidictl midictl;
    ASSERT_TRUE(midictl.Start({"start", "listen", "4000", "stop"}));
    ASSERT_TRUE(midictl.WaitForOutput("start ", 20000)) << midictl.Errors();
    const pid_t engine = midictl.StartedEnginePid();
    ASSERT_GT(engine, 0) << midictl.Output() << midictl.Errors();
    EXPECT_EQ(platform::InstanceLock::HolderPid(NOTEPUMP_INSTANCE_LOCK), engine);
    ASSERT_EQ(kill(engine, SIGKILL), 0);
    platform::ChildProcess& console = midictl.Process();
    ASSERT_TRUE(console.Wait(20000));
    EXPECT_EQ(console.ExitCode(), 0) << midictl.Output() << midictl.Errors();
    EXPECT_NE(midictl.Output().find("stop 1"), std::string::npos) << midictl.Output();
    EXPECT_EQ(NamedObjectsLeft(), std::vector<std::string>{});
    // The next console's start takes the stale names' places and ends cleanly.
    const CtlRun run = RunMidictl({"kill-stale", "start", "stop"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("kill-stale 1\nstart 1 "), std::string::npos) << run.out;
    EXPECT_EQ(NamedObjectsLeft(), std::vector<std::string>{});
}

TEST_F(MidiCtlTest, TheNextStartReplacesAStaleEngine)
{
    // An engine left behind by a console that died: stopped, so that it outlives its console.
    BackgroundMidictl midictl;
    ASSERT_TRUE(midictl.Start({"start", "hold"}));
    ASSERT_TRUE(midictl.WaitForOutput("holding\n", 20000)) << midictl.Output() << midictl.Errors();
    const pid_t stale = midictl.StartedEnginePid();
    ASSERT_GT(stale, 0) << "never a signal to pid 0, the test's own process group";
    ASSERT_EQ(platform::InstanceLock::HolderPid(NOTEPUMP_INSTANCE_LOCK), stale);
    ASSERT_EQ(kill(stale, SIGSTOP), 0);
    platform::ChildProcess& console = midictl.Process();
    console.Kill(SIGKILL);
    ASSERT_TRUE(console.Wait(5000));
    const CtlRun run = RunMidictl({"kill-stale", "start", "dump", "stop"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("kill-stale 1\nstart 1 "), std::string::npos) << run.out;
    EXPECT_FALSE(Alive(stale)) << "the stale engine is gone";
    EXPECT_EQ(NamedObjectsLeft(), std::vector<std::string>{});
}

}  // namespace
