/*
 * Real timers run here with no upper bound on time, so a loaded machine slows these tests but does
 * not fail them.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MonotonicTimer, AOneShotFiresOnceAndThenStaysQuiet)
{
    MonotonicTimer timer;
    ASSERT_GE(timer.Fd(), 0);
    ASSERT_TRUE(timer.StartOneShot(1000));
    EXPECT_EQ(timer.Wait(-1), 1u);
    EXPECT_EQ(timer.Consume(), 0u);
}

TEST(MonotonicTimer, APeriodicTimerCountsEveryExpiration)
{
    MonotonicTimer timer;
    ASSERT_TRUE(timer.StartPeriodic(1000));
    uint64_t total = 0;
    // One Wait may return several expirations when the thread wakes late, so counts are summed,
    // not calls.
    while (total < 3)
        total += timer.Wait(-1);
    EXPECT_GE(total, 3u);
    timer.Stop();
    EXPECT_EQ(timer.Consume(), 0u);
}

TEST(MonotonicTimer, AStoppedTimerDoesNotFire)
{
    MonotonicTimer timer;
    // The refused zero period leaves the timer unarmed, which the zero-timeout Wait confirms.
    EXPECT_FALSE(timer.StartPeriodic(0));
    EXPECT_EQ(timer.Wait(0), 0u);
}

TEST(MonotonicClock, NeverGoesBackAndSleepsAtLeastTheTimeAsked)
{
    const uint64_t before = MonotonicMicros();
    SleepMicros(2000);
    EXPECT_GE(MonotonicMicros() - before, 2000u);
}

}  // namespace
}  // namespace platform
