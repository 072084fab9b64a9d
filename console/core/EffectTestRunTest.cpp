// The effect editor's test run on the playback tick: Start, the ticks, Stop and closing, the
// step announced to the editor, the edit layer given back whole, and the turns the user-interface
// thread and the tick take.
#include "console/core/EffectTestRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"

namespace {

// SetUp gives this message and code to SetStepWindow and StepPosts counts by the same pair, so
// both uses must stay in step.
constexpr uint32_t STEP_MESSAGE = WM_CONSOLE_COMMAND;
constexpr uint64_t STEP_CODE = 0x7E01;

// "Chase": channels 1, 2, 3 at 255 one per step, 1 s each.
EffectRecord Chase()
{
    EffectRecord effect{};
    std::strcpy(effect.name, "Chase");
    effect.channelCount = 3;
    for (int s = 0; s < 3; ++s) {
        effect.channels[s] = static_cast<uint16_t>(s);
        // Step s lights only channel index s, so the lit channel's index is also the step number;
        // LitChannel relies on this.
        effect.stepLevels[s][s] = 255;
        // Ten ticks at speed 100, the unit in which the tests below count their loops.
        effect.stepTimes[s] = 10;
    }
    effect.stepCount = 3;
    effect.speed = 100;
    return effect;
}

// Runs a test run against a headless console with the clock ticked by hand, so each test decides
// exactly how many ticks pass between two checks.
class EffectTestRunTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_console.Ready());
        m_run.Attach(&m_console.Clock(), &m_console.Live());
        // TickHook casts this context back to an EffectTestRun, so it must point at the test run
        // itself.
        m_console.Clock().hooks.context = &m_run;
        m_console.Clock().hooks.effectTestRun = &EffectTestRun::TickHook;
        m_run.SetStepWindow(m_window, STEP_MESSAGE, STEP_CODE);
    }
    void TearDown() override
    {
        m_run.Close();
        // The hooks still point at m_run, which is destroyed before m_console because it is
        // declared after it.
        m_console.Clock().hooks = {};
    }
    // The channel of the three that the effect layer lights (-1 none, -2 several).
    int LitChannel()
    {
        int lit = -1;
        // Only a full 255 counts as lit. With channels 0 and 2 lit, the result goes to 0 and then
        // to -2, where any further lit channel leaves it.
        for (int c = 0; c < 3; ++c)
            if (m_console.Live().effectLayer.source[c] == 255)
                lit = lit == -1 ? c : -2;
        return lit;
    }
    std::vector<int> LitPerTick(int ticks)
    {
        // The first entry is taken before any tick, so the result holds ticks + 1 values.
        std::vector<int> lit{LitChannel()};
        for (int t = 0; t < ticks; ++t) {
            m_console.Clock().RunPlaybackTick();
            lit.push_back(LitChannel());
        }
        return lit;
    }
    size_t StepPosts()
    {
        // Posts wait in the queue until pumped. The count returned is the total for the whole
        // test, not the number since the last call.
        m_console.PumpMessages(0);
        return m_console.HandledCount(STEP_MESSAGE, STEP_CODE);
    }

    HeadlessConsole m_console;
    EffectTestRun m_run;
    // Only its address is used, as a window that is not null.
    char m_windowTag = 0;
    ConsoleWindow m_window = &m_windowTag;
};

TEST_F(EffectTestRunTick, StartPlaysEachStepForItsTimeAndStopDarkensFromTheNextFrame)
{
    ASSERT_TRUE(m_run.Start(Chase(), {EFFECT_ORDER_NORMAL, 0, 3, 100}));
    EXPECT_TRUE(m_run.Running());
    EXPECT_EQ(m_console.Clock().effectTestRunOn.load(), 1);
    // The row written by Start plus 29 ticks gives 30 values: ten each of steps 0, 1 and 2, ending
    // just before the wrap to step 0.
    const std::vector<int> lit = LitPerTick(29);
    std::vector<int> expected;
    for (int step = 0; step < 3; ++step)
        expected.insert(expected.end(), 10, step);
    EXPECT_EQ(lit, expected);

    m_run.Stop();
    EXPECT_FALSE(m_run.Running());
    EXPECT_EQ(m_console.Clock().effectTestRunOn.load(), 0);
    // A tick after Stop shows that nothing writes the effect layer again once the flag is down.
    m_console.Clock().RunPlaybackTick();
    const LevelLayer& layer = m_console.Live().effectLayer;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ASSERT_EQ(layer.source[c], 0) << c;
}

