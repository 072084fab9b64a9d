// The device submasters' snap runs on their clock: the countdown and the values step by step
// over delay, sustain and mode, each run's own phase, releases, damaged entries, the coalesced
// redraw request, and the runs against the running playback tick (the override lands whole in
// a frame; the clock goes while 16 runs play).
#include "console/core/DeviceSnapClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "console/devices/SnapTables.h"
#include "console/devices/testsupport/SnapFixtures.h"
#include "platform/Timer.h"
#include "platform/testsupport/ThreadWaits.h"

namespace {

using namespace snaptest;

// Steps one run by hand on manual time, without the clock's thread, so the results don't depend on
// real timing. The members' order matters: the clock keeps references to the store and the guard,
// so it is built after them and destroyed before them.
struct Stepped {
    Stepped() : clock(*world.store, guard) { clock.SetManualTime(0); }
    // Detaching first stops the run and releases its override while all members still exist.
    ~Stepped() { clock.Detach(0); }

    void Attach() { clock.Attach(&run); }
    // Time moves on by 100 ms and the clock steps what is due.
    int Step()
    {
        now += DeviceSnapClock::STEP_MS;
        clock.SetManualTime(now);
        return clock.RunDue();
    }
    // Only sets the time. The caller runs RunDue itself and so can check how many steps fell due.
    void At(int64_t ms)
    {
        now = ms;
        clock.SetManualTime(now);
    }
    // Index 1 and 2 are outputs 2 and 3, the pair the flash snap writes. Written needs both,
    // AnyFlag one, so the two together also show a half-written snap.
    bool Written() const { return world.store->secondOverrideMask[1] && world.store->secondOverrideMask[2]; }
    bool AnyFlag() const { return world.store->secondOverrideMask[1] || world.store->secondOverrideMask[2]; }
    std::string Countdown() const
    {
        char text[4];
        FormatSnapHeaderCountdown(run.Header(), text);
        return text;
    }
    std::string Level() const
    {
        char text[4];
        FormatSnapHeaderLevel(run.Header(), text);
        return text;
    }

