#include "console/devices/MoverApproachClock.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/devices/MoverRuntime.h"

namespace {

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
    LoadMover(f.store->moverSlots[4], 4, f.link, *f.move, 5, 5);
    EXPECT_EQ(clock.RunningApproaches(), 1);
    StopMoverTimer(f.store->moverSlots[4].timer);
    EXPECT_EQ(clock.RunningApproaches(), 0);
    EXPECT_EQ(f.store->moverSlots[4].timer.owner, &f.store->moverSlots[4]);
    clock.Stop();
}

TEST(MoverApproachClock, WithoutAClockAnArmedApproachNeverMoves)
{
    ApproachFixture f;
    LoadMover(f.store->moverSlots[0], 0, f.link, *f.move, 0, 0);
    EXPECT_EQ(f.store->moverSlots[0].timer.timer, nullptr);
}

TEST(MoverApproachClock, ThreadStartsAndStops)
{
    MoverApproachClock clock;
    EXPECT_TRUE(clock.Start());
    clock.Stop();
    EXPECT_EQ(clock.RunningApproaches(), 0);
}

}  // namespace
