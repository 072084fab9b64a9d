// The console context's effect test run on the clock's hook: connected, it is stepped by the
// tick; disconnected, it is closed and the tick reaches it no more.
#include "console/context/ConsoleContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"

namespace {

TEST(ConsoleContextEffectTestRun, TheTickStepsItThroughTheClocksHookUntilItIsDisconnected)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    std::atomic<int32_t> quitPosted{0};
    ConsoleContext context(quitPosted);
    context.clock = &console.Clock();
    context.live = &console.Live();
    context.transport = &console.Transport();
    context.ConnectEffectTestRun();
    ASSERT_NE(console.Clock().hooks.effectTestRun, nullptr);
    EXPECT_EQ(console.Clock().hooks.context, &context);

    EffectRecord chase{};
    chase.channelCount = 2;
    chase.channels[0] = 10;
    chase.channels[1] = 11;
    chase.stepLevels[0][0] = 255;
    chase.stepLevels[1][1] = 255;
    chase.stepTimes[0] = chase.stepTimes[1] = 10;
    ASSERT_TRUE(context.EffectTestRun.Start(chase, {EFFECT_ORDER_NORMAL, 0, 2, 100}));
    EXPECT_TRUE(context.EffectTestRunning());
    const LevelLayer& layer = console.Live().effectLayer;
    EXPECT_EQ(layer.source[10], 255);
    for (int t = 0; t < 10; ++t)
        console.Clock().RunPlaybackTick();
    EXPECT_EQ(layer.source[10], 0);
    EXPECT_EQ(layer.source[11], 255);
    // The merge takes the effect layer's source.
    EXPECT_EQ(console.Live().channelLevels[11], 255);

    context.DisconnectEffectTestRun();
    EXPECT_FALSE(context.EffectTestRunning());
    EXPECT_EQ(console.Clock().hooks.effectTestRun, nullptr);
    EXPECT_EQ(console.Clock().hooks.context, nullptr);
    console.Clock().RunPlaybackTick();
    EXPECT_EQ(layer.source[11], 0);
}

}  // namespace
