/*
 * Tests the passing of 512 levels from a publishing thread to a taking thread. Three tests run on
 * a single thread and settle what a take gives before any publish, after several and after a
 * clear. The last one runs both sides at once and writes the tick number into the levels, so that
 * a mixed or outdated frame can be told from a good one.
 */
#include "engines/opendmx/OpenDmxFrameHandoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace opendmx {
namespace {

using Levels = std::array<uint8_t, OPEN_DMX_LEVEL_COUNT>;

Levels Filled(uint8_t value)
{
    Levels levels;
    levels.fill(value);
    return levels;
}

TEST(OpenDmxFrameHandoff, NothingPublishedLeavesTheFrameAsItIs)
{
    OpenDmxFrameHandoff handoff;
    // Filled with 7, not 0, so that a take which zeroed the buffer would show.
    Levels frame = Filled(7);
    EXPECT_FALSE(handoff.TakeLatest(frame.data()));
    EXPECT_EQ(frame, Filled(7));
}

TEST(OpenDmxFrameHandoff, TheFrameThreadTakesTheLatestPublishedLevels)
{
    OpenDmxFrameHandoff handoff;
    handoff.Publish(Filled(10).data());
    handoff.Publish(Filled(20).data());
    Levels frame{};
    ASSERT_TRUE(handoff.TakeLatest(frame.data()));
    EXPECT_EQ(frame, Filled(20));
    // Taken levels stay the latest until new ones come.
    Levels again{};
    ASSERT_TRUE(handoff.TakeLatest(again.data()));
    EXPECT_EQ(again, Filled(20));
}

TEST(OpenDmxFrameHandoff, ClearForgetsLevelsPublishedBeforeIt)
{
    OpenDmxFrameHandoff handoff;
    handoff.Publish(Filled(99).data());
    handoff.Clear();
    Levels frame{};
    EXPECT_FALSE(handoff.TakeLatest(frame.data()));
    EXPECT_EQ(frame, Filled(0));
    handoff.Publish(Filled(5).data());
    ASSERT_TRUE(handoff.TakeLatest(frame.data()));
    EXPECT_EQ(frame, Filled(5));
}

// The level thread publishes frames whose 512 slots all carry one tick number while the frame
// thread takes as fast as it can: every frame taken must be one whole tick, never older than the
// one taken before it.
TEST(OpenDmxFrameHandoff, AFrameIsNeverTornWhileBothThreadsRun)
{
    OpenDmxFrameHandoff handoff;
    constexpr int TICKS = 20'000;
    std::atomic<bool> done{false};
    std::thread levelThread([&] {
        for (int tick = 1; tick <= TICKS; ++tick) {
            // Tick 1000 gives 3 and 232 in slots 0 and 1 and 247 in the rest.
            Levels levels = Filled(static_cast<uint8_t>(tick % 251));
            levels[0] = static_cast<uint8_t>(tick >> 8);
            levels[1] = static_cast<uint8_t>(tick);
            handoff.Publish(levels.data());
        }
        done = true;
    });
    int torn = 0;
    int wentBack = 0;
    int taken = 0;
    int lastTick = 0;
    Levels frame{};
    // The second condition keeps the loop going until one frame was checked, even if the level
    // thread ends first.
    while (!done.load() || taken == 0) {
        if (!handoff.TakeLatest(frame.data()))
            continue;
        ++taken;
        const int tick = frame[0] << 8 | frame[1];
        const uint8_t slot = static_cast<uint8_t>(tick % 251);
        if (!std::all_of(frame.begin() + 2, frame.end(), [&](uint8_t v) { return v == slot; }))
            ++torn;
        // An equal tick is fine: a take between two publishes returns the same levels again.
        if ((tick & 0xFFFF) < (lastTick & 0xFFFF))
            ++wentBack;
        lastTick = tick;
    }
    levelThread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wentBack, 0);
    // With the publisher joined, the latest levels must be those of tick 20000.
    ASSERT_TRUE(handoff.TakeLatest(frame.data()));
    EXPECT_EQ(frame[0] << 8 | frame[1], TICKS & 0xFFFF);
}

}  // namespace
}  // namespace opendmx
