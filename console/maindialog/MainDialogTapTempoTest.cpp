// The beat and audio commands on the console core: the tap-tempo beat stepping the strips that
// follow it or cutting the sequence, the audio control item of the status line, the audio level
// on the Modulator strips, and the audio meter thread handing its readings to the user-interface
// side while the tick runs.
#include "console/maindialog/MainDialogTapTempo.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/NetFeedbackCode.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/OwnerDrawControls.h"
#include "ui/PumpWait.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr int STRIP_MODULATOR = 1;  // strip 2: channel 5 at 255, audio-driven
constexpr int STRIP_TAP = 3;        // strip 4: an effect that steps on beats
constexpr int STRIP_AUDIO = 5;      // strip 6: an effect that steps on the meter

// Step s puts only channel index 9 + s at 255, so exactly one of the three channels is lit at a
// time and Lit can name the step. The mode decides whether the tap beat or the meter moves the
// chase.
EffectRecord ThreeStepChase(uint8_t mode)
{
    EffectRecord effect{};
    std::strcpy(effect.name, "Chase");
    effect.channelCount = 3;
    for (int s = 0; s < 3; ++s) {
        effect.channels[s] = static_cast<uint16_t>(9 + s);
        effect.stepLevels[s][s] = 255;
        effect.stepTimes[s] = 5;
    }
    effect.stepCount = 3;
    effect.speed = 100;
    effect.mode = mode;
    return effect;
}

// For an effect strip the content number is the index into the show's effects: 0 is the tap chase
// and 1 the audio chase that SetUp stores. The levels start at zero, so the Modulator lights just
// the channel set afterwards.
SubMasterSlot Slot(uint32_t state, uint16_t content)
{
    SubMasterSlot slot{};
    slot.state = state;
    slot.presetLevel = 100;
    slot.contentNumber = content;
    return slot;
}

// Keeps the codes in the order sent, so tests can check both how many went out and which came
// first. Send finds its log through the context pointer that SetUp puts in the transport's
// services.
struct NetworkLog {
    std::vector<int32_t> codes;
    static void Send(void* context, CueTransport&, int32_t code, float, uint16_t)
    {
        static_cast<NetworkLog*>(context)->codes.push_back(code);
    }
};

// A peak the meter reads, set by the test.
struct FakeMeter {
    // Atomic because the test writes the percent while the meter thread reads it, and reads the
    // step count while that thread raises it.
    std::atomic<int> percent{0};
    std::atomic<int> strips{0};  // the meter's strip steps
    ConsoleContext* context = nullptr;
    // 40 gives 0.401. The small surplus keeps a truncating conversion from losing a percent to
    // rounding: 0.29 * 100 comes out just under 29, while 0.291 * 100 stays above it.
    static bool Peak(void* self, int32_t, double* peak)
    {
        *peak = static_cast<FakeMeter*>(self)->percent.load() / 100.0 + 0.001;
        return true;
    }
    static void Level(void* self, int level) { PostMeterLevel(static_cast<FakeMeter*>(self)->context, level); }
    static void Step(void* self)
    {
        auto* meter = static_cast<FakeMeter*>(self);
        // Counts the steps the meter asked for, not those the strips took: TakeMeterReadings may
        // join several in one take and drops those over its limit.
        meter->strips.fetch_add(1);
        PostMeterStripStep(meter->context);
    }
};

