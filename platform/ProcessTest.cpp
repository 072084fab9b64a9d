#include "platform/Process.h"

#include <csignal>
#include <gtest/gtest.h>

#include "platform/InstanceLock.h"
#include "platform/NamedEvent.h"
#include "platform/PlatformTestSupport.h"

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

}  // namespace
}  // namespace platform