    SnapWorld world;
    PlaybackGuard guard;
    DeviceSnapClock clock;
    DeviceSnapRun run{0};
    int64_t now = 0;
};

TEST(DeviceSnapClock, DelayFifteenCountsDownThenShowsFullAndWrites)
{
    Stepped s;
    s.Attach();
    s.clock.Apply(0, SnapEntry(FlashSnap(15, 0), 0));
    EXPECT_EQ(s.Countdown(), "d");
    EXPECT_EQ(s.Level(), "");
    s.clock.Press(0);
    // The digits match the steps left in tenths of the delay, rounded: after step 1, 14 of 15 are
    // left, 9.3, shown as 9; after step 2, 13 are left, 8.7, again 9; after step 15 none is left
    // and the field is empty.
    const char* expected[] = {"9", "9", "8", "7", "7", "6", "5", "5", "4", "3", "3", "2", "1", "1", ""};
    for (const char* digit : expected) {
        ASSERT_EQ(s.Step(), 1);
        EXPECT_EQ(s.Countdown(), digit);
        EXPECT_EQ(s.Level(), "");
        EXPECT_FALSE(s.AnyFlag());
    }
    // The sixteenth step is the first after the countdown and the one that writes.
    ASSERT_EQ(s.Step(), 1);
    EXPECT_EQ(s.Level(), "FF");
    EXPECT_EQ(s.Countdown(), "");
    EXPECT_TRUE(s.Written());
    EXPECT_EQ(s.world.store->secondOverrideLevels[1], 255);
    EXPECT_EQ(s.world.store->secondOverrideLevels[2], 128);
    EXPECT_FALSE(s.clock.Armed(0));  // held: no more steps until the release
    EXPECT_TRUE(s.run.Lit());
}

// One row of the mode table. Delay and sustain count steps of 100 ms, and the length of the
// written string sets how many steps the test runs.
struct ModeCase {
    const char* what;
    uint16_t delay;
    uint16_t sustain;
    int32_t flags;
    int releaseAfter;     // steps before the release, -1 none
    std::string written;  // per step: 'W' values written, '.' not
    bool endsArmed;       // armed after the last step listed
    bool litAtEnd;
};

class SnapModes : public ::testing::TestWithParam<ModeCase> {};

// The release comes before the step of its index: releaseAfter 2 lets steps 1 and 2 run, and step
// 3 is the first to see it.
TEST_P(SnapModes, WriteOnTheStepsTheModeGives)
{
    const ModeCase& c = GetParam();
    Stepped s;
    s.Attach();
    s.clock.Apply(0, SnapEntry(FlashSnap(c.delay, c.sustain), c.flags));
    // An auto-run entry was already started by Apply; a press here would start it over.
    if (!(c.flags & DEVSUB_AUTORUN))
        s.clock.Press(0);
    std::string seen;
    bool everWritten = false;
    for (size_t step = 0; step < c.written.size(); ++step) {
        if (int(step) == c.releaseAfter)
            s.clock.Release(0);
        s.Step();
        // Collected on every step, because a single output written for one step would still read
        // as '.' in the string.
        everWritten |= s.AnyFlag();
        seen += s.Written() ? 'W' : '.';
    }
    EXPECT_EQ(seen, c.written);
    EXPECT_EQ(s.clock.Armed(0), c.endsArmed);
    EXPECT_EQ(s.run.Lit(), c.litAtEnd);
    // For rows that should write nothing, not even one output of the pair may have been touched on
    // the way.
    if (c.written.find('W') == std::string::npos)
        EXPECT_FALSE(everWritten);
}

// Example, toggleSecondClickEnds: delay 1 uses up step 1, steps 2 to 4 write, the release comes
// before step 5, and that step takes the values away and disarms the run.
INSTANTIATE_TEST_SUITE_P(Table, SnapModes,
                         ::testing::Values(
                             // Flash, no times: written on step 1, held; released: gone on the next step.
                             ModeCase{"flashHeld", 0, 0, 0, -1, "WWW", false, true},
                             ModeCase{"flashReleased", 0, 0, 0, 2, "WW.", false, false},
                             // Flash with delay 2, sustain 3: values from step 3 (written on steps 3 to 6), then held.
                             ModeCase{"flashDelaySustain", 2, 3, 0, -1, "..WWWWWW", false, true},
                             // Toggle: the second click is the release.
                             ModeCase{"toggleSecondClickEnds", 1, 0, DEVSUB_TOGGLE, 4, ".WWW.", false, false},
                             // A release in the delay writes nothing and ends on the next step.
                             ModeCase{"releaseInDelay", 5, 0, 0, 2, "......", false, false},
                             // Auto-run: written on steps 3 to 5, removed on step 6; the release is not looked at.
                             ModeCase{"autoRun", 2, 3, DEVSUB_AUTORUN, -1, "..WWW...", false, false},
                             ModeCase{"autoRunReleased", 2, 3, DEVSUB_AUTORUN, 1, "..WWW.", false, false},
                             // Auto-run with sustain 0: only the countdown runs.
                             ModeCase{"autoRunNoSustain", 2, 0, DEVSUB_AUTORUN, -1, "....", false, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.what); });

// The press at 30 puts the first step at 130 and the next at 230. At 470 that step is 240 ms late,
// so the next time is 230 + 100 * (240 / 100 + 1) = 530: the missed steps are dropped and the run
// stays on its 30 ms phase.
TEST(DeviceSnapClock, EachRunKeepsItsOwnPhaseFromItsPressOrRelease)
{
    Stepped s;
    s.Attach();
    s.clock.Apply(0, SnapEntry(FlashSnap(3, 0), 0));
    s.At(30);
    s.clock.Press(0);
    s.At(129);
    EXPECT_EQ(s.clock.RunDue(), 0);
    s.At(130);
    EXPECT_EQ(s.clock.RunDue(), 1);
    // The step just run moved the due time to 230, so a second call at the same time finds
    // nothing.
    EXPECT_EQ(s.clock.RunDue(), 0);
    // Late: one step, the phase kept.
    s.At(470);
    EXPECT_EQ(s.clock.RunDue(), 1);
    s.At(529);
    EXPECT_EQ(s.clock.RunDue(), 0);
    s.At(530);
    EXPECT_EQ(s.clock.RunDue(), 1);
    // A release re-arms from its own moment.
    s.At(555);
    // The release replaces the step due at 630 with one at 555 + 100 = 655. The run is still in
    // its delay, so that step ends it without writing.
    s.clock.Release(0);
    s.At(654);
    EXPECT_EQ(s.clock.RunDue(), 0);
    s.At(655);
    EXPECT_EQ(s.clock.RunDue(), 1);
    EXPECT_FALSE(s.clock.Armed(0));
}

// The clock must release the override before it empties the run, because the release needs the
// run's entry to know which outputs to free.
TEST(DeviceSnapClock, ClearWhileHeldFreesTheOutputsAndEmptiesThePanel)
{
    Stepped s;
    s.Attach();
    s.clock.Apply(0, SnapEntry(FlashSnap(), 0));
    s.clock.Press(0);
    s.Step();
    ASSERT_TRUE(s.Written());
    s.clock.Clear(0);
    EXPECT_FALSE(s.AnyFlag());
    EXPECT_TRUE(s.run.Empty());
    EXPECT_FALSE(s.run.Lit());
    EXPECT_EQ(s.Level(), "");
    s.clock.Press(0);  // an empty panel starts nothing
    EXPECT_FALSE(s.clock.Armed(0));
}

// SetToggle changes the run and its header but not the entry, so applying the same entry again
// brings back auto-run and the countdown.
TEST(DeviceSnapClock, FlashToggleChangesTheHeaderUntilTheEntryIsAppliedAgain)
{
    Stepped s;
    s.Attach();
    const DeviceSubMasterEntry entry = SnapEntry(FlashSnap(4, 0), DEVSUB_AUTORUN);
    s.clock.Apply(0, entry);
    EXPECT_EQ(s.run.Header().flags, SNAPHEADER_AUTORUN | SNAPHEADER_COUNTDOWN);
    s.clock.SetToggle(0, true);
    EXPECT_EQ(s.run.Header().flags, SNAPHEADER_TOGGLE);
    EXPECT_TRUE(s.run.Toggle());
    s.clock.Apply(0, entry);
    EXPECT_FALSE(s.run.Toggle());
    EXPECT_EQ(s.run.Header().flags, SNAPHEADER_AUTORUN | SNAPHEADER_COUNTDOWN);
}

TEST(DeviceSnapClock, DamagedOrMoveEntriesApplyNothingAndStartNothing)
{
    // Each row spoils one thing in an otherwise good auto-run entry, so a refusal can only come
    // from that change.
    struct Row {
        const char* what;
        void (*damage)(DeviceSubMasterEntry&);
    };
    const Row rows[] = {
        {"count 9", [](DeviceSubMasterEntry& e) { e.snap.count = 9; }},
        {"universe 5", [](DeviceSubMasterEntry& e) { e.snap.universe = 5; }},
        {"address 600", [](DeviceSubMasterEntry& e) { e.snap.addresses[0] = 600; }},
        {"no NUL", [](DeviceSubMasterEntry& e) { std::memset(e.snap.name, 'x', sizeof e.snap.name); }},
        {"move entry", [](DeviceSubMasterEntry& e) { e.kind = DEVSUB_MOVE; }},
        {"move 2000",
         [](DeviceSubMasterEntry& e) {
             e.kind = DEVSUB_MOVE;
             e.move.moveIndex = 2000;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new world for each row, so nothing left by one row can hide or cause a failure in the
        // next.
        Stepped s;
        s.Attach();
        DeviceSubMasterEntry entry = SnapEntry(FlashSnap(0, 2), DEVSUB_AUTORUN);
        row.damage(entry);
        s.clock.Apply(0, entry);
        // Auto-run must not have started the refused entry, and a press must not start it either:
        // the run is empty, so there is nothing to arm.
        s.clock.Press(0);
        for (int i = 0; i < 4; ++i)
            s.Step();
        EXPECT_TRUE(s.run.Empty());
        EXPECT_FALSE(s.clock.Armed(0));
        // ASSERT stops at the first output that fails, instead of reporting up to 1,024 of them.
        for (int i = 0; i < DEVICE_OUTPUTS; ++i)
            ASSERT_EQ(s.world.store->secondOverrideMask[i], 0) << i;
    }
}

// A request stays pending until TakeRedraw, and further steps add no post meanwhile. A slow panel
// therefore gets one message, not one for each step.
TEST(DeviceSnapClock, StepsAskForOneRedrawUntilThePanelTakesIt)
{
    Stepped s;
    std::atomic<int> posts{0};
    // The hook is a plain function pointer, so the counter comes in through the context and the
    // lambda captures nothing.
    s.run.SetRedrawHook([](void* context, int) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }, &posts);
    s.Attach();
    s.clock.Apply(0, SnapEntry(FlashSnap(5, 0), 0));
    s.clock.Press(0);
    s.Step();
    s.Step();
    EXPECT_EQ(posts.load(), 1);
    EXPECT_TRUE(s.run.TakeRedraw());
    EXPECT_FALSE(s.run.TakeRedraw());
    s.Step();
    EXPECT_EQ(posts.load(), 2);
    // The counter is destroyed before the fixture, whose destructor still detaches the run;
    // without this the hook would keep a pointer to a dead counter.
    s.run.SetRedrawHook(nullptr, nullptr);
}

// The calls return the number of outputs, here 2, or -1 for a damaged record. The refused write
// leaves the earlier one in place, so the release still finds its two outputs.
TEST(DeviceSnapClock, CheckWritesAndReleasesBetweenTicks)
{
    SnapWorld world;
    PlaybackGuard guard;
    EXPECT_EQ(WriteSnapOverrideBetweenTicks(guard, *world.store, FlashSnap()), 2);
    EXPECT_EQ(world.store->secondOverrideMask[1], 1);
    DeviceSnapRecord damaged = FlashSnap();
    damaged.count = 9;
    EXPECT_EQ(WriteSnapOverrideBetweenTicks(guard, *world.store, damaged), -1);
    EXPECT_EQ(ReleaseSnapOverrideBetweenTicks(guard, *world.store, FlashSnap()), 2);
    EXPECT_EQ(world.store->secondOverrideMask[1], 0);
}

// The frame the output stage hands on, outputs 2 and 3 as one word taken in the tick.
struct SnapFrameWatch {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    // Both levels share one atomic, so the test thread reads two values of the same frame. Two
    // separate atomics could mix neighbouring frames and look torn.
    std::atomic<int> pair{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<int> torn{0};
    // Reads the plain frame bytes here, when the frame is handed on; the test thread looks only at
    // the atomics.
    static void FrameReady(void* context)
    {
        auto* watch = static_cast<SnapFrameWatch*>(context);
        // Levels 255 and 0, or 0 and 128, mean that only half of the snap was in the frame, and
        // count as torn. 255 with 128 and 0 with 0 are whole.
        const int a = watch->frame[1];
        const int b = watch->frame[2];
        // The snap writes 255 and 128 together and releases both together.
        if ((a == 255) != (b == 128))
            watch->torn.fetch_add(1);
        watch->pair.store(a << 8 | b);
        // Counted last, so whoever sees the new count also sees this frame's pair.
        watch->frames.fetch_add(1);
    }
};

// Pumps the console's messages while it waits and gives up after 10 s, so a condition that never
// comes true fails the test instead of hanging it.
bool WaitFor(HeadlessConsole& console, const std::function<bool()>& done)
{
    const uint64_t deadline = platform::MonotonicMicros() + 10'000'000;
    while (!done()) {
        if (platform::MonotonicMicros() > deadline)
            return false;
        console.PumpMessages(2);
    }
    return true;
}

TEST(DeviceSnapClockWithTick, AThousandPressesLandWholeInTheFrames)
{
    auto console = std::make_unique<HeadlessConsole>();
    ASSERT_TRUE(console->Ready());
    SnapFrameWatch watch;
    // The console holds a pointer to this sink and outlives it, which is why the test stops the
    // threads and then attaches nullptr before it returns.
    const OutputFrameSink sink{watch.frame, &SnapFrameWatch::FrameReady, &watch};
    console->Clock().FrameOutput().Attach(&sink);
    ASSERT_TRUE(console->StartThreads());
    DeviceSnapClock& clock = console->SnapClock();
    DeviceSnapRun run(0);
    clock.Attach(&run);
    clock.Apply(0, SnapEntry(FlashSnap(), 0));

    // One press seen through: the values reach the frame after the run's step.
    clock.Press(0);
    ASSERT_TRUE(WaitFor(*console, [&] { return watch.pair.load() == (255 << 8 | 128); }));
    clock.Release(0);
    ASSERT_TRUE(WaitFor(*console, [&] { return watch.pair.load() == 0 && !clock.Armed(0); }));

    // A release right after the press moves the step to 100 ms after the release, so most presses
    // are over before a step sees them. Each fiftieth press, 20 in all, waits until the snap is
    // written and held.
    for (int i = 0; i < 1000; ++i) {
        clock.Press(0);
        if (i % 50 == 0)  // now and then one step gets in between
            WaitFor(*console, [&] { return !clock.Armed(0); });
        clock.Release(0);
    }
    ASSERT_TRUE(WaitFor(*console, [&] { return !clock.Armed(0); }));
    const uint64_t frames = watch.frames.load();
    // The frame being computed may have begun before the override was released; two more frames
    // make sure that the pair comes from a later one.
    ASSERT_TRUE(WaitFor(*console, [&] { return watch.frames.load() >= frames + 2; }));
    EXPECT_EQ(watch.pair.load(), 0);
    EXPECT_EQ(watch.torn.load(), 0);
    clock.Detach(0);
    console->StopThreads();
    console->Clock().FrameOutput().Attach(nullptr);
}

TEST(DeviceSnapClockWithTick, TheClockGoesWhileSixteenRunsPlay)
{
    auto console = std::make_unique<HeadlessConsole>();
    ASSERT_TRUE(console->Ready());
    ASSERT_TRUE(console->StartThreads());
    // Declared outside the clock's scope, so the runs outlive the clock and its destructor has to
    // detach runs that are still playing.
    std::vector<std::unique_ptr<DeviceSnapRun>> runs;
    {
        DeviceSnapClock clock(console->Store(), console->Transport().Guard());
        ASSERT_TRUE(clock.Start());
        for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i) {
            runs.push_back(std::make_unique<DeviceSnapRun>(i));
            clock.Attach(runs.back().get());
            // Each run has an output of its own, and a sustain of 600 steps lasts 60 s, so none
            // ends by itself within the 10 s wait.
            const DeviceSnapRecord snap = Snap("Run", 1, {{KIND_RED, uint16_t(100 + i), uint8_t(i + 1)}}, 0, 600);
            clock.Apply(i, SnapEntry(snap, DEVSUB_AUTORUN));
        }
        ConsoleStore& store = console->Store();
        ASSERT_TRUE(WaitFor(*console, [&] {
            for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i)
                if (!runs[i]->Lit() || runs[i]->Header().level != 100)
                    return false;
            return true;
        }));
        (void)store;
    }  // the clock ends here, with every run still playing
    // The destructor stops the thread, then detaches each run, which frees its output.
    for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i)
        EXPECT_EQ(console->Store().secondOverrideMask[100 + i], 0) << i;
    // Detach cleared each run's stepper, so destroying the runs now does not call into the clock
    // that is gone.
    runs.clear();
    console->StopThreads();
}

