// The 16 submaster strips on the console core's playback tick, without windows: levels and the
// master button, the AutoStart fades and their pause, Solo, effects and sequences stepped by the
// tick, the transparent load, the content notices after an effect or sequence delete, damaged
// slots, the feedback and the one redraw request a tick makes.
#include "console/masters/strips/SubMasterStrips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "platform/testsupport/CountedAllocations.h"

namespace {

// Builds a slot that lights a single channel. Preset level 100 lets an AutoStart fade climb to the
// channel's full stored level unless the test sets another preset, and both fade times stay 0.
SubMasterSlot LevelSlot(const char* name, int channel, uint8_t level, uint32_t state = 0)
{
    SubMasterSlot slot{};
    // strncpy stops at the array's size and zero-fills what a shorter name leaves over; a name as
    // long as the array would end up without a NUL.
    std::strncpy(slot.name, name, sizeof slot.name);
    slot.levels[channel] = level;
    slot.state = state;
    slot.presetLevel = 100;
    return slot;
}

// Builds a slot that plays a table entry. kind is one or more SUBSTATE bits and content the
// zero-based index; the slot's own levels stay zero, so whatever lights up comes from the effect
// or sequence.
SubMasterSlot ContentSlot(uint32_t kind, uint16_t content)
{
    SubMasterSlot slot{};
    slot.state = kind;
    slot.presetLevel = 100;
    slot.contentNumber = content;
    return slot;
}

// Effect index 2 lights channels 10, 11 and 12 (indexes 9..11) at 255 in turn, five ticks each.
EffectRecord ThreeStepChase()
{
    EffectRecord effect{};
    std::strcpy(effect.name, "Chase");
    effect.channelCount = 3;
    for (int s = 0; s < 3; ++s) {
        effect.channels[s] = static_cast<uint16_t>(9 + s);
        // Filling just the diagonal gives each step one channel of its own: step 1 lights index 10
        // and leaves 9 and 11 at 0. LitOf relies on this to name the current step.
        effect.stepLevels[s][s] = 255;
        effect.stepTimes[s] = 5;
    }
    effect.stepCount = 3;
    effect.speed = 100;
    return effect;
}

// One network feedback call as the bank made it, kept in call order so a test can check the
// sequence as well as the values.
struct Feedback {
    int32_t code;
    uint8_t number;
    uint8_t value;
};

// Puts a bank on a headless console and hooks it into the playback tick. Most tests run the ticks
// themselves on the calling thread, so a strip moves exactly as many ticks as the test asks for.
class SubMasterStrips : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_console.Ready());
        m_bank = std::make_unique<SubMasterBank>(m_console.Transport());
        SubMasterServices services;
        services.context = this;
        // The count is atomic because the bank may ask for a redraw from any thread, and one test
        // below runs ticks and meter calls on threads of their own.
        services.requestRedraw = [](void* self) { ++static_cast<SubMasterStrips*>(self)->m_redrawRequests; };
        services.sendNetworkFeedback = [](void* self, int32_t code, uint8_t number, uint8_t value) {
            static_cast<SubMasterStrips*>(self)->m_network.push_back({code, number, value});
        };
        m_bank->SetServices(services);
        // The clock hands this context to TickHook as an untyped pointer, so it has to be the bank
        // itself and not the fixture.
        m_console.Clock().hooks.context = m_bank.get();
        m_console.Clock().hooks.submasterStrips = &SubMasterBank::TickHook;
        ShowObject& show = m_console.Show();
        for (int e = 0; e < 3; ++e)
            show.effects[e] = ThreeStepChase();
        // Moves the first step alone: steps two and three of effects 0 and 1 still light indexes
        // 10 and 11. A strip on effect 2 is therefore told from the others by index 9.
        show.effects[0].channels[0] = 100;  // effects 0 and 1 light other channels
        show.effects[1].channels[0] = 101;
        show.effectCount.store(3);
    }
    void TearDown() override
    {
        // Unhooks the bank before it goes away, so no later tick calls into it. ClearAll then
        // drops held marks and sequence pointers while the console and its show still exist.
        m_console.Clock().hooks = {};
        m_bank->ClearAll();
    }

    SubMasterStrip& Strip(int i) { return m_bank->Strip(i); }
    void Tick(int n = 1)
    {
        for (int t = 0; t < n; ++t)
            m_console.Clock().RunPlaybackTick();
    }
    // The channel's merged level after a tick.
    int Level(int channel)
    {
        // Each call costs one tick. Successive calls in the fade test therefore read successive
        // fade steps, and a repeated check of the same value also proves that it holds over
        // another tick.
        Tick();
        return m_console.Live().channelLevels[channel];
    }
    // A strip's layer output, without a tick.
    int Out(int strip, int channel) { return m_console.Live().subMasterLayers[strip].output[channel]; }
    SubMasterStripView View(int i)
    {
        SubMasterStripView view{};
        Strip(i).ReadView(view);
        return view;
    }
    // Takes the queued MIDI messages out of the transport, so the next call returns what was
    // queued since. Tests also call it just to throw away messages from their setup.
    std::vector<MidiShortMessage> TakeMidi()
    {
        MidiFeedbackQueue queue{};
        std::vector<MidiShortMessage> out;
        if (m_console.Transport().MidiFeedback().Take(queue))
            out.assign(queue.messages, queue.messages + queue.count);
        return out;
    }
    // Names the chase step a strip shows: 10, 11 or 12 for the one channel at 255, -1 when none
    // is, -2 when several are. It compares with 255, so the strip must be at full; at level 50 the
    // same step would give 128 and count as dark.
    int LitOf(int strip)
    {
        int lit = -1;
        for (int c = 9; c < 12; ++c)
            if (Out(strip, c) == 255)
                lit = lit == -1 ? c + 1 : -2;
        return lit;
    }

    // Declared before the bank, and so destroyed after it, because the bank keeps a reference to
    // this console's transport.
    HeadlessConsole m_console;
    std::unique_ptr<SubMasterBank> m_bank;
    std::atomic<int> m_redrawRequests{0};
    std::vector<Feedback> m_network;
};

