// The cue transport played through the playback tick, the real engine link and the virtual
// engine DrivexV: the frames the engine is handed, tick by tick. Ticks are driven by hand; each
// tick takes the time it runs for.
#include "console/core/CueTransport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <memory>
#include <string>
#include <unistd.h>

#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "engines/common/TestFolders.h"
#include "platform/PumpedWait.h"

namespace {

constexpr int CH1 = 0;   // console channel 1 = DMX output 1 (one-to-one patch, linear curve)
constexpr int CH2 = 1;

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
        console->Restart();
    }

    CueTransport& Transport() { return console->Transport(); }
    ShowObject& Show() { return console->Show(); }

    virtual const uint8_t* Frame() { return console->Live().outputFrame; }

    // Runs ticks and returns the frame after the last one.
    const uint8_t* Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            console->Clock().RunPlaybackTick();
        return Frame();
    }

    int32_t TransportState() { return console->Live().transportState.load(); }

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
        const std::string tag = "xport" + std::to_string(getpid());
        runtime = ::testing::TempDir() + "/" + tag;
        setenv("BREVANTOR_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
        unsetenv("DISPLAY");
        SetEngineReplyTimeoutMs(3000);
        TransportTest::SetUp();
        ASSERT_TRUE(console->StartEngine(BuiltProgramFolder() + "/DrivexV"));
        ASSERT_TRUE(EngineRunning());
    }

    void TearDown() override
    {
        console.reset();
        KillEngine();
    }

    const uint8_t* Frame() override { return console->EngineLevels(); }

    std::string runtime;
};

TEST_F(TransportOnEngineTest, ACueWithAThreeSecondFadeReachesItsLevelsAtTickThirty)
{
    Transport().OnGo();
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    struct Row { int tick; int ch1; int ch2; };
    const Row rows[] = {
        {1, 9, 7},      // 8.5 and 6.67 a tick, taken half up
        {10, 85, 67},
        {29, 247, 193},
        {30, 255, 200},
    };
    int ticked = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("tick " + std::to_string(row.tick));
        const uint8_t* frame = Ticks(row.tick - ticked);
        ticked = row.tick;
        EXPECT_EQ(frame[CH1], row.ch1);
        EXPECT_EQ(frame[CH2], row.ch2);
    }
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE) << "the fade completed at tick 30";
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(Ticks(5)[CH1], 255) << "the current cue stays on stage";
}

TEST_F(TransportOnEngineTest, TheClockAtItsDefaultSpeedTicksOnEveryTenthEvent)
{
    Transport().OnGo();
    PlaybackClock& clock = console->Clock();
    for (int event = 1; event <= 290; ++event)
        clock.OnClockEvent();
    EXPECT_EQ(clock.ticksRun.load(), 29u);
    EXPECT_EQ(Frame()[CH1], 247);
    for (int event = 1; event <= 10; ++event)
        clock.OnClockEvent();
    EXPECT_EQ(clock.ticksRun.load(), 30u);
    EXPECT_EQ(Frame()[CH1], 255);
}

TEST_F(TransportOnEngineTest, GoDuringAFadeStartsANewFadeFromTheStageToTheCueAfter)
{
    Transport().OnGo();
    ASSERT_EQ(Ticks(10)[CH1], 85);
    Transport().OnGo();
    EXPECT_EQ(Show().currentCue.load(), 1) << "the cue being faded to became current";
    EXPECT_EQ(Show().nextCue.load(), 2);
    // Channel 1 rises from 85 to cue 2's 100 in cue 2's 20 ticks; channel 2 falls from 67 to 0
    // in cue 1's out time of 30 ticks.
    struct Row { int tick; int ch1; int ch2; };
    const Row rows[] = {{1, 86, 65}, {10, 93, 45}, {20, 100, 22}, {30, 100, 0}};
    int ticked = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("tick " + std::to_string(row.tick));
        const uint8_t* frame = Ticks(row.tick - ticked);
        ticked = row.tick;
        EXPECT_EQ(frame[CH1], row.ch1);
        EXPECT_EQ(frame[CH2], row.ch2);
    }
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 2);
}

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
    Show().setup.defaultBackTime = 0;
    Transport().OnGo();
    Ticks(30);
    Transport().OnGo();
    Ticks(30);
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
    Transport().OnGo();   // cue 1 -> cue 2, channel 1 from 255 down to 100
    ASSERT_EQ(Ticks(10)[CH1], 203);
    Transport().OnPause();
    Transport().OnBack();
    EXPECT_EQ(TransportState(), TRANSPORT_BACK);
    EXPECT_EQ(Show().nextCue.load(), 1) << "the fade heads back to the current cue";
    EXPECT_EQ(Ticks(5)[CH1], 229);   // 203 -> 255 in the back time of 10 ticks
    EXPECT_EQ(Ticks(5)[CH1], 255);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 1);
}

