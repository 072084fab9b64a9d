/*
 * Runs real programs and checks how they are started, waited for, stopped and found, mostly
 * through small shell commands whose exit code or output carries the result back to the assertion.
 * The tests go from a plain child, through the pumped waits with a time limit and captured output,
 * to the PATH search, the stop by pid and the detached start. The message pump and PATH belong to
 * the whole process, so a test that changes one clears or restores it before it ends. Where a test
 * needs a pid the call does not hand out, the shell writes it to a scratch file.
 */
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/NamedEvent.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace platform {
namespace {

using test::PeerProgram;
using test::PeerReady;
using test::UniqueName;

TEST(ChildProcess, ExitCodesComeBackAsTheChildLeft)
{
    EXPECT_EQ(RunAndWait({"/bin/true"}), 0);
    EXPECT_EQ(RunAndWait({"/bin/false"}), 1);
    EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "exit 42"}), 42);
    // Spawn itself fails here, so no child exists and RunAndWait gives -1, a value no ended child
    // can produce.
    EXPECT_EQ(RunAndWait({"/nonexistent/program"}), -1) << "a program that cannot run";
}

TEST(ChildProcess, ArgumentsReachTheChildUntouchedByAnyShell)
{
    // A shell would expand or split these; an argument array passes them as they are.
    EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "[ \"$1\" = '$HOME; rm *' ]", "sh", "$HOME; rm *"}), 0);
}

// The shell does the checking and exits 0 only if both tests hold: HOME is normally set already
// and must be replaced, while the probe name is new and must be added.
TEST(ChildProcess, ExtraEnvironmentEntriesReplaceOrAdd)
{
    ChildProcess child;
    ASSERT_TRUE(child.Spawn({"/bin/sh", "-c", "[ \"$BREVANTOR_PROBE\" = yes ] && [ \"$HOME\" = /probe ]"},
                            {"BREVANTOR_PROBE=yes", "HOME=/probe"}));
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_EQ(child.ExitCode(), 0);
}

TEST(ChildProcess, ARunningChildIsSeenRunningUntilItIsKilled)
{
    ChildProcess child;
    ASSERT_TRUE(child.Spawn({"/bin/sleep", "30"}));
    EXPECT_TRUE(child.IsRunning());
    EXPECT_GE(child.Fd(), 0);
    // A limit of 0 makes Wait look once and return, which leaves the child running for the kill
    // below.
    EXPECT_FALSE(child.Wait(0));
    child.Kill(SIGKILL);
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_FALSE(child.IsRunning());
    // A child ended by a signal has no exit status of its own, so ExitCodeOf adds 128 to the
    // signal: 128 + 9 = 137.
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
}

// While the program runs the caller's interface is pumped and sees 259; the end brings the code.
TEST(RunHiddenProcess, PumpsWhileItWaitsAndGivesTheExitCodeOnlyAtTheEnd)
{
    const struct {
        std::vector<std::string> args;
        int expected;
    } rows[] = {
        {{"/bin/sh", "-c", "sleep 0.3; exit 7"}, 7},
        {{"/bin/sh", "-c", "sleep 0.3"}, 0},
        {{"/bin/sh", "-c", "sleep 0.3; exit 32"}, 32},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[2]);
        // Neither 259 nor an expected result, so the pump would notice if the wait began before
        // exitCode was set.
        int exitCode = -5;
        int pumpRuns = 0;
        bool sawOtherCode = false;
        // The pump runs inside RunHiddenProcess and reads the very variable that call was given,
        // so it sees what a caller's interface would see during the wait. It sleeps 2 ms at most,
        // well inside the 100 ms slices.
        InstallMessagePump([&](int maxMs) {
            ++pumpRuns;
            sawOtherCode |= exitCode != PROCESS_STILL_ACTIVE;
            usleep(static_cast<useconds_t>(std::min(maxMs, 2)) * 1000);
        });
        EXPECT_TRUE(RunHiddenProcess(row.args, 10000, exitCode));
        // The pump holds references to this round's locals, so it must be gone before they are.
        InstallMessagePump({});
        EXPECT_EQ(exitCode, row.expected);
        EXPECT_GT(pumpRuns, 0) << "the wait kept the interface alive";
        EXPECT_FALSE(sawOtherCode) << "the code was " << PROCESS_STILL_ACTIVE << " until the end";
    }
}