TEST_F(EffectTestRunTick, TheSettingsOfStartDecideOrderSoftnessSpeedAndCount)
{
    struct Row {
        const char* name;
        EffectTestSettings settings;
        std::vector<int> stepsEveryTenTicks;
    };
    // Each list holds the lit step at ticks 0, 10, 20 and so on. Inverted wraps from 0 back to 2,
    // and up-down turns at the ends without showing an end step twice. At speed 50 a step time of
    // 10 lasts 20 ticks, so each step is sampled twice.
    const Row rows[] = {
        {"Inverted", {EFFECT_ORDER_INVERTED, 0, 3, 100}, {2, 1, 0, 2}},
        {"UpDown", {EFFECT_ORDER_UP_DOWN, 0, 3, 100}, {0, 1, 2, 1, 0}},
        {"TwoOfThreeRows", {EFFECT_ORDER_NORMAL, 0, 2, 100}, {0, 1, 0, 1}},
        {"HalfSpeedHoldsTwenty", {EFFECT_ORDER_NORMAL, 0, 3, 50}, {0, 0, 1, 1, 2}},
    };
    // There is no Stop between rows, so from the second row on Start also has to replace a test
    // run that is still going.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_run.Start(Chase(), row.settings));
        std::vector<int> steps;
        for (size_t i = 0; i < row.stepsEveryTenTicks.size(); ++i) {
            steps.push_back(LitChannel());
            for (int t = 0; t < 10; ++t)
                m_console.Clock().RunPlaybackTick();
        }
        EXPECT_EQ(steps, row.stepsEveryTenTicks);
        // The record played is a copy with the settings in it.
        EXPECT_EQ(m_run.Playing().stepCount, row.settings.stepCount);
        EXPECT_EQ(m_run.Playing().speed, row.settings.speed);
    }
}

TEST_F(EffectTestRunTick, RandomNeverStartsOnTheFirstStepNorRepeats)
{
    // Twenty starts of ten changes each, since a single random run could meet both rules by luck.
    for (int start = 0; start < 20; ++start) {
        ASSERT_TRUE(m_run.Start(Chase(), {EFFECT_ORDER_RANDOM, 0, 3, 100}));
        int previous = LitChannel();
        ASSERT_NE(previous, 0);
        for (int step = 0; step < 10; ++step) {
            for (int t = 0; t < 10; ++t)
                m_console.Clock().RunPlaybackTick();
            const int now = LitChannel();
            ASSERT_NE(now, previous);
            previous = now;
        }
    }
}

TEST_F(EffectTestRunTick, NothingStartsWithoutRecordedSteps)
{
    EXPECT_FALSE(m_run.Start(Chase(), {EFFECT_ORDER_NORMAL, 0, 0, 100}));
    EXPECT_FALSE(m_run.Running());
    EXPECT_EQ(m_console.Clock().effectTestRunOn.load(), 0);
    // With no clock there is no guard to take, so Start must refuse and Stop and Close must return
    // before they reach it.
    EffectTestRun unattached;
    EXPECT_FALSE(unattached.Start(Chase(), {EFFECT_ORDER_NORMAL, 0, 3, 100}));
    unattached.Stop();
    unattached.Close();
}

TEST_F(EffectTestRunTick, TheTickAnnouncesEachStepOnceUntilTheEditorTakesIt)
{
    ASSERT_TRUE(m_run.Start(Chase(), {EFFECT_ORDER_NORMAL, 0, 3, 100}));
    EXPECT_EQ(m_run.PublishedStep(), 0);
    // Step 0 holds for ten ticks, so after nine there is nothing to announce; the tenth moves to
    // step 1 and posts.
    for (int t = 0; t < 9; ++t)
        m_console.Clock().RunPlaybackTick();
    EXPECT_EQ(StepPosts(), 0u);
    m_console.Clock().RunPlaybackTick();
    EXPECT_EQ(StepPosts(), 1u);
    EXPECT_EQ(m_console.Handled().back().lParam, 1);
    // Not taken: the next step is published but not posted again.
    for (int t = 0; t < 10; ++t)
        m_console.Clock().RunPlaybackTick();
    EXPECT_EQ(StepPosts(), 1u);
    // The post that was handled carried step 1, but the answer is the step reached since then, 2.
    // Taking it also allows the next post.
    EXPECT_EQ(m_run.TakeStepToSelect(), 2);
    for (int t = 0; t < 10; ++t)
        m_console.Clock().RunPlaybackTick();
    EXPECT_EQ(StepPosts(), 2u);
    // Tick 30 wraps from the last step to step 0, which is announced like any other change.
    EXPECT_EQ(m_run.TakeStepToSelect(), 0);
}