TEST_F(SubMasterStrips, FaderAndFlashButtonSetTheLayerAndSendFeedback)
{
    m_console.Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    m_console.Transport().networkFeedbackOn.store(1);
    Strip(0).LoadSlot(LevelSlot("Front", 0, 255));
    // Positions count down from the top: 40 means level 60, and 255 x 60 / 100 = 153.
    Strip(0).ApplyFaderPosition(40);
    EXPECT_EQ(Level(0), 153);
    EXPECT_EQ(View(0).headerLevel, 60);

    Strip(0).OnButtonLatched();
    EXPECT_EQ(Level(0), 255);
    EXPECT_EQ(View(0).headerLevel, 100);
    EXPECT_EQ(m_console.Live().soloMarks[0], 1) << "held";
    Strip(0).OnButtonReleased();
    EXPECT_EQ(Level(0), 153);
    EXPECT_EQ(m_console.Live().soloMarks[0], 0);
    TakeMidi();
    m_network.clear();

    // A drag while held moves the fader and header only; the release takes the dragged level.
    Strip(0).OnButtonLatched();
    // Position 80 is level 20. The output stays at 255 while the button is held, and the release
    // then scales to the new level: 255 x 20 / 100 = 51.
    Strip(0).ApplyFaderPosition(80);
    EXPECT_EQ(Level(0), 255);
    EXPECT_EQ(View(0).headerLevel, 20);
    Strip(0).OnButtonReleased();
    EXPECT_EQ(Level(0), 51);
    Strip(0).ApplyFaderPosition(40);
    // Empties both records again, so the next three calls account for everything that is counted
    // below.
    TakeMidi();
    m_network.clear();
    // The fader already stands at 40, yet a message is expected: feedback follows the call, not a
    // change of the level.
    Strip(0).ApplyFaderPosition(40);
    Strip(0).OnButtonLatched();
    Strip(0).OnButtonReleased();
    EXPECT_EQ(m_console.Live().soloMarks[0], 0);

    const std::vector<MidiShortMessage> midi = TakeMidi();
    ASSERT_EQ(midi.size(), 3u);
    // Status bytes are control change, note on and note off on the first MIDI channel; 0x51 is 81
    // + strip 0. The level is scaled to MIDI's 0..127 range, 60 x 127 / 100 = 76 (0x4C), while the
    // notes carry the fixed velocity 64 (0x40).
    const uint8_t expected[3][3] = {{0xB0, 0x51, 0x4C}, {0x90, 0x51, 0x40}, {0x80, 0x51, 0x40}};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(midi[m].status, expected[m][0]) << m;
        EXPECT_EQ(midi[m].data1, expected[m][1]) << m;
        EXPECT_EQ(midi[m].data2, expected[m][2]) << m;
    }
    ASSERT_EQ(m_network.size(), 3u);
    EXPECT_EQ(m_network[0].code, NETFB_SUBMASTER_VOLUME);
    // Network feedback numbers the strips from 1 and sends the level itself, 60, without the
    // scaling to 127.
    EXPECT_EQ(m_network[0].number, 1);
    EXPECT_EQ(m_network[0].value, 60);
    EXPECT_EQ(m_network[1].code, NETFB_SUBMASTER_ON);
    EXPECT_EQ(m_network[2].code, NETFB_SUBMASTER_OFF);

    // MIDI output off, network feedback off: nothing goes out.
    m_console.Transport().midiStatusFlags.store(0);
    m_console.Transport().networkFeedbackOn.store(0);
    // The strip still obeys the fader and the button here; the two switches stop the messages
    // alone. The network record keeps its three earlier entries, so its size must not grow.
    Strip(0).ApplyFaderPosition(0);
    Strip(0).OnButtonLatched();
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_EQ(m_network.size(), 3u);
}

// A toggle strip keeps its latch in PressButton: the first press runs the latched half, the second
// the released half. Out is read without a tick, which shows that the press itself scales the
// layer. The fader was never raised, so the second press returns the strip to 0.
TEST_F(SubMasterStrips, ToggleStripLatchesOnTheFirstPressAndIgnoresTheRelease)
{
    Strip(6).LoadSlot(LevelSlot("Tog", 7, 200, SUBSTATE_TOGGLE));
    EXPECT_EQ(View(6).buttonToggle, 1);
    Strip(6).PressButton();
    EXPECT_EQ(Out(6, 7), 200);
    EXPECT_FALSE(Strip(6).ReleaseButton());
    EXPECT_EQ(Out(6, 7), 200);
    Strip(6).PressButton();
    EXPECT_EQ(Out(6, 7), 0);
}

