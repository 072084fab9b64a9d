#include "platform/InstanceLock.h"

#include <csignal>
#include <gtest/gtest.h>

#include "platform/NamedEvent.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"

namespace platform {
namespace {

using test::PeerProgram;
using test::PeerReady;
using test::UniqueName;

TEST(InstanceLock, ASecondInstanceIsRefusedAndAfterKill9ANewOneStarts)
{
    const std::string name = UniqueName("single");
    PeerReady ready;
    ASSERT_TRUE(ready.Create(name));

    ChildProcess first;
    ASSERT_TRUE(ready.Start(first, {"hold-lock", name}));
    EXPECT_TRUE(InstanceLock::IsHeld(name));
    EXPECT_EQ(InstanceLock::HolderPid(name), first.Pid());

    ChildProcess second;
    ASSERT_TRUE(second.Spawn({PeerProgram(), "hold-lock", name}));
    ASSERT_TRUE(second.Wait(10000));
    EXPECT_EQ(second.ExitCode(), 2) << "the second instance was not refused";

    first.Kill(SIGKILL);
    ASSERT_TRUE(first.Wait(10000));
    EXPECT_FALSE(InstanceLock::IsHeld(name));

    ChildProcess third;
    ASSERT_TRUE(ready.Start(third, {"hold-lock", name})) << "a killed holder still blocks the next start";
    EXPECT_EQ(InstanceLock::HolderPid(name), third.Pid());
    third.Kill(SIGKILL);
    third.Wait(10000);
}

TEST(InstanceLock, AHolderReleasesItsLockForTheNextAcquire)
{
    const std::string name = UniqueName("release");
    InstanceLock a, b;
    ASSERT_TRUE(a.Acquire(name));
    EXPECT_FALSE(b.Acquire(name));
    a.Release();
    EXPECT_FALSE(InstanceLock::IsHeld(name));
    EXPECT_EQ(InstanceLock::HolderPid(name), 0);
    EXPECT_TRUE(b.Acquire(name));
}

}  // namespace
}  // namespace platform
