/*
 * Bodies signal a LocalEvent back to the test, so each check follows a run known to have happened
 * rather than a sleep.
 */
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include "platform/LocalEvent.h"

namespace platform {
namespace {

TEST(WorkerThread, EachWakeRunsTheBodyAndStopReturnsExitCode32)
{
    WorkerThread worker;
    LocalEvent ran;
    std::atomic<int> runs{0};
    ASSERT_TRUE(worker.Start("test-worker", [&] {
        ++runs;
        ran.Set();
    }));
    EXPECT_TRUE(worker.IsRunning());
    worker.Wake();
    // Wait for the first run before waking again: two sets of an auto-reset event could merge into
    // one run, and the count would be 1.
    ASSERT_TRUE(ran.Wait(10000));
    worker.Wake();
    ASSERT_TRUE(ran.Wait(10000));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(worker.Stop(), 32);
    // Stop has joined the thread by now, so the flag is settled.
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, AGivenExitCodeIsReturned)
{
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(
        "coded", [] {}, 7));
    EXPECT_EQ(worker.Stop(), 7);
}

TEST(WorkerThread, StoppingANeverStartedWorkerReports)
{
    WorkerThread worker;
    EXPECT_EQ(worker.Stop(), -1);
}

TEST(WorkerThread, AStoppedWorkerCanStartAgain)
{
    WorkerThread worker;
    ASSERT_TRUE(worker.Start("again", [] {}));
    EXPECT_EQ(worker.Stop(), 32);
    LocalEvent ran;
    ASSERT_TRUE(worker.Start("again", [&] { ran.Set(); }));
    // This wake runs the body only if Start cleared the stop request and the earlier join freed
    // the worker.
    worker.Wake();
    EXPECT_TRUE(ran.Wait(10000));
    EXPECT_EQ(worker.Stop(), 32);
}

}  // namespace
}  // namespace platform