TEST_F(SubMasterStrips, AutoStartClimbsTickByTickPausesAndFadesOutOnRelease)
{
    SubMasterSlot slot = LevelSlot("AS", 2, 255, SUBSTATE_AUTOSTART | SUBSTATE_REC_EXCL);
    slot.presetLevel = 80;
    // 80 percent over 20 ticks is 4 percent a tick. Tick 1 gives 4 percent of 255 = 10.2, so 10;
    // tick 2 gives 20.4, so 20; tick 10 gives 102; tick 20 reaches 204.
    slot.fadeInTicks = 20;
    Strip(2).LoadSlot(slot);
    Strip(2).OnButtonLatched();
    // The press alone sets the fade state, before a tick has run, so the pause can be used from
    // the first moment of a fade.
    EXPECT_TRUE(m_bank->AnyFadeRunning());
    std::vector<int> levels;
    for (int t = 0; t < 10; ++t)
        levels.push_back(Level(2));
    EXPECT_EQ(levels[0], 10);
    EXPECT_EQ(levels[1], 20);
    EXPECT_EQ(levels[9], 102);

    // The playback ticks go on during the pause, but the strips do not count them: the two ticks
    // below are not part of the 20, and the fade resumes with its eleventh step.
    m_bank->SetPaused(true);
    EXPECT_EQ(Level(2), 102);
    EXPECT_EQ(Level(2), 102) << "\"||\" holds until \">>\"";
    m_bank->SetPaused(false);
    for (int t = 10; t < 20; ++t)
        levels.push_back(Level(2));
    EXPECT_EQ(levels[19], 204);
    EXPECT_EQ(View(2).fadeState, SUBFADE_IN_DONE);
    // The fade moves the fader as well as the layer: preset level 80 is position 100 - 80 = 20.
    EXPECT_EQ(View(2).faderPosition, 20);
    EXPECT_EQ(Level(2), 204);

    // With a fade-out time of 0 one tick brings the level to 0 and leaves SUBFADE_OUT_DONE. It
    // takes a second tick to reach SUBFADE_IDLE and drop the automatic cycle flag.
    Strip(2).OnButtonReleased();
    EXPECT_EQ(Level(2), 0) << "Tout 0: the next tick";
    EXPECT_EQ(View(2).fadeState, SUBFADE_OUT_DONE);
    Tick();
    EXPECT_EQ(View(2).fadeState, SUBFADE_IDLE);
    EXPECT_EQ(View(2).cueFlags & SUBCUE_AUTO_CYCLE, 0);
}

TEST_F(SubMasterStrips, AnAStopEndEmptiesTheStripAndMarksThePageCueChanged)
{
    SubMasterSlot slot = LevelSlot("AS", 2, 255, SUBSTATE_AUTOSTART);
    slot.fadeOutTicks = 2;
    Strip(2).LoadSlot(slot);
    // Puts the strip at level 100 by hand, so the fade-out has somewhere to start without waiting
    // for a fade-in.
    Strip(2).ApplyFaderPosition(0);
    Strip(2).SetLastCueAction(SUBCUE_ACTION_ASTOP);
    // Drops any mark the setup left, so the one read at the end comes from the AStop.
    m_bank->TakePageMark();
    Strip(2).OnMasterReleased();
    // Two ticks fade from 100 to 0, and the third ends the fade. It is this last tick that empties
    // the strip, because the last cue action is AStop.
    Tick(3);
    EXPECT_EQ(Out(2, 2), 0);
    EXPECT_STREQ(View(2).name, "Sub 3");
    EXPECT_EQ(View(2).state, 0u);
    EXPECT_EQ(m_bank->TakePageMark(), STRIP_PAGE_MARK_CUE_CHANGED);
}

TEST_F(SubMasterStrips, SoloBlanksTheOtherStripsAndWithSoloOnXoutTheStage)
{
    LiveOutputState& live = m_console.Live();
    Strip(0).LoadSlot(LevelSlot("Up", 0, 255));
    Strip(0).ApplyFaderPosition(0);
    Strip(1).LoadSlot(LevelSlot("Solo", 1, 255, SUBSTATE_SOLO));
    // Written straight into the cue's layer, this channel stands for stage light that belongs to
    // no strip; it shows how far a Solo reaches.
    live.currentCueLayer.source[5] = 200;
    EXPECT_EQ(Level(0), 255);
    EXPECT_EQ(Level(5), 200);

    // Both settings run on the same strips, so the second pass also depends on the first release
    // having restored everything. Strip 1's fader stays at 0, which is why its own channel goes
    // dark on release while the other two come back.
    for (const int onXout : {0, 1}) {
        SCOPED_TRACE(onXout ? "Solo on Xout" : "plain Solo");
        live.soloOnXout.store(onXout);
        Strip(1).OnButtonLatched();
        EXPECT_EQ(live.soloMarks[1], 1) << "SubMasterHeld";
        EXPECT_EQ(Level(0), 0);
        EXPECT_EQ(Level(1), 255);
        EXPECT_EQ(Level(5), onXout ? 0 : 200);
        Strip(1).OnButtonReleased();
        EXPECT_EQ(live.soloMarks[1], 0);
        EXPECT_EQ(Level(0), 255);
        EXPECT_EQ(Level(1), 0);
        EXPECT_EQ(Level(5), 200);
    }
}

TEST_F(SubMasterStrips, EffectStepsFiveTicksEachInAFifteenTickCycle)
{
    Strip(3).LoadSlot(ContentSlot(SUBSTATE_EFFECT, 2));
    Strip(3).ApplyFaderPosition(0);
    EXPECT_EQ(View(3).effectRunning, 1);
    EXPECT_EQ(View(3).speedVisible, 1);
    // The first entry is taken before a tick: loading already writes step one. Entry 5, after the
    // fifth tick, is thus the first to show channel 11, and entry 15 is back on 10.
    std::vector<int> lit{LitOf(3)};
    for (int t = 0; t < 30; ++t) {
        Tick();
        lit.push_back(LitOf(3));
    }
    // Loaded on 10; each step holds five ticks; the clock wraps at the fifth.
    const std::vector<int> expected = {10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 10,
                                       10, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 10};
    EXPECT_EQ(lit, expected);

    // At half speed a step lasts ten ticks, from the next tick on.
    Strip(3).SetEffectSpeed(50);
    EXPECT_STREQ(View(3).speedCaption, "50");
    int changes = 0;
    int last = LitOf(3);
    for (int t = 0; t < 30; ++t) {
        Tick();
        changes += LitOf(3) != last;
        last = LitOf(3);
    }
    EXPECT_EQ(changes, 3);
}

