// The cue transport played through the playback tick, the real engine link and the virtual
// engine DrivexV: the frames the engine is handed, tick by tick. Ticks are driven by hand; each
// tick takes the time it runs for.
#include "console/core/CueTransport.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/OscPacket.h"
#include "engines/common/TestFolders.h"
#include "platform/RuntimeFolder.h"
#include "platform/PumpedWait.h"
#include "platform/Timer.h"
#include "platform/testsupport/ThreadWaits.h"

namespace {

constexpr int CH1 = 0;  // console channel 1 = DMX output 1 (one-to-one patch, linear curve)
constexpr int CH2 = 1;

// Each test starts from a fresh console with four cues after cue 0. Times are in tenths of a
// second and a tick is a tenth, so a time of 30 takes 30 ticks. The tests below read cue numbers
// and list indexes alike, because cue 1.0 sits at index 1 and so on.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        // Cue 1: channel 1 full, channel 2 at 200 in 3.0 s. Cue 2: channel 1 at 100 in 2.0 s.
        // Cue 3: channel 1 at 60. Cue 4: channel 2 at 50.
        cue1 = console->AddCue(1.0f, 30);
        cue1->levels[CH1] = 255;
        cue1->levels[CH2] = 200;
        cue2 = console->AddCue(2.0f, 20);
        cue2->levels[CH1] = 100;
        cue3 = console->AddCue(3.0f, 30);
        cue3->levels[CH1] = 60;
        cue4 = console->AddCue(4.0f, 30);
        cue4->levels[CH2] = 50;
        // Called once the cues are filled in, so the transport starts afresh on the finished list:
        // cue 0 current, cue 1 next. Tests that alter device cues or cue times later call it again
        // for the same reason.
        console->Restart();
    }

    CueTransport& Transport() { return console->Transport(); }
    ShowObject& Show() { return console->Show(); }

    // Virtual so that Ticks and ExpectFrames serve both fixtures: here they read the console's own
    // output buffer, in the engine fixture the levels on the far side of the link. The pointer
    // leads to the live buffer, not to a copy, so read it before running further ticks.
    virtual const uint8_t* Frame() { return console->Live().outputFrame; }

    // Runs ticks and returns the frame after the last one.
    const uint8_t* Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            console->Clock().RunPlaybackTick();
        return Frame();
    }

    // The state is a word of flags, not a plain enumeration: a paused fade reads as its direction
    // combined with TRANSPORT_PAUSED.
    int32_t TransportState() { return console->Live().transportState.load(); }

    // Channels 1 and 2 after the given tick, counted from now.
    struct FrameRow {
        int tick;
        int ch1;
        int ch2;
    };
    // Rows must stand in rising tick order, since only the difference to the row before is run:
    // {1, ..}, {10, ..} runs 1 tick and then 9. A row with a smaller tick would run none and
    // compare the frame already there.
    void ExpectFrames(std::initializer_list<FrameRow> rows)
    {
        int ticked = 0;
        for (const FrameRow& row : rows) {
            SCOPED_TRACE("tick " + std::to_string(row.tick));
            const uint8_t* frame = Ticks(row.tick - ticked);
            ticked = row.tick;
            EXPECT_EQ(frame[CH1], row.ch1);
            EXPECT_EQ(frame[CH2], row.ch2);
        }
    }

    // Owns the show and with it the cue records; the pointers below only borrow them and are of no
    // use once the console is reset.
    std::unique_ptr<HeadlessConsole> console;
    CueRecord* cue1 = nullptr;
    CueRecord* cue2 = nullptr;
    CueRecord* cue3 = nullptr;
    CueRecord* cue4 = nullptr;
};

// The same cases with the frame read where the engine takes it: the engine link's shared block,
// with DrivexV running on the other side.
class TransportOnEngineTest : public TransportTest {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart, both in the folder and
        // in the names of shared objects.
        const std::string tag = "xport" + std::to_string(getpid());
        runtime = ::testing::TempDir() + "/" + tag;
        // Made here, as the test before in this process removed it.
        mkdir(runtime.c_str(), 0700);
        // The environment is set before the console is built and the engine started, so both sides
        // find the same folder and namespace. Setting it after TransportTest::SetUp would come too
        // late for anything the console reads while it is built.
        setenv("BREVANTOR_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
        // A program started from here inherits an environment that names no X display.
        unsetenv("DISPLAY");
        SetEngineReplyTimeoutMs(3000);
        TransportTest::SetUp();
        // ASSERT_TRUE ends only this function on failure, but googletest then skips the test body
        // and still calls TearDown.
        ASSERT_TRUE(console->StartEngine(BuiltProgramFolder() + "/DrivexV"));
        ASSERT_TRUE(EngineRunning());
    }

    void TearDown() override
    {
        // The order matters: the console lets go of its side first, then the engine is ended, and
        // only then is the folder they share emptied and removed.
        console.reset();
        KillEngine();
        // The test's runtime folder goes whatever the outcome.
        if (platform::ClearFolderNoFollow(runtime))
            rmdir(runtime.c_str());
    }

    // Every expectation on a frame in the tests of this fixture therefore covers the whole way
    // through the link, not just the transport's arithmetic.
    const uint8_t* Frame() override { return console->EngineLevels(); }

    std::string runtime;
};

TEST_F(TransportOnEngineTest, ACueWithAThreeSecondFadeReachesItsLevelsAtTickThirty)
{
    // GO only starts the fade; the frame changes with the ticks. At tick 10 channel 2 stands at
    // 200 x 10 / 30 = 66.67, so 67, and at tick 29 channel 1 at 255 x 29 / 30 = 246.5, so 247.
    Transport().OnGo();
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    ExpectFrames({
        {1, 9, 7},  // 8.5 and 6.67 a tick, taken half up
        {10, 85, 67},
        {29, 247, 193},
        {30, 255, 200},
    });
    // The tick that reaches the final levels also does the bookkeeping: the state goes idle, the
    // next cue becomes current and the one after it is next.
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE) << "the fade completed at tick 30";
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(Ticks(5)[CH1], 255) << "the current cue stays on stage";
}