TEST_F(TransportOnEngineTest, GotoFadesToTheNamedCueWithTheGivenTime)
{
    Transport().OnGoto(3.0f, 20);
    EXPECT_EQ(TransportState(), TRANSPORT_GO);
    EXPECT_EQ(Show().nextCue.load(), 3);
    EXPECT_EQ(Ticks(10)[CH1], 30);
    EXPECT_EQ(Ticks(10)[CH1], 60);
    Ticks(10);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 3);
    EXPECT_EQ(Frame()[CH1], 60);
}

TEST_F(TransportOnEngineTest, ACueLinkChoosesTheNextCueWhenItsFadeCompletes)
{
    cue1->link = 4.0f;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 4) << "cue 1 links to cue 4";
    Transport().OnGo();
    const uint8_t* frame = Ticks(30);
    EXPECT_EQ(frame[CH1], 0);
    EXPECT_EQ(frame[CH2], 50);
    EXPECT_EQ(Show().currentCue.load(), 4);
}

TEST_F(TransportOnEngineTest, ALinkToANumberNoCueHasKeepsThePlainNextCue)
{
    cue1->link = 7.5f;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(Show().nextCue.load(), 2);
}

TEST_F(TransportOnEngineTest, ACueWithAWaitStartsByItselfAndItsWaitDelaysItsFade)
{
    cue2->wait = 5;
    Transport().OnGo();
    Ticks(30);
    EXPECT_EQ(TransportState(), TRANSPORT_GO) << "cue 2 was started by its wait";
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(Ticks(5)[CH1], 255) << "five ticks of wait";
    EXPECT_EQ(Ticks(1)[CH1], 250) << "then 255 -> 100 over cue 1's out time of 30 ticks";
    Ticks(29);
    EXPECT_EQ(Frame()[CH1], 100);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 2);
}

TEST_F(TransportOnEngineTest, DisableTimeWaitAndAutoStopsTheAutoFollowButKeepsLinks)
{
    Show().setup.options |= SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    cue1->link = 3.0f;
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
    DeviceCueRecord& deviceCue = show.deviceCues.load()[1];
    deviceCue.number = 1.0f;
    deviceCue.levels[OUT5] = 200;
    deviceCue.inTime = 30;
    show.deviceCueCount.store(2);
    cue1->defaultInTime = cue1->defaultOutTime = 10;
    console->Restart();
    Transport().OnGo();
    EXPECT_EQ(Ticks(10)[CH1], 255) << "the cue fade is done";
    EXPECT_EQ(TransportState(), TRANSPORT_GO) << "the device-cue fade still runs";
    EXPECT_EQ(Ticks(5)[OUT5], 100);
    EXPECT_EQ(Ticks(15)[OUT5], 200);
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE);
    EXPECT_EQ(show.currentDeviceCue.load(), 1);
}

// --- without the engine: the transport's bookkeeping ---

TEST_F(TransportTest, AfterTheLastCueGoFadesToNothingAndCueZeroBecomesNext)
{
    Transport().GoToCue(4.0f, 0);
    Ticks(30);
    ASSERT_EQ(Show().currentCue.load(), 4);
    EXPECT_EQ(Show().nextCue.load(), -1);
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
    struct Step { const char* name; bool forward; int current; int next; int ch1; };
    const Step steps[] = {
        {"Seq+ to cue 1", true, 1, 2, 255},
        {"Seq+ to cue 2", true, 2, 3, 100},
        {"Seq- to cue 1", false, 1, 2, 255},
        {"Seq- to cue 0", false, 0, 1, 0},
        {"Seq- past the first cue", false, 5, 6, 0},
        {"Seq- to the last cue", false, 4, 5, 0},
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
        EXPECT_EQ(Ticks(1)[CH1], step.ch1);
    }
    Transport().Go();
    EXPECT_EQ(Ticks(30)[CH1], 0) << "from before the first cue GO fades in cue 0";
}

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
    EXPECT_EQ(Ticks(1)[CH1], 128) << "the in fader at 64 of 127 is 50 %: 255 x 50 / 100, half up";
}