// One play mode with its expected course. The rows run longer than the three frames, so they show
// what happens after the last one.
struct SequenceRow {
    const char* name;
    int32_t mode;
    std::vector<int> litPerTick;  // the channel index lit after each tick (-1 none)
    uint8_t runningAfter;
};

class SubMasterSequences : public SubMasterStrips, public ::testing::WithParamInterface<SequenceRow> {};

TEST_P(SubMasterSequences, PlayOneFrameATick)
{
    const SequenceRow& row = GetParam();
    ShowObject& show = m_console.Show();
    VirtualSeqRecord& seq = show.virtualSeqs[1];
    // The frames lie one after another in the record, so a single call starting at frame 0 clears
    // all three.
    std::memset(seq.frames[0], 0, 3 * CONSOLE_CHANNELS);
    for (int f = 0; f < 3; ++f)
        seq.frames[f][20 + f] = 255;
    seq.frameCount = 3;
    seq.mode = row.mode;
    // The count must be above the index for the strip to accept sequence 1; entry 0 is not used
    // here.
    show.virtualSeqCount.store(2);
    Strip(5).LoadSlot(ContentSlot(SUBSTATE_VSEQ, 1));
    Strip(5).ApplyFaderPosition(0);
    EXPECT_EQ(View(5).buttonSequenceColours, 1);
    // The press starts the play position at the beginning: the first tick after it writes frame 0
    // and lights index 20.
    Strip(5).OnButtonLatched();
    std::vector<int> lit;
    for (size_t t = 0; t < row.litPerTick.size(); ++t) {
        Tick();
        int on = -1;
        for (int c = 20; c < 23; ++c)
            if (Out(5, c) == 255)
                on = c;
        lit.push_back(on);
    }
    EXPECT_EQ(lit, row.litPerTick);
    EXPECT_EQ(View(5).sequenceRunning, row.runningAfter);
    // SaveSlot expects a zeroed record. The number must still be stored after a sequence has run
    // to its end, not just while it plays.
    SubMasterSlot saved{};
    Strip(5).SaveSlot(saved);
    EXPECT_EQ(saved.contentNumber, 1);
}

// Mode 0 plays once, stays on the last frame (22) and stops running; mode 1 wraps, so the fourth
// tick lights 20 again. The name of each row becomes part of the test name, which googletest
// allows to hold letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, SubMasterSequences,
                         testing::Values(SequenceRow{"Normal", 0, {20, 21, 22, 22, 22}, 0},
                                         SequenceRow{"Loop", 1, {20, 21, 22, 20, 21}, 1}),
                         [](const testing::TestParamInfo<SequenceRow>& info) { return std::string(info.param.name); });

TEST_F(SubMasterStrips, TransparentLoadWaitsForZeroAndAStoreKeepsThePendingSlot)
{
    m_console.Show().setup.transparentSubsLoad = 1;
    Strip(0).LoadSlot(LevelSlot("Old", 0, 255));
    // Any level above 0 makes the next load wait. Half of 255 is 127.5, which rounds up to 128.
    Strip(0).ApplyFaderPosition(50);
    EXPECT_EQ(Level(0), 128);

    Strip(0).LoadSlot(LevelSlot("New", 0, 100));
    EXPECT_EQ(Level(0), 128) << "the old content plays on";
    EXPECT_NE(View(0).headerFlags & SUBHEADER_PENDING, 0u) << "hatched bar";
    SubMasterSlot stored{};
    // A page stored during the wait must get what the user loaded, so the record comes from the
    // pending slot although the old content is still on stage.
    Strip(0).SaveSlot(stored);
    EXPECT_STREQ(stored.name, "New");
    EXPECT_EQ(stored.levels[0], 100);

    Strip(0).ApplyFaderPosition(20);
    EXPECT_EQ(View(0).pending, 1) << "not yet at 0";
    // Position 100 is level 0, the one point at which the pending slot may take over; the move to
    // level 80 just before did not trigger it. Going back up then shows the new content's 100.
    Strip(0).ApplyFaderPosition(100);
    EXPECT_EQ(View(0).pending, 0);
    EXPECT_EQ(View(0).headerFlags & SUBHEADER_PENDING, 0u);
    Strip(0).ApplyFaderPosition(0);
    EXPECT_EQ(Level(0), 100);
    EXPECT_STREQ(View(0).name, "New");
}

// One delete notice sent to a strip that plays effect 2, with the state it must leave behind.
struct DeleteRow {
    const char* name;
    int deleted;
    uint16_t contentAfter;
    uint8_t runningAfter;
    const char* nameAfter;
};

class SubMasterEffectDelete : public SubMasterStrips, public ::testing::WithParamInterface<DeleteRow> {};