TEST_F(TransportOnEngineTest, TheClockAtItsDefaultSpeedTicksOnEveryTenthEvent)
{
    Transport().OnGo();
    PlaybackClock& clock = console->Clock();
    // Clock events are fed by hand instead of calling RunPlaybackTick: 290 events at ten a tick
    // make 29 ticks, which leaves channel 1 one step short of full at 247. Ten more bring the 30th
    // tick and 255.
    for (int event = 1; event <= 290; ++event)
        clock.OnClockEvent();
    EXPECT_EQ(clock.ticksRun.load(), 29u);
    EXPECT_EQ(Frame()[CH1], 247);
    for (int event = 1; event <= 10; ++event)
        clock.OnClockEvent();
    EXPECT_EQ(clock.ticksRun.load(), 30u);
    EXPECT_EQ(Frame()[CH1], 255);
}

// The engine's output thread takes each frame on the clock thread's processor once the tick has
// gone back to sleep: the clock thread is switched in once a tick, not once more to let it run.
TEST_F(TransportOnEngineTest, WithTheEngineTakingEachFrameTheClockThreadRunsOnceATick)
{
    Transport().OnGo();
    ASSERT_TRUE(console->StartThreads());
    // Stands in for the interface thread's message loop while the clock thread ticks on its own.
    // The deadline of 10 s turns a clock that has stopped into a failed test instead of a hang.
    const auto pumpUntil = [&](uint64_t ticks) {
        const uint64_t deadline = platform::MonotonicMicros() + 10'000'000;
        while (console->Clock().ticksRun.load() < ticks && platform::MonotonicMicros() < deadline)
            console->PumpMessages(5);
        return console->Clock().ticksRun.load() >= ticks;
    };
    // The first three ticks are left out of the count, so the switches that belong to starting the
    // threads do not weigh on the measurement.
    ASSERT_TRUE(pumpUntil(3));
    const uint64_t ticks = console->Clock().ticksRun.load();
    const uint64_t switchIns = platform::test::SwitchInsOfThread("PlaybackClock");
    // A count of zero would mean the named thread was not measured, and the limit below would then
    // hold without proving anything.
    ASSERT_GT(switchIns, 0u);
    // EXPECT and not ASSERT, so that a timeout still reaches StopThreads below.
    EXPECT_TRUE(pumpUntil(ticks + 20));
    const uint64_t ran = console->Clock().ticksRun.load() - ticks;
    const uint64_t switched = platform::test::SwitchInsOfThread("PlaybackClock") - switchIns;
    console->StopThreads();
    // A preemption by the loaded machine now and then, never one a tick.
    EXPECT_LE(switched, ran + ran / 4 + 2) << ran << " ticks";
}

// A second GO does not wait for the running fade. It takes the cue being faded to as current and
// starts from the levels on stage, so no channel jumps.
TEST_F(TransportOnEngineTest, GoDuringAFadeStartsANewFadeFromTheStageToTheCueAfter)
{
    Transport().OnGo();
    ASSERT_EQ(Ticks(10)[CH1], 85);
    Transport().OnGo();
    EXPECT_EQ(Show().currentCue.load(), 1) << "the cue being faded to became current";
    EXPECT_EQ(Show().nextCue.load(), 2);
    // Channel 1 rises from 85 to cue 2's 100 in cue 2's 20 ticks; channel 2 falls from 67 to 0
    // in cue 1's out time of 30 ticks.
    ExpectFrames({{1, 86, 65}, {10, 93, 45}, {20, 100, 22}, {30, 100, 0}});
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 2);
}

// The seven paused ticks do not count towards the fade: 10 before the pause, then 1 and 19 after
// it, make up the 30. Tick 11 of the fade is 93.5, taken up to 94.
TEST_F(TransportOnEngineTest, PauseHoldsTheFadeAndGoResumesItWhereItStopped)
{
    Transport().OnGo();
    ASSERT_EQ(Ticks(10)[CH1], 85);
    Transport().OnPause();
    EXPECT_EQ(TransportState(), TRANSPORT_GO | TRANSPORT_PAUSED);
    EXPECT_EQ(Ticks(7)[CH1], 85) << "a paused fade is not stepped";
    Transport().OnGo();
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    EXPECT_EQ(Ticks(1)[CH1], 94);
    EXPECT_EQ(Ticks(19)[CH1], 255);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
}

TEST_F(TransportOnEngineTest, BackWithBackTimeZeroReturnsToThePreviousCueInOneTick)
{
    // Set before BACK is pressed, as the back fade takes its length from here. With zero the fade
    // still needs one tick to put its levels out, so the state reads TRANSPORT_BACK until that
    // tick has run.
    Show().setup.defaultBackTime = 0;
    Transport().OnGo();
    Ticks(30);
    Transport().OnGo();
    Ticks(30);
    // ASSERT, since going back to cue 1 would prove nothing if the two GO fades had not first
    // arrived at cue 2.
    ASSERT_EQ(Show().currentCue.load(), 2);
    ASSERT_EQ(Frame()[CH1], 100);
    Transport().OnBack();
    EXPECT_EQ(TransportState(), TRANSPORT_BACK);
    const uint8_t* frame = Ticks(1);
    EXPECT_EQ(frame[CH1], 255);
    EXPECT_EQ(frame[CH2], 200);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
}

TEST_F(TransportOnEngineTest, PauseThenBackFadesFromTheStageBackToTheCurrentCue)
{
    Show().setup.defaultBackTime = 10;
    Transport().OnGo();
    Ticks(30);
    Transport().OnGo();  // cue 1 -> cue 2, channel 1 from 255 down to 100
    // Channel 1 falls, so it runs on cue 1's out time of 30 ticks: 255 - 155 x 10 / 30 = 203.33,
    // so 203.
    ASSERT_EQ(Ticks(10)[CH1], 203);
    Transport().OnPause();
    // BACK on a paused GO turns the fade round instead of going one cue further back: current and
    // next are both cue 1 while it runs. Halfway through the back time channel 1 is at 203 + 52 x
    // 5 / 10 = 229.
    Transport().OnBack();
    EXPECT_EQ(TransportState(), TRANSPORT_BACK);
    EXPECT_EQ(Show().nextCue.load(), 1) << "the fade heads back to the current cue";
    EXPECT_EQ(Ticks(5)[CH1], 229);  // 203 -> 255 in the back time of 10 ticks
    EXPECT_EQ(Ticks(5)[CH1], 255);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 1);
}

