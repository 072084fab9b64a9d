/*
 * Checks the fade arithmetic by playing the clock itself: a test fills two cue records, calls a
 * loader, prepares the steps and then calls the step function once per tick, reading the stage
 * level from the fade output layer. A GO fade needs StartCueFade between the loader and the first
 * step; the BACK loaders have prepared their steps already. A step returns 0 on the same tick that
 * reaches the end, so a loop counting the 1s comes out one short of the fade's length. The manual
 * crossfade has no clock and is driven by fader percentages.
 */
#include "console/core/CueCrossfade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "console/records/TickPasses.h"

namespace {

constexpr int CH = 0;  // the channel under test (console channel 1)

// The state keeps a pointer to the outgoing cue after a load, so the fixture owns both cues for as
// long as the state lives. Everything starts at zero, and a test sets just the levels and times it
// is about.
struct CrossfadeFixture {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    std::unique_ptr<CueRecord> outgoing = std::make_unique<CueRecord>();
    std::unique_ptr<CueRecord> incoming = std::make_unique<CueRecord>();
    SetupShow setup{};

    CrossfadeFixture() { InitLiveOutputState(*state); }

    // Reads the layer's source bytes, which the fade writes, and not its scaled output.
    uint8_t Stage(int c = CH) const { return state->fadeOutputLayer.source[c]; }
};

// The level a linear fade shows after `moves` moving ticks: the running value taken half up.
int LinearLevel(int from, int to, int time, int moves)
{
    // This test comes before the division, so a time of 0 gives the target at once and is never
    // divided by.
    if (moves >= time)
        return to;
    // From 10 to 17 in 3 ticks the step is 2.333: one move gives 12.333, shown as 12, two give
    // 14.667, shown as 15, and the third is caught above as 17. Adding 0.5 and truncating rounds
    // half up because levels are not negative.
    const double step = static_cast<double>(to - from) / time;
    return static_cast<int>(from + moves * step + 0.5);
}

// The last two fields follow from the times of the side that moves: the first moving tick is delay
// + 1 and the arrival is delay + time. A delay of 20 with a time of 30 gives ticks 21 and 50.
struct FadeRow {
    const char* name;
    uint8_t from, to;
    int16_t inTime, inDelay, outTime, outDelay;  // the cues' defaults, for every channel
    int firstMovingTick, arrivalTick;
};

// GoogleTest finds this overload by argument type and uses it in failure messages. The unary plus
// turns the uint8_t levels into int, which would otherwise print as characters.
void PrintTo(const FadeRow& row, std::ostream* os)
{
    *os << row.name << " (" << +row.from << " to " << +row.to << ", ticks " << row.firstMovingTick << " to "
        << row.arrivalTick << ")";
}

class GoFadeTiming : public testing::TestWithParam<FadeRow> {};

TEST_P(GoFadeTiming, ChannelMovesLinearlyBetweenItsDelayAndItsArrival)
{
    const FadeRow& row = GetParam();
    CrossfadeFixture f;
    f.outgoing->levels[CH] = row.from;
    f.outgoing->defaultOutTime = row.outTime;
    f.outgoing->defaultOutDelay = row.outDelay;
    f.incoming->levels[CH] = row.to;
    f.incoming->defaultInTime = row.inTime;
    f.incoming->defaultInDelay = row.inDelay;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    EXPECT_EQ(f.Stage(), row.from) << "the outgoing level shows before the first tick";

    // A rising channel takes the incoming cue's in-times and a falling one the outgoing cue's
    // out-times, so the row's other pair of times has no part in the expected level.
    const bool rising = row.to > row.from;
    const int time = rising ? row.inTime : row.outTime;
    for (int tick = 1; tick <= row.arrivalTick; ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        const int running = StepCueFade(*f.state);
        // Counts the ticks on which the channel has moved so far. With a first moving tick of 21,
        // tick 20 gives 0 and tick 21 gives 1.
        const int moves = std::max(0, tick - row.firstMovingTick + 1);
        EXPECT_EQ(f.Stage(), LinearLevel(row.from, row.to, time, moves));
        // The tick of arrival writes the target and reports the end in the same call; no extra
        // idle tick follows.
        EXPECT_EQ(running, tick < row.arrivalTick ? 1 : 0);
    }
    EXPECT_EQ(f.Stage(), row.to);
}

// The lambda's result becomes part of the test's name, so a new row needs a unique name made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, GoFadeTiming,
                         testing::Values(FadeRow{"ThreeSecondFadeUp", 0, 255, 30, 0, 0, 0, 1, 30},
                                         FadeRow{"DelayedFadeUp", 0, 255, 30, 20, 0, 0, 21, 50},
                                         FadeRow{"FadeDown", 255, 0, 0, 0, 10, 0, 1, 10},
                                         FadeRow{"DelayedFadeDown", 200, 50, 0, 0, 5, 3, 4, 8},
                                         FadeRow{"UnevenSteps", 10, 17, 3, 0, 0, 0, 1, 3}),
                         [](const testing::TestParamInfo<FadeRow>& info) { return std::string(info.param.name); });