// Waiting for a step while holding the guard would deadlock, because the step itself waits for
// that guard. Clear skips the wait here, and the step reads its due time again once it has the
// guard, finds -1 and writes nothing. Twenty rounds give the two a chance to meet.
TEST(DeviceSnapClockWithTick, PanelOperationsInsideTheTransportGuardDoNotWaitForAStep)
{
    auto console = std::make_unique<HeadlessConsole>();
    ASSERT_TRUE(console->Ready());
    ASSERT_TRUE(console->StartThreads());
    DeviceSnapClock& clock = console->SnapClock();
    DeviceSnapRun run(0);
    clock.Attach(&run);
    for (int round = 0; round < 20; ++round) {
        clock.Apply(0, SnapEntry(FlashSnap(0, 600), DEVSUB_AUTORUN));
        ASSERT_TRUE(WaitFor(*console, [&] { return run.Header().level == 100; }));
        {
            // As a show close does it: inside the guard, a step possibly waiting for it.
            TransportAccess access(console->Transport().Guard());
            clock.Clear(0);
        }
        // Checked right after the guard is let go, when a step held up by it could still run.
        EXPECT_EQ(console->Store().secondOverrideMask[1], 0);
        EXPECT_TRUE(run.Empty());
        EXPECT_FALSE(clock.Armed(0));
    }
    clock.Detach(0);
    console->StopThreads();
}