TEST_F(TransportOnEngineTest, GotoFadesToTheNamedCueWithTheGivenTime)
{
    // The 20 given here overrides cue 3's own 30: channel 1 is at 30 after 10 ticks and at 60
    // after 20.
    Transport().OnGoto(3.0f, 20);
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    EXPECT_EQ(Show().nextCue.load(), 3);
    EXPECT_EQ(Ticks(10)[CH1], 30);
    EXPECT_EQ(Ticks(10)[CH1], 60);
    // Ten more ticks before the state is read: the levels have arrived at tick 20, but the end of
    // the whole fade is only checked after 30.
    Ticks(10);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 3);
    EXPECT_EQ(Frame()[CH1], 60);
}

TEST_F(TransportOnEngineTest, ACueLinkChoosesTheNextCueWhenItsFadeCompletes)
{
    cue1->link = 4.0f;
    // Makes sure the check on the device cue below can fail: if it stood at 4 from the start,
    // following the link would go unnoticed.
    ASSERT_NE(Show().nextDeviceCue.load(), 4);
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 4) << "cue 1 links to cue 4";
    EXPECT_EQ(Show().nextDeviceCue.load(), 4) << "the device cues follow the link to the same index";
    // The link only chose the next cue; the second GO is what fades to it. Cue 4 has no level for
    // channel 1, so that channel goes to 0.
    Transport().OnGo();
    const uint8_t* frame = Ticks(30);
    EXPECT_EQ(frame[CH1], 0);
    EXPECT_EQ(frame[CH2], 50);
    EXPECT_EQ(Show().currentCue.load(), 4);
}

// The link is looked up by cue number when the fade completes. As 7.5 matches no cue, next stays
// at the following index, 2.
TEST_F(TransportOnEngineTest, ALinkToANumberNoCueHasKeepsThePlainNextCue)
{
    cue1->link = 7.5f;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(Show().nextCue.load(), 2);
}

TEST_F(TransportOnEngineTest, ACueWithAWaitStartsByItselfAndItsWaitDelaysItsFade)
{
    // The wait is counted in ticks. It does two things: it makes cue 2 start without a GO in the
    // tick that completes cue 1, and it holds the levels for five ticks before they move.
    cue2->wait = 5;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(TransportState(), TRANSPORT_GO) << "cue 2 was started by its wait";
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(Ticks(5)[CH1], 255) << "five ticks of wait";
    EXPECT_EQ(Ticks(1)[CH1], 250) << "then 255 -> 100 over cue 1's out time of 30 ticks";
    // 5 ticks of wait, the 1 above and these 29 make 35: the wait comes on top of the 30-tick out
    // time and is not taken from it.
    Ticks(29);
    EXPECT_EQ(Frame()[CH1], 100);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 2);
}

TEST_F(TransportOnEngineTest, DisableTimeWaitAndAutoStopsTheAutoFollowButKeepsLinks)
{
    Show().setup.options |= SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    cue1->link = 3.0f;
    // Cue 3 has a wait, so arriving at cue 1 with its link to 3 would normally start cue 3 by
    // itself, as in the test above. With the option on, the link is still followed but the state
    // stays idle.
    cue3->wait = 5;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().nextCue.load(), 3);
}

TEST_F(TransportOnEngineTest, AGoFadeEndsOnlyWhenTheDeviceCueFadeHasEndedToo)
{
    // Device cue 1 brings output 5 to 200 in 3.0 s while cue 1 fades in 1.0 s.
    constexpr int OUT5 = 4;
    ShowObject& show = Show();
    // Slot 0 is left as it is, the counterpart of cue 0, so the first device cue goes into slot 1
    // and the count of 2 takes in both.
    DeviceCueRecord& deviceCue = show.deviceCues.load()[1];
    deviceCue.number = 1.0f;
    deviceCue.levels[OUT5] = 200;
    deviceCue.inTime = 30;
    show.deviceCueCount.store(2);
    cue1->defaultInTime = cue1->defaultOutTime = 10;
    // The records were changed after SetUp had restarted the transport, so it is restarted to take
    // them in before GO.
    console->Restart();
    Transport().OnGo();
    EXPECT_EQ(Ticks(10)[CH1], 255) << "the cue fade is done";
    EXPECT_EQ(TransportState(), TRANSPORT_GO) << "the device-cue fade still runs";
    // 10 + 5 = 15 ticks of the device cue's 30, which is half of 200.
    EXPECT_EQ(Ticks(5)[OUT5], 100);
    EXPECT_EQ(Ticks(15)[OUT5], 200);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(show.currentDeviceCue.load(), 1);
}

// A realignment on device cue 1 while the cues rest fades on the device cue's own 3.0 s and
// then leaves the device cues idle, one on; the cues stay where they were.
TEST_F(TransportOnEngineTest, ADeviceCueRealignmentFadesWhileTheCuesRest)
{
    // Output 5 is used by none of the cues, so its level can come only from the device cue.
    constexpr int OUT5 = 4;
    ShowObject& show = Show();
    DeviceCueRecord& deviceCue = show.deviceCues.load()[1];
    deviceCue.number = 1.0f;
    deviceCue.levels[OUT5] = 200;
    deviceCue.inTime = 30;
    show.deviceCueCount.store(2);
    console->Restart();
    Transport().AlignDeviceCues(1.0f);
    // The transport state follows the cues and stays idle although a device-cue fade is running;
    // its progress shows only in the frame and in the low byte of the stored state word read
    // below.
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Ticks(15)[OUT5], 100);
    EXPECT_EQ(Ticks(15)[OUT5], 200);
    // One tick past the end shows that the level is held once the fade has finished.
    EXPECT_EQ(Ticks(1)[OUT5], 200);
    EXPECT_EQ(console->Store().transportState.load() & 0xFF, DEVCUE_IDLE);
    EXPECT_EQ(show.currentDeviceCue.load(), 1);
    EXPECT_EQ(show.currentCue.load(), 0);
}