TEST(RunHiddenProcess, AProgramThatCannotStartIsNotRunAndLeavesTheCodeStillActive)
{
    int exitCode = 0;
    EXPECT_FALSE(RunHiddenProcess({"/nonexistent/program"}, 1000, exitCode));
    EXPECT_EQ(exitCode, PROCESS_STILL_ACTIVE);
    // An empty list is refused before anything reads args[0].
    EXPECT_FALSE(RunHiddenProcess({}, 1000, exitCode));
}

// A process that outlives its limit is ended and counts as 1, the caller's failure code; none stays.
TEST(RunHiddenProcess, PastItsLimitTheProcessIsStoppedAndCountsAsOne)
{
    const std::string pidFile = test::ScratchFolder() + "/" + UniqueName("hidden") + ".pid";
    const struct {
        const char* name;
        std::vector<std::string> args;
    } rows[] = {
        // Ends on the polite stop.
        {"sleeper", {"/bin/sleep", "30"}},
        // Ignores it, so it is ended by force.
        {"deaf to TERM", {"/bin/sh", "-c", "trap '' TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done", pidFile}},
    };
    // After 300 ms the SIGTERM goes out only if the running executable's name matches args[0];
    // whatever is still alive 2 s later gets SIGKILL. Both ways return true, because false is kept
    // for a program that never started.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int exitCode = 0;
        ASSERT_TRUE(RunHiddenProcess(row.args, 300, exitCode));
        EXPECT_EQ(exitCode, PROCESS_STOPPED_AT_LIMIT);
    }
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // Signal 0 delivers nothing and only asks whether the pid exists. It fails here because the
    // child was also reaped; an unreaped one would still answer.
    EXPECT_NE(kill(pid, 0), 0) << "the process that ignores TERM still runs";
    std::filesystem::remove(pidFile);
}

// The output comes by a pipe: what the program wrote, its first 1,023 bytes when it wrote more,
// and a program that writes far more than a pipe holds still ends (its rest is read and dropped).
TEST(RunHiddenProcessOutput, KeepsTheFirstBytesOfTheOutputAndTheExitCode)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string output;
        int exitCode;
    } rows[] = {
        {"short", {"/bin/sh", "-c", "printf 'active\\n'; exit 3"}, "active\n", 3},
        {"none", {"/bin/true"}, "", 0},
        {"arguments as they stand", {"/bin/echo", "$HOME; *"}, "$HOME; *\n", 0},
        {"longer than kept", {"/bin/sh", "-c", "head -c 1500 /dev/zero | tr '\\0' x"}, std::string(1023, 'x'), 0},
        {"far more than a pipe holds",
         {"/bin/sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' y"},
         std::string(1023, 'y'),
         0},
        {"after a pause", {"/bin/sh", "-c", "sleep 0.2; printf late"}, "late", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int exitCode = -5;
        // Old text shows that the call clears output first: the row that prints nothing must end
        // with an empty string.
        std::string output = "stale";
        ASSERT_TRUE(RunHiddenProcessOutput(row.args, 10000, exitCode, output));
        EXPECT_EQ(output, row.output);
        EXPECT_EQ(exitCode, row.exitCode);
    }
}

// A descendant left holding the output open does not hold the wait past the program's end, and a
// program past its limit is stopped as RunHiddenProcess stops it.
TEST(RunHiddenProcessOutput, EndsWithTheProgramAndStopsItAtTheLimit)
{
    int exitCode = 0;
    std::string output;
    const std::string pidFile = test::ScratchFolder() + "/" + UniqueName("descendant") + ".pid";
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the pipe's write end, so the pipe does not end when the shell
    // exits. The 15 s bound lies below both the 20 s limit and the 30 s sleep, so waiting for
    // either would fail the test.
    ASSERT_TRUE(RunHiddenProcessOutput({"/bin/sh", "-c", "printf first; sleep 30 & echo $! > \"$0\"; exit 0", pidFile},
                                       20000, exitCode, output));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "first");
    std::ifstream pids(pidFile);
    pid_t descendant = 0;
    // If the file could not be read the pid stays 0, and kill with 0 would signal this test's
    // whole process group.
    if (pids >> descendant && descendant > 1)
        kill(descendant, SIGKILL);
    std::filesystem::remove(pidFile);

    ASSERT_TRUE(RunHiddenProcessOutput({"/bin/sleep", "30"}, 300, exitCode, output));
    EXPECT_EQ(exitCode, PROCESS_STOPPED_AT_LIMIT);
    EXPECT_FALSE(RunHiddenProcessOutput({"/nonexistent/program"}, 1000, exitCode, output));
    EXPECT_EQ(exitCode, PROCESS_STILL_ACTIVE);
}

