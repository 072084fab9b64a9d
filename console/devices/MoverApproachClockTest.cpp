/*
 * Runs move-in-black approaches through LoadMover and the approach clock together, and reads the
 * outcome from the store's moverLevels. Most tests attach the clock without its thread and call
 * StepApproaches by hand, so each call is one exact tick. One test steps on a second thread while
 * slots are re-armed and stopped, and the last ones use the clock's own thread. The clock
 * registers itself in a global service, so a test stops its clock before the next one relies on
 * having its own or none.
 */
#include "console/devices/MoverApproachClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "console/devices/MoverRuntime.h"
#include "platform/Timer.h"
#include "platform/testsupport/ThreadWaits.h"

namespace {

// A one-point move to pan 200, tilt 100, in 8-bit form. The link is in universe 0 with addresses 1
// and 2, so the results appear in moverLevels[1] and moverLevels[2].
struct ApproachFixture {
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<MoveTableRecord> move = std::make_unique<MoveTableRecord>();
    DeviceCueMoverLink link{};

    ApproachFixture()
    {
        InitConsoleStore(*store);
        move->flags = MOVE_MODE_SINGLE;
        move->pointCount = 1;
        move->pan[0] = 200 << 8;
        move->tilt[0] = 100 << 8;
        link.channel = 3;
        // Without this flag LoadMover would load the slot but arm no approach.
        link.linkFlags = MOVERLINK_MOVE_IN_BLACK;
        link.moveTime = 10;
        link.panAddress = 1;
        link.tiltAddress = 2;
    }
};

TEST(MoverApproachClock, CarriesAnArmedApproachToTheFirstPointAndFreesItsEntry)
{
    ApproachFixture f;
    MoverApproachClock clock;
    clock.Attach();
    LoadMover(f.store->moverSlots[0], 0, f.link, *f.move, /*delay*/ 1, /*steps*/ 2);
    EXPECT_NE(f.store->moverSlots[0].timer.timer, nullptr);
    EXPECT_EQ(clock.RunningApproaches(), 1);
    // Pan starts at its home of 0 and gains 200 / 2 = 100 per step. Both countdowns run down
    // through 0, which is why a delay of 1 takes two ticks and 2 steps take three.
    const int ticks[] = {0, 0, 100, 200, 200};  // two delay ticks, two steps, the last step again
    for (int expected : ticks) {
        clock.StepApproaches();
        EXPECT_EQ(f.store->moverLevels[1], expected);
    }
    EXPECT_EQ(f.store->moverLevels[2], 100);
    clock.StepApproaches();  // finished
    EXPECT_EQ(clock.RunningApproaches(), 0);
    EXPECT_EQ(f.store->moverSlots[0].timer.timer, nullptr);
    clock.Stop();
}

TEST(MoverApproachClock, ReloadingASlotRestartsItsApproachInTheSameEntryCount)
{
    ApproachFixture f;
    MoverApproachClock clock;
    clock.Attach();
    LoadMover(f.store->moverSlots[4], 4, f.link, *f.move, 5, 5);
    // The second load gives back the slot's entry before taking one again, so the count stays at
    // 1.
    LoadMover(f.store->moverSlots[4], 4, f.link, *f.move, 5, 5);
    EXPECT_EQ(clock.RunningApproaches(), 1);
    StopMoverTimer(f.store->moverSlots[4].timer);
    EXPECT_EQ(clock.RunningApproaches(), 0);
    // StopMoverTimer clears the record but puts the owner back. Without it a later approach on
    // this slot would do nothing.
    EXPECT_EQ(f.store->moverSlots[4].timer.owner, &f.store->moverSlots[4]);
    clock.Stop();
}

TEST(MoverApproachClock, WithoutAClockAnArmedApproachNeverMoves)
{
    ApproachFixture f;
    // No service is registered here, so arming gets no handle.
    LoadMover(f.store->moverSlots[0], 0, f.link, *f.move, 0, 0);
    EXPECT_EQ(f.store->moverSlots[0].timer.timer, nullptr);
}

TEST(MoverApproachClock, ReArmingAndStoppingWaitForTheStepInProgress)
{
    // Sixteen approaches stepped without pause on one thread while another re-arms and stops them:
    // a record is rewritten only between steps of it (ThreadSanitizer sees any overlap), and
    // every approach still stepped ends at the first point of its move.
    ApproachFixture f;
    MoverApproachClock clock;
    clock.Attach();
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done.load())
            clock.StepApproaches();
    });
    for (int round = 0; round < 300; ++round) {
        // Each slot has its own pair of addresses, 2i and 2i + 1, so no two approaches write the
        // same level. The step count cycles through 0, 1 and 2 to cover approaches without steps
        // too.
        for (int i = 0; i < MOVER_SLOTS; ++i) {
            DeviceCueMoverLink link = f.link;
            link.channel = i + 1;
            link.panAddress = static_cast<uint16_t>(2 * i);
            link.tiltAddress = static_cast<uint16_t>(2 * i + 1);
            LoadMover(f.store->moverSlots[i], i, link, *f.move, 0, static_cast<uint16_t>(round % 3));
        }
        // Even rounds stop all slots. Odd rounds stop every second one, so the next round re-arms
        // some that may still be running.
        for (int i = 0; i < MOVER_SLOTS; i += 1 + round % 2)
            StopMoverTimer(f.store->moverSlots[i].timer);
    }
    done.store(true);
    stepper.join();
    // The last round, 299, is odd and may leave approaches armed, so all are stopped before the
    // count is checked.
    for (int i = 0; i < MOVER_SLOTS; ++i)
        StopMoverTimer(f.store->moverSlots[i].timer);
    EXPECT_EQ(clock.RunningApproaches(), 0);
    // One last approach, alone: it lands on the first point.
    LoadMover(f.store->moverSlots[5], 5, f.link, *f.move, 0, 2);
    // Five ticks are exactly enough: one for the delay of 0, three for 2 steps, and one that
    // finishes and frees the entry.
    for (int step = 0; step < 5; ++step)
        clock.StepApproaches();
    EXPECT_EQ(f.store->moverLevels[1], 200);
    EXPECT_EQ(f.store->moverLevels[2], 100);
    EXPECT_EQ(clock.RunningApproaches(), 0);
    clock.Stop();
}

