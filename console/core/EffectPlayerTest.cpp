// The effect engine: counters, fade table, step clock, layer write, step recording.
#include "console/core/EffectPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

// Each call moves the counter itself on, so a second call carries on from where the first stopped;
// the Reset test depends on that to show that only Reset brings the order back to its start.
std::vector<int> Draws(CEffCounter& counter, int n)
{
    std::vector<int> steps;
    for (int i = 0; i < n; ++i)
        steps.push_back(counter.Next());
    return steps;
}

// One order at one step count. The length of sequence also sets how many steps are drawn, so a
// longer list tests further round the order.
struct CounterRow {
    const char* name;
    uint8_t order;
    int steps;
    int initResult;
    std::vector<int> sequence;
};

TEST(EffectCounters, FollowTheirOrderAndRefuseWhatTheyCannotPlay)
{
    // Init parks a counter just before its first step, so each sequence starts with what the first
    // Next makes of that. Three steps going up wait at 2 and wrap to 0; inverted ones wait at 0
    // and go to 2; up-down waits at 1 heading down and gives 0. With two steps, 1 is already the
    // upper end, hence 0, 1, 0, 1.
    const CounterRow rows[] = {
        {"NormalThree", EFFECT_ORDER_NORMAL, 3, 1, {0, 1, 2, 0, 1, 2, 0}},
        {"NormalOne", EFFECT_ORDER_NORMAL, 1, 1, {0, 0, 0}},
        {"NormalNoneRefused", EFFECT_ORDER_NORMAL, 0, 0, {0, 0, 0}},
        {"InvertedThree", EFFECT_ORDER_INVERTED, 3, 1, {2, 1, 0, 2, 1, 0}},
        {"InvertedNoneRefused", EFFECT_ORDER_INVERTED, -1, 0, {0, 0}},
        {"UpDownFour", EFFECT_ORDER_UP_DOWN, 4, 1, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
        {"UpDownThree", EFFECT_ORDER_UP_DOWN, 3, 1, {0, 1, 2, 1, 0, 1, 2}},
        {"UpDownTwoAlternates", EFFECT_ORDER_UP_DOWN, 2, 1, {0, 1, 0, 1, 0, 1}},
        {"UpDownOneRefusedAnswersZero", EFFECT_ORDER_UP_DOWN, 1, 0, {0, 0, 0, 0}},
        {"RandomOneAnswersZeroAtOnce", EFFECT_ORDER_RANDOM, 1, 1, {0, 0, 0}},
        {"RandomNoneRefusedAnswersZero", EFFECT_ORDER_RANDOM, 0, 0, {0, 0, 0}},
        {"RandomTooManyRefused", EFFECT_ORDER_RANDOM, 32768, 0, {0, 0}},
    };
    for (const CounterRow& row : rows) {
        SCOPED_TRACE(row.name);
        EffectCounterSlot slot;
        CEffCounter* counter = slot.Make(row.order);
        EXPECT_EQ(counter->Init(row.steps, 0), row.initResult);
        // A refused Init must leave the counter as the slot made it, with position and last step
        // both 0. That zero last step is what makes the Next calls below answer 0 instead of
        // walking an order.
        if (row.initResult == 0) {
            EXPECT_EQ(counter->Current(), 0);
            EXPECT_EQ(counter->Last(), 0);
        }
        EXPECT_EQ(Draws(*counter, static_cast<int>(row.sequence.size())), row.sequence);
    }
}

TEST(EffectCounters, ResetGoesBackToTheStartOfTheOrder)
{
    // The random order is left out because its Reset puts back the position and the previous step
    // but not the generator's state, so the draws after it would differ.
    for (uint8_t order : {EFFECT_ORDER_NORMAL, EFFECT_ORDER_INVERTED, EFFECT_ORDER_UP_DOWN}) {
        SCOPED_TRACE(order);
        EffectCounterSlot slot;
        CEffCounter* counter = slot.Make(order);
        counter->Init(5, 0);
        // Seven draws over five steps stop partway through the order: up-down has given 0, 1, 2,
        // 3, 4, 3, 2 and stands at 2. Reset therefore has a real position to undo.
        const std::vector<int> first = Draws(*counter, 7);
        counter->Reset();
        EXPECT_EQ(Draws(*counter, 7), first);
    }
}

TEST(EffectCounters, CountIsLastMakesTheCountItselfTheLastStep)
{
    CEffCounterUP counter;
    // With countIsLast set, a count of 2 means last step 2 instead of 1, so three steps are played
    // before the wrap.
    counter.Init(2, 1);
    EXPECT_EQ(Draws(counter, 4), (std::vector<int>{0, 1, 2, 0}));
}

TEST(EffectCounters, RandomNeverStartsOnZeroNeverRepeatsAndReachesEveryStep)
{
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        for (int steps : {2, 3, 32}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " steps " << steps);
            CEffCounterRANDSRT counter;
            ASSERT_EQ(counter.Init(steps, 0), 1);
            // The seed has to be set after Init, which overwrites it from the clock and the
            // pointer position. Setting it here makes the draws repeatable.
            counter.Seed(seed);
            // With two steps the only order allowed is 1, 0, 1, 0, so this also covers redraws at
            // their most frequent. With 32 steps, 2000 draws leave ample room for each step to
            // turn up at least once.
            const std::vector<int> draws = Draws(counter, 2000);
            // The counter starts with 0 as its previous step, so the rule against repeats also
            // keeps 0 from being drawn first.
            EXPECT_NE(draws[0], 0);
            std::set<int> seen;
            for (size_t i = 0; i < draws.size(); ++i) {
                ASSERT_GE(draws[i], 0);
                ASSERT_LT(draws[i], steps);
                if (i > 0) {
                    ASSERT_NE(draws[i], draws[i - 1]);
                }
                seen.insert(draws[i]);
            }
            EXPECT_EQ(static_cast<int>(seen.size()), steps);
        }
    }
}