class BeatsAndLevels : public ::testing::Test {
protected:
    BeatsAndLevels() : console(Services()), context(quit) {}
    WorkerServices Services()
    {
        WorkerServices services;
        services.context = &meter;
        services.readAudioPeak = &FakeMeter::Peak;
        services.applyAudioLevelToSubmasters = &FakeMeter::Level;
        services.stepSoundToLightStrips = &FakeMeter::Step;
        return services;
    }
    void SetUp() override
    {
        ASSERT_TRUE(console.Ready());
        // Set before any test starts the threads; with a null context both posting calls return
        // without leaving a reading.
        meter.context = &context;
        context.store = &console.Store();
        context.live = &console.Live();
        context.transport = &console.Transport();
        context.clock = &console.Clock();
        context.workers = &console.Workers();
        bank = std::make_unique<SubMasterBank>(console.Transport());
        context.subMasterBank = bank.get();
        ShowObject& show = console.Show();
        show.effects[0] = ThreeStepChase(EFFECT_MODE_TAP_TEMPO);
        show.effects[1] = ThreeStepChase(EFFECT_MODE_AUDIO);
        show.effectCount.store(2);
        show.cueCount.store(0);
        // List indexes 0 to 4 stand for cues 1, 2, 3, 4 and 7.5. The first channel gets number *
        // 20, that is 20, 40, 60, 80 and 150, so an output level tells which cue is on. Cue 3
        // links past cue 4 to 7.5.
        for (float number : {1.0f, 2.0f, 3.0f, 4.0f, 7.5f}) {
            CueRecord* cue = console.AddCue(number, 20);
            cue->levels[0] = static_cast<uint8_t>(number * 20);
            if (number == 3.0f)
                cue->link = 7.5f;
        }
        // Run after the cues are in; the sequence then stands on index 0, and the first beat takes
        // it to index 1.
        console.Restart();
        SubMasterSlot modulator = Slot(SUBSTATE_MODULATOR, 0);
        modulator.levels[4] = 255;
        bank->Strip(STRIP_MODULATOR).LoadSlot(modulator);
        bank->Strip(STRIP_TAP).LoadSlot(Slot(SUBSTATE_EFFECT, 0));
        bank->Strip(STRIP_AUDIO).LoadSlot(Slot(SUBSTATE_EFFECT, 1));
        // Fader positions count from the top: 0 is full and 100 is off, as the level test's 100 -
        // level shows. At 0 the chase channels reach the 255 that Lit looks for.
        bank->Strip(STRIP_TAP).ApplyFaderPosition(0);
        bank->Strip(STRIP_AUDIO).ApplyFaderPosition(0);
        network.codes.clear();
        // Hooked up last, so nothing sent while the strips were loaded gets into the log.
        console.Transport().Services().context = &network;
        console.Transport().Services().sendNetworkFeedback = &NetworkLog::Send;
    }
    void TearDown() override
    {
        // The order matters: the tick's hook holds a bare pointer to the bank, so the threads stop
        // and the hooks go before the bank is taken from the context and emptied.
        console.StopThreads();
        console.Clock().hooks = {};
        context.subMasterBank = nullptr;
        // SetUp returns early when the console is not ready, and TearDown still runs then, with no
        // bank made.
        if (bank)
            bank->ClearAll();
    }
    void SetWord(int32_t word)
    {
        // ApplyAudioControlMode reads the word from the setting, so it is stored first. Argument 0
        // applies the mode without dropping the strips.
        context.AudioControlSetting.store(word);
        ApplyAudioControlMode(context, 0);
    }
    // The channel of the chase strip's layer at 255 (10..12), -1 for none.
    int Lit(int strip)
    {
        // The tick may be writing the layers while a threaded test looks, so they are read under
        // the guard.
        TransportAccess access(console.Transport().Guard());
        const LevelLayer& layer = console.Live().subMasterLayers[strip];
        // The layer says which of its two arrays counts. Indexes 9 to 11 are returned as channels
        // 10 to 12.
        for (int c = 9; c < 12; ++c)
            if ((layer.scaled ? layer.output[c] : layer.source[c]) == 255)
                return c + 1;
        return -1;
    }
    std::tuple<int32_t, int32_t> Indexes() { return {console.Show().currentCue.load(), console.Show().nextCue.load()}; }
    int32_t State() { return console.Live().transportState.load(); }
    // Taking the queue empties it, so each call gives only the bytes since the last one, three for
    // a message.
    std::vector<int> MidiSent()
    {
        std::vector<int> bytes;
        MidiFeedbackQueue queue{};
        if (console.Transport().MidiFeedback().Take(queue))
            for (int i = 0; i < queue.count; ++i)
                bytes.insert(bytes.end(), {queue.messages[i].status, queue.messages[i].data1, queue.messages[i].data2});
        return bytes;
    }
    // The user-interface side: messages taken as the main dialog takes them, until done or the
    // bound has passed.
    bool RunUiUntil(const std::function<bool()>& done, int boundSeconds = 30)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
        // The condition is looked at before the time bound, so a result that arrives in the last
        // pump still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            TakePosted(console.PumpMessages(20));
        }
        return true;
    }
    void TakePosted(int count)
    {
        const std::vector<PostedMessage>& handled = console.Handled();
        // The log keeps old messages too, so only its last count entries are new: with 10 logged
        // and 3 just pumped, indexes 7 to 9. Starting at 0 would take old posts again.
        for (size_t i = handled.size() - static_cast<size_t>(count); i < handled.size(); ++i) {
            const PostedMessage& m = handled[i];
            if (m.message == WM_CONSOLE_COMMAND && m.wParam == CONSOLE_CMD_AUDIO_CONTROL &&
                m.lParam == AUDIO_CONTROL_TAKE_READING) {
                TakeMeterReadings(context);
                ++takes;
            }
            // Counted apart from the takes: the threshold rows wait on this number to know that
            // the meter has gone on reading, even when no step comes of it.
            if (m.message == 1026)
                ++readings;
        }
    }

    // The order of the members is part of the set-up: the console's constructor is given the
    // meter's address and the context is built on quit, so both come first. The bank, built on the
    // console's transport, is destroyed before the console.
    FakeMeter meter;
    HeadlessConsole console;
    std::atomic<int32_t> quit{0};
    ConsoleContext context;
    std::unique_ptr<SubMasterBank> bank;
    NetworkLog network;
    int takes = 0;
    int readings = 0;
};