// A run that is destroyed while attached must detach itself, or the clock would step freed memory.
// Three rounds also show that the panels can be used again afterwards.
TEST(DeviceSnapClockWithTick, RunsDestroyedWhilePlayingLeaveTheirClock)
{
    auto console = std::make_unique<HeadlessConsole>();
    ASSERT_TRUE(console->Ready());
    ASSERT_TRUE(console->StartThreads());
    DeviceSnapClock& clock = console->SnapClock();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<DeviceSnapRun>> runs;
        for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i) {
            runs.push_back(std::make_unique<DeviceSnapRun>(i));
            clock.Attach(runs.back().get());
            // Delays of 0, 1 and 2 steps mix the phases: run 15 has delay 0, so when it reaches
            // level 100 others may still be counting down.
            const DeviceSnapRecord snap = Snap("Run", 1, {{KIND_RED, uint16_t(200 + i), 9}}, uint16_t(i % 3), 600);
            clock.Apply(i, SnapEntry(snap, DEVSUB_AUTORUN));
        }
        ASSERT_TRUE(WaitFor(*console, [&] { return runs.back()->Header().level == 100; }));
        runs.clear();  // each run stops itself on its clock
        for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i) {
            EXPECT_EQ(clock.RunOf(i), nullptr);
            EXPECT_FALSE(clock.Armed(i));
            EXPECT_EQ(console->Store().secondOverrideMask[200 + i], 0) << i;
        }
    }
    console->StopThreads();
}