TEST(EffectCounters, RandomGeneratorGivesFifteenBits)
{
    CEffCounterRANDSRT counter;
    counter.Seed(7);
    int highest = 0;
    for (int i = 0; i < 100000; ++i)
        highest = std::max(highest, counter.Draw());
    EXPECT_LE(highest, 32767);
    // The mask in Draw guarantees the upper bound; this checks that the top of the range is really
    // reached. 767 of the 32768 possible values lie above 32000, about one draw in 43.
    EXPECT_GT(highest, 32000);
}

// A record: steps of levels per channel, the channels, times.
EffectRecord Effect(std::vector<std::vector<uint8_t>> steps, std::vector<uint16_t> channels, uint32_t time,
                    uint8_t mode = 0, uint16_t speed = 100)
{
    // Starting from a zeroed record, a step given fewer levels than there are channels is dark on
    // the rest, and a record with no steps has time 0 everywhere. The lists must fit the record's
    // 32 steps and 32 channels, as the copies below do not check.
    EffectRecord effect{};
    std::strcpy(effect.name, "Chase");
    effect.stepCount = static_cast<uint8_t>(steps.size());
    for (size_t s = 0; s < steps.size(); ++s) {
        for (size_t c = 0; c < steps[s].size(); ++c)
            effect.stepLevels[s][c] = steps[s][c];
        effect.stepTimes[s] = time;
    }
    effect.channelCount = static_cast<uint8_t>(channels.size());
    for (size_t c = 0; c < channels.size(); ++c)
        effect.channels[c] = channels[c];
    effect.mode = mode;
    effect.speed = speed;
    return effect;
}

TEST(EffectFadeTable, HardHoldsTheStepAndSoftCrossfades)
{
    const EffectRecord effect = Effect({{0}, {255}}, {0}, 10);
    // The table is 601 rows of 32 bytes, about 19 KB, so it is kept on the heap.
    auto table = std::make_unique<EffectFadeTable>();
    EffectStepClock clock{};
    BuildEffectFadeTable(*table, effect.stepLevels, 0, 1, false, effect.stepTimes, 100, clock);
    // Row 600 is left out of the loop because it holds the next step's levels in a Hard table too;
    // only rows 1 to 599 repeat row 0.
    for (int r = 0; r < 600; ++r)
        ASSERT_EQ(table->rows[r][0], 0) << r;
    EXPECT_EQ(table->rows[600][0], 255);

    BuildEffectFadeTable(*table, effect.stepLevels, 0, 1, true, effect.stepTimes, 100, clock);
    // Rounding to the nearest level is off by at most 0.5; the extra 0.01 is room for the
    // floating-point comparison.
    for (int r = 0; r <= 600; ++r)
        ASSERT_NEAR(table->rows[r][0], r * 255.0 / 600.0, 0.51) << r;
    EXPECT_EQ(table->rows[300][0], 128);
    // A falling crossfade as well.
    BuildEffectFadeTable(*table, effect.stepLevels, 1, 0, true, effect.stepTimes, 100, clock);
    EXPECT_EQ(table->rows[0][0], 255);
    // The middle is 127.5 in both directions and rounds up both times: rising, (300 + 255 x 300) /
    // 600 = 128; falling, (255 x 600 + 300 - 255 x 300) / 600 = 128.
    EXPECT_EQ(table->rows[300][0], 128);
    EXPECT_EQ(table->rows[600][0], 0);
}