TEST_P(SubMasterEffectDelete, LowersLaterNumbersAndEmptiesTheDeletedOne)
{
    const DeleteRow& row = GetParam();
    SubMasterSlot slot = ContentSlot(SUBSTATE_EFFECT, 2);
    std::strcpy(slot.name, "Fx");
    Strip(3).LoadSlot(slot);
    Strip(3).ApplyFaderPosition(0);
    // Gives the bank the notice alone and leaves the show's table as it is, so the outcome depends
    // on comparing numbers: 2 is above 1 and becomes 1, equals 2 and is emptied, is below 5 and
    // stays.
    m_bank->OnEffectDeleted(row.deleted);
    const SubMasterStripView view = View(3);
    EXPECT_EQ(view.contentNumber, row.contentAfter);
    EXPECT_EQ(view.effectRunning, row.runningAfter);
    EXPECT_STREQ(view.name, row.nameAfter);
    Tick(5);
    // A strip that plays on has one chase channel at 255 after the five ticks; an emptied one
    // gives -1.
    EXPECT_EQ(LitOf(3) > 0, row.runningAfter == 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, SubMasterEffectDelete,
                         testing::Values(DeleteRow{"EarlierEffect", 1, 1, 1, "Fx"},
                                         DeleteRow{"ItsOwnEffect", 2, 0, 0, "Sub 4"},
                                         DeleteRow{"LaterEffect", 5, 2, 1, "Fx"}),
                         [](const testing::TestParamInfo<DeleteRow>& info) { return std::string(info.param.name); });

// A strip still waiting to load (TransparentSubsLoad) follows a delete as the stored slots do.
TEST_F(SubMasterStrips, APendingSlotFollowsAnEffectDelete)
{
    m_console.Show().setup.transparentSubsLoad = 1;
    for (const int deleted : {1, 2}) {
        SCOPED_TRACE(deleted);
        Strip(8).LoadSlot(LevelSlot("Old", 0, 255));
        // Level 50 keeps the strip away from 0, so the effect slot loaded next has to wait. The
        // assertion on pending guards this, as the rest would otherwise test a live strip.
        Strip(8).ApplyFaderPosition(50);
        SubMasterSlot slot = ContentSlot(SUBSTATE_EFFECT, 2);
        std::strcpy(slot.name, "Fx");
        Strip(8).LoadSlot(slot);
        ASSERT_EQ(View(8).pending, 1);
        m_bank->OnEffectDeleted(deleted);
        SubMasterSlot saved{};
        // While a slot is pending the saved record is that slot, so this is where the lowered
        // number 1, or the default name of the emptied slot, can be seen.
        Strip(8).SaveSlot(saved);
        EXPECT_STREQ(saved.name, deleted == 1 ? "Fx" : "Sub 9");
        EXPECT_EQ(saved.contentNumber, deleted == 1 ? 1 : 0);
        EXPECT_EQ(saved.state, deleted == 1 ? static_cast<uint32_t>(SUBSTATE_EFFECT) : 0u);
        Strip(8).ClearSlot();
    }
}

TEST_F(SubMasterStrips, ASavedEffectReplacesTheRunningCopy)
{
    Strip(3).LoadSlot(ContentSlot(SUBSTATE_EFFECT, 2));
    Strip(3).ApplyFaderPosition(0);
    // Changes the show's table behind the strip's back. The strip plays its own copy, so the new
    // channel appears after the notice for effect 2 and not before.
    m_console.Show().effects[2].channels[0] = 40;
    m_bank->OnEffectSaved(1);
    EXPECT_EQ(Out(3, 40), 0) << "another effect's notice";
    m_bank->OnEffectSaved(2);
    // Seen without a tick: the reload starts the effect again at step one, which now lights index
    // 40 instead of 9.
    EXPECT_EQ(Out(3, 40), 255);
    EXPECT_EQ(Out(3, 9), 0);
}

TEST_F(SubMasterStrips, DamagedSlotsLoadCleanly)
{
    SubMasterSlot slot{};
    // Fills the name to its last byte and leaves no NUL, so the strip has to cut it itself; the
    // view must show eight characters.
    std::memset(slot.name, 'A', sizeof slot.name);
    std::memset(slot.levels, 0xFF, sizeof slot.levels);
    slot.state = 0xFFFFFFFF;
    slot.contentNumber = 300;
    slot.presetLevel = 255;
    slot.fadeInTicks = 0xFFFF;
    // The same damaged numbers are loaded under every state bit at once, under the sequence bit
    // alone, and under a mix without the lowest four bits and the top bit.
    for (const uint32_t state : {0xFFFFFFFFu, static_cast<uint32_t>(SUBSTATE_VSEQ), 0x7FFFFFF0u}) {
        slot.state = state;
        Strip(4).LoadSlot(slot);
        EXPECT_STREQ(View(4).name, "AAAAAAAA");
        EXPECT_EQ(View(4).effectRunning, 0);
        // Press, ticks and release carry the damaged values through real playback, not just
        // through the load.
        Strip(4).PressButton();
        Tick(3);
        Strip(4).ReleaseButton();
        Tick(3);
        SubMasterSlot saved{};
        Strip(4).SaveSlot(saved);
        EXPECT_EQ(saved.state & SUBSTATE_NEVER_STORED, 0u);
        EXPECT_EQ(saved.name[8], '\0');
    }
}

TEST_F(SubMasterStrips, TicksAskForOneRedrawUntilTheMarksAreTaken)
{
    Strip(3).LoadSlot(ContentSlot(SUBSTATE_EFFECT, 2));
    SubMasterSlot slot = LevelSlot("AS", 2, 255, SUBSTATE_AUTOSTART);
    // At 2 percent a tick the fade is still climbing after the six ticks below, so strip 2 changes
    // in each of them.
    slot.fadeInTicks = 50;
    Strip(2).LoadSlot(slot);
    Strip(2).OnButtonLatched();
    // Marks left from the loads would swallow the next request, since a request is made once until
    // they are taken. They are taken first, and then the count starts from 0.
    m_bank->TakeRedrawMarks();
    m_redrawRequests = 0;
    Tick(5);
    EXPECT_EQ(m_redrawRequests.load(), 1);
    // Strip 2 alone is marked: strip 3's effect steps write its layer, but nothing its windows
    // draw changes with them.
    EXPECT_EQ(m_bank->TakeRedrawMarks(), 1u << 2);
    Tick();
    EXPECT_EQ(m_redrawRequests.load(), 2);
}

TEST_F(SubMasterStrips, BusyStripsAllocateNothingInATick)
{
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        // Odd strips run effects and even ones AutoStart fades, so both kinds of work are measured
        // in the same ticks.
        SubMasterSlot slot = i % 2 ? ContentSlot(SUBSTATE_EFFECT, static_cast<uint16_t>(i % 3))
                                   : LevelSlot("Fade", i, 255, SUBSTATE_AUTOSTART);
        // Far longer than the 200 ticks measured, so no fade ends on the way.
        slot.fadeInTicks = 1000;
        Strip(i).LoadSlot(slot);
        Strip(i).ApplyFaderPosition(i % 2 ? 0 : 100);
        Strip(i).OnButtonLatched();
    }
    const uint64_t before = platform::testing::allocationsCounted.load();
    platform::testing::countingAllocations = true;
    // Calls the bank's hook directly and not the clock, so the count covers the strips and not the
    // rest of the playback tick.
    for (int t = 0; t < 200; ++t)
        SubMasterBank::TickHook(m_bank.get());
    platform::testing::countingAllocations = false;
    EXPECT_EQ(platform::testing::allocationsCounted.load() - before, 0u);
    // Shows that the strips were still busy at the end; idle ones would make the zero above
    // meaningless.
    for (int i = 0; i < SUBMASTER_STRIPS; ++i)
        EXPECT_TRUE(i % 2 ? View(i).effectRunning == 1 : View(i).fadeState == SUBFADE_IN) << i;
}