TEST_F(EffectTestRunTick, ClosingGivesAScaledEditLayerBothItsSourceAndItsOutput)
{
    LiveOutputState& live = m_console.Live();
    for (bool scaled : {true, false}) {
        SCOPED_TRACE(scaled ? "scaled" : "unscaled");
        LevelLayer& sub = live.subMasterLayers[2];
        std::memset(&sub, 0, sizeof sub);
        sub.scaled = scaled ? 1 : 0;
        sub.percent = 50.0;
        // On the scaled layer source and output differ, for example 14 and 7 on channel 2, so
        // restoring one half from the other would be noticed.
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            sub.source[c] = static_cast<uint8_t>(c * 7);
            sub.output[c] = scaled ? static_cast<uint8_t>(c * 7 / 2) : 0;
        }
        live.editLayer.store(&sub);
        // Copied before anything writes to the layer, as the reference for both the shared save
        // area and the levels after Close.
        auto before = std::make_unique<LevelLayer>(sub);

        m_run.SaveEditLayer();
        EXPECT_EQ(std::memcmp(live.savedEditLevels, scaled ? before->output : before->source, CONSOLE_CHANNELS), 0);
        const EffectRecord chase = Chase();
        m_run.WriteToEditLayer(chase, chase.stepLevels[1]);
        // Proves the edit layer really was overwritten, so the comparison after Close tests a
        // restore and not an untouched layer.
        EXPECT_EQ(sub.source[1], 255);
        ASSERT_TRUE(m_run.Start(chase, {EFFECT_ORDER_NORMAL, 0, 3, 100}));
        for (int t = 0; t < 15; ++t)
            m_console.Clock().RunPlaybackTick();
        // Null levels write zeros, so the last write before Close leaves the effect's channels
        // dark and the saved levels have to come from the copy.
        m_run.WriteToEditLayer(chase, nullptr);
        m_run.Close();

        EXPECT_EQ(std::memcmp(sub.source, before->source, CONSOLE_CHANNELS), 0);
        EXPECT_EQ(std::memcmp(sub.output, before->output, CONSOLE_CHANNELS), 0);
        EXPECT_FALSE(m_run.Running());
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            ASSERT_EQ(live.effectLayer.source[c], 0) << c;
    }
    live.editLayer.store(nullptr);
}

// The tick runs on its own thread, as fast as it can, while the user-interface thread starts,
// stops, closes and writes the edit layer a thousand times and more (the last round closes). Each round waits for a
// tick of its own, so that every operation meets a running clock.
TEST_F(EffectTestRunTick, StartsStopsAndClosingsTakeTurnsWithTheRunningTick)
{
    LiveOutputState& live = m_console.Live();
    live.editLayer.store(&live.subMasterLayers[0]);
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load(std::memory_order_acquire))
            m_console.Clock().RunPlaybackTick();
    });
    const EffectRecord chase = Chase();
    const uint8_t orders[] = {EFFECT_ORDER_NORMAL, EFFECT_ORDER_INVERTED, EFFECT_ORDER_UP_DOWN, EFFECT_ORDER_RANDOM};
    // The last round is 1001, and 1001 % 3 is 2, so the loop ends in the branch that closes.
    for (int round = 0; round < 1002; ++round) {
        const uint64_t seen = m_console.Clock().ticksRun.load();
        switch (round % 3) {
        case 0:
            m_run.SaveEditLayer();
            // Rounds 0, 3, 6 and 9 give round % 4 of 0, 3, 2 and 1, so all four orders come up
            // here. Oddness follows the same index, so inverted and random run soft, the other two
            // hard.
            m_run.Start(chase, {orders[round % 4], static_cast<uint8_t>(round & 1), 3, 100});
            break;
        case 1:
            m_run.WriteToEditLayer(chase, chase.stepLevels[round % 3]);
            m_run.Stop();
            break;
        default:
            m_run.Start(chase, {orders[round % 4], 0, 2, 1});
            m_run.Close();
            break;
        }
        m_run.TakeStepToSelect();
        // The count was read before the operation, so this waits until at least one tick has been
        // counted since the round began.
        while (m_console.Clock().ticksRun.load() == seen)
            std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    // Joined before the final checks, so no tick can post or step while the queue is pumped and
    // Running is read.
    tick.join();
    m_console.PumpMessages(0);
    EXPECT_FALSE(m_run.Running());
    live.editLayer.store(nullptr);
}

}  // namespace
