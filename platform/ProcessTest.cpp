#include "platform/Process.h"

#include <cerrno>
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
    EXPECT_EQ(RunAndWait({"/nonexistent/program"}), -1) << "a program that cannot run";
}

TEST(ChildProcess, ArgumentsReachTheChildUntouchedByAnyShell)
{
    // A shell would expand or split these; an argument array passes them as they are.
    EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "[ \"$1\" = '$HOME; rm *' ]", "sh", "$HOME; rm *"}), 0);
}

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
    EXPECT_FALSE(child.Wait(0));
    child.Kill(SIGKILL);
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_FALSE(child.IsRunning());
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
        int exitCode = -5;
        int pumpRuns = 0;
        bool sawOtherCode = false;
        InstallMessagePump([&](int maxMs) {
            ++pumpRuns;
            sawOtherCode |= exitCode != PROCESS_STILL_ACTIVE;
            usleep(static_cast<useconds_t>(std::min(maxMs, 2)) * 1000);
        });
        EXPECT_TRUE(RunHiddenProcess(row.args, 10000, exitCode));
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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int exitCode = 0;
        ASSERT_TRUE(RunHiddenProcess(row.args, 300, exitCode));
        EXPECT_EQ(exitCode, PROCESS_STOPPED_AT_LIMIT);
    }
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    EXPECT_NE(kill(pid, 0), 0) << "the process that ignores TERM still runs";
    std::filesystem::remove(pidFile);
}

TEST(StopProcessByPid, StopsTheLockHolderOnlyWhenItsProgramNameMatches)
{
    const std::string name = UniqueName("stop");
    PeerReady ready;
    ASSERT_TRUE(ready.Create(name));
    ChildProcess holder;
    ASSERT_TRUE(ready.Start(holder, {"hold-lock", name}));
    pid_t pid = InstanceLock::HolderPid(name);
    ASSERT_EQ(pid, holder.Pid());

    EXPECT_FALSE(StopProcessByPid(pid, "DrivexV"));
    EXPECT_TRUE(holder.IsRunning());
    EXPECT_TRUE(StopProcessByPid(pid, "platform_peer.exe", SIGTERM));
    ASSERT_TRUE(holder.Wait(10000));
    EXPECT_EQ(holder.ExitCode(), 128 + SIGTERM);
}

TEST(StopProcessByPid, NeverStopsInitOrItself)
{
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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