TEST(DeviceSnapClockWithTick, AnAutoRunSnapHoldsItsOutputForItsSustainThenLetsGo)
{
    auto console = std::make_unique<HeadlessConsole>();
    ASSERT_TRUE(console->Ready());
    struct Watch {
        uint8_t frame[DMX_FRAME_OUTPUTS] = {};
        std::atomic<int> output17{0};
        // The highest level seen on the other outputs over the whole test, so a level that shows
        // for one frame is caught too.
        std::atomic<int> maxOther{0};
        static void FrameReady(void* context)
        {
            auto* watch = static_cast<Watch*>(context);
            watch->output17.store(watch->frame[16]);
            int other = 0;
            for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
                if (i != 16 && watch->frame[i] > other)
                    other = watch->frame[i];
            // A separate load and store is enough, since only this function writes the value.
            if (other > watch->maxOther.load())
                watch->maxOther.store(other);
        }
    } watch;
    const OutputFrameSink sink{watch.frame, &Watch::FrameReady, &watch};
    console->Clock().FrameOutput().Attach(&sink);
    ASSERT_TRUE(console->StartThreads());
    DeviceSnapClock& clock = console->SnapClock();
    DeviceSnapRun autoRun(1);
    DeviceSnapRun zero(2);
    clock.Attach(&autoRun);
    clock.Attach(&zero);
    // "Zero": auto-run with sustain 0 only counts down; "Auto": the spot's gobo at 40 for 2.0 s.
    clock.Apply(2, SnapEntry(Snap("Zero", 2, {{KIND_GOBO, 5, 99}}, 0, 0), DEVSUB_AUTORUN));
    // Taken before Apply, so the measured time can't come out shorter than the run. The first
    // write comes 100 ms after Apply and the release on step 21, about 2.1 s, which leaves some
    // room above the 2.0 s checked.
    const uint64_t started = platform::MonotonicMicros();
    clock.Apply(1, SnapEntry(Snap("Auto", 2, {{KIND_GOBO, 16, 40}}, 0, 20), DEVSUB_AUTORUN));
    ASSERT_TRUE(WaitFor(*console, [&] { return watch.output17.load() == 40; }));
    EXPECT_TRUE(autoRun.Lit());
    ASSERT_TRUE(WaitFor(*console, [&] { return watch.output17.load() == 0 && !autoRun.Lit(); }));
    // Twenty writes 100 ms apart from the first step on, then the release on the step after.
    EXPECT_GE(platform::MonotonicMicros() - started, 2'000'000u);
    EXPECT_FALSE(clock.Armed(1));
    EXPECT_FALSE(clock.Armed(2));
    // Had "Zero" written its 99 to its output in even one frame, this maximum would show it.
    EXPECT_EQ(watch.maxOther.load(), 0);
    EXPECT_FALSE(zero.Lit());
    EXPECT_EQ(zero.Header().level, 0);
    clock.Detach(1);
    clock.Detach(2);
    console->StopThreads();
    console->Clock().FrameOutput().Attach(nullptr);
}