TEST(EffectStepClock, IncrementFollowsTimeAndSpeedAndNeverDividesByZero)
{
    struct Row {
        const char* name;
        uint32_t time;
        int speed;
        double increment;
    };
    // The increment is 600 / time x speed / 100: time 10 at speed 50 gives 60 x 0.5 = 30 rows a
    // tick, and time 600 at speed 1 gives 0.01. Time 0 and speed 0 are both raised to 1 before the
    // division.
    const Row rows[] = {
        {"OneSecond", 10, 100, 60.0},           {"HalfSpeed", 10, 50, 30.0},          {"Slowest", 600, 1, 0.01},
        {"TimeZeroCountsAsOne", 0, 100, 600.0}, {"SpeedZeroCountsAsOne", 10, 0, 0.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EffectRecord effect = Effect({{0}, {0}}, {0}, row.time);
        auto table = std::make_unique<EffectFadeTable>();
        // The clock starts with values that are wrong in all three fields, so a field the build
        // failed to set would show.
        EffectStepClock clock{1, 2, 3};
        BuildEffectFadeTable(*table, effect.stepLevels, 0, 1, false, effect.stepTimes, row.speed, clock);
        EXPECT_DOUBLE_EQ(clock.increment, row.increment);
        EXPECT_EQ(clock.position, 0.0);
        EXPECT_EQ(clock.span, 600.0);
        ClearEffectRunState(clock);
        EXPECT_EQ(clock.span + clock.position + clock.increment, 0.0);
    }
}

// Ticks until the player's step changes (bounded).
int TicksOfOneStep(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer, int bound)
{
    // The tick on which the step changes is counted, so the result is the step's full length in
    // ticks. Reaching the bound gives -1, which matches no expected length.
    for (int t = 1; t <= bound; ++t)
        if (StepEffectPlayerByTime(player, effect, layer))
            return t;
    return -1;
}

TEST(EffectStepClock, AStepLastsItsTimeScaledBySpeed)
{
    struct Row {
        const char* name;
        uint32_t time;
        uint16_t speed;
        int ticks;
    };
    // The expected length is time x 100 / speed. Speed 40 at time 600 advances 0.4 rows a tick and
    // needs 1500 ticks. At speed 1 the position is a sum of 60000 additions of 0.01, and the
    // clock's tolerance keeps rounding drift from costing an extra tick.
    const Row rows[] = {
        {"OneSecond", 10, 100, 10},
        {"HalfSpeedDoubles", 10, 50, 20},
        {"MinuteAtFortyPercent", 600, 40, 1500},  // an increment below half a row
        {"MinuteAtOnePercent", 600, 1, 60000},
        {"TimeZeroOneTick", 0, 100, 1},
    };
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EffectRecord effect = Effect({{0}, {255}, {0}}, {0}, row.time, 0, row.speed);
        // The same player serves each row: loading replaces its counter and rebuilds its table
        // ends and clock, so no position is carried over from the row before.
        LoadEffectPlayer(*player, effect);
        // Two steps in a row, so that the rebuilt clock is measured too.
        EXPECT_EQ(TicksOfOneStep(*player, effect, *layer, 100000), row.ticks);
        EXPECT_EQ(TicksOfOneStep(*player, effect, *layer, 100000), row.ticks);
    }
}