// --- without the engine: the transport's bookkeeping ---

TEST_F(TransportTest, AfterTheLastCueGoFadesToNothingAndCueZeroBecomesNext)
{
    // A way to stand on the last cue without going through the list. From there next is -1,
    // meaning that no cue follows.
    Transport().GoToCue(4.0f, 0);
    Ticks(30);
    ASSERT_EQ(Show().currentCue.load(), 4);
    EXPECT_EQ(Show().nextCue.load(), -1);
    // With next at -1 GO still runs a fade, towards an empty stage. On completion that -1 becomes
    // current and next turns to 0, so a further GO would begin the list again.
    Transport().Go();
    const uint8_t* frame = Ticks(30);
    EXPECT_EQ(frame[CH2], 0);
    EXPECT_EQ(Show().currentCue.load(), -1);
    EXPECT_EQ(Show().nextCue.load(), 0);
}

TEST_F(TransportTest, BackAtTheFirstCueWhenIdleLeavesTheCueListAlone)
{
    ASSERT_EQ(Show().currentCue.load(), 0);
    Transport().Back();
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 0);
    EXPECT_EQ(Show().nextCue.load(), 1);
}

TEST_F(TransportTest, SequenceStepsMoveTheIndexesWithoutAFade)
{
    struct Step {
        const char* name;
        bool forward;
        int current;
        int next;
        int ch1;
    };
    // The rows build on each other and must stay in this order. The list holds indexes 0 to 4;
    // stepping back from 0 goes to 5, one past the end and dark, then to 4, and stepping forward
    // from 4 gives -1. Cue 4 sets only channel 2, hence 0 on channel 1.
    const Step steps[] = {
        {"Seq+ to cue 1", true, 1, 2, 255},          {"Seq+ to cue 2", true, 2, 3, 100},
        {"Seq- to cue 1", false, 1, 2, 255},         {"Seq- to cue 0", false, 0, 1, 0},
        {"Seq- past the first cue", false, 5, 6, 0}, {"Seq- to the last cue", false, 4, 5, 0},
        {"Seq+ past the last cue", true, -1, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.forward)
            Transport().StepSequenceForward();
        else
            Transport().StepSequenceBack();
        EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
        EXPECT_EQ(Show().currentCue.load(), step.current);
        EXPECT_EQ(Show().nextCue.load(), step.next);
        // One tick is enough to show the stepped cue at its full level, because a sequence step
        // loads the pair without a fade.
        EXPECT_EQ(Ticks(1)[CH1], step.ch1);
    }
    // The last row left current at -1 and next at 0, so this GO heads for cue 0, which has no
    // level on channel 1.
    Transport().Go();
    EXPECT_EQ(Ticks(30)[CH1], 0) << "from before the first cue GO fades in cue 0";
}

// SetNextCue only loads a pair and must not swap it under a running fade, so next stays at 1.
// GoToCue starts a fade of its own and may replace the running one.
TEST_F(TransportTest, NextIsRefusedWhileAFadeRunsButGotoIsNot)
{
    Transport().Go();
    Ticks(3);
    Transport().SetNextCue(4.0f, 10);
    EXPECT_EQ(Show().nextCue.load(), 1);
    Transport().GoToCue(4.0f, 10);
    EXPECT_EQ(Show().nextCue.load(), 4);
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
}

TEST_F(TransportTest, NextLoadsThePairAndTheFollowingGoFadesWithTheGivenTime)
{
    // The time given here is kept for the GO that follows and replaces cue 3's own 30: after 5 of
    // 10 ticks channel 1 is at half of 60.
    Transport().SetNextCue(3.0f, 10);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().nextCue.load(), 3);
    Transport().Go();
    EXPECT_EQ(Ticks(5)[CH1], 30);
    EXPECT_EQ(Ticks(5)[CH1], 60);
}

TEST_F(TransportTest, ACueNumberNoCueHasChangesNothing)
{
    Transport().GoToCue(9.0f, 10);
    Transport().SetNextCue(9.0f, 10);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().nextCue.load(), 1);
}

TEST_F(TransportTest, EveryTransportCommandIsRefusedDuringAManualCrossfade)
{
    // Arming both faders at 0 does not take control yet; the state changes only when one of them
    // moves, in the line after the indicator check.
    Transport().ArmManualCrossfade(MANUAL_OUT_CONTROLLER, 0);
    Transport().ArmManualCrossfade(MANUAL_IN_CONTROLLER, 0);
    EXPECT_EQ(console->Transport().Views().manualIndicator.load(), 1);
    Transport().MoveManualCrossfade(MANUAL_IN_CONTROLLER, 64);
    ASSERT_EQ(TransportState(), TRANSPORT_MANUAL_XF);
    Transport().OnGo();
    Transport().OnBack();
    Transport().OnSequenceForward();
    Transport().OnGoto(3.0f, 10);
    EXPECT_EQ(TransportState(), TRANSPORT_MANUAL_XF);
    EXPECT_EQ(Show().nextCue.load(), 1);
    // The position is first turned into a whole percentage. Taking 64 / 127 directly would give
    // 128.5 and so 129, not 128.
    EXPECT_EQ(Ticks(1)[CH1], 128) << "the in fader at 64 of 127 is 50 %: 255 x 50 / 100, half up";
}

TEST_F(TransportTest, TheManualCrossfadeCompletesWhenBothFadersReachTheirFarEnds)
{
    Transport().ArmManualCrossfade(MANUAL_OUT_CONTROLLER, 0);
    Transport().ArmManualCrossfade(MANUAL_IN_CONTROLLER, 0);
    // Both moves happen without a tick between them: the completion is handled as the faders
    // arrive, and the tick at the end only puts cue 1's level out.
    Transport().MoveManualCrossfade(MANUAL_OUT_CONTROLLER, 127);
    Transport().MoveManualCrossfade(MANUAL_IN_CONTROLLER, 127);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(Transport().Manual().direction, -1) << "the faders now rest at the other end";
    EXPECT_EQ(Ticks(1)[CH1], 255);
}