// The length is the longest delay plus time over the channels, here 20 + 30 = 50, although both
// cues' defaults are 10. Channel index 5 stays on those defaults and has arrived by tick 10.
TEST(CueCrossfade, OneDelayedChannelSetsTheLengthOfTheWholeFade)
{
    CrossfadeFixture f;
    f.outgoing->defaultOutTime = 10;
    f.incoming->defaultInTime = 10;
    f.incoming->levels[CH] = 200;
    f.incoming->inDelays[CH] = 20;
    f.incoming->inTimes[CH] = 30;
    f.incoming->levels[5] = 100;  // a channel on the cue's own 0/10
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    EXPECT_EQ(f.state->fadeLength.load(), 50);
    int ticks = 0;
    // The counter goes up after the step has run, so inside the body it is the number of the tick
    // just played.
    while (StepCueFade(*f.state)) {
        ++ticks;
        if (ticks == 20) {
            EXPECT_EQ(f.Stage(), 0) << "still waiting for its delay";
        }
        if (ticks == 21) {
            EXPECT_GT(f.Stage(), 0) << "moves on its 21st tick";
        }
        if (ticks == 10) {
            EXPECT_EQ(f.Stage(5), 100);
        }
    }
    // The 50th call returns 0 and ends the loop before it is counted, hence the + 1.
    EXPECT_EQ(ticks + 1, 50);
    EXPECT_EQ(f.Stage(), 200);
}

// A default time of 0 in a cue means that no time was given. Both sides then take the 4 from the
// setup, the outgoing cue's out-time as well as the incoming cue's in-time.
TEST(CueCrossfade, CueDefaultsOfZeroTakeTheShowsDefaultCrossfadeTime)
{
    CrossfadeFixture f;
    f.setup.defaultCrossfadeTime = 4;
    f.incoming->levels[CH] = 100;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    EXPECT_EQ(f.state->fadeLength.load(), 4);
    EXPECT_EQ(f.state->inTimes[CH], 4);
    EXPECT_EQ(f.state->outTimes[CH], 4);
}

// The show's default is 0 here too, so the time really stays 0. Such a fade still needs one step:
// it is that call which puts the targets on stage and returns 0.
TEST(CueCrossfade, AllTimesZeroJumpsOnTheFirstTickAndEndsThere)
{
    CrossfadeFixture f;
    f.outgoing->levels[CH] = 200;
    f.incoming->levels[CH] = 0;
    f.incoming->levels[1] = 255;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    EXPECT_EQ(StepCueFade(*f.state), 0);
    EXPECT_EQ(f.Stage(CH), 0);
    EXPECT_EQ(f.Stage(1), 255);
}

TEST(CueCrossfade, UnchangedChannelKeepsTheCopiedOutgoingLevel)
{
    CrossfadeFixture f;
    f.outgoing->levels[CH] = 77;
    f.incoming->levels[CH] = 77;
    f.incoming->defaultInTime = 5;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    // The value is planted after the load and the start because these put the outgoing level, 77,
    // on stage. A fade that wrote equal channels too would bring back 77 and fail below.
    f.state->fadeOutputLayer.source[CH] = 12;  // anything not written by the fade stays
    while (StepCueFade(*f.state)) {
    }
    EXPECT_EQ(f.Stage(), 12);
}