// A single-channel edit from one level to another, with the label and the page answer expected
// after it.
struct LabelRow {
    const char* name;
    const char* stripName;
    uint8_t before;  // channel 1's level before the edit
    uint8_t after;
    const char* label;
    bool marksEdited;
};

class SubMasterLabels : public SubMasterStrips, public ::testing::WithParamInterface<LabelRow> {};

// Only an unnamed strip that showed "*" and whose layer the edit emptied asks for the page mark.
TEST_P(SubMasterLabels, AGridEditRefreshesTheLabel)
{
    const LabelRow& row = GetParam();
    Strip(0).LoadSlot(LevelSlot(row.stripName, 0, row.before));
    {
        // Plays the part of a grid edit by writing the strip's source level directly. The guard
        // keeps the write between two ticks and is released at the end of the block.
        TransportAccess between(m_console.Transport().Guard());
        m_console.Live().subMasterLayers[0].source[0] = row.after;
    }
    EXPECT_EQ(Strip(0).RefreshLabelAfterEdit(), row.marksEdited);
    EXPECT_STREQ(View(0).label, row.label);
}

// What the strip showed before decides the answer: going from 0 to 100 gives a new "*" but no page
// edit, and a named strip keeps the first three letters of its name even when empty.
INSTANTIATE_TEST_SUITE_P(Rows, SubMasterLabels,
                         testing::Values(LabelRow{"UnnamedEmptied", "", 200, 0, "", true},
                                         LabelRow{"UnnamedStillLit", "", 200, 100, "*", false},
                                         LabelRow{"UnnamedNowLit", "", 0, 100, "*", false},
                                         LabelRow{"NamedEmptied", "Front", 200, 0, "Fro", false}),
                         [](const testing::TestParamInfo<LabelRow>& info) { return std::string(info.param.name); });

TEST_F(SubMasterStrips, ClearingByHandMarksThePageEditedAndTheShowModified)
{
    Strip(1).LoadSlot(LevelSlot("X", 3, 90));
    // The load may leave its own marks, so the page mark and the modified flag are both reset
    // here; what is read afterwards comes from the clear.
    m_bank->TakePageMark();
    m_console.Show().modified.store(0);
    Strip(1).ClearSlot();
    EXPECT_EQ(m_bank->TakePageMark(), STRIP_PAGE_MARK_EDITED);
    EXPECT_EQ(m_console.Show().modified.load(), 1);
    EXPECT_EQ(Out(1, 3), 0);
    EXPECT_EQ(View(1).presetLevel, 100);
}

// The show closing: every strip empty with its default name, nothing held, no sequence of the
// closing show kept, and the closing show not marked modified by it.
TEST_F(SubMasterStrips, ClearAllEmptiesEveryStripWithoutMarkingTheShow)
{
    ShowObject& show = m_console.Show();
    show.virtualSeqs[0].frameCount = 1;
    show.virtualSeqs[0].frames[0][50] = 255;
    show.virtualSeqCount.store(1);
    Strip(0).LoadSlot(LevelSlot("Up", 0, 255));
    // Latched strips are the hard case: this one is held at full and the sequence strip below is
    // playing when everything is cleared.
    Strip(0).OnButtonLatched();
    Strip(1).LoadSlot(ContentSlot(SUBSTATE_VSEQ, 0));
    Strip(1).OnButtonLatched();
    Strip(2).LoadSlot(ContentSlot(SUBSTATE_EFFECT, 2));
    // Reset after the loads and presses, so the flag would show a change made by ClearAll itself.
    show.modified.store(0);
    m_bank->ClearAll();
    EXPECT_EQ(show.modified.load(), 0);
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        const SubMasterStripView view = View(i);
        EXPECT_EQ(view.state, 0u) << i;
        EXPECT_EQ(view.effectRunning + view.sequenceRunning + view.pending, 0) << i;
        EXPECT_EQ(m_console.Live().soloMarks[i], 0) << i;
        EXPECT_EQ(std::string(view.name), "Sub " + std::to_string(i + 1));
    }
    // The merged levels follow at the next tick: index 0 was lit by the held strip and index 50 by
    // the sequence.
    Tick();
    EXPECT_EQ(m_console.Live().channelLevels[0], 0);
    EXPECT_EQ(m_console.Live().channelLevels[50], 0);
}