TEST(DeviceSnapClockThread, SleepsWithNoRunArmedAndStepsARunArmedLater)
{
    SnapWorld world;
    PlaybackGuard guard;
    DeviceSnapClock clock(*world.store, guard);
    ASSERT_TRUE(clock.Start());
    platform::MonotonicTimer periods;
    ASSERT_TRUE(periods.StartPeriodic(100000));
    // Wait returns the periods that have passed, which may be none or several, so the loop adds
    // them up and has no step of its own.
    const auto waitPeriods = [&](int count) {
        for (int n = 0; n < count;)
            n += static_cast<int>(periods.Wait(5000));
    };
    // Gives the new thread one period of 100 ms to start and fall asleep before its waits are
    // counted.
    waitPeriods(1);
    const uint64_t waits = platform::test::WaitsOfThread("DeviceSnaps");
    ASSERT_GT(waits, 0u) << "the thread is there and asleep";
    // Five periods are 500 ms. A thread that woke every 100 or 200 ms would add at least two
    // waits; one is allowed for a wait that was just beginning.
    waitPeriods(5);
    EXPECT_LE(platform::test::WaitsOfThread("DeviceSnaps") - waits, 1u) << "the thread woke with nothing to step";

    DeviceSnapRun run(3);
    clock.Attach(&run);
    clock.Apply(3, SnapEntry(FlashSnap(), 0));
    // The arm sets the wake event, which is what gets the thread out of its endless wait.
    clock.Press(3);
    const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
    while (clock.Armed(3) && platform::MonotonicMicros() < deadline)
        waitPeriods(1);
    EXPECT_FALSE(clock.Armed(3));
    // The snap has no delay, so its first step writes and then holds: the timer is off while the
    // output stays taken until Detach releases it.
    EXPECT_EQ(world.store->secondOverrideMask[1], 1);
    clock.Detach(3);
    EXPECT_EQ(world.store->secondOverrideMask[1], 0);
}

}  // namespace