// A wait of 15 and a time of 1 take 16 ticks. Tick 15 brings the wait to 0 but still returns 1
// without moving, and the level jumps to 100 on tick 16.
TEST(CueCrossfade, WaitDelaysTheFadeByItsTicks)
{
    CrossfadeFixture f;
    f.incoming->levels[CH] = 100;
    f.incoming->defaultInTime = 1;
    f.incoming->wait = 15;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    for (int tick = 1; tick <= 15; ++tick) {
        EXPECT_EQ(StepCueFade(*f.state), 1);
        EXPECT_EQ(f.Stage(), 0);
        EXPECT_EQ(f.state->waitLeft, 15 - tick);
    }
    EXPECT_EQ(StepCueFade(*f.state), 0);
    EXPECT_EQ(f.Stage(), 100);
}

// The option acts while loading: the wait is dropped before StartCueFade or a step sees it.
TEST(CueCrossfade, DisabledTimeWaitLoadsNoWait)
{
    CrossfadeFixture f;
    f.incoming->wait = 15;
    f.setup.options = SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    EXPECT_EQ(f.state->waitLeft, 0);
}

// Channel index 0 has an own time in both cues, 2 out and 9 in. Its mark goes after tick 2, which
// shows that the 2 counts; with the 9 it would still be set. Index 1 loses its delay mark after
// tick 1 and its time mark after tick 2, since its delay and its time are 1 each.
TEST(CueCrossfade, OwnTimesMarkTheirChannelsUntilTheyRunOut)
{
    CrossfadeFixture f;
    f.outgoing->levels[CH] = 100;
    f.outgoing->outTimes[CH] = 2;  // the outgoing cue's own out-time wins the channel
    f.incoming->inTimes[CH] = 9;
    f.incoming->levels[1] = 50;
    f.incoming->inDelays[1] = 1;  // an own in-delay on a channel the outgoing cue left alone
    f.incoming->inTimes[1] = 1;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    EXPECT_EQ(LoadChannelFlags(*f.state, CH) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_TIME);
    EXPECT_EQ(LoadChannelFlags(*f.state, 1) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_TIME | CHF_OWN_DELAY);
    EXPECT_EQ(LoadChannelFlags(*f.state, 2) & (CHF_OWN_TIME | CHF_OWN_DELAY), 0);
    StartCueFade(*f.state);
    StepCueFade(*f.state);
    EXPECT_EQ(LoadChannelFlags(*f.state, CH) & CHF_OWN_TIME, CHF_OWN_TIME) << "one tick of two left";
    EXPECT_EQ(LoadChannelFlags(*f.state, 1) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_TIME) << "delay run out";
    StepCueFade(*f.state);
    EXPECT_EQ(LoadChannelFlags(*f.state, CH) & CHF_OWN_TIME, 0);
    EXPECT_EQ(LoadChannelFlags(*f.state, 1) & CHF_OWN_TIME, 0);
}