TEST_F(TransportTest, TheGrandMasterCommandSetsThePercentAndSendsItsController)
{
    Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    // The high byte carries the percentage, 0x32 = 50, and the low byte says what the word is for.
    // For the controller the percentage is scaled to the MIDI range: 50 x 127 / 100 = 63.5, so 64.
    Transport().ApplyGrandMasterCommand(0x3201);
    EXPECT_EQ(console->Live().grandMasterPercent.load(), 50);
    EXPECT_STREQ(Transport().Views().grandMasterCaption, "[GM  50%]");
    MidiFeedbackQueue queue{};
    ASSERT_TRUE(Transport().MidiFeedback().Take(queue));
    ASSERT_EQ(queue.count, 1);
    EXPECT_EQ(queue.messages[0].status, 0xB0);
    EXPECT_EQ(queue.messages[0].data1, 115);
    EXPECT_EQ(queue.messages[0].data2, 64);
    Transport().StepSequenceForward();
    EXPECT_EQ(Ticks(1)[CH1], 128) << "255 at 50 %, half up";
}

TEST_F(TransportTest, BlackoutAndXoutBlackoutReplaceTheFrame)
{
    Transport().StepSequenceForward();
    ASSERT_EQ(Ticks(1)[CH1], 255);
    Transport().ApplyGrandMasterCommand(0x0104);  // XoutBO on: the present frame is held
    // The sequence does move on to cue 2 while the frame is held, which is why channel 1 comes out
    // at 100 and not 255 once both switches are off.
    Transport().StepSequenceForward();
    EXPECT_EQ(Ticks(1)[CH1], 255);
    Transport().ApplyGrandMasterCommand(0x0102);  // blackout on
    // Blackout wins over the held frame when both are on.
    EXPECT_EQ(Ticks(1)[CH1], 0);
    EXPECT_EQ(Transport().Views().blackoutMark.load(), 1);
    // The same low bytes with a high byte of 0 switch blackout and then XoutBO off again.
    Transport().ApplyGrandMasterCommand(0x0002);
    Transport().ApplyGrandMasterCommand(0x0004);
    EXPECT_EQ(Ticks(1)[CH1], 100);
}

TEST_F(TransportTest, GoFillsTheMidiAndOscQueuesFromTheNextCuesActions)
{
    cue1->midiMessageCount = 2;
    cue1->midiMessages[0] = {0x90, 60, 100, 0};
    cue1->midiMessages[1] = {0x80, 60, 0, 0};
    cue1->netMessageCount = 2;
    cue1->netMessages[0] = {512, 0};
    cue1->netMessages[1] = {512, 7};  // beyond the show's OSC messages: skipped
    Show().oscMessageCount = 1;
    // The length is given because the packet has zero bytes inside. OSC pads each part to four
    // bytes: the address with its zero is 4, the type tag ",i" padded is 4 and the big-endian
    // integer 1 is 4, together 12.
    std::memcpy(Show().oscMessages[0].packet, "/go\0,i\0\0\0\0\0\1", 12);
    Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    Transport().OnGo();
    MidiFeedbackQueue midi{};
    ASSERT_TRUE(Transport().MidiFeedback().Take(midi));
    ASSERT_EQ(midi.count, 3) << "the GO note, then the cue's two messages";
    EXPECT_EQ(midi.messages[0].data1, NOTE_GO);
    EXPECT_EQ(midi.messages[1].status, 0x90);
    EXPECT_EQ(midi.messages[2].status, 0x80);
    OscSendQueue osc{};
    ASSERT_TRUE(Transport().OscFeedback().Take(osc));
    // Only the first of the cue's two entries gets through: the second names message 7 while the
    // show has one.
    ASSERT_EQ(osc.count, 1);
    EXPECT_EQ(OscPacketLength(osc.entries[0].bytes), 12);
}

TEST_F(TransportTest, AFeedbackQueueKeepsWhatTheSenderHasNotTakenAndDropsBeyondEight)
{
    MidiShortMessage messages[5];
    for (int i = 0; i < 5; ++i)
        messages[i] = {0x90, static_cast<uint8_t>(i), 1};
    MidiFeedbackMailbox& mailbox = Transport().MidiFeedback();
    EXPECT_EQ(mailbox.Append(messages, 5), 5);
    // The second batch is cut, not refused: after five messages three places are left, and the
    // return value says how many were taken in.
    EXPECT_EQ(mailbox.Append(messages, 5), 3) << "eight messages at most";
    MidiFeedbackQueue queue{};
    ASSERT_TRUE(mailbox.Take(queue));
    EXPECT_EQ(queue.count, 8);
    // Place 5 holds the first message of the second batch, so what was waiting was kept and the
    // new messages went in behind it.
    EXPECT_EQ(queue.messages[5].data1, 0);
    EXPECT_FALSE(mailbox.Take(queue)) << "taken once";
    EXPECT_EQ(mailbox.Append(messages, 2), 2);
    ASSERT_TRUE(mailbox.Take(queue));
    EXPECT_EQ(queue.count, 2);
}

TEST_F(TransportTest, AMacroLinkHandsTheMacroToTheRunnerWhenItIsReady)
{
    // Links above 10000 name a macro, counted from one: 10003 is macro 3, at index 2.
    cue1->link = 10003.0f;
    StoreMacroState(Show().macros[2], MACRO_READY);
    Transport().Go();
    EXPECT_EQ(Transport().pendingMacro.load(), &Show().macros[2]);

    // Nothing takes the pending macro in this test, so it is cleared by hand; otherwise the second
    // GO could not be told from the first. The reset makes cue 1, which carries the link, next
    // again.
    Transport().pendingMacro.store(nullptr);
    Transport().ResetToFirstCue();
    StoreMacroState(Show().macros[2], MACRO_OFF);
    Transport().Go();
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr) << "a macro that is not ready is not run";
}