TEST(EffectStepClock, SixtyRowsATickAtTimeTen)
{
    const EffectRecord effect = Effect({{0}, {255}}, {0}, 10, EFFECT_MODE_SOFT);
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    LoadEffectPlayer(*player, effect);
    std::vector<int> rows;
    for (int t = 0; t < 11; ++t) {
        StepEffectPlayerByTime(*player, effect, *layer);
        rows.push_back(player->row);
    }
    // The tenth tick brings the position to 600, which wraps at once: the player takes the next
    // step and shows its row 0, so 600 does not appear in the list.
    EXPECT_EQ(rows, (std::vector<int>{60, 120, 180, 240, 300, 360, 420, 480, 540, 0, 60}));
}

// The levels channel 0 takes on each tick, after the load's first row.
std::vector<int> Frames(const EffectRecord& effect, int ticks, int channel = 0)
{
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    LoadEffectPlayer(*player, effect);
    // Loading writes nothing to the layer, so row 0 is written here; that makes frames[0] the
    // state before any tick and frames[t] the state after tick t.
    WriteEffectPlayerRow(*player, effect, *layer);
    std::vector<int> frames{layer->source[channel]};
    for (int t = 0; t < ticks; ++t) {
        StepEffectPlayerByTime(*player, effect, *layer);
        frames.push_back(layer->source[channel]);
    }
    return frames;
}

TEST(EffectPlayer, HardHoldsEachStepForItsTicksAndSoftRisesToIt)
{
    const EffectRecord hard = Effect({{0}, {255}}, {0}, 10);
    const std::vector<int> hardFrames = Frames(hard, 10);
    // Ticks 1 to 9 play rows 60 to 540 of the first step, which Hard holds at 0. Tick 10 wraps and
    // writes row 0 of the second step.
    EXPECT_EQ(hardFrames, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}));
    EffectRecord soft = hard;
    soft.mode = EFFECT_MODE_SOFT;
    const std::vector<int> softFrames = Frames(soft, 10);
    // Tick 5 plays row 300, where 127.5 rounds up to 128. Tick 9 would show 230 at row 540, and
    // tick 10 shows 255 as row 0 of the second step.
    EXPECT_EQ(softFrames[5], 128);
    EXPECT_EQ(softFrames[10], 255);
}