TEST(CueCrossfade, RecordedCueReplacesOnlyTheIncomingHalf)
{
    CrossfadeFixture f;
    f.setup.defaultCrossfadeTime = 4;
    f.outgoing->levels[CH] = 100;
    f.outgoing->defaultOutTime = 6;
    f.outgoing->defaultOutDelay = 1;
    f.outgoing->outTimes[3] = 2;  // an own out-time marks channel 4
    // Level 90 and time 9 are set on index 1 so that leftovers would show: after the second load
    // this channel must read level 0 and the show's default time of 4.
    f.incoming->levels[1] = 90;
    f.incoming->inTimes[1] = 9;
    LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);

    auto recorded = std::make_unique<CueRecord>();
    recorded->levels[CH] = 200;
    recorded->levels[2] = 60;
    recorded->defaultInDelay = 2;
    recorded->inTimes[2] = 8;
    recorded->inDelays[5] = 3;
    recorded->wait = 7;
    LoadIncomingCue(*f.state, recorded.get(), f.setup);

    LiveOutputState& s = *f.state;
    EXPECT_EQ(s.outgoingCue.load(), f.outgoing.get()) << "the outgoing half stays";
    EXPECT_EQ(s.currentCueLayer.source[CH], 100);
    EXPECT_EQ(s.outTimes[CH], 6);
    EXPECT_EQ(s.outTimes[3], 2);
    EXPECT_EQ(s.outDelays[CH], 1);
    EXPECT_EQ(s.outTimeLeft, 6);
    EXPECT_EQ(s.outDelayLeft, 1);

    EXPECT_EQ(s.nextCueLayer.source[1], 0) << "the former incoming cue is gone";
    EXPECT_EQ(s.nextCueLayer.source[CH], 200);
    EXPECT_EQ(s.nextCueLayer.source[2], 60);
    EXPECT_EQ(s.inTimes[CH], 4) << "no time of its own: the show's default";
    EXPECT_EQ(s.inTimes[1], 4);
    EXPECT_EQ(s.inTimes[2], 8);
    EXPECT_EQ(s.inDelays[CH], 2);
    EXPECT_EQ(s.inDelays[5], 3);
    EXPECT_EQ(s.inTimeLeft, 4);
    EXPECT_EQ(s.inDelayLeft, 2);
    EXPECT_EQ(s.waitLeft, 7);

    // The outgoing marks stay; the recorded cue marks its own channels beside them.
    EXPECT_NE(s.ownTimeMarks[3], 0);
    EXPECT_EQ(LoadChannelFlags(s, 3) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_TIME);
    EXPECT_EQ(LoadChannelFlags(s, 2) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_TIME);
    EXPECT_EQ(LoadChannelFlags(s, 5) & (CHF_OWN_TIME | CHF_OWN_DELAY), CHF_OWN_DELAY);
    EXPECT_EQ(LoadChannelFlags(s, CH) & (CHF_OWN_TIME | CHF_OWN_DELAY), 0);

    // GO then fades from the outgoing cue to the recorded one: 100 -> 200 after a delay of 2, in 4.
    f.setup.options = SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    // The same cue is loaded again with the wait option set, because its wait of 7 would otherwise
    // hold the fade back and shift the expected levels.
    LoadIncomingCue(s, recorded.get(), f.setup);
    EXPECT_EQ(s.waitLeft, 0);
    StartCueFade(s);
    // The delay of 2 holds 100 for two ticks, then (200 - 100) / 4 = 25 is added on each of four.
    const int expected[] = {100, 100, 125, 150, 175, 200};
    for (int level : expected) {
        StepCueFade(s);
        EXPECT_EQ(f.Stage(), level);
    }
    // Index 2 has its own time of 8 after the delay of 2, so it arrives on tick 10, after the six
    // ticks above.
    while (StepCueFade(s)) {
    }
    EXPECT_EQ(f.Stage(2), 60);
    EXPECT_EQ(f.Stage(1), 0);
}

// From the stage's 90 to 190 in 10 ticks is 10 per tick, so the first tick shows 100. Starting
// from the outgoing cue's 10 it would show 28.
TEST(CueCrossfade, GoFromStageLeavesFromWhatTheFadeShows)
{
    CrossfadeFixture f;
    f.state->fadeOutputLayer.source[CH] = 90;
    f.outgoing->levels[CH] = 10;
    f.incoming->levels[CH] = 190;
    f.incoming->defaultInTime = 10;
    LoadGoCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    StartCueFade(*f.state);
    StepCueFade(*f.state);
    EXPECT_EQ(f.Stage(), 100);
}

// Delays and a wait are set on purpose so that the load has something to ignore. Index 100, which
// neither cue touches, gets the uniform time as well.
TEST(CueCrossfade, TimedLoadUsesOneTimeAndNoDelaysOrWait)
{
    CrossfadeFixture f;
    f.outgoing->outDelays[CH] = 7;
    f.incoming->inDelays[CH] = 7;
    f.incoming->wait = 3;
    f.incoming->levels[CH] = 60;
    LoadCueCrossfadeTimed(*f.state, f.outgoing.get(), f.incoming.get(), 6);
    EXPECT_EQ(f.state->inTimes[CH], 6);
    EXPECT_EQ(f.state->outTimes[100], 6);
    EXPECT_EQ(f.state->inDelays[CH], 0);
    EXPECT_EQ(f.state->waitLeft, 0);
    EXPECT_EQ(LoadChannelFlags(*f.state, CH) & (CHF_OWN_TIME | CHF_OWN_DELAY), 0);
    StartCueFade(*f.state);
    EXPECT_EQ(f.state->fadeLength.load(), 6);
}

// The ticks field counts calls of StepBackFade including the one that returns 0, so a back time of
// 0 still needs 1.
struct BackRow {
    const char* name;
    int16_t backTime;
    int ticks;
};