TEST_F(TransportTest, GoPauseAndBackMoveTheStateAsTheStateTableSays)
{
    enum Op { GO, PAUSE, BACK };
    struct Step {
        const char* name;
        Op op;
        int32_t state;
        int current;
        int next;
    };
    // Each row starts from the state the row before left behind, so the order is part of the test.
    // Note that BACK from a paused GO sets next to the current cue, 0, and that GO from a paused
    // BACK sets it to 1 again.
    const Step steps[] = {
        {"GO from idle", GO, TRANSPORT_GO, 0, 1},
        {"PAUSE a GO fade", PAUSE, TRANSPORT_GO | TRANSPORT_PAUSED, 0, 1},
        {"GO resumes it", GO, TRANSPORT_GO, 0, 1},
        {"PAUSE it again", PAUSE, TRANSPORT_GO | TRANSPORT_PAUSED, 0, 1},
        {"BACK from a paused GO heads back to the current cue", BACK, TRANSPORT_BACK, 0, 0},
        {"PAUSE a BACK fade", PAUSE, TRANSPORT_BACK | TRANSPORT_PAUSED, 0, 0},
        {"BACK resumes it", BACK, TRANSPORT_BACK, 0, 0},
        {"BACK during a BACK fade does nothing", BACK, TRANSPORT_BACK, 0, 0},
        {"PAUSE the BACK fade again", PAUSE, TRANSPORT_BACK | TRANSPORT_PAUSED, 0, 0},
        {"GO from a paused BACK fades on to the cue after", GO, TRANSPORT_GO, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Two ticks let a running fade move on without finishing it, so each command meets a fade
        // in progress.
        Ticks(2);
        switch (step.op) {
        case GO:
            Transport().OnGo();
            break;
        case PAUSE:
            Transport().OnPause();
            break;
        case BACK:
            Transport().OnBack();
            break;
        }
        EXPECT_EQ(TransportState(), step.state);
        // The copy of the state kept for display must change together with the state itself.
        EXPECT_EQ(Transport().Views().stateCell.load(), step.state);
        EXPECT_EQ(Show().currentCue.load(), step.current);
        EXPECT_EQ(Show().nextCue.load(), step.next);
    }
}

// What the network feedback layer was asked to send.
struct NetworkFeedbackLog {
    std::vector<std::tuple<int32_t, float, uint16_t>> sent;
    // Static, because the service is a plain function pointer; the context pointer brings the log
    // back in. Services has one context for its callbacks, so whatever is stored there must be of
    // the type that the installed callback casts to.
    static void Send(void* context, CueTransport&, int32_t code, float cueNumber, uint16_t time)
    {
        static_cast<NetworkFeedbackLog*>(context)->sent.emplace_back(code, cueNumber, time);
    }
};

TEST_F(TransportTest, EachButtonSendsItsNoteAndNetworkCodeBeforeItsOperationOnlyWhileFeedbackIsOn)
{
    NetworkFeedbackLog network;
    Transport().Services().context = &network;
    Transport().Services().sendNetworkFeedback = &NetworkFeedbackLog::Send;
    // Differs from the 10 passed to OnGoto and OnNext, so the time in the feedback can be traced
    // to the show's setting and not to the argument.
    Show().setup.gotoTime = 45;
    struct Button {
        const char* name;
        void (*press)(CueTransport&);
        int note;
        int32_t code;
        float cue;
        uint16_t time;
    };
    // A note of 0 marks a button without a MIDI note: Goto and Next report over the network only.
    const Button buttons[] = {
        {"GO", [](CueTransport& t) { t.OnGo(); }, NOTE_GO, NETFB_GO, 0.0f, 0},
        {"Hold", [](CueTransport& t) { t.OnPause(); }, NOTE_PAUSE, NETFB_PAUSE, 0.0f, 0},
        {"Back", [](CueTransport& t) { t.OnBack(); }, NOTE_BACK, NETFB_BACK, 0.0f, 0},
        {"Seq+", [](CueTransport& t) { t.OnSequenceForward(); }, NOTE_SEQ_FORWARD, NETFB_SEQ_FORWARD, 0.0f, 0},
        {"Seq-", [](CueTransport& t) { t.OnSequenceBack(); }, NOTE_SEQ_BACK, NETFB_SEQ_BACK, 0.0f, 0},
        {"Goto, the show's go-to time", [](CueTransport& t) { t.OnGoto(3.0f, 10); }, 0, NETFB_GOTO, 3.0f, 45},
        {"Next", [](CueTransport& t) { t.OnNext(2.0f, 10); }, 0, NETFB_NEXT, 2.0f, 45},
    };
    for (const bool feedbackOn : {true, false}) {
        // With feedback off the MIDI flags are not zero but say that output is enabled, which
        // shows that this alone does not send button notes.
        Transport().midiStatusFlags.store(feedbackOn ? MIDI_STATUS_FEEDBACK : MIDI_STATUS_OUT_ENABLED);
        Transport().networkFeedbackOn.store(feedbackOn ? 1 : 0);
        for (const Button& button : buttons) {
            SCOPED_TRACE(std::string(button.name) + (feedbackOn ? " with feedback" : " without feedback"));
            // Each button starts from the first cue and an idle transport, so no row depends on
            // what the one before set going.
            Transport().ResetToFirstCue();
            network.sent.clear();
            button.press(Transport());
            MidiFeedbackQueue midi{};
            const bool noteSent = Transport().MidiFeedback().Take(midi);
            EXPECT_EQ(noteSent, feedbackOn && button.note != 0);
            if (noteSent) {
                ASSERT_EQ(midi.count, 1);
                EXPECT_EQ(midi.messages[0].status, 0x90);
                EXPECT_EQ(midi.messages[0].data1, button.note);
                EXPECT_EQ(midi.messages[0].data2, 64);
            }
            if (!feedbackOn) {
                EXPECT_TRUE(network.sent.empty());
                continue;
            }
            ASSERT_EQ(network.sent.size(), 1u);
            EXPECT_EQ(std::get<0>(network.sent[0]), button.code);
            EXPECT_EQ(std::get<1>(network.sent[0]), button.cue);
            EXPECT_EQ(std::get<2>(network.sent[0]), button.time);
        }
    }
}

struct RestartQuestion {
    bool answer = false;
    int asked = 0;
    // Counts the calls as well as answering, so a test can tell a restart without a question from
    // one that was asked and accepted.
    static bool Ask(void* context)
    {
        auto* question = static_cast<RestartQuestion*>(context);
        ++question->asked;
        return question->answer;
    }
};

TEST_F(TransportTest, SeqRestartAsksFirstUnlessAnAutorunRunsAndSendsFeedbackOnlyWhenAccepted)
{
    RestartQuestion question;
    Transport().Services().context = &question;
    Transport().Services().confirmRestart = &RestartQuestion::Ask;
    Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    struct Row {
        const char* name;
        bool autorun;
        bool answer;
        int asked;
        int current;
        bool feedback;
    };
    const Row rows[] = {
        {"refused", false, false, 1, 2, false},
        {"accepted", false, true, 1, 0, true},
        {"during an autorun: no question, no feedback", true, false, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two steps take the transport off cue 0, so that a restart can be seen. After the refused
        // row it still stands on cue 2, so the next row goes on to 4 before the accepted restart
        // brings it to 0.
        Transport().StepSequenceForward();
        Transport().StepSequenceForward();
        // Assigned in place and not made anew, because the transport's services keep the address
        // of this object.
        question = RestartQuestion{row.answer, 0};
        if (row.autorun)
            Show().setup.autorunWord |= AUTORUN_RUNNING;
        Transport().OnSequenceRestart();
        EXPECT_EQ(question.asked, row.asked);
        EXPECT_EQ(Show().currentCue.load(), row.current);
        EXPECT_EQ(Show().setup.autorunWord & AUTORUN_RUNNING, 0) << "the autorun is over";
        MidiFeedbackQueue midi{};
        // Taking the queue in every row also empties it for the next one.
        EXPECT_EQ(Transport().MidiFeedback().Take(midi), row.feedback);
        if (row.feedback) {
            EXPECT_EQ(midi.messages[0].data1, NOTE_RESTART);
        }
    }
}

TEST_F(TransportTest, WithDisableTimeWaitAndAutoGoRunsNoCueActionsAndNoMacroLink)
{
    Show().setup.options |= SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    cue1->link = 10001.0f;
    cue1->midiMessageCount = 1;
    cue1->midiMessages[0] = {0x90, 60, 100, 0};
    StoreMacroState(Show().macros[0], MACRO_READY);
    Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    Transport().OnGo();
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    MidiFeedbackQueue midi{};
    ASSERT_TRUE(Transport().MidiFeedback().Take(midi));
    // Neither the cue's own message nor its link to macro 1 is acted on, although that macro is
    // ready.
    ASSERT_EQ(midi.count, 1) << "the GO note only";
    EXPECT_EQ(midi.messages[0].data1, NOTE_GO);
    // Called directly and not through the button handler, so the queue, emptied above, could
    // receive only messages from the cue's actions.
    Transport().GoToCue(1.0f, 10);
    EXPECT_FALSE(Transport().MidiFeedback().Take(midi)) << "GOTO runs no cue actions either";
}

TEST_F(TransportTest, TheManualCrossfadeResetPutsTheFadersAtRestButNotWhileTheyAreInControl)
{
    // Arming at 127 means that the faders rest at the far end, so this crossfade runs downwards:
    // the direction is -1 and it completes when both reach 0.
    Transport().ArmManualCrossfade(MANUAL_OUT_CONTROLLER, 127);
    Transport().ArmManualCrossfade(MANUAL_IN_CONTROLLER, 127);
    ASSERT_EQ(Transport().Manual().phase, MANUAL_PHASE_OUT_ARMED | MANUAL_PHASE_IN_ARMED | MANUAL_PHASE_BOTH_ARMED);
    ASSERT_EQ(Transport().Manual().direction, -1);
    // Moving one fader to the middle puts the faders in control, and from then on the reset must
    // leave everything as it is.
    Transport().MoveManualCrossfade(MANUAL_OUT_CONTROLLER, 64);
    Transport().ResetManualCrossfade();
    EXPECT_EQ(TransportState(), TRANSPORT_MANUAL_XF) << "refused while the faders are in control";
    EXPECT_NE(Transport().Manual().phase, 0);
    Transport().MoveManualCrossfade(MANUAL_OUT_CONTROLLER, 0);
    Transport().MoveManualCrossfade(MANUAL_IN_CONTROLLER, 0);
    ASSERT_EQ(TransportState(), TRANSPORT_IDLE);
    // Now that the crossfade is complete the reset is accepted and clears position, caught flags,
    // phase, arm bits and indicator, with the direction back at 1.
    Transport().ResetManualCrossfade();
    const ManualCrossfadeState& manual = Transport().Manual();
    EXPECT_EQ(manual.direction, 1);
    EXPECT_EQ(manual.outPosition, 0);
    EXPECT_EQ(manual.inPosition, 0);
    EXPECT_EQ(manual.outCaught + manual.inCaught, 0);
    EXPECT_EQ(manual.phase, 0);
    EXPECT_EQ(console->Live().manualArmBits.load(), 0);
    EXPECT_EQ(Transport().Views().manualIndicator.load(), 0);
}

// Two threads fill the OSC queue while the sender takes it: every entry the sender gets was
// written whole by one filler, and it never gets more than eight (run under ThreadSanitizer).
TEST_F(TransportTest, TheSenderNeverTakesAHalfWrittenPacketWhileTwoThreadsFillTheQueue)
{
    OscSendMailbox& mailbox = Transport().OscFeedback();
    std::atomic<bool> stop{false};
    // Each entry is filled with one repeated value, so a mix of two writes shows as unequal bytes.
    // The fillers use separate ranges, 0 to 99 and 100 to 199, and the three entries of a batch
    // differ: round 5 of the second filler writes 105, 106 and 107.
    const auto fill = [&](uint8_t first) {
        for (uint8_t round = 0; !stop.load(); ++round) {
            OscSendEntry entries[3];
            for (int i = 0; i < 3; ++i)
                std::memset(entries[i].bytes, static_cast<uint8_t>(first + (round + i) % 100), OSC_ENTRY_BYTES);
            // The return value is not needed: entries that find the queue full are dropped, and
            // the test is only about those that get through.
            mailbox.Append(entries, 3);
        }
    };
    std::thread fillerA(fill, uint8_t{0});
    std::thread fillerB(fill, uint8_t{100});
    int taken = 0;
    int torn = 0;
    int overfull = 0;
    // Stops after 2000 queues or 10 s, whichever comes first; a slow run, as under a sanitizer,
    // then still counts with fewer queues.
    const uint64_t deadline = platform::MonotonicMicros() + 10'000'000;
    while (taken < 2000 && platform::MonotonicMicros() < deadline) {
        OscSendQueue queue;
        if (!mailbox.Take(queue))
            continue;
        ++taken;
        overfull += queue.count > OSC_SEND_ENTRIES;
        // Bounded by the array size even if the count is too high, so that an overfull queue is
        // reported by the counter and not by a read past the end.
        for (int e = 0; e < std::min(queue.count, OSC_SEND_ENTRIES); ++e) {
            const uint8_t* bytes = queue.entries[e].bytes;
            torn += std::count(bytes, bytes + OSC_ENTRY_BYTES, bytes[0]) != OSC_ENTRY_BYTES;
        }
    }
    // The flag must be set before the joins, as the fillers loop until they see it.
    stop.store(true);
    fillerA.join();
    fillerB.join();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(overfull, 0);
}

TEST_F(TransportTest, ATransportCommandPostedFromAnotherThreadRunsWhenTheInterfaceDrainsIt)
{
    std::thread macroRunner([this] { Transport().PostCommand({TransportOp::GoToCue, 3.0f, 10, 0}); });
    // Joined before the state is read, so the command is certainly posted and an idle state can
    // only mean that it has not yet been carried out.
    macroRunner.join();
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE) << "nothing changes on the posting thread";
    // Draining the messages on this thread is what runs the command.
    EXPECT_GE(console->PumpMessages(), 1);
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    EXPECT_EQ(Show().nextCue.load(), 3);
}

TEST_F(TransportTest, WhileTheShowChangesTheTickSendsNothingAndAsksForTheBusyImage)
{
    Transport().StepSequenceForward();
    Ticks(1);
    PlaybackGuard& guard = Transport().Guard();
    guard.BeginShowChange();
    // A mark no cue produces: cue 1 would write 255, so a 7 that is still there after three ticks
    // shows that the frame was not touched.
    console->Live().outputFrame[CH1] = 7;
    Ticks(3);
    EXPECT_EQ(console->Live().outputFrame[CH1], 7) << "no frame computed";
    EXPECT_EQ(console->Clock().ticksSkipped.load(), 3u);
    EXPECT_EQ(console->Clock().displayRefreshReason.load(), REFRESH_SUSPENDED);
    guard.EndShowChange();
    // The first tick after the change runs normally again and asks for the ordinary refresh in
    // place of the suspended one.
    Ticks(1);
    EXPECT_EQ(console->Clock().displayRefreshReason.load(), REFRESH_AFTER_TICK);
}

}  // namespace