// Only absolute PATH folders are searched, and only for an executable regular file.
TEST(FindProgramOnPath, FindsTheFirstExecutableFileInAnAbsoluteFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(test::ScratchFolder()) / UniqueName("onpath");
    for (const char* folder : {"a", "b", "c"})
        fs::create_directories(root / folder);
    auto makeFile = [](const fs::path& file, fs::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, perms);
    };
    makeFile(root / "a" / "tool", fs::perms::owner_read | fs::perms::owner_write);  // not executable
    fs::create_directories(root / "b" / "tool");                                    // a folder
    makeFile(root / "c" / "tool", fs::perms::owner_all);
    const std::string a = (root / "a").string(), b = (root / "b").string(), c = (root / "c").string();
    const char* saved = std::getenv("PATH");
    // Copied because the setenv calls below may invalidate the pointer getenv returned.
    const std::string savedPath = saved ? saved : "";
    // The first row passes over a (no execute permission) and b (a folder) and hits c; without c
    // nothing is left. A relative entry is skipped but does not end the search, and a name with a
    // slash gives nothing even though c exists.
    const struct {
        std::string path;
        std::string name;
        std::string found;
    } rows[] = {
        {a + ":" + b + ":" + c, "tool", c + "/tool"},
        {a + ":" + b, "tool", ""},
        {"relative:" + c, "tool", c + "/tool"},
        {c, "c/tool", ""},
        {c, "", ""},
        {c, "missing", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " " + row.name);
        setenv("PATH", row.path.c_str(), 1);
        EXPECT_EQ(FindProgramOnPath(row.name), row.found);
    }
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(root);
}

TEST(StopProcessByPid, StopsTheLockHolderOnlyWhenItsProgramNameMatches)
{
    const std::string name = UniqueName("stop");
    PeerReady ready;
    ASSERT_TRUE(ready.Create(name));
    ChildProcess holder;
    // Start returns once the peer has signalled, so the lock is already held when its holder's pid
    // is read.
    ASSERT_TRUE(ready.Start(holder, {"hold-lock", name}));
    pid_t pid = InstanceLock::HolderPid(name);
    ASSERT_EQ(pid, holder.Pid());

    EXPECT_FALSE(StopProcessByPid(pid, "DrivexV"));
    EXPECT_TRUE(holder.IsRunning());
    // The .exe ending is dropped before the comparison, so this matches a running platform_peer.
    EXPECT_TRUE(StopProcessByPid(pid, "platform_peer.exe", SIGTERM));
    ASSERT_TRUE(holder.Wait(10000));
    EXPECT_EQ(holder.ExitCode(), 128 + SIGTERM);
}

TEST(StopProcessByPid, NeverStopsInitOrItself)
{
    // Signal 0 keeps the test harmless even if a guard were lost. Pids 0 and 1 are turned away by
    // the pid <= 1 check, our own by the getpid comparison.
    EXPECT_FALSE(StopProcessByPid(1, "init", 0));
    EXPECT_FALSE(StopProcessByPid(getpid(), "platform_tests", 0));
    EXPECT_FALSE(StopProcessByPid(0, "x", 0));
}

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram)
{
    EXPECT_EQ(ExecutableFolder(), PeerProgram().substr(0, PeerProgram().rfind('/')));
}

// The fork's own error is the one recorded, not what the closes of the report pipe left in errno.
TEST(StartDetached, AFailedForkRecordsTheForksError)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter names the x86-64 system calls";
#endif
    // The filter cannot be taken off again, so it must live in a child process. This style runs
    // the test program afresh for that child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Several calls are refused because the C library may build fork on different ones.
    // StartDetached closes descriptors after the failed fork, and each close sets errno to EIO, so
    // EAGAIN survives only through the copy taken before them. Exit code 2 means the filter could
    // not be set, 1 that the wrong error was recorded.
    EXPECT_EXIT(
        {
            // No fork (EAGAIN), and every close fails (EIO): the two errors must not be confused.
            if (!test::RefuseSystemCalls({{SYS_clone, EAGAIN},
                                          {SYS_clone3, EAGAIN},
                                          {SYS_fork, EAGAIN},
                                          {SYS_vfork, EAGAIN},
                                          {SYS_close, EIO}}))
                exit(2);
            const pid_t started = StartDetached({"/bin/true"}, true);
            exit(started < 0 && LastError().call == "fork" && LastError().code == EAGAIN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