void PrintTo(const BackRow& row, std::ostream* os)
{
    *os << row.name << " (back time " << row.backTime << ", " << row.ticks << " ticks)";
}

class BackFade : public testing::TestWithParam<BackRow> {};

TEST_P(BackFade, ReturnsToTheIncomingCueInTheBackTime)
{
    const BackRow& row = GetParam();
    CrossfadeFixture f;
    f.setup.defaultBackTime = row.backTime;
    f.outgoing->levels[CH] = 200;
    f.incoming->levels[CH] = 20;
    f.incoming->levels[1] = 40;
    // StartCueFade is not called here: this loader prepares the steps itself, and the first
    // StepBackFade can follow directly.
    LoadBackCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    int ticks = 1;
    while (StepBackFade(*f.state))
        ++ticks;
    EXPECT_EQ(ticks, row.ticks);
    EXPECT_EQ(f.Stage(CH), 20);
    EXPECT_EQ(f.Stage(1), 40);
}

INSTANTIATE_TEST_SUITE_P(Rows, BackFade,
                         testing::Values(BackRow{"ZeroBackTimeTakesOneTick", 0, 1}, BackRow{"BackTimeOfFive", 5, 5}),
                         [](const testing::TestParamInfo<BackRow>& info) { return std::string(info.param.name); });

// The outgoing cue holds 0, so the 50 after the first tick can only come from the 100 on stage:
// 100 to 0 in 2 ticks is 50 per tick.
TEST(CueCrossfade, ReverseHeadsBackFromWhereTheFadeStands)
{
    CrossfadeFixture f;
    f.setup.defaultBackTime = 2;
    f.state->fadeOutputLayer.source[CH] = 100;
    f.incoming->levels[CH] = 0;
    LoadReverseCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
    EXPECT_EQ(StepBackFade(*f.state), 1);
    EXPECT_EQ(f.Stage(), 50);
    EXPECT_EQ(StepBackFade(*f.state), 0);
    EXPECT_EQ(f.Stage(), 0);
}

TEST(ManualCrossfade, EachFaderMovesOnlyItsOwnDirection)
{
    CrossfadeFixture f;
    uint8_t out[CONSOLE_CHANNELS] = {};
    out[0] = 200;  // falls to 100
    out[1] = 0;    // rises to 100
    out[2] = 50;   // stays
    // The in levels are filled before PrepareManualCrossfade, which compares them with the
    // outgoing ones to find the direction of each channel.
    f.state->manualInLevels[0] = 100;
    f.state->manualInLevels[1] = 100;
    f.state->manualInLevels[2] = 50;
    PrepareManualCrossfade(*f.state, out);
    EXPECT_EQ(f.state->manualResult[0], 200);

    // Index 0 has gone half of the way from 200 to 100 and shows 150. Index 1 rises, so it waits
    // for the in fader, whose 25 percent below gives 0 + 100 * 0.25 = 25.
    MoveManualOutFader(*f.state, 50);  // half way down
    EXPECT_EQ(f.state->manualResult[0], 150);
    EXPECT_EQ(f.state->manualResult[1], 0);
    EXPECT_EQ(f.state->manualResult[2], 50);

    MoveManualInFader(*f.state, 25);
    EXPECT_EQ(f.state->manualResult[0], 150);
    EXPECT_EQ(f.state->manualResult[1], 25);

    MoveManualOutFader(*f.state, 0);
    MoveManualInFader(*f.state, 100);
    EXPECT_EQ(f.state->manualResult[0], 100);
    EXPECT_EQ(f.state->manualResult[1], 100);
}

}  // namespace