namespace {

// A burst of grand-master words among GOs from another thread, the tick running meanwhile: the
// user-interface thread hands every word to the grand-master route (the open panel) in the order
// posted, and none is lost while the queue waits for its drain.
TEST_F(TransportTest, GrandMasterWordsFromAnotherThreadReachTheRouteInOrderAmongGOs)
{
    // Needs no lock: the route runs inside PumpMessages, on the test's own thread, and not on the
    // thread that posts.
    std::vector<int32_t> routed;
    Transport().SetGrandMasterRoute([&](int32_t word) { routed.push_back(word); });
    ASSERT_TRUE(console->StartThreads());
    constexpr int kWords = 1000;
    std::atomic<bool> done{false};
    std::thread runner([&] {
        // Levels run from 0 to 100 and start over, so neighbouring words differ and a lost or
        // swapped one shows up. Every 50th word has a GO posted before it, 20 in all, to mix other
        // commands into the queue.
        for (int i = 0; i < kWords; ++i) {
            const TransportCommand word{TransportOp::GrandMaster, 0.0f, 0, (i % 101) << 8 | GRAND_MASTER_LEVEL};
            if (i % 50 == 0)
                while (!Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0}))
                    std::this_thread::yield();
            // PostCommand may refuse a command; trying again until it is taken keeps the order,
            // since the next word is not posted before this one is in.
            while (!Transport().PostCommand(word))
                std::this_thread::yield();
        }
        done.store(true);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both conditions are needed: when the runner is done its last words may still be waiting in
    // the queue, so pumping goes on until all of them have been routed.
    while ((!done.load() || routed.size() < kWords) && std::chrono::steady_clock::now() < limit)
        console->PumpMessages(5);
    runner.join();
    console->StopThreads();
    // The route refers to the local vector, so it is taken out before the vector goes out of
    // scope. It also lets the last check reach the grand master itself.
    Transport().SetGrandMasterRoute(nullptr);
    // ASSERT, because the loop below indexes the vector up to this size.
    ASSERT_EQ(routed.size(), static_cast<size_t>(kWords));
    for (int i = 0; i < kWords; ++i)
        ASSERT_EQ(routed[i], (i % 101) << 8 | GRAND_MASTER_LEVEL) << i;
    // Without a route a word goes on to the grand master itself.
    Transport().Execute({TransportOp::GrandMaster, 0.0f, 0, 40 << 8 | GRAND_MASTER_LEVEL});
    EXPECT_EQ(console->Live().grandMasterPercent.load(), 40);
}

}  // namespace