// With nothing armed the thread sleeps without a time limit, so Stop has to wake it before joining
// or this test would hang.
TEST(MoverApproachClock, ThreadStartsAndStops)
{
    MoverApproachClock clock;
    EXPECT_TRUE(clock.Start());
    clock.Stop();
    EXPECT_EQ(clock.RunningApproaches(), 0);
}

}  // namespace

using platform::test::WaitsOfThread;

TEST(MoverApproachClock, WithNoApproachTheThreadSleepsAndAnApproachArmedLaterStillArrives)
{
    ApproachFixture f;
    MoverApproachClock clock;
    ASSERT_TRUE(clock.Start());
    // Five periods of the approach clock, timed apart from it.
    platform::MonotonicTimer periods;
    ASSERT_TRUE(periods.StartPeriodic(100000));
    // Adds up what Wait returns instead of counting calls, so periods that passed during a late
    // wake-up are included.
    const auto waitPeriods = [&](int count) {
        for (int n = 0; n < count;)
            n += static_cast<int>(periods.Wait(5000));
    };
    // Gives the new thread one period to start and fall asleep before its waits are counted.
    waitPeriods(1);
    const uint64_t waits = WaitsOfThread("MoverApproach");
    ASSERT_GT(waits, 0u) << "the thread is there and asleep";
    waitPeriods(5);
    EXPECT_LE(WaitsOfThread("MoverApproach") - waits, 1u) << "the thread woke with nothing to step";

    LoadMover(f.store->moverSlots[0], 0, f.link, *f.move, /*delay*/ 0, /*steps*/ 2);
    // The approach needs five ticks, about half a second. The five-second deadline only keeps a
    // failure from hanging the test.
    const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
    while (clock.RunningApproaches() != 0 && platform::MonotonicMicros() < deadline)
        periods.Wait(5000);
    EXPECT_EQ(clock.RunningApproaches(), 0) << "the approach ran to its end";
    clock.Stop();  // the levels read once the thread is gone
    EXPECT_EQ(f.store->moverLevels[1], 200);
    EXPECT_EQ(f.store->moverLevels[2], 100);
}