namespace {

// Stored times are unsigned tenths (the time popup gives up to 3599.0 s, 35990 tenths, above the
// signed 16-bit range): a cue's own time and the show's default alike give a fade of that many
// ticks on both sides, the level halfway is halfway, and the counters the views show count down
// from the time to 0, never negative.
class LongTimes : public testing::TestWithParam<int> {};

TEST_P(LongTimes, ACuesTimeOrTheShowsDefaultFadesThatManyTicksAndCountsDownFromIt)
{
    const uint16_t tenths = static_cast<uint16_t>(GetParam());
    constexpr int UP = 0, DOWN = 1;
    // The cue's own time and the show's default reach the loader by different fields, so both are
    // played through. In the default pass the cues' times stay 0, which makes the loader take the
    // setup's value.
    for (const bool fromDefault : {false, true}) {
        SCOPED_TRACE(fromDefault ? "the show's default" : "the cue's own time");
        CrossfadeFixture f;
        f.outgoing->levels[DOWN] = 255;
        f.incoming->levels[UP] = 255;
        if (fromDefault) {
            f.setup.defaultCrossfadeTime = tenths;
        } else {
            f.outgoing->defaultOutTime = tenths;
            f.incoming->defaultInTime = tenths;
        }
        LoadCueCrossfade(*f.state, f.outgoing.get(), f.incoming.get(), f.setup);
        StartCueFade(*f.state);
        EXPECT_EQ(f.state->inTimeLeft, tenths);
        EXPECT_EQ(f.state->outTimeLeft, tenths);
        EXPECT_EQ(f.state->fadeLength.load(), tenths);

        int ticks = 0;
        int firstWrongCount = -1;
        int running = 1;
        // The limit lies above 65535, the longest time a uint16_t can hold, so a fade that does
        // not end fails the count below instead of hanging the test.
        while (running && ticks <= 70000) {
            running = StepCueFade(*f.state);
            ++ticks;
            const int left = std::max(0, tenths - ticks);
            // Just the first wrong tick is kept and checked once after the loop. An expectation on
            // every tick could print tens of thousands of failures for one mistake.
            if (firstWrongCount < 0 && (f.state->inTimeLeft != left || f.state->outTimeLeft != left))
                firstWrongCount = ticks;
            if (ticks == tenths / 2 && tenths >= 2) {
                // The running value is a sum of steps: it may fall a rounding short of the half.
                EXPECT_NEAR(f.Stage(UP), LinearLevel(0, 255, tenths, ticks), 1);
                EXPECT_NEAR(f.Stage(DOWN), LinearLevel(255, 0, tenths, ticks), 1);
            }
        }
        EXPECT_EQ(ticks, std::max<int>(tenths, 1)) << "the fade's length in ticks";
        EXPECT_EQ(firstWrongCount, -1) << "the counters left the time at tick " << firstWrongCount;
        EXPECT_EQ(f.Stage(UP), 255);
        EXPECT_EQ(f.Stage(DOWN), 0);
    }
}

// 32767 and 32768 lie on either side of the signed 16-bit limit, where a time kept in an int16_t
// would turn negative; 0 and 1 both take a single tick.
INSTANTIATE_TEST_SUITE_P(Tenths, LongTimes, testing::Values(0, 1, 300, 32767, 32768, 35990),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace

// Where a fading element stands, against the rule written out: a value still ahead of its
// target taken half up, the target itself once reached or passed, in both directions, for
// 8-bit and 16-bit targets, at the half-way points, at rest and with the infinite step of a
// time of 0.
TEST(FadeValueRule, AheadRoundsHalfUpAndReachedOrPassedGivesTheTarget)
{
    // The sign of the step gives the direction, and a step of 0 is treated as falling. For target
    // 128 and a rising step, 127.5 gives 128 and 127.4999999 gives 127; when falling, 128.5 gives
    // 129 and 128.4999999 gives 128.
    const auto rule = [](double value, double step, double target) {
        const bool ahead = step > 0 ? value < target : value > target;
        return ahead ? static_cast<int>(value + 0.5) : static_cast<int>(target);
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const double targets[] = {0, 1, 127, 128, 255, 256, 32767, 65535};
    const double offsets[] = {-300.0, -1.0, -0.5000001, -0.5, -0.4999999, -0.25, -1e-9, 0.0,
                              1e-9,   0.25, 0.4999999,  0.5,  0.5000001,  1.0,   300.0};
    const double steps[] = {-infinity, -255.0, -0.5, -1e-5, 0.0, 1e-5, 0.5, 255.0, infinity};
    for (const double target : targets) {
        for (const double step : steps) {
            for (const double offset : offsets) {
                // With an infinite step the running value is itself infinite after one tick, so
                // the step stands in for it. Such a value counts as past the target, and the
                // infinity is not converted to int. Finite values are held at 0 or above, as the
                // rounding needs.
                const double value = std::isinf(step) ? step : std::max(0.0, target + offset);
                EXPECT_EQ(FadeValue(value, step, target), rule(value, step, target))
                    << "value " << value << " step " << step << " target " << target;
            }
        }
    }
}