TEST(EffectPlayer, OrdersStartWhereTheyShould)
{
    // Channels 1, 2 and 3 lit one per step.
    struct Row {
        const char* name;
        uint8_t order;
        std::vector<int> litChannels;  // step by step
    };
    const Row rows[] = {
        {"Normal", EFFECT_ORDER_NORMAL, {0, 1, 2, 0}},
        {"InvertedStartsOnTheLast", EFFECT_ORDER_INVERTED, {2, 1, 0, 2}},
        {"UpDown", EFFECT_ORDER_UP_DOWN, {0, 1, 2, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Time 1 at speed 100 gives an increment of 600, so each tick is exactly one step change.
        const EffectRecord effect = Effect({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 1, 2}, 1, row.order);
        auto player = std::make_unique<EffectPlayer>();
        auto layer = std::make_unique<LevelLayer>();
        LoadEffectPlayer(*player, effect);
        WriteEffectPlayerRow(*player, effect, *layer);
        std::vector<int> lit;
        // The lit channel is read before the tick, so the first entry is the step the load chose
        // and not the one after it.
        for (size_t s = 0; s < row.litChannels.size(); ++s) {
            int on = -1;
            for (int c = 0; c < 3; ++c)
                if (layer->source[c] == 255)
                    on = c;
            lit.push_back(on);
            StepEffectPlayerByTime(*player, effect, *layer);
        }
        EXPECT_EQ(lit, row.litChannels);
    }
}

TEST(EffectLayerWrite, SkipsForeignChannelsHoldsTheCountAndScalesAnActiveLayer)
{
    auto layer = std::make_unique<LevelLayer>();
    std::memset(layer.get(), 0, sizeof *layer);
    // The arrays are eight places longer than a layer write may use, so that place 32 holds a
    // valid channel and level and would show up if the limit were not kept.
    uint16_t channels[EFFECT_MAX_CHANNELS + 8];
    uint8_t levels[EFFECT_MAX_CHANNELS + 8];
    for (int i = 0; i < EFFECT_MAX_CHANNELS + 8; ++i) {
        channels[i] = static_cast<uint16_t>(i);
        levels[i] = 200;
    }
    // 512 is the first index past the last channel. It breaks the run and also the group of four
    // it falls in, so the remaining places are written one at a time, skipping only the two
    // foreign ones.
    channels[3] = 512;
    channels[4] = 0xFFFF;
    // The result is the count held to 32, not the number of channels changed: it stays 32 although
    // two places are skipped.
    EXPECT_EQ(WriteEffectStepToLayer(*layer, channels, levels, 200), EFFECT_MAX_CHANNELS);
    EXPECT_EQ(layer->source[0], 200);
    EXPECT_EQ(layer->source[3], 0);
    EXPECT_EQ(layer->source[31], 200);
    EXPECT_EQ(layer->source[32], 0);  // beyond 32 channels
    EXPECT_EQ(layer->output[0], 0);   // not scaled: the output is not kept

    layer->scaled = 1;
    layer->percent = 50.0;
    const uint8_t odd[] = {255, 1, 0};
    EXPECT_EQ(WriteEffectStepToLayer(*layer, channels, odd, 3), 3);
    // At 50 percent the scaled level is (level x 50 + 50) / 100 in whole numbers: 255 gives 12800
    // / 100 = 128, 1 gives 100 / 100 = 1, and 0 gives 50 / 100 = 0.
    EXPECT_EQ(layer->output[0], 128);
    EXPECT_EQ(layer->output[1], 1);
    EXPECT_EQ(layer->output[2], 0);
    EXPECT_EQ(layer->source[0], 255);

    auto untouched = std::make_unique<LevelLayer>();
    std::memset(untouched.get(), 0, sizeof *untouched);
    EXPECT_EQ(WriteEffectStepToLayer(*untouched, channels, levels, 0), 0);
    EXPECT_EQ(WriteEffectStepToLayer(*untouched, channels, levels, -5), 0);
    const LevelLayer zero{};
    EXPECT_EQ(std::memcmp(untouched.get(), &zero, sizeof zero), 0);
}

// A scaled layer through all 32 places, with foreign channels among them, at whole, fractional
// and out-of-range percents: every kept channel gets its level and its rounded scaled level.
TEST(EffectLayerWrite, AScaledLayerTakesEveryLevelAtEveryPercent)
{
    uint16_t channels[EFFECT_MAX_CHANNELS];
    uint8_t levels[EFFECT_MAX_CHANNELS];
    for (int i = 0; i < EFFECT_MAX_CHANNELS; ++i) {
        // The channels fall by 7 from 500 to 283, so no eight of them form a run and no channel is
        // named twice; each expected value depends on one place alone.
        channels[i] = static_cast<uint16_t>(500 - 7 * i);
        levels[i] = static_cast<uint8_t>(255 - i * 37 % 256);
    }
    channels[5] = 512;  // in the second group of four
    channels[30] = 0xFFFF;
    // 33.3 is the one value that takes the floating-point scaling; the others are whole once held
    // to 0..100, with 150 read as 100 and -4 as 0.
    for (const double percent : {0.0, 1.0, 37.0, 50.0, 99.0, 100.0, 33.3, 150.0, -4.0}) {
        auto layer = std::make_unique<LevelLayer>();
        std::memset(layer.get(), 0, sizeof *layer);
        layer->scaled = 1;
        layer->percent = percent;
        EXPECT_EQ(WriteEffectStepToLayer(*layer, channels, levels, EFFECT_MAX_CHANNELS), EFFECT_MAX_CHANNELS);
        const double held = std::clamp(percent, 0.0, 100.0);
        for (int i = 0; i < EFFECT_MAX_CHANNELS; ++i) {
            if (channels[i] >= CONSOLE_CHANNELS)
                continue;
            EXPECT_EQ(layer->source[channels[i]], levels[i]) << percent << " " << i;
            EXPECT_EQ(layer->output[channels[i]],
                      static_cast<uint8_t>(static_cast<int>(levels[i] * held / 100.0 + 0.5)))
                << percent << " " << i;
        }
        // 465 is the channel place 5 would have named had it not been replaced by 512.
        EXPECT_EQ(layer->source[500 - 7 * 5], 0) << "the foreign place writes nothing";
    }
}

// Channel lists as effects hold them, runs of consecutive channels and not: the layer ends up as
// if each place were written in its order, a later place naming a channel winning, a channel
// from 512 on skipped and every other byte of the layer left as it was.
TEST(EffectLayerWrite, EveryChannelListWritesAsPlaceAfterPlace)
{
    struct Case {
        const char* name;
        std::vector<int> channels;
    };
    const auto run = [](int first, int count) {
        std::vector<int> list;
        for (int i = 0; i < count; ++i)
            list.push_back(first + i);
        return list;
    };
    const auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The lists are chosen to cross between the three ways of writing: blocks of eight, groups of
    // four, single places. A run may start at 504 at the latest, so the list from 490 goes in as
    // two blocks, then 506 to 509 as a group, then 510 and 511 singly. 13 places are one block and
    // five singles, and 7 places never reach the block loop.
    const Case cases[] = {
        {"32 from 0", run(0, 32)},
        {"32 from 480, up to 511", run(480, 32)},
        {"32 from 490, past 511", run(490, 32)},
        {"eight ending at 511, then past it", run(504, 20)},
        {"a run broken at its eighth place", join(run(100, 7), join({300}, run(108, 24)))},
        {"a run starting in mid-block", join(run(40, 3), run(200, 29))},
        {"a later run over an earlier one", join(run(10, 16), run(14, 16))},
        {"a channel again after its run", join(run(60, 8), join({63, 62}, run(0, 22)))},
        {"falling", {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16}},
        {"a foreign place inside a run", join(run(0, 5), join({0xFFFF}, run(6, 26)))},
        {"13 places", run(300, 13)},
        {"8 places", run(300, 8)},
        {"7 places", run(300, 7)},
    };
    for (const Case& c : cases) {
        const int count = static_cast<int>(c.channels.size());
        uint16_t channels[EFFECT_MAX_CHANNELS] = {};
        uint8_t levels[EFFECT_MAX_CHANNELS] = {};
        for (int i = 0; i < count; ++i) {
            channels[i] = static_cast<uint16_t>(c.channels[i]);
            // The levels run from 17 to 234 without repeating, so when two places name one channel
            // the layer shows which of them was written last.
            levels[i] = static_cast<uint8_t>(17 + i * 7);
        }
        for (const bool scaled : {false, true}) {
            auto layer = std::make_unique<LevelLayer>();
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
                // Both arrays are filled with differing patterns so that a stray write, or an
                // output touched on an unscaled layer, shows against the copy taken below.
                layer->source[ch] = static_cast<uint8_t>(ch * 3 + 1);
                layer->output[ch] = static_cast<uint8_t>(ch * 5 + 2);
            }
            layer->scaled = scaled ? 1 : 0;
            layer->percent = 80.0;
            auto expected = std::make_unique<LevelLayer>(*layer);
            // This plain loop is the reference for the faster writes: one place after another, in
            // order. At 80 percent no level lands on an exact half, so the floating-point rounding
            // here and the whole-number rounding in the player cannot disagree.
            for (int i = 0; i < count; ++i) {
                if (channels[i] >= CONSOLE_CHANNELS)
                    continue;
                expected->source[channels[i]] = levels[i];
                if (scaled)
                    expected->output[channels[i]] = static_cast<uint8_t>(static_cast<int>(levels[i] * 0.8 + 0.5));
            }
            EXPECT_EQ(WriteEffectStepToLayer(*layer, channels, levels, count), count) << c.name;
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
                ASSERT_EQ(layer->source[ch], expected->source[ch])
                    << c.name << " scaled " << scaled << " channel " << ch;
                ASSERT_EQ(layer->output[ch], expected->output[ch])
                    << c.name << " scaled " << scaled << " channel " << ch;
            }
        }
    }
}

