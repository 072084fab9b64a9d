// Relauncher run as the console runs it, watching a stand-in console (relauncher_peer copied into
// a scratch folder, so that its path is the test's own and can be replaced on disk).
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "companions/Relauncher/Restarter.h"
#include "platform/Process.h"
#include "platform/RuntimeFolder.h"

namespace {

// The limit for things that should happen, wide enough for a busy machine. Checks that nothing
// happens use short waits of their own, 1600 ms or 0.
constexpr int WAIT_MS = 15000;

// BREVANTOR_BIN wins when set; otherwise the programs are looked for in the bin folder next to the
// test's own folder.
std::string BinFolder()
{
    const char* bin = std::getenv("BREVANTOR_BIN");
    return bin ? bin : platform::ExecutableFolder() + "/../bin";
}

// Because the old file is unlinked and not overwritten, a process already running it keeps its old
// inode, and its /proc exe link then ends in " (deleted)". Linux refuses to open a running program
// for writing, so copying straight over it would fail.
bool CopyProgram(const std::string& from, const std::string& to)
{
    unlink(to.c_str());  // a new file (new inode), as an update puts it in place
    {
        // The inner block closes the output before the copy is run: Linux will not execute a file
        // that is still open for writing.
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        if (!out)
            return false;
    }
    return chmod(to.c_str(), 0755) == 0;
}

class RestarterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = "/tmp/bvt-restart-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the
        // name is kept only afterwards.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        m_console = m_folder + "/Brevantor";
        m_marker = m_folder + "/restarted";
        ASSERT_TRUE(CopyProgram(platform::ExecutableFolder() + "/relauncher_peer", m_console));
    }
    void TearDown() override
    {
        // Relauncher is stopped before the watched process. In the other order it could see the
        // console gone and start it again while the folder is being cleared.
        for (platform::ChildProcess* child : {&m_relauncher, &m_watched})
            if (child->IsRunning()) {
                child->Kill(SIGKILL);
                child->Wait(-1);
            }
        // The restarted stand-in writes its marker and ends at once.
        platform::ClearFolderNoFollow(m_folder);
        rmdir(m_folder.c_str());
    }

    bool StartRelauncher(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> args = {BinFolder() + "/Relauncher"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return m_relauncher.Spawn(args, {"BREVANTOR_RESTART_MARKER=" + m_marker});
    }

    // The marker the restarted stand-in writes: "started <pid> <session id>"; empty when none came.
    std::string WaitForMarker(int timeoutMs = WAIT_MS)
    {
        // The deadline is checked after the read, so a timeout of 0 still looks once; the tests
        // use that to ask whether a marker exists right now.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::ifstream in(m_marker);
            std::string line;
            if (std::getline(in, line) && !line.empty())
                return line;
            if (std::chrono::steady_clock::now() > deadline)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The marker's process started in a session of its own, not the test's (nor Relauncher's,
    // which runs in the test's).
    static bool StartedDetached(const std::string& marker)
    {
        int pid = 0, session = 0;
        // Text that does not hold both numbers, such as the empty string after a timeout, counts
        // as not detached.
        return std::sscanf(marker.c_str(), "started %d %d", &pid, &session) == 2 && session != getsid(0);
    }

    std::string m_folder, m_console, m_marker;
    // Both processes belong to the fixture so that TearDown can still stop them when a failed
    // ASSERT leaves the test early.
    platform::ChildProcess m_relauncher;
    platform::ChildProcess m_watched;
};

TEST_F(RestarterTest, AProcessIdThatIsNotRunningRestartsTheConsole)
{
    // The process has ended and been waited for, so its id should be free. Should another program
    // take the id meanwhile, its path differs from m_console and the result is the same.
    platform::ChildProcess ended;
    ASSERT_TRUE(ended.Spawn({"/bin/true"}));
    ASSERT_TRUE(ended.Wait(WAIT_MS));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartRelauncher({m_console, std::to_string(ended.Pid())}));
    ASSERT_TRUE(m_relauncher.Wait(WAIT_MS));
    EXPECT_EQ(m_relauncher.ExitCode(), 0);
    const std::string marker = WaitForMarker();
    EXPECT_TRUE(StartedDetached(marker)) << marker;
    // One poll, its 500 ms and 500 ms more: about a second (told, not held: the machine is shared).
    std::printf(
        "restart after %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
}

TEST_F(RestarterTest, ARunningConsoleHoldsTheRestartUntilItEnds)
{
    ASSERT_TRUE(m_watched.Spawn({m_console, "wait"}));
    ASSERT_TRUE(StartRelauncher({m_console, std::to_string(m_watched.Pid())}));
    // Three polls and more: the console still runs, so nothing restarts.
    EXPECT_FALSE(m_relauncher.Wait(1600));
    EXPECT_TRUE(WaitForMarker(0).empty());

    m_watched.Kill(SIGKILL);
    ASSERT_TRUE(m_watched.Wait(WAIT_MS));
    ASSERT_TRUE(m_relauncher.Wait(WAIT_MS));
    EXPECT_EQ(m_relauncher.ExitCode(), 0);
    EXPECT_TRUE(StartedDetached(WaitForMarker()));
}

TEST_F(RestarterTest, AConsoleReplacedOnDiskSinceItStartedStillHolds)
{
    ASSERT_TRUE(m_watched.Spawn({m_console, "wait"}));
    // The replacement must come after the spawn: the watched process then runs the unlinked file
    // while a new one stands at the same path, and ExecutableOf has to strip the mark for the two
    // to match.
    ASSERT_TRUE(CopyProgram(platform::ExecutableFolder() + "/relauncher_peer", m_console));
    ASSERT_TRUE(StartRelauncher({m_console, std::to_string(m_watched.Pid())}));
    EXPECT_FALSE(m_relauncher.Wait(1600));
    EXPECT_TRUE(WaitForMarker(0).empty());
    // The killed child is not waited for here, so Relauncher may meet it as a zombie. Its stat can
    // still be read but its exe link cannot, so ExecutableOf gives an empty path and Look reports
    // Gone.
    m_watched.Kill(SIGKILL);
    ASSERT_TRUE(m_relauncher.Wait(WAIT_MS));
    EXPECT_EQ(m_relauncher.ExitCode(), 0);
    EXPECT_FALSE(WaitForMarker().empty());
}

TEST_F(RestarterTest, AProcessIdNowUsedByAnotherProgramDoesNotHold)
{
    // The id is alive with a readable start time, so only the executable path, which is not
    // m_console, can make the first look report Gone.
    ASSERT_TRUE(m_watched.Spawn({"/bin/sleep", "60"}));
    ASSERT_TRUE(StartRelauncher({m_console, std::to_string(m_watched.Pid())}));
    ASSERT_TRUE(m_relauncher.Wait(WAIT_MS));
    EXPECT_EQ(m_relauncher.ExitCode(), 0);
    EXPECT_FALSE(WaitForMarker().empty());
    // Still running, which shows that the restart did not come from the sleep having ended.
    EXPECT_TRUE(m_watched.IsRunning());
}

TEST_F(RestarterTest, AWrongCommandLineEndsWithOneAndStartsNothing)
{
    const std::string path260 = "/" + std::string(259, 'p');
    const std::string path261 = "/" + std::string(260, 'p');
    // The limit counts UTF-16 units, not bytes. The last row has 1 + 257 + 2 = 260 units but 1 +
    // 257 + 4 = 262 bytes, so a count in bytes would wrongly refuse it.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool accepted;
    } rows[] = {
        {"none", {}, false},
        {"one", {"/opt/brevantor/Brevantor"}, false},
        {"three", {"/opt/brevantor/Brevantor", "1", "2"}, false},
        {"a path of 261 characters", {path261, "1"}, false},
        {"a path of 260 characters", {path260, "1"}, true},
        {"a path of 260 characters, some of two bytes", {"/" + std::string(257, 'p') + "\xC3\xA9\xC3\xA9", "1"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RestarterCommandLine parsed;
        EXPECT_EQ(ParseRestarterCommandLine(row.arguments, parsed), row.accepted);
        // Accepted rows are only parsed, since running them would go on to the restart itself.
        if (!row.accepted) {
            ASSERT_TRUE(StartRelauncher(row.arguments));
            ASSERT_TRUE(m_relauncher.Wait(WAIT_MS));
            EXPECT_EQ(m_relauncher.ExitCode(), 1);
        }
    }
    // One look after all the rows is enough, because a marker written during an earlier row would
    // still be there.
    EXPECT_TRUE(WaitForMarker(0).empty());
}

TEST_F(RestarterTest, TheProcessIdIsReadLikeAtoi)
{
    // "  77x" skips the blanks and stops at the x. Text without a number parses as 0 and does not
    // fail; Look reports Gone for 0 and for negative ids, so such a command line leads to a
    // restart.
    const struct {
        const char* text;
        pid_t pid;
    } rows[] = {{"1234", 1234}, {"  77x", 77}, {"-5", -5}, {"", 0}, {"pid", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        RestarterCommandLine parsed;
        ASSERT_TRUE(ParseRestarterCommandLine({m_console, row.text}, parsed));
        EXPECT_EQ(parsed.processId, row.pid);
    }
}

// sh takes the arguments after its script as $0 and $1, here Relauncher and the console path, and
// the literal 1 is the process id. exec puts Relauncher in the shell's place, so the code returned
// is its own.
TEST_F(RestarterTest, AnUnreadableProcessTableEndsWithOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "hiding /proc needs a mount namespace, which needs root here";
    // /proc hidden under an empty file system in a mount namespace of this run alone.
    const int code = platform::RunAndWait({"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                           "mount -t tmpfs none /proc && exec \"$0\" \"$1\" 1",
                                           BinFolder() + "/Relauncher", m_console},
                                          WAIT_MS);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(WaitForMarker(0).empty());
}

}  // namespace