TEST_F(BeatsAndLevels, TheAudioControlItemFollowsTheEnableBitsAndSeventeenReleasesTheModulators)
{
    struct Row {
        int32_t word;
        uint64_t item;
    };
    // The last row, 0x1F, sets every bit below the two enable bits and must still show no item, so
    // neither the target nor its neighbours can switch the item on.
    const Row rows[] = {
        {0x00, 0}, {0x20, STATUS_AUDIO_MODE1}, {0x40, STATUS_AUDIO_MODE2}, {0x60, STATUS_AUDIO_MODE3}, {0x1F, 0},
    };
    // Starting with an item shown makes the first row, 0x00, prove that it is cleared; the MIDI
    // item is there to prove that its neighbours are not.
    context.StatusWord.store(STATUS_MIDI_ON | STATUS_AUDIO_MODE3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        SetWord(row.word | 0x2300);
        EXPECT_EQ(context.StatusWord.load() & STATUS_AUDIO_ITEMS, row.item);
        EXPECT_EQ(context.StatusWord.load() & STATUS_MIDI_ON, STATUS_MIDI_ON) << "other items stay";
        EXPECT_EQ(console.Clock().audioControl.load(), row.word | 0x2300);
        EXPECT_EQ(console.Clock().audioThreshold.load(), 0x23);
    }
    ApplyAudioLevelToSubmasters(context, 40);
    // 16 is just beside the releasing value 17 and must leave the level alone: 255 * 40 / 100 =
    // 102.
    ApplyAudioControlMode(context, 16);
    EXPECT_EQ(console.Live().subMasterLayers[STRIP_MODULATOR].output[4], 102);
    ApplyAudioControlMode(context, AUDIO_CONTROL_RELEASE_STRIPS);
    EXPECT_EQ(console.Live().subMasterLayers[STRIP_MODULATOR].output[4], 0);
    SubMasterStripView view{};
    bank->Strip(STRIP_MODULATOR).ReadView(view);
    EXPECT_EQ(view.faderPosition, 100);
}