// A Soft row played onto a layer at every kind of percent: the source holds the table's row and
// the output that row as the layer's scaling gives it, whichever way the player computes them.
TEST(EffectLayerWrite, ASoftRowOnAScaledLayerIsTheTablesRowScaled)
{
    std::vector<uint8_t> from(EFFECT_MAX_CHANNELS), to(EFFECT_MAX_CHANNELS);
    std::vector<uint16_t> channels(EFFECT_MAX_CHANNELS - 3);
    for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
        from[c] = static_cast<uint8_t>(c * 83 % 256);
        to[c] = static_cast<uint8_t>(255 - c * 41 % 256);
    }
    // The 29 places give two blocks of eight at channels 200 to 215, then channels falling by 3
    // from 352 to 316, which go in as two groups of four and five singles.
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = static_cast<uint16_t>(c < 16 ? 200 + c : 400 - 3 * c);
    const EffectRecord effect = Effect({from, to}, channels, 10, EFFECT_MODE_SOFT);
    auto player = std::make_unique<EffectPlayer>();
    LoadEffectPlayer(*player, effect);
    auto table = std::make_unique<EffectFadeTable>();
    EffectStepClock clock{};
    // A separate full table is needed for the comparison because the player's own table has only
    // rows 0 and 600 filled.
    BuildEffectFadeTable(*table, effect.stepLevels, player->current, player->next, true, effect.stepTimes, effect.speed,
                         clock);
    for (const double percent : {0.0, 1.0, 37.0, 80.0, 100.0, 150.0, 33.3}) {
        // Rows 0 and 600 are left out because they are copied from the table's ends; these rows
        // are the computed ones, next to both ends and around the middle.
        for (const int row : {1, 2, 299, 300, 301, 598, 599}) {
            auto layer = std::make_unique<LevelLayer>();
            // The fill of 7 covers the whole layer, its scaling fields included, so scaled and
            // percent must be set after it.
            std::memset(layer.get(), 7, sizeof *layer);
            layer->scaled = 1;
            layer->percent = percent;
            player->row = row;
            EXPECT_EQ(WriteEffectPlayerRow(*player, effect, *layer), static_cast<int>(channels.size()));
            const double held = std::clamp(percent, 0.0, 100.0);
            for (size_t c = 0; c < channels.size(); ++c) {
                const uint8_t level = table->rows[row][c];
                ASSERT_EQ(layer->source[channels[c]], level) << percent << " row " << row << " place " << c;
                ASSERT_EQ(layer->output[channels[c]],
                          static_cast<uint8_t>(static_cast<int>(level * held / 100.0 + 0.5)))
                    << percent << " row " << row << " place " << c;
            }
            // Channels 199 and 216 lie just outside the run from 200 to 215 and must keep the
            // fill.
            EXPECT_EQ(layer->source[199], 7);
            EXPECT_EQ(layer->output[216], 7);
        }
    }
}