TEST_F(SubMasterStrips, ASequenceDeleteBeforeItKeepsTheStripOnItsSequence)
{
    ShowObject& show = m_console.Show();
    // Each sequence has one looping frame on a channel of its own, 40, 41 or 42, so the lit
    // channel tells which sequence a strip plays.
    for (int q = 0; q < 3; ++q) {
        std::memset(show.virtualSeqs[q].frames[0], 0, CONSOLE_CHANNELS);
        show.virtualSeqs[q].frames[0][40 + q] = 255;
        show.virtualSeqs[q].frameCount = 1;
        show.virtualSeqs[q].mode = 1;
    }
    show.virtualSeqCount.store(3);
    Strip(5).LoadSlot(ContentSlot(SUBSTATE_VSEQ, 2));
    Strip(6).LoadSlot(ContentSlot(SUBSTATE_VSEQ, 0));
    Strip(5).ApplyFaderPosition(0);
    Strip(5).OnButtonLatched();
    Tick();
    EXPECT_EQ(Out(5, 42), 255);
    {
        // The table closes up as the sequences' delete does it, between two ticks.
        TransportAccess between(m_console.Transport().Guard());
        // Records 1 and 2 move down to 0 and 1, so the sequence on strip 5 now lives at index 1.
        // The table is closed up first and the notice follows, so the strip finds its record in
        // the new place.
        std::memmove(&show.virtualSeqs[0], &show.virtualSeqs[1], 2 * sizeof(VirtualSeqRecord));
        show.virtualSeqCount.store(2);
    }
    m_bank->OnSequenceDeleted(0);
    EXPECT_EQ(View(5).contentNumber, 1);
    EXPECT_STREQ(View(6).name, "Sub 7");
    EXPECT_EQ(View(6).state, 0u);
    {
        TransportAccess between(m_console.Transport().Guard());
        // Wipes the level the earlier tick wrote. If the channel is lit after the next tick, that
        // tick has written it again.
        m_console.Live().subMasterLayers[5].source[42] = 0;
    }
    Tick();
    EXPECT_EQ(Out(5, 42), 255) << "still its own frames";
    SubMasterSlot saved{};
    Strip(5).SaveSlot(saved);
    EXPECT_EQ(saved.contentNumber, 1);
}