TEST_F(BeatsAndLevels, ChaserBeatsStepOnlyTheStripsThatFollowTheTapTempo)
{
    SetWord(0x21);
    console.Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    console.Transport().networkFeedbackOn.store(1);
    // Starts with the channel lit before any beat, so three beats give four entries and the last
    // one shows the chase wrapping from 12 back to 10.
    std::vector<int> tap{Lit(STRIP_TAP)};
    const int audio = Lit(STRIP_AUDIO);
    for (int beat = 0; beat < 3; ++beat) {
        TapTempoBeat(context);
        tap.push_back(Lit(STRIP_TAP));
        EXPECT_EQ(Lit(STRIP_AUDIO), audio);
    }
    EXPECT_EQ(tap, (std::vector<int>{10, 11, 12, 10}));
    // Each beat gives note-on 0x90, note 0x70 (112) and velocity 0x40 (64).
    EXPECT_EQ(MidiSent(), (std::vector<int>{0x90, 0x70, 0x40, 0x90, 0x70, 0x40, 0x90, 0x70, 0x40}));
    EXPECT_EQ(network.codes, (std::vector<int32_t>{NETFB_TAP_TEMPO, NETFB_TAP_TEMPO, NETFB_TAP_TEMPO}));
    EXPECT_EQ(std::get<0>(Indexes()), 0) << "the sequence stays";

    // A beat that came in from the network sends no network feedback; a target of none steps nothing.
    TapTempoBeat(context, BeatFeedback::MidiOnly);
    EXPECT_EQ(network.codes.size(), 3u);
    // The enable bit alone leaves bits 0-1 at 0, so the beat falls to the default branch and the
    // chase stays where it is.
    SetWord(0x20);
    const int before = Lit(STRIP_TAP);
    TapTempoBeat(context);
    EXPECT_EQ(Lit(STRIP_TAP), before);
}

TEST_F(BeatsAndLevels, SequenceBeatsCutThroughTheListFollowTheLinkAndWrapPastTheEnd)
{
    SetWord(0x22);
    console.Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    console.Transport().networkFeedbackOn.store(1);
    // Pairs of current and next list index, not cue numbers. The link makes index 4 follow 2, past
    // index 3. After the last cue there is no next (-1); one more beat leaves none current, and
    // the beat after it starts at index 0 again.
    const std::tuple<int32_t, int32_t> steps[] = {
        {1, 2},   // cue 2
        {2, 4},   // cue 3, linked to 7.5
        {4, -1},  // 7.5, the last
        {-1, 0},  // none current
        {0, 1},
    };
    for (const auto& step : steps) {
        TapTempoBeat(context);
        EXPECT_EQ(Indexes(), step);
        // Idle straight after the beat shows a cut: a fade would still be running.
        EXPECT_EQ(State(), TRANSPORT_IDLE);
        // Two notes for each beat: the tap's 0x70 first, then 0x68 from the sequence step.
        EXPECT_EQ(MidiSent(), (std::vector<int>{0x90, 0x70, 0x40, 0x90, 0x68, 0x40}));
    }
    // Five beats with two codes each. The tap code leads because TapTempoBeat sends its feedback
    // before it steps the sequence.
    EXPECT_EQ(network.codes.size(), 10u);
    EXPECT_EQ(network.codes[0], NETFB_TAP_TEMPO);
    EXPECT_EQ(network.codes[1], NETFB_SEQ_FORWARD);
}

TEST_F(BeatsAndLevels, ABeatDuringAGoFadeStopsItAndCutsTheNextCueInButAManualCrossfadeRefusesIt)
{
    SetWord(0x22);
    console.Transport().Go();
    // Some ticks put the fade under way, so the beat meets a running one; the assertion after them
    // makes sure that it has not ended already.
    for (int t = 0; t < 3; ++t)
        console.Clock().RunPlaybackTick();
    ASSERT_EQ(State(), TRANSPORT_GO);
    TapTempoBeat(context);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    EXPECT_EQ(Indexes(), std::make_tuple(1, 2));
    // The beat moves the indexes; the output frame is read after one more tick. A level of 40 (2 *
    // 20) after that single tick means that no fade is left over.
    console.Clock().RunPlaybackTick();
    EXPECT_EQ(console.Live().outputFrame[0], 40) << "cue 2's level at once";

    console.Transport().ArmManualCrossfade(MANUAL_OUT_CONTROLLER, 0);
    console.Transport().ArmManualCrossfade(MANUAL_IN_CONTROLLER, 0);
    console.Transport().MoveManualCrossfade(MANUAL_IN_CONTROLLER, 64);
    // Without this check the refusal below could pass for the wrong reason, with no manual
    // crossfade running at all.
    ASSERT_EQ(State(), TRANSPORT_MANUAL_XF);
    TapTempoBeat(context);
    EXPECT_EQ(Indexes(), std::make_tuple(1, 2));
    EXPECT_EQ(State(), TRANSPORT_MANUAL_XF);
}

