/*
 * Checks that several sets wake a single wait, that a set from another thread ends a wait, and
 * that a reset drops a pending set.
 */
#include "platform/LocalEvent.h"

#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

TEST(LocalEvent, ManySetsBeforeAWaitWakeOneWait)
{
    LocalEvent ev;
    ASSERT_TRUE(ev.IsValid());
    ev.Set();
    ev.Set();
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}

TEST(LocalEvent, ASetFromAnotherThreadEndsAWait)
{
    LocalEvent ev;
    std::thread setter([&] { ev.Set(); });
    // Passes whichever thread runs first, since an early set stays pending.
    EXPECT_TRUE(ev.Wait(-1));
    setter.join();
}

TEST(LocalEvent, ResetDropsAPendingSet)
{
    LocalEvent ev;
    ev.Set();
    ev.Reset();
    EXPECT_FALSE(ev.TryConsume());
}

}  // namespace
}  // namespace platform