// The tick runs on its own thread as fast as it can, the audio meter's two calls on another,
// while the user-interface side loads pages and effects into the strips and clears them a
// thousand times; every round waits for a tick of its own.
TEST_F(SubMasterStrips, PageAndEffectLoadsAndClearsTakeTurnsWithTheRunningTick)
{
    ShowObject& show = m_console.Show();
    VirtualSeqRecord& seq = show.virtualSeqs[0];
    for (int f = 0; f < 4; ++f)
        seq.frames[f][30 + f] = 255;
    seq.frameCount = 4;
    seq.mode = 1;
    show.virtualSeqCount.store(1);
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        // Strips 0 to 7 start on effects, 8 to 11 share one looping sequence, and 12 to 15 run
        // fades.
        SubMasterSlot slot = i < 8    ? ContentSlot(SUBSTATE_EFFECT, static_cast<uint16_t>(i % 3))
                             : i < 12 ? ContentSlot(SUBSTATE_VSEQ, 0)
                                      : LevelSlot("Fade", i, 255, SUBSTATE_AUTOSTART);
        slot.fadeInTicks = 30;
        slot.fadeOutTicks = 30;
        Strip(i).LoadSlot(slot);
        Strip(i).ApplyFaderPosition(0);
        Strip(i).OnButtonLatched();
    }
    // Set after the first loads, which took copies with the old mode; strips that copy effect 1
    // during the rounds step on the meter.
    show.effects[1].mode = EFFECT_MODE_AUDIO;
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load(std::memory_order_acquire))
            m_console.Clock().RunPlaybackTick();
    });
    std::thread audio([&] {
        int level = 0;
        while (!done.load(std::memory_order_acquire)) {
            m_bank->ApplyAudioLevel(level++ % 101);
            m_bank->StepSoundToLight();
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 1000; ++round) {
        // Read before the round's changes, so the wait at the end sees at least one tick finish
        // after this point.
        const uint64_t seen = m_console.Clock().ticksRun.load();
        // There are 16 strips and four cases, so a strip meets the same case whenever its turn
        // comes: strip 5 has rounds 5, 21 and 37, all of them direct effect loads.
        SubMasterStrip& strip = Strip(round % SUBMASTER_STRIPS);
        switch (round % 4) {
        case 0:
            strip.LoadSlot(ContentSlot(SUBSTATE_EFFECT, static_cast<uint16_t>(round % 3)));
            break;
        case 1:
            strip.LoadEffectDirect(static_cast<uint16_t>((round + 1) % 3));
            break;
        case 2:
            // Both threads write to this strip: the tick plays its frames while the meter, through
            // the Modulator bit, moves its level.
            strip.LoadSlot(ContentSlot(SUBSTATE_VSEQ | SUBSTATE_MODULATOR, 0));
            strip.OnButtonLatched();
            break;
        default:
            strip.ClearSlot();
            // Reloads the effect into any strip that plays it, so copies are replaced on strips
            // other than the round's own while the tick steps them.
            m_bank->OnEffectSaved(round % 3);
            break;
        }
        SubMasterStripView view{};
        strip.ReadView(view);
        m_bank->TakeRedrawMarks();
        while (m_console.Clock().ticksRun.load() == seen)
            std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    // Both threads must have ended before the strips are cleared for good, and before TearDown
    // unhooks and destroys the bank they use.
    tick.join();
    audio.join();
    m_bank->ClearAll();
    EXPECT_FALSE(m_bank->AnyFadeRunning());
}

// The audio meter thread of the running console reaches the strips through its two hooks: the
// level moves a Modulator strip's layer and fader, and a peak steps an effect that follows the
// meter, with no window and no wait for the user-interface thread.
struct MeterHooks {
    // The console takes these hooks when it is built, but the bank needs that console's transport
    // and comes later. Until the pointer is stored, the two bank hooks do nothing.
    std::atomic<SubMasterBank*> bank{nullptr};
    static bool Peak(void*, int32_t, double* peak)
    {
        *peak = 0.6;
        return true;
    }
    static void Level(void* self, int level)
    {
        if (SubMasterBank* bank = static_cast<MeterHooks*>(self)->bank.load())
            SubMasterBank::AudioLevelHook(bank, level);
    }
    static void Step(void* self)
    {
        if (SubMasterBank* bank = static_cast<MeterHooks*>(self)->bank.load())
            SubMasterBank::SoundToLightHook(bank);
    }
};

TEST(SubMasterStripsOnTheMeter, TheAudioMeterThreadMovesModulatorsAndStepsSoundToLightEffects)
{
    // Declared before the console, which holds a pointer to it, so it is destroyed after it.
    MeterHooks hooks;
    WorkerServices services;
    services.context = &hooks;
    services.readAudioPeak = &MeterHooks::Peak;
    services.applyAudioLevelToSubmasters = &MeterHooks::Level;
    services.stepSoundToLightStrips = &MeterHooks::Step;
    HeadlessConsole console(services);
    ASSERT_TRUE(console.Ready());
    auto bank = std::make_unique<SubMasterBank>(console.Transport());
    ShowObject& show = console.Show();
    show.effects[0] = ThreeStepChase();
    // Must come before the strip loads the effect, because the strip steps its own copy and would
    // not see a later change of mode.
    show.effects[0].mode = EFFECT_MODE_AUDIO;
    show.effectCount.store(1);
    bank->Strip(0).LoadSlot(LevelSlot("Mod", 0, 255, SUBSTATE_MODULATOR));
    bank->Strip(1).LoadSlot(ContentSlot(SUBSTATE_EFFECT, 0));
    bank->Strip(1).ApplyFaderPosition(0);
    hooks.bank.store(bank.get());
    PlaybackClock& clock = console.Clock();
    clock.hooks.context = bank.get();
    clock.hooks.submasterStrips = &SubMasterBank::TickHook;
    // The threads start once the bank is stored and the tick hook is set, so they find both in
    // place from their first pass.
    ASSERT_TRUE(console.StartThreads());

    // Polls a strip's view until the condition holds or 30 seconds have passed, and returns the
    // condition's last answer. The time limit turns a meter that never arrives into a failed check
    // instead of a hang.
    auto waitFor = [&](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        SubMasterStripView view{};
        for (;;) {
            bank->Strip(0).ReadView(view);
            if (done(view) || std::chrono::steady_clock::now() > until)
                return done(view);
            std::this_thread::yield();
        }
    };
    clock.audioControl.store(AUDIO_METER_ENABLED | AUDIO_LEVEL_TO_SUBMASTERS | AUDIO_SOURCE_RENDER);
    // The hook reports a peak of 0.6, which the strip receives as level 60: header 60 and fader
    // position 100 - 60 = 40.
    EXPECT_TRUE(waitFor([](const SubMasterStripView& v) { return v.faderPosition == 40 && v.headerLevel == 60; }));
    // Replaces the whole flag word, so the level no longer goes to the submasters and the meter
    // steps effects instead.
    clock.audioControl.store(AUDIO_METER_ENABLED | AUDIO_MODE_STROBE_STRIPS | AUDIO_SOURCE_RENDER);
    int changes = 0;
    int last = 10;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (changes < 3 && std::chrono::steady_clock::now() < until) {
        int lit = 0;
        {
            // Holds the guard over all three channels, so a step cannot fall between two reads and
            // show two steps mixed.
            TransportAccess between(console.Transport().Guard());  // between ticks and meter steps
            for (int c = 9; c < 12; ++c)
                if (bank->Strip(1).Layer().output[c] == 255)
                    lit = c + 1;
        }
        // Counts a change when the lit channel differs from the last one seen. Steps that pass
        // between two polls go unnoticed, which is why three changes are awaited and no exact
        // number of steps is checked.
        if (lit != 0 && lit != last) {
            ++changes;
            last = lit;
        }
        std::this_thread::yield();
    }
    EXPECT_GE(changes, 3) << "the meter steps the effect";
    // The threads stop first; the tick hook and the bank pointer are cleared after that, and the
    // bank is destroyed last, ahead of the console it refers to.
    console.StopThreads();
    clock.hooks = {};
    hooks.bank.store(nullptr);
}

}  // namespace