TEST(EffectPlayer, ADamagedRecordPlaysWithinItsLimits)
{
    EffectRecord effect = Effect({{255}, {0}}, {0}, 0, EFFECT_ORDER_RANDOM);
    effect.stepCount = 200;
    effect.channelCount = 250;
    effect.channels[1] = 9000;
    // Speed is held to 100 and the zero step times count as 1, so the increment is 600 and each
    // tick changes the step. The loop below thus draws 1000 steps from the random counter.
    effect.speed = 60000;
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    LoadEffectPlayer(*player, effect);
    EXPECT_EQ(player->counter.Get()->Last(), EFFECT_MAX_STEPS - 1);
    for (int t = 0; t < 1000; ++t) {
        StepEffectPlayerByTime(*player, effect, *layer);
        ASSERT_GE(player->current, 0);
        ASSERT_LT(player->current, EFFECT_MAX_STEPS);
        ASSERT_GE(player->row, 0);
        ASSERT_LT(player->row, EFFECT_FADE_ROWS);
    }
}

TEST(EffectPlayer, NoChannelsWriteNothingAndAZeroStepEffectStillTicks)
{
    // With no steps Init refuses the count in each order tried, and Next goes on answering 0. Step
    // 0 has time 0, read as 1, so the player changes step on each tick and stays on step 0.
    EffectRecord effect = Effect({}, {}, 10);
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    std::memset(layer.get(), 0, sizeof *layer);
    for (uint8_t order : {EFFECT_ORDER_NORMAL, EFFECT_ORDER_UP_DOWN, EFFECT_ORDER_RANDOM}) {
        effect.mode = order;
        LoadEffectPlayer(*player, effect);
        for (int t = 0; t < 50; ++t)
            StepEffectPlayerByTime(*player, effect, *layer);
        EXPECT_EQ(player->current, 0);
    }
    const LevelLayer zero{};
    EXPECT_EQ(std::memcmp(layer.get(), &zero, sizeof zero), 0);
    ClearEffectPlayer(*player);
    EXPECT_EQ(player->counter.Get(), nullptr);
}