TEST_F(BeatsAndLevels, TheLevelScalesTheModulatorAndItsFaderAndHeaderShowIt)
{
    // Level 40 gives an output of 102 and a fader position of 60, level 100 gives 255 and 0.
    // Ending on 0 shows that the strip comes down again, to output 0 and position 100.
    for (int level : {40, 100, 0}) {
        SCOPED_TRACE(level);
        ApplyAudioLevelToSubmasters(context, level);
        SubMasterStripView view{};
        bank->Strip(STRIP_MODULATOR).ReadView(view);
        EXPECT_EQ(console.Live().subMasterLayers[STRIP_MODULATOR].output[4], 255 * level / 100);
        EXPECT_EQ(view.faderPosition, 100 - level);
        EXPECT_EQ(view.headerLevel, level);
    }
}

// The meter thread hands over; only the test's own loop, standing for the user-interface
// thread, moves the strips. A level equal to the threshold does not trigger.
TEST_F(BeatsAndLevels, MeterReadingsReachTheStripsOnTheUserInterfaceSideOnePendingAtATime)
{
    // Hooked up before the threads start, so the tick never runs with half of the pair set.
    console.Clock().hooks.context = bank.get();
    console.Clock().hooks.submasterStrips = &SubMasterBank::TickHook;
    // 35 << 8 puts the threshold in bits 8-15, where ApplyAudioControlMode looks for it.
    SetWord(0x40 | 0x10000 | AUDIO_LEVEL_TO_SUBMASTERS | (35 << 8));
    meter.percent.store(40);
    ASSERT_TRUE(console.StartThreads());
    // 102 is 255 * 40 / 100. It can only come by way of the mailbox, as nothing else in this test
    // sets a level.
    ASSERT_TRUE(RunUiUntil([&] { return console.Live().subMasterLayers[STRIP_MODULATOR].output[4] == 102; }));

    struct Row {
        int percent;
        bool steps;
    };
    // Above, equal to and just above the threshold of 35: the middle row pins the comparison as
    // strictly greater.
    for (const Row& row : {Row{40, true}, Row{35, false}, Row{36, true}}) {
        SCOPED_TRACE(row.percent);
        SetWord(0x40 | 0x10000 | AUDIO_MODE_STROBE_STRIPS | (35 << 8));
        meter.percent.store(row.percent);
        // Two readings to let the new level in, then the ones that count.
        const int settle = readings + 2;
        ASSERT_TRUE(RunUiUntil([&] { return readings >= settle; }));
        const int stepsBefore = meter.strips.load();
        const int lit = Lit(STRIP_AUDIO);
        const int until = readings + 4;
        // A row that should step also waits until the lit channel changes, which proves that the
        // step got through the mailbox to the strip and was not merely counted by the meter.
        ASSERT_TRUE(RunUiUntil([&] { return readings >= until && (!row.steps || Lit(STRIP_AUDIO) != lit); }));
        // Four readings are waited for and three steps are enough, which leaves room for one
        // reading at the edge of the count. The row that must not step allows none.
        if (row.steps)
            EXPECT_GE(meter.strips.load() - stepsBefore, 3);
        else
            EXPECT_EQ(meter.strips.load(), stepsBefore);
    }
    const AudioLevelMailbox& box = TheAudioLevelMailbox();
    // The extra one allows for a message posted but not yet taken when the loop ended.
    EXPECT_LE(box.posted.load(), static_cast<uint64_t>(takes) + 1) << "one message pending at most";
}

