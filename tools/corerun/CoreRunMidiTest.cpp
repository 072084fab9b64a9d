// corerun's MIDI lines on a dummy JACK server: the show's port text, the engine's start, the
// feedback of GO and the warning when no port matches.
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/common/TestFolders.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/RuntimeFolder.h"
#include "platform/testsupport/OutputFilesRun.h"

namespace {

// The exit code stays negative, and both texts empty, when the run gave no result.
struct MidiRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CoreRunMidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything else because Play keeps its scripts and captured output in this
        // folder.
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
    }
    MidiRun Play(const std::string& script)
    {
        // Static, so the number goes on rising across the tests of one process and no run
        // overwrites another's files.
        static int runs = 0;
        const std::string base = OwnRuntimeFolders() + "/corerun" + std::to_string(++runs);
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before corerun opens it.
        std::ofstream(base + ".txt") << script;
        MidiRun run;
        run.exitCode =
            platform::test::RunWithOutputFiles({BuiltProgramFolder() + "/corerun", base + ".txt"},
                                               platform::FolderEnvironment(), base + ".out", base + ".err", 60000);
        if (run.exitCode < 0)
            return run;
        run.out = ReadAll(base + ".out");
        run.err = ReadAll(base + ".err");
        return run;
    }
    // GoogleTest builds a new fixture for each test, so each gets a server of its own.
    miditest::JackServer m_server;
};

TEST_F(CoreRunMidiTest, GoSendsItsNoteOnTheOutputsChannel)
{
    miditest::JackMidiPeer peer;
    // The port has to be there before Play, which returns only when corerun has finished.
    ASSERT_TRUE(peer.Open("interface", {"USB MIDI 1"}, {}));
    // The doubled backslashes put the characters \v3\r\n into the script line itself; only the
    // last \n ends it.
    const MidiRun run = Play("midi-engine\n"
                             "midi-out USB MIDI 1\\v3\\r\\n\n"
                             "midi-mode 1\n"
                             "midi-open\n"
                             "cue 1 10 1=255\n"
                             "restart\n"
                             "go\n"
                             "run 300\n"
                             "midi-close\n"
                             "midi-stop\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("midi-engine 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("midi-open flags 0x15 status 0x800\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("midi-close flags 0x00 status 0x0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("midi-stop 1\n"), std::string::npos) << run.out;
    // 0x92 is a note-on for channel 3, counted from 1, which agrees with the 3 after \v in the
    // output's text; 0x65 is the note and 0x40 its velocity.
    EXPECT_TRUE(peer.WaitForBytes(0, {0x92, 0x65, 0x40}, 5000)) << miditest::HexBytes(peer.Received(0));
}

TEST_F(CoreRunMidiTest, NoMatchingOutputWarnsAndOpensNothing)
{
    miditest::JackMidiPeer peer;
    // The only port has another name than the one the script asks for, and GO is still given to
    // show that nothing reaches it.
    ASSERT_TRUE(peer.Open("interface", {"Other"}, {}));
    const MidiRun run = Play("midi-engine\n"
                             "midi-out USB MIDI 1\\v3\\r\\n\n"
                             "midi-mode 1\n"
                             "midi-open\n"
                             "cue 1 10 1=255\n"
                             "restart\n"
                             "go\n"
                             "run 200\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("box:warn:    NO MIDI OUT !\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("midi-open flags 0x01 status 0x0\n"), std::string::npos) << run.out;
    EXPECT_EQ(peer.SinkConnections(0), 0) << "nothing opened";
    EXPECT_EQ(peer.Received(0), std::vector<uint8_t>{});
}

TEST_F(CoreRunMidiTest, AnEngineThatNeverSignalsFailsTheStart)
{
    const std::string script = OwnRuntimeFolders() + "/silent-engine";
    // exec makes sleep take over the shell's process, so there is no shell left as its parent.
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    chmod(script.c_str(), 0700);
    const MidiRun run = Play("midi-engine " + script + "\n");
    // The failed start shows as "midi-engine 0" in the output, not in corerun's exit code.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("midi-engine 0\n"), std::string::npos) << run.out;
}

// The processes named name whose parent is pid.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    // When /proc cannot be opened the loop does not start and the result is empty.
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        // Entries that are not process numbers, such as "self", give 0 and are skipped.
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // A process may end between the listing and this read; it is simply passed over.
        if (!std::getline(stat, text))
            continue;
        // The name stands in parentheses and may itself contain spaces or parentheses, so it runs
        // from the first "(" to the last ")": "42 (a) b) S 7" names "a) b".
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // Skips the ")" and the space, leaving the state and then the parent's number.
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // A zombie has already ended and does not count. Linux cuts this name to 15 characters, so
        // a longer one would not match.
        if (ppid == parent && state != 'Z' && text.substr(open + 1, close - open - 1) == name)
            found.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return found;
}

TEST_F(CoreRunMidiTest, OneEnginePerConsoleAndAKilledConsolesEngineIsReplaced)
{
    const std::string script = OwnRuntimeFolders() + "/hold.txt";
    std::ofstream(script) << "midi-engine\nrun 60000\n";
    std::vector<pid_t> engines;
    platform::ChildProcess first;
    // Spawned directly, since Play would wait for the script's end and this console must be killed
    // while it runs.
    ASSERT_TRUE(first.Spawn({BuiltProgramFolder() + "/corerun", script}));
    ASSERT_TRUE(platform::WaitPumping(10000, [&] {
        engines = ChildrenNamed(first.Pid(), "Notepump");
        return !engines.empty();
    }));
    // Leaves time for a second engine to appear before the count is taken.
    platform::WaitPumping(300);
    EXPECT_EQ(ChildrenNamed(first.Pid(), "Notepump").size(), 1u);
    // SIGKILL cannot be caught, so the console gets no chance to stop its engine; the next console
    // must start one all the same.
    first.Kill(SIGKILL);
    ASSERT_TRUE(first.Wait(5000));
    const MidiRun run = Play("midi-engine\nmidi-stop\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("midi-engine 1\nmidi-stop 1\n"), std::string::npos) << run.out;
}

}  // namespace