TEST(EffectPlayer, ABeatTakesTheNextStepAtOnce)
{
    const EffectRecord effect = Effect({{10}, {20}, {30}}, {5}, 600, EFFECT_MODE_TAP_TEMPO);
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    LoadEffectPlayer(*player, effect);
    std::vector<int> levels;
    for (int b = 0; b < 4; ++b) {
        StepEffectPlayerOnBeat(*player, effect, *layer);
        levels.push_back(layer->source[5]);
    }
    // The load already stands on the first step, so the first beat moves to 20 and the third wraps
    // to 10. The step time of 600 plays no part, as a beat does not wait for the clock.
    EXPECT_EQ(levels, (std::vector<int>{20, 30, 10, 20}));
}

TEST(EffectSteps, AGapRowIsAnInsertedStepAndTheCountFollowsTheHighestRow)
{
    EffectRecord effect{};
    effect.channelCount = 2;
    const uint8_t first[] = {255, 7};
    const uint8_t third[] = {9, 255};
    ASSERT_TRUE(RecordEffectStep(effect, 0, first, 2, 10));
    effect.stepLevels[1][0] = 77;  // whatever the row held before
    effect.stepTimes[1] = 0;
    // Recording row 2 while the count is 1 passes over row 1, which must become a step of zero
    // levels and time 1 whatever it held.
    ASSERT_TRUE(RecordEffectStep(effect, 2, third, 2, 10));
    EXPECT_EQ(effect.stepCount, 3);
    EXPECT_EQ(effect.stepTimes[1], 1u);
    EXPECT_EQ(effect.stepLevels[1][0], 0);
    EXPECT_EQ(effect.stepLevels[2][1], 255);
    // A row below the count is rewritten in place; the time is held to 1..600.
    ASSERT_TRUE(RecordEffectStep(effect, 1, third, 2, 5000));
    EXPECT_EQ(effect.stepCount, 3);
    EXPECT_EQ(effect.stepTimes[1], 600u);
    ASSERT_TRUE(RecordEffectStep(effect, 0, first, 2, 0));
    EXPECT_EQ(effect.stepTimes[0], 1u);
    // Row 32 is the first one refused. A refusal returns before anything is written, so the count
    // is still 3 afterwards.
    EXPECT_FALSE(RecordEffectStep(effect, 32, first, 2, 10));
    EXPECT_FALSE(RecordEffectStep(effect, -1, first, 2, 10));
    EXPECT_EQ(effect.stepCount, 3);
}

}  // namespace

namespace {

TEST(EffectPlayer, EachRowPlayedIsTheRowOfTheWholeTable)
{
    EffectRecord effect{};
    effect.stepCount = 3;
    effect.channelCount = EFFECT_MAX_CHANNELS;
    for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
        effect.channels[c] = static_cast<uint16_t>(c);
        for (int s = 0; s < 3; ++s)
            effect.stepLevels[s][c] = static_cast<uint8_t>((s * 97 + c * 41) & 0xFF);
    }
    // At speed 70 these times give increments of 60, about 32.3 and 140 rows. The second and third
    // do not divide 600, so the rows played include rounded positions, and the rest beyond 600 is
    // dropped at the wrap: after 560 the next position is 0, not 100.
    effect.stepTimes[0] = 7;
    effect.stepTimes[1] = 13;
    effect.stepTimes[2] = 3;
    effect.mode = EFFECT_MODE_SOFT;
    effect.speed = 70;
    auto player = std::make_unique<EffectPlayer>();
    auto layer = std::make_unique<LevelLayer>();
    auto whole = std::make_unique<EffectFadeTable>();
    LoadEffectPlayer(*player, effect);
    for (int t = 0; t < 200; ++t) {
        StepEffectPlayerByTime(*player, effect, *layer);
        // The whole table is built with a clock of its own, since building resets the clock it is
        // given and the player's must keep running.
        EffectStepClock clock{};
        BuildEffectFadeTable(*whole, effect.stepLevels, player->current, player->next, true, effect.stepTimes,
                             effect.speed, clock);
        // Place c drives channel c, so the first 32 source bytes can be compared with a table row
        // directly.
        ASSERT_EQ(std::memcmp(layer->source, whole->rows[player->row], EFFECT_MAX_CHANNELS), 0) << t;
    }
}

}  // namespace