// Ten seconds of the meter driving the Modulator and the chaser strips against the running
// tick, the beats and level moves of the user-interface side between them.
TEST_F(BeatsAndLevels, TenSecondsOfMeterDrivenStripsAgainstTheTick)
{
    console.Clock().hooks.context = bank.get();
    console.Clock().hooks.submasterStrips = &SubMasterBank::TickHook;
    ASSERT_TRUE(console.StartThreads());
    const auto start = std::chrono::steady_clock::now();
    int round = 0;
    // The condition does work of its own: it runs once before each pump, so every pass moves the
    // peak, applies a word and gives a beat between the meter's takes.
    ASSERT_TRUE(RunUiUntil(
        [&] {
            ++round;
            // Runs through 30 to 69, so the peak keeps crossing the threshold of 35 and both
            // outcomes occur.
            meter.percent.store(30 + round % 40);
            // Odd rounds send the level to the strips and even rounds step them. The 1 in 0x41
            // makes the chasers the target of the beat that follows.
            SetWord(0x41 | 0x10000 | (round % 2 ? AUDIO_LEVEL_TO_SUBMASTERS : AUDIO_MODE_STROBE_STRIPS) | (35 << 8));
            TapTempoBeat(context);
            // Both must hold: the time alone could pass with hardly a reading taken, and 20 takes
            // may come long before the ten seconds. The bound of 120 seconds ends a run that gets
            // stuck.
            return takes >= 20 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(10);
        },
        120));
    EXPECT_GT(meter.strips.load(), 0);
}

}  // namespace

namespace {

// The running main dialog: the beat and the mode reach it as console commands, the setup row
// makes the tap-tempo window again each time, and the meter's level post fills its bar.
class TapTempoInConsole : public maindialog::test::OpenedConsoleFixture {
protected:
    std::vector<wxWindow*> TapTempoWindows() const
    {
        std::vector<wxWindow*> found;
        // wxWidgets may put off deleting a top-level window that has been told to go, so a
        // replaced one can still be in this list; leaving it out keeps the count at one.
        for (wxWindow* window : wxTopLevelWindows)
            if (window->GetLabel() == "TapTempo / VUmeter" && !window->IsBeingDeleted())
                found.push_back(window);
        return found;
    }
};

TEST_F(TapTempoInConsole, TheBeatAndTheModeRunInTheDialogAndTheSetupRowMakesTheWindowAgain)
{
    ConsoleContext& context = MainConsoleContext();
    // Stored before the command goes out, because the dialog's handler reads the word from the
    // setting. The lParam of 0 then applies the mode and nothing more.
    context.AudioControlSetting.store(0x22);
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_AUDIO_CONTROL, 0);
    EXPECT_EQ(context.StatusWord.load() & STATUS_AUDIO_ITEMS, STATUS_AUDIO_MODE1);
    EXPECT_EQ(console->Clock().audioControl.load(), 0x22);
    // The word 0x22 aims the beat at the sequence, so one command takes the current index from 0
    // to 1.
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_TAP_TEMPO, 0);
    EXPECT_EQ(Show().currentCue.load(), 1) << "the beat cut to the next cue";

    dialog->PostCommand(IDM_TAP_TEMPO_VU);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return TapTempoWindows().size() == 1; }, 20000));
    // Kept for comparison only: the next command replaces this window, so the pointer must not be
    // followed after that.
    wxWindow* first = TapTempoWindows()[0];
    dialog->PostCommand(IDM_TAP_TEMPO_VU);
    ASSERT_TRUE(
        ui::testing::PumpUntil([&] { return TapTempoWindows().size() == 1 && TapTempoWindows()[0] != first; }, 20000));
    auto* bar = dynamic_cast<ui::ProgressBar*>(TapTempoWindows()[0]->FindWindow(facepack::IDC_VUMETER_LEVEL));
    ASSERT_NE(bar, nullptr);
    // Posted, not sent, so the bar changes only while messages are pumped; that is why its value
    // is waited for.
    ui::PostUiMessage(ui::HandleOf(dialog), METER_LEVEL_POST, 0, 60);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return bar->GetValue() == 60; }, 20000));
}

}  // namespace