TEST_F(TransportTest, TheManualCrossfadeCompletesWhenBothFadersReachTheirFarEnds)
{
    Transport().ArmManualCrossfade(MANUAL_OUT_CONTROLLER, 0);
    Transport().ArmManualCrossfade(MANUAL_IN_CONTROLLER, 0);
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
    Transport().midiState.store(MIDI_STATE_READY);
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
    Transport().ApplyGrandMasterCommand(0x0104);   // XoutBO on: the present frame is held
    Transport().StepSequenceForward();
    EXPECT_EQ(Ticks(1)[CH1], 255);
    Transport().ApplyGrandMasterCommand(0x0102);   // blackout on
    EXPECT_EQ(Ticks(1)[CH1], 0);
    EXPECT_EQ(Transport().Views().blackoutMark.load(), 1);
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
    cue1->netMessages[1] = {512, 7};   // beyond the show's OSC messages: skipped
    Show().oscMessageCount = 1;
    std::memcpy(Show().oscMessages[0].packet, "/go\0,i\0\0\0\0\0\1", 12);
    Transport().midiState.store(MIDI_STATE_READY);
    Transport().OnGo();
    MidiFeedbackQueue midi{};
    ASSERT_TRUE(Transport().MidiFeedback().Take(midi));
    ASSERT_EQ(midi.count, 3) << "the GO note, then the cue's two messages";
    EXPECT_EQ(midi.messages[0].data1, NOTE_GO);
    EXPECT_EQ(midi.messages[1].status, 0x90);
    EXPECT_EQ(midi.messages[2].status, 0x80);
    OscSendQueue osc{};
    ASSERT_TRUE(Transport().OscFeedback().Take(osc));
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
    EXPECT_EQ(mailbox.Append(messages, 5), 3) << "eight messages at most";
    MidiFeedbackQueue queue{};
    ASSERT_TRUE(mailbox.Take(queue));
    EXPECT_EQ(queue.count, 8);
    EXPECT_EQ(queue.messages[5].data1, 0);
    EXPECT_FALSE(mailbox.Take(queue)) << "taken once";
    EXPECT_EQ(mailbox.Append(messages, 2), 2);
    ASSERT_TRUE(mailbox.Take(queue));
    EXPECT_EQ(queue.count, 2);
}

TEST_F(TransportTest, AMacroLinkHandsTheMacroToTheRunnerWhenItIsReady)
{
    cue1->link = 10003.0f;
    StoreMacroState(Show().macros[2], MACRO_READY);
    Transport().Go();
    EXPECT_EQ(Transport().pendingMacro.load(), &Show().macros[2]);

    Transport().pendingMacro.store(nullptr);
    Transport().ResetToFirstCue();
    StoreMacroState(Show().macros[2], MACRO_OFF);
    Transport().Go();
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr) << "a macro that is not ready is not run";
}

TEST_F(TransportTest, ATransportCommandPostedFromAnotherThreadRunsWhenTheInterfaceDrainsIt)
{
    std::thread macroRunner([this] { Transport().PostCommand({TransportOp::GoToCue, 3.0f, 10, 0}); });
    macroRunner.join();
    EXPECT_EQ(TransportState(), TRANSPORT_IDLE) << "nothing changes on the posting thread";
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
    console->Live().outputFrame[CH1] = 7;
    Ticks(3);
    EXPECT_EQ(console->Live().outputFrame[CH1], 7) << "no frame computed";
    EXPECT_EQ(console->Clock().ticksSkipped.load(), 3u);
    EXPECT_EQ(console->Clock().displayRefreshReason.load(), REFRESH_SUSPENDED);
    guard.EndShowChange();
    Ticks(1);
    EXPECT_EQ(console->Clock().displayRefreshReason.load(), REFRESH_AFTER_TICK);
}

}  // namespace
