/*
 * Drives the pumped waits with a pump whose third run changes what the wait is watching, so the
 * run count shows when the wait returned. The last test works without a pump, which holds because
 * the fixture removes its own after each test.
 */
#include "platform/PumpedWait.h"

#include <gtest/gtest.h>

#include "platform/LocalEvent.h"

namespace platform {
namespace {

// Installs a pump that counts its runs and, on its third run, does what a window message would.
class PumpedWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallMessagePump([this](int maxMs) {
            EXPECT_GE(maxMs, 0);
            if (++m_runs == 3)
                m_onThirdRun();
        });
    }
    void TearDown() override { InstallMessagePump({}); }
    int m_runs = 0;
    std::function<void()> m_onThirdRun = [] {};
};

TEST_F(PumpedWaitTest, AWaitKeepsPumpingUntilItsConditionHolds)
{
    bool done = false;
    m_onThirdRun = [&] { done = true; };
    EXPECT_TRUE(WaitPumping(
        -1, [&] { return done; }, 1));
    // The condition is checked before each pump run, so the check after the third run ends the
    // wait before a fourth.
    EXPECT_EQ(m_runs, 3);
}

TEST_F(PumpedWaitTest, AnUnmetConditionFailsWhenTheTimeIsUp)
{
    EXPECT_FALSE(WaitPumping(
        5, [] { return false; }, 1));
    EXPECT_GE(m_runs, 1);
}

TEST_F(PumpedWaitTest, AWaitWithoutConditionRunsItsTimeAndSucceeds)
{
    EXPECT_TRUE(WaitPumping(3));
}

TEST_F(PumpedWaitTest, AFdWaitEndsWhenAPumpedMessageMakesTheFdReadable)
{
    LocalEvent ev;
    m_onThirdRun = [&] { ev.Set(); };
    EXPECT_TRUE(WaitFdPumping(ev.ReadFd(), -1));
    EXPECT_EQ(m_runs, 3);
}

TEST(PumpedWait, WithoutAPumpAnFdWaitIsAPlainWait)
{
    LocalEvent ev;
    // With no pump, a zero timeout makes this a single poll.
    EXPECT_FALSE(WaitFdPumping(ev.ReadFd(), 0));
    ev.Set();
    EXPECT_TRUE(WaitFdPumping(ev.ReadFd(), 0));
}

}  // namespace
}  // namespace platform
