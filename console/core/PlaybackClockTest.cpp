// The playback clock's dividers, the tick's own steps, the worker threads with their hand-offs
// to the user-interface thread, and the show change against a running tick.
#include "console/core/PlaybackClock.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "console/core/OscPacket.h"
#include "console/core/StartupAbort.h"
#include "console/core/UiWait.h"
#include "console/devices/MoverRuntime.h"
#include "platform/PumpedWait.h"
#include "platform/Timer.h"
#include "platform/testsupport/ThreadWaits.h"

namespace {

// Zero-based index of the channel the tests watch, used alike for cue levels, output frames and
// recorded sequence frames.
constexpr int CH1 = 0;

// Pumps the console's user-interface loop until done() or five seconds.
bool PumpUntil(HeadlessConsole& console, const std::function<bool()>& done)
{
    // done() is asked before the first pump and again after each one, so a condition already true
    // costs no pumping, and one that comes true during the last pump still counts even if the
    // deadline has passed meanwhile.
    const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
    while (!done()) {
        if (platform::MonotonicMicros() > deadline)
            return false;
        // Posted messages are handled inside this call, on the calling thread. A test that waited
        // without pumping would never see the worker threads' requests carried out.
        console.PumpMessages(5);
    }
    return true;
}

// Each row counts clock events from 1 and notes how many of them tick. With reload 20 over 100
// events the ticks fall at events 20, 40, 60, 80 and 100: five ticks, the first at 20.
TEST(TickDivider, FiresEveryReloadEventsStartingAtTheReloadthEvent)
{
    struct Row {
        const char* name;
        uint8_t reload;
        int events;
        int ticks;
        int firstTickAt;
    };
    const Row rows[] = {
        {"fastest, every 10 ms", 1, 50, 50, 1},
        {"default, every 100 ms", 10, 100, 10, 10},
        {"speed fader position 11, every 200 ms", 20, 100, 5, 20},
        {"slowest, every second", 100, 300, 3, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TickDivider divider;
        divider.reload = row.reload;
        // The countdown starts from a full reload, which is why the first tick comes at the
        // reloadth event and not at the first one.
        divider.counter = row.reload;
        int ticks = 0;
        int first = 0;
        for (int event = 1; event <= row.events; ++event) {
            if (CountTickDivider(divider)) {
                ++ticks;
                // Events are numbered from 1, so 0 can mean that no tick has come yet.
                if (first == 0)
                    first = event;
            }
        }
        EXPECT_EQ(ticks, row.ticks);
        EXPECT_EQ(first, row.firstTickAt);
    }
}

// Up to position 10 the reload equals the position, and from 11 it climbs in tens: 11 gives (11 -
// 9) x 10 = 20 and 19 gives 100. Positions outside the fader's travel are clamped, so -3 gives 1
// and 40 gives 100, and position 0 gives 1 rather than a reload of zero.
TEST(TickDivider, TheSpeedFaderWritesTheReloadOfItsPosition)
{
    struct Row {
        int position;
        uint8_t reload;
    };
    const Row rows[] = {{0, 1}, {1, 1}, {2, 2}, {10, 10}, {11, 20}, {19, 100}, {20, 100}, {-3, 1}, {40, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE("position " + std::to_string(row.position));
        TickDivider divider;
        SetTickSpeedPosition(divider, row.position);
        EXPECT_EQ(divider.reload.load(), row.reload);
    }
}

// The expected count is the smallest of the tick counter, the default of 10 and, with the meter
// on, the meter's counter, less one for the event that must wake the thread. Tick 10 with meter 3
// gives 2, and a tick counter of 100 is cut to 10 and gives 9.
TEST(TickDivider, TheClockSleepsThroughTheEventsBeforeTheNextTickAndNoLongerThanADefaultTick)
{
    struct Row {
        const char* name;
        uint8_t tickCounter;
        bool meter;
        uint8_t audioCounter;
        uint64_t quiet;
    };
    const Row rows[] = {
        {"just after a default tick", 10, false, 0, 9},
        {"the next event ticks", 1, false, 0, 0},
        {"two events to go", 2, false, 0, 1},
        {"the slowest speed: a default tick at most", 100, false, 0, 9},
        {"the meter's divider comes first", 10, true, 3, 2},
        {"the tick comes before the meter", 4, true, 8, 3},
        {"an idle meter is not followed", 10, false, 1, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessConsole console;
        ASSERT_TRUE(console.Ready());
        PlaybackClock& clock = console.Clock();
        clock.tickDivider.counter.store(row.tickCounter);
        clock.audioDivider.counter.store(row.audioCounter);
        // With the control word at 0 the meter is idle and its counter must be ignored. In the
        // last row that counter is 1, which would give 0 quiet events if it were followed, instead
        // of 9.
        clock.audioControl.store(row.meter ? AUDIO_METER_ENABLED | AUDIO_SOURCE_RENDER : 0);
        EXPECT_EQ(clock.QuietClockEvents(), row.quiet);
    }
}

// Address and type tags are each zero-terminated and padded to a multiple of four, and each tag
// here adds four bytes. "/abc" needs a terminator and so fills 8 bytes, ",ff" fills 4 and two
// floats take 8, which makes 20.
TEST(OscPacket, LengthCountsPaddedAddressTypeTagsAndFourBytesATag)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int length;
    };
    const Row rows[] = {
        {"one int", {'/', 'g', 'o', 0, ',', 'i', 0, 0, 0, 0, 0, 1}, 12},
        {"two floats", {'/', 'a', 'b', 'c', 0, 0, 0, 0, ',', 'f', 'f', 0}, 20},
        {"no arguments", {'/', 'x', 0, 0, ',', 0, 0, 0}, 8},
        {"no type tags", {'/', 'x', 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The buffer starts zeroed because a row may be shorter than its packet: the two floats'
        // argument bytes are not in the row, and the length must come from the tags alone. In the
        // last row the zeros also mean that no comma follows the address.
        uint8_t packet[OSC_PACKET_BYTES] = {};
        std::memcpy(packet, row.bytes.data(), row.bytes.size());
        EXPECT_EQ(OscPacketLength(packet), row.length);
    }
}

// The three cues hold channel levels of 255, 100 and 60, all different, so a test can tell from
// the level that the stage has moved to another cue. No worker thread runs after SetUp; a test
// starts them itself or runs ticks by hand on its own thread.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        CueRecord* cue1 = console->AddCue(1.0f, 30);
        cue1->levels[CH1] = 255;
        CueRecord* cue2 = console->AddCue(2.0f, 30);
        cue2->levels[CH1] = 100;
        CueRecord* cue3 = console->AddCue(3.0f, 30);
        cue3->levels[CH1] = 60;
        // Restart comes after the cues are in place, so the transport begins from the finished
        // list with no cue taken yet; the current cue then reads 0.
        console->Restart();
    }

    std::unique_ptr<HeadlessConsole> console;
};

// The journal is compared whole, so order and number both count. The clock starts once its
// PlaybackClock thread exists and is stopped before any thread is. The first three threads then
// stop in reverse order of creation, the other four in the order they were made.
TEST_F(ClockTest, ThreadsStartAndStopInTheDesignedOrderAndEachReturns32)
{
    ASSERT_TRUE(console->StartThreads());
    console->StopThreads();
    const std::vector<std::string> expected = {
        "created DisplayRefresh", "created AudioMeter",       "created PlaybackClock", "clock started",
        "created StatusClock",    "created MidiOut",          "created OscSend",       "created MacroRunner",
        "clock stopped",          "stopped PlaybackClock 32", "stopped AudioMeter 32", "stopped DisplayRefresh 32",
        "stopped StatusClock 32", "stopped MidiOut 32",       "stopped OscSend 32",    "stopped MacroRunner 32",
    };
    EXPECT_EQ(console->Workers().Journal(), expected);
}

// A thread that cannot be made ends the start: the clocks are stopped (whether they ran or not) and
// the threads made before it stopped again in the stopping order, the later ones never made.
TEST_F(ClockTest, AThreadRefusedAtItsStartStopsTheThreadsMadeBeforeIt)
{
    // Places count from 1 in the order of creation, so 3 refuses PlaybackClock and 7 refuses
    // MacroRunner. At place 3 the clock has not been started, yet "clock stopped" is still
    // expected.
    const struct {
        int place;
        std::vector<std::string> journal;
    } rows[] = {
        {1, {"clock stopped"}},
        {3,
         {"created DisplayRefresh", "created AudioMeter", "clock stopped", "stopped AudioMeter 32",
          "stopped DisplayRefresh 32"}},
        {4,
         {"created DisplayRefresh", "created AudioMeter", "created PlaybackClock", "clock started", "clock stopped",
          "stopped PlaybackClock 32", "stopped AudioMeter 32", "stopped DisplayRefresh 32"}},
        {7,
         {"created DisplayRefresh", "created AudioMeter", "created PlaybackClock", "clock started",
          "created StatusClock", "created MidiOut", "created OscSend", "clock stopped", "stopped PlaybackClock 32",
          "stopped AudioMeter 32", "stopped DisplayRefresh 32", "stopped StatusClock 32", "stopped MidiOut 32",
          "stopped OscSend 32"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        // Each row gets its own set of workers on the fixture's clock, so every journal starts
        // empty and a refusal cannot carry over to the next row.
        ConsoleWorkerThreads workers(console->Clock());
        workers.RefuseThreadAt(row.place);
        EXPECT_FALSE(workers.Start());
        EXPECT_FALSE(workers.Running());
        EXPECT_EQ(workers.Journal(), row.journal);
    }
}

TEST_F(ClockTest, TheRunningClockTicksAndTheViewsAreRedrawnOnTheInterfaceThread)
{
    SetTickSpeedPosition(console->Clock().tickDivider, 0);  // a tick every 10 ms
    ASSERT_TRUE(console->StartThreads());
    console->Transport().OnGo();
    // Refresh and status requests are posted by worker threads but counted when this thread
    // handles them, so reaching the counts shows the whole hand-off and not just the posting.
    EXPECT_TRUE(PumpUntil(*console, [&] {
        return console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY) >= 3 &&
               console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_DRAW_STATUS) >= 1;
    }));
    console->StopThreads();
    EXPECT_GE(console->Clock().ticksRun.load(), 3u);
    // Every refresh must have gone to the main dialog marked as coming after a tick, and every
    // status redraw to the status line. Other messages handled meanwhile are passed over.
    for (const PostedMessage& posted : console->Handled()) {
        if (posted.wParam == CONSOLE_CMD_REFRESH_DISPLAY) {
            EXPECT_EQ(posted.window, console->MainDialog());
            EXPECT_EQ(posted.lParam, REFRESH_AFTER_TICK);
        }
        if (posted.wParam == CONSOLE_CMD_DRAW_STATUS) {
            EXPECT_EQ(posted.window, console->StatusLine());
        }
    }
}

using platform::test::WaitsOfThread;

// The running clock at its default speed over count ticks: the ticks run, the clock thread's
// waits and the clock events counted meanwhile.
struct ClockSpan {
    uint64_t ticksRun = 0, woken = 0, events = 0;
};
// Reads the three counters once the clock has settled, lets count ticks go by and returns the
// differences. If the threads do not start or the first ticks never come, the span stays all zero
// and the caller's check on ticksRun fails.
ClockSpan RunClockFor(HeadlessConsole& console, uint64_t count)
{
    ClockSpan span;
    // Two ticks are let through first, so that the waits and events of the thread's start are not
    // counted in the span.
    if (!console.StartThreads() || !PumpUntil(console, [&] { return console.Clock().ticksRun.load() >= 2; }))
        return span;
    const uint64_t ticks = console.Clock().ticksRun.load(), waits = WaitsOfThread("PlaybackClock");
    const uint64_t events = console.Workers().clockEvents.load();
    // The result is not looked at here: a timeout shows up as a ticksRun smaller than the count
    // asked for, which the callers check.
    PumpUntil(console, [&] { return console.Clock().ticksRun.load() >= ticks + count; });
    span.ticksRun = console.Clock().ticksRun.load() - ticks;
    // The thread is looked up by its name, so its waits must be read while it still runs, before
    // StopThreads.
    span.woken = WaitsOfThread("PlaybackClock") - waits;
    console.StopThreads();
    // Read after the stop, when the clock thread has ended and can no longer change the count.
    // Quiet events are added only at a wake, so an earlier reading could lag behind.
    span.events = console.Workers().clockEvents.load() - events;
    return span;
}

TEST_F(ClockTest, AtTheDefaultSpeedTheClockThreadWakesForTheTicksNotForEveryClockEvent)
{
    // Ten ticks at the default 100 ms take about a second. The events must then number at least 10
    // x 9 = 90, the one tick of slack covering a period cut off at the edge of the span.
    const ClockSpan span = RunClockFor(*console, 10);
    ASSERT_GE(span.ticksRun, 10u);
    // Every 10 ms event still counted; the thread woke about twice a tick, not ten times.
    EXPECT_GE(span.events, 10 * (span.ticksRun - 1));
    // For ten ticks this allows 40 waits, room for a busy machine but well below the 100 that
    // waking at every event would cost.
    EXPECT_LE(span.woken, 4 * span.ticksRun) << span.ticksRun << " ticks";
}

// The link holds one frame and SENDDMX is an auto-reset event: two frames handed over within
// microseconds of each other wake the engine once and one of them never leaves. A clock thread
// held up for twenty clock events catches up on them no faster than one hand-over per 5 ms.
struct HandOverLog {
    // In microseconds: 200 ms, or twenty clock events of 10 ms.
    static constexpr int HOLD_US = 200'000;
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    // Hand-over times in order. Once 40 are stored, later ones are dropped, so count never passes
    // the end of the array.
    uint64_t nanos[40] = {};
    std::atomic<int> count{0};
    std::atomic<bool> held{false};
    static void FrameReady(void* context)
    {
        auto* log = static_cast<HandOverLog*>(context);
        // The time is written before count goes up, so a reader that sees count = i + 1 finds
        // nanos[i] filled. Loading and then storing count works only while a single thread hands
        // frames over.
        const int i = log->count.load();
        if (i < 40) {
            log->nanos[i] = platform::MonotonicNanos();
            log->count.store(i + 1);
        }
    }
    static void TickStarted(void* context)
    {
        auto* log = static_cast<HandOverLog*>(context);
        // exchange returns the old value, so just the first tick sleeps and all later ones pass
        // straight through.
        if (!log->held.exchange(true))
            usleep(HOLD_US);
    }
};

TEST_F(ClockTest, AtIdleTheClockThreadWakesOnceATick)
{
    // Twenty ticks need about two seconds, well inside the five that PumpUntil allows.
    const ClockSpan span = RunClockFor(*console, 20);
    ASSERT_GE(span.ticksRun, 20u);
    // The quiet events are counted at the tick's wake, none of them lost.
    EXPECT_GE(span.events, 10 * (span.ticksRun - 1));
    // One wake a tick; a wake the machine delayed past the next tick's event runs both.
    EXPECT_LE(span.woken, span.ticksRun + 2) << span.ticksRun << " ticks";
}

// The level of CH1 in the frames the tick hands over, as the engine would get it.
struct FrameWatch {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    // Starts at -1, which no frame byte can be, so "no frame yet" differs from a channel at 0.
    std::atomic<int> level{-1};
    std::atomic<uint64_t> frames{0};
    static void FrameReady(void* context)
    {
        auto* watch = static_cast<FrameWatch*>(context);
        // The level is stored before the frame is counted, so a test that has seen the count rise
        // also reads a level taken from a real frame.
        watch->level.store(watch->frame[CH1]);
        watch->frames.fetch_add(1);
    }
};

TEST_F(ClockTest, AfterAnIdleSpellEachChangeReachesTheOutputAndTheDisplayAtTheNextTick)
{
    struct Row {
        const char* name;
        std::function<void(CueTransport&)> change;
    };
    // The three ways in differ in their thread hand-off: OnGo acts at once on the calling thread,
    // while a posted command waits until the interface thread pumps. The grand master's value
    // packs a selector in the low bits and the new level, 40, shifted up by eight.
    const Row rows[] = {
        {"GO at the desk", [](CueTransport& transport) { transport.OnGo(); }},
        {"GO from the network or a MIDI note",
         [](CueTransport& transport) {
             transport.PostCommand({TransportOp::Go, 0.0f, 0, 0});
         }},
        {"grand master from a MIDI fader",
         [](CueTransport& transport) {
             transport.PostCommand({TransportOp::GrandMaster, 0.0f, 0, GRAND_MASTER_LEVEL | (40 << 8)});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        console.reset();  // one console at a time: the old one's end clears what the new one set
        SetUp();
        // The first cue on stage, its fade run to the end by hand: a level to change.
        console->Transport().OnGo();
        // No worker thread is running yet, so these ticks run here one after another. The limit of
        // 100 ends the loop should the fade never finish, and the check after it then fails the
        // test.
        for (int tick = 0; tick < 100 && console->Live().transportState.load() != TRANSPORT_IDLE; ++tick)
            console->Clock().RunPlaybackTick();
        ASSERT_EQ(console->Live().transportState.load(), TRANSPORT_IDLE);
        // The sink and the clock point at this local object, so the threads are stopped and the
        // sink detached before the row ends.
        FrameWatch watch;
        const OutputFrameSink sink{watch.frame, &FrameWatch::FrameReady, &watch};
        console->Clock().FrameOutput().Attach(&sink);
        ASSERT_TRUE(console->StartThreads());
        // Idle: the ticks go on, and three in a row found nothing new to draw.
        ASSERT_TRUE(PumpUntil(*console, [&] { return watch.frames.load() >= 2; }));
        const uint64_t unneeded = console->Clock().refreshesUnneeded.load();
        // A tick that finds nothing new to draw raises refreshesUnneeded. Three more than the
        // starting value show that the display has caught up, so any refresh handled later belongs
        // to the change.
        ASSERT_TRUE(PumpUntil(*console, [&] { return console->Clock().refreshesUnneeded.load() >= unneeded + 3; }));
        const size_t refreshes = console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY);
        const int idleLevel = watch.level.load();
        // Cue 1's level of 255. GO fades towards cue 2's 100 and the grand master scales it down,
        // so each row's change must move it.
        ASSERT_EQ(idleLevel, 255);

        row.change(console->Transport());
        console->PumpMessages();  // a posted command is drained on the interface thread
        // Read after the pump, when a posted command has taken effect, so that the time it spent
        // in the queue is not counted as ticks.
        const uint64_t ticksAtChange = console->Clock().ticksRun.load();
        EXPECT_TRUE(PumpUntil(*console, [&] {
            return watch.level.load() != idleLevel &&
                   console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY) > refreshes;
        }));
        const uint64_t ticksToShow = console->Clock().ticksRun.load() - ticksAtChange;
        console->StopThreads();
        console->Clock().FrameOutput().Attach(nullptr);
        // Two ticks rather than one, because a tick may already be under way when the change is
        // made.
        EXPECT_LE(ticksToShow, 2u) << "the change waited for later ticks";
    }
}

// What the channel grid draws beside the levels: a selection, a park or an edit-target switch made
// while the show stands still is drawn at the next tick too.
TEST_F(ClockTest, AnIdleConsoleRedrawsAChangeOfTheChannelFlagsOrTheEditedLayer)
{
    struct Row {
        const char* name;
        std::function<void(LiveOutputState&)> change;
    };
    const Row rows[] = {
        {"a channel selected", [](LiveOutputState& live) { SetChannelFlagBits(live, 4, CHF_SELECTED | CHF_TOUCHED); }},
        {"a channel parked", [](LiveOutputState& live) { SetChannelFlagBits(live, 2, CHF_PARKED); }},
        {"the blind buffer edited", [](LiveOutputState& live) { live.editTarget.store(EDIT_TARGET_BLIND); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old console goes before SetUp builds the next: assigning the new one over it would
        // keep both alive for a moment and let the old one's end undo the new one's setup.
        console.reset();
        SetUp();
        ASSERT_TRUE(console->StartThreads());
        const uint64_t unneeded = console->Clock().refreshesUnneeded.load();
        ASSERT_TRUE(PumpUntil(*console, [&] { return console->Clock().refreshesUnneeded.load() >= unneeded + 3; }));
        const size_t refreshes = console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY);
        // The state is written directly, with no command posted and no redraw asked for. The
        // refresh awaited below therefore has to come from a tick that notices the difference.
        row.change(console->Live());
        EXPECT_TRUE(PumpUntil(*console, [&] {
            return console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY) > refreshes;
        }));
        console->StopThreads();
    }
}

TEST_F(ClockTest, AClockHeldUpCatchesUpWithoutHandingTwoFramesCloserThan5ms)
{
    HandOverLog log;
    const OutputFrameSink sink{log.frame, &HandOverLog::FrameReady, &log};
    console->Clock().FrameOutput().Attach(&sink);
    // With one tick to each event, the 200 ms hold leaves about twenty ticks to catch up on, each
    // wanting to hand over a frame.
    SetTickSpeedPosition(console->Clock().tickDivider, 0);  // a tick every 10 ms event
    // Sink, speed and hooks are all set before the threads start, so the very first tick is the
    // one held up.
    console->Clock().hooks.context = &log;
    console->Clock().hooks.tickStarted = &HandOverLog::TickStarted;
    ASSERT_TRUE(console->StartThreads());
    // Thirty hand-overs reach past the twenty missed events and still fit the log's 40 entries.
    EXPECT_TRUE(PumpUntil(*console, [&] { return log.count.load() >= 30; }));
    console->StopThreads();
    // The log lives on this stack, so the sink and the hook are cleared once the threads have
    // stopped and before the test returns.
    console->Clock().FrameOutput().Attach(nullptr);
    console->Clock().hooks.tickStarted = nullptr;

    // Shows that the clock really had hand-overs to hold back. Without this check, a clock that
    // simply dropped the missed events would pass the spacing test below.
    EXPECT_GT(console->Workers().handOversHeldBack.load(), 0u) << "the clock caught up on missed events";
    // Starts at 1 because each hand-over is measured against the one before. The times are in
    // nanoseconds, so 5,000,000 is 5 ms.
    for (int i = 1; i < log.count.load(); ++i)
        EXPECT_GE(log.nanos[i] - log.nanos[i - 1], 5'000'000u) << "hand-over " << i;
}

TEST_F(ClockTest, MidiFeedbackReachesTheMidiEngineOnlyWhileOutputIsEnabledAndRunning)
{
    ASSERT_TRUE(console->StartThreads());
    CueTransport& transport = console->Transport();
    transport.midiStatusFlags.store(MIDI_STATUS_OUT_ENABLED);  // the link is not running
    // This cue's message must be taken from the queue and dropped while the link is down. If it
    // were kept for later, it would turn up in the list of sent messages at the end.
    CueRecord silent{};
    silent.midiMessageCount = 1;
    silent.midiMessages[0] = {0x90, 1, 1, 0};
    transport.RunCueActions(&silent);
    EXPECT_TRUE(PumpUntil(*console, [&] { return !transport.MidiFeedback().Pending(); })) << "taken and dropped";
    transport.midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    transport.OnPause();
    EXPECT_TRUE(PumpUntil(*console, [&] { return console->HandledCount(WM_MIDI_ENGINE, 1025) >= 1; }));
    console->StopThreads();
    // Gathers every message that went to the MIDI engine, in order, so one too many is noticed as
    // well as one missing.
    std::vector<int64_t> sent;
    for (const PostedMessage& posted : console->Handled()) {
        if (posted.message == WM_MIDI_ENGINE) {
            EXPECT_EQ(posted.window, console->MidiEngine());
            sent.push_back(posted.lParam);
        }
    }
    // Note on 102 (the Hold button) at velocity 64, status + data 1 x 256 + data 2 x 65536.
    const int64_t hold = 0x90 + 102 * 256 + 64 * 65536;
    // The sum is 144 + 26112 + 4194304 = 4220560. A list of exactly one entry also proves that the
    // dropped cue message never followed.
    EXPECT_EQ(sent, std::vector<int64_t>{hold});
}

// Listens on the loopback interface only. The port is left at 0 for the bind, so the system picks
// a free one and test runs side by side do not collide; getsockname then tells which it was.
struct UdpReceiver {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    UdpReceiver()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // After five seconds recv gives up and returns -1, so a packet that never comes fails the
        // length check instead of hanging the test.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~UdpReceiver() { close(fd); }
};

// Passed to the workers as their context pointer, so it must outlive them, and its port must be
// set before they start.
struct OscSendSite {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    ~OscSendSite() { close(fd); }
    static bool Send(void* context, const uint8_t* packet, int length)
    {
        auto* site = static_cast<OscSendSite*>(context);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(site->port);
        // sendto returns the bytes sent or -1, so a failed or short send is reported as false.
        return sendto(site->fd, packet, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               length;
    }
};

TEST_F(ClockTest, ACuesOscMessagesLeaveAsWholePacketsOfTheirOwnLength)
{
    UdpReceiver receiver;
    OscSendSite site;
    site.port = receiver.port;
    WorkerServices services;
    services.context = &site;
    services.sendOscPacket = &OscSendSite::Send;
    ConsoleWorkerThreads workers(console->Clock(), services);
    ASSERT_TRUE(workers.Start());

    ShowObject& show = console->Show();
    show.oscMessageCount = 1;
    // Sixteen bytes: "/cue" with its terminator padded to 8, the tags padded to 4, and the integer
    // 42 in four bytes, highest byte first.
    const uint8_t packet[] = {'/', 'c', 'u', 'e', 0, 0, 0, 0, ',', 'i', 0, 0, 0, 0, 0, 42};
    std::memcpy(show.oscMessages[0].packet, packet, sizeof packet);
    CueRecord& cue1 = show.cues.load()[1];
    cue1.netMessageCount = 1;
    cue1.netMessages[0] = {512, 0};
    console->Transport().OnGo();

    // Larger than the packet, so a datagram sent at the full size of its storage would show up as
    // a wrong length rather than be cut to fit.
    uint8_t received[512];
    const ssize_t length = recv(receiver.fd, received, sizeof received, 0);
    // The workers stop before the checks, so the counter read below is final.
    workers.Stop();
    ASSERT_EQ(length, static_cast<ssize_t>(sizeof packet));
    EXPECT_EQ(std::memcmp(received, packet, sizeof packet), 0);
    EXPECT_EQ(workers.oscPacketsSent.load(), 1u);
    EXPECT_EQ(console->Transport().Views().statusFlashes.counterB.load(), 2);
}

// A stand-in for the macro language: the runner's lines become posted transport commands.
void RunTestMacroLine(void*, const char* line, CueTransport& transport)
{
    if (std::strcmp(line, "GO") == 0)
        transport.PostCommand({TransportOp::Go, 0.0f, 0, 0});
    else if (std::strcmp(line, "GOTO 3") == 0)
        transport.PostCommand({TransportOp::GoToCue, 3.0f, 10, 0});
    else if (std::strcmp(line, "BACK") == 0)
        transport.PostCommand({TransportOp::Back, 0.0f, 0, 0});
}

TEST_F(ClockTest, TheMacroRunnerPostsItsTransportCommandsToTheInterfaceThread)
{
    WorkerServices services;
    services.runMacroLine = &RunTestMacroLine;
    ConsoleWorkerThreads workers(console->Clock(), services);
    ASSERT_TRUE(workers.Start());
    ShowObject& show = console->Show();
    MacroRecord& macro = show.macros[0];
    // Lines end in CR LF. The empty second line is skipped, but the first line without a # ends
    // the macro, so BACK must have no effect on the result checked below.
    std::strcpy(macro.text, "#GOTO 3\r\n\r\n#GO\r\nnot a command\r\n#BACK");
    // Marked ready only once the text is complete, because the runner thread is already running.
    StoreMacroState(macro, MACRO_READY);
    show.cues.load()[1].link = 10001.0f;  // cue 1 runs macro 1 when GO is pressed with it next
    CueTransport& transport = console->Transport();

    transport.Go();
    // The macro is over when nothing is pending and its state is back at ready. Pumping meanwhile
    // lets its posted commands run on this thread.
    EXPECT_TRUE(PumpUntil(
        *console, [&] { return transport.pendingMacro.load() == nullptr && LoadMacroState(macro) == MACRO_READY; }));
    workers.Stop();
    // The last commands may still be queued when the runner finishes, so they are drained before
    // the show is looked at.
    console->PumpMessages();
    // GOTO 3, then GO, ran on this thread; the line after "not a command" never ran.
    EXPECT_EQ(show.currentCue.load(), 3) << "GO during the GOTO fade made cue 3 current";
    EXPECT_EQ(console->Live().transportState.load(), TRANSPORT_GO);
    EXPECT_EQ(transport.Views().macroLamp.load(), 0);
}

// Set by the test and read on the meter's thread, hence the atomics. The peak is filled in even
// when no meter is present; the return value alone says whether it may be used.
struct AudioSite {
    std::atomic<bool> meterPresent{false};
    std::atomic<double> peak{0.0};
    static bool Read(void* context, int32_t, double* peak)
    {
        auto* site = static_cast<AudioSite*>(context);
        *peak = site->peak.load();
        return site->meterPresent.load();
    }
};

TEST_F(ClockTest, TheAudioMeterStepsTheSequenceThroughTheInterfaceThreadAndSkipsAMissingMeter)
{
    AudioSite site;
    WorkerServices services;
    services.context = &site;
    services.readAudioPeak = &AudioSite::Read;
    PlaybackClock& clock = console->Clock();
    clock.audioControl.store(AUDIO_METER_ENABLED | AUDIO_SOURCE_RENDER | AUDIO_MODE_SEQUENCE);
    clock.audioThreshold.store(50);
    ConsoleWorkerThreads workers(clock, services);
    ASSERT_TRUE(workers.Start());
    // Position 0 makes the meter read at every clock event. A counter of 1 makes the very next
    // event count, instead of waiting out a countdown already under way.
    SetTickSpeedPosition(clock.audioDivider, 0);
    clock.audioDivider.counter.store(1);

    // The peak is loud from the start and only the meter's presence changes later, so the step
    // that follows can be put down to that alone.
    site.peak = 0.9;
    for (int i = 0; i < 20; ++i)
        console->PumpMessages(5);
    EXPECT_EQ(console->Show().currentCue.load(), 0) << "no meter: nothing happens";

    site.meterPresent = true;
    EXPECT_TRUE(PumpUntil(*console, [&] { return console->Show().currentCue.load() >= 1; }));
    workers.Stop();
    // Steps posted just before the stop are handled here, so the idle state is checked with
    // nothing left waiting.
    console->PumpMessages();
    EXPECT_EQ(console->Live().transportState.load(), TRANSPORT_IDLE) << "a step, not a fade";
}

// Begins one frame short of full, so the first tick fills the last slot and the second finds no
// room. The index must stay at the limit, since one more frame would be written past the array.
TEST_F(ClockTest, TheSequenceRecorderStoresUpTo2400FramesThenAsksToStop)
{
    ShowObject& show = console->Show();
    VirtualSeqRecord& sequence = show.virtualSeqs[0];
    sequence.frameIndex = VSEQ_MAX_FRAMES - 1;
    // Puts cue 1 on stage in one step, without a fade, so the recorded frame holds its full 255.
    console->Transport().StepSequenceForward();
    PlaybackClock& clock = console->Clock();
    clock.recordingSequence.store(&sequence);
    clock.RunPlaybackTick();
    EXPECT_EQ(sequence.frameIndex, VSEQ_MAX_FRAMES);
    EXPECT_EQ(sequence.frames[VSEQ_MAX_FRAMES - 1][CH1], 255);
    clock.RunPlaybackTick();
    EXPECT_EQ(sequence.frameIndex, VSEQ_MAX_FRAMES) << "the 2,400th frame is the last";
    console->PumpMessages();
    // Two ticks met a full recording or filled it, but just one request to stop may result.
    EXPECT_EQ(console->HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_VSEQ_REC_STOP), 1u);
}

// On a loaded machine a storm's ticker thread can get its first turn only after the storm: it runs
// on until it has ticked at least once (the limit only bounds a ticker that never runs).
bool TickedSince(const PlaybackClock& clock, uint64_t before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (clock.ticksRun.load() <= before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return clock.ticksRun.load() > before;
}

// GO, posted from a second thread and pressed on the interface thread, against show changes on
// the interface thread and ticks on a third: a show change never frees what a running tick reads
// (run this under ThreadSanitizer).
TEST_F(ClockTest, GoAndShowChangesFromTwoThreadsNeverMeetARunningTick)
{
    const uint64_t ticksBefore = console->Clock().ticksRun.load();
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load())
            console->Clock().RunPlaybackTick();
    });
    // The pause of 2 ms keeps the posted commands from piling up faster than the interface thread
    // drains them.
    std::thread poster([&] {
        while (!stop.load()) {
            console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
            platform::SleepMicros(2000);
        }
    });
    // Each round runs the posted GOs, presses one more to start a fade, and then swaps the show
    // while the ticker may be in the middle of that fade.
    for (int change = 0; change < 30; ++change) {
        console->PumpMessages();
        console->Transport().OnGo();
        console->ReplaceShow();
    }
    const bool ticked = TickedSince(console->Clock(), ticksBefore);
    stop.store(true);
    ticker.join();
    poster.join();
    console->PumpMessages();
    // Three cues and entry 0 make four.
    EXPECT_EQ(console->Show().cueCount.load(), 4) << "every new show took the cue list whole";
    EXPECT_TRUE(ticked);
}

// GO, BACK, GOTO and NEXT storms on the device cues against the running tick, while sixteen mover
// approaches are re-armed and stopped on the interface thread and stepped on the approach clock's
// own thread: an approach is rewritten only between its steps, and the tick never meets a
// transport operation (run this under ThreadSanitizer). The approaches drive no outputs, so only
// their records are shared.
TEST_F(ClockTest, DeviceCueStormsAndReArmedApproachesNeverMeetARunningStep)
{
    ShowObject& show = console->Show();
    DeviceCueRecord* deviceCues = show.deviceCues.load();
    // Device cues are filled from entry 1, and the count of 4 set below includes entry 0. Each cue
    // raises a different channel, so moving between them changes the levels.
    for (int i = 1; i <= 3; ++i) {
        deviceCues[i].number = static_cast<float>(i);
        deviceCues[i].levels[i] = 200;
        deviceCues[i].inTime = 5;
    }
    show.deviceCueCount.store(4);
    auto move = std::make_unique<MoveTableRecord>();
    move->flags = MOVE_MODE_SLOOP;
    move->pointCount = 2;
    move->time = 10;
    DeviceCueMoverLink link{};
    link.linkFlags = MOVERLINK_MOVE_IN_BLACK;
    link.moveTime = 10;
    link.panAddress = 0xFFFF;
    link.tiltAddress = 0xFFFF;
    console->Restart();
    MoverApproachClock& approaches = console->ApproachClock();
    // From here on the approaches advance through the stepper thread's own calls to
    // StepApproaches.
    approaches.Stop();
    approaches.Attach();

    const uint64_t ticksBefore = console->Clock().ticksRun.load();
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load())
            console->Clock().RunPlaybackTick();
    });
    std::thread stepper([&] {
        while (!stop.load())
            approaches.StepApproaches();
    });
    CueTransport& transport = console->Transport();
    ConsoleStore& store = console->Store();
    // Five operations in turn, forty rounds of each. The cue numbers rotate through 1 to 3: round
    // 2 goes to cue 3, round 3 sets cue 2 as next, round 7 goes to cue 2.
    for (int round = 0; round < 200; ++round) {
        switch (round % 5) {
        case 0:
            transport.OnGo();
            break;
        case 1:
            transport.OnBack();
            break;
        case 2:
            transport.OnGoto(static_cast<float>(1 + round % 3), 2);
            break;
        case 3:
            transport.OnNext(static_cast<float>(1 + (round + 1) % 3), 2);
            break;
        default:
            transport.OnPause();
            break;
        }
        {
            // The guard is held while all slots are rewritten and released at the end of this
            // block, before the pump, so the ticker and the stepper get their turn between rounds.
            TransportAccess access(transport.Guard());
            for (int i = 0; i < MOVER_SLOTS; ++i) {
                // One link record serves every slot; only the channel changes, counted from 1
                // while slots count from 0.
                link.channel = i + 1;
                LoadMover(store.moverSlots[i], i, link, *move, static_cast<uint16_t>(round % 2),
                          static_cast<uint16_t>(round % 3));
            }
            // Even rounds stop slots 0, 2, 4 and so on, odd rounds the others. Half the approaches
            // thus stay armed for the stepper each time.
            for (int i = round % 2; i < MOVER_SLOTS; i += 2)
                StopMoverTimer(store.moverSlots[i].timer);
        }
        console->PumpMessages();
    }
    const bool ticked = TickedSince(console->Clock(), ticksBefore);
    stop.store(true);
    ticker.join();
    stepper.join();
    // Both threads have been joined, so the timers are stopped here without the guard. The last
    // round left half of them armed, and all must be off for the count below to be 0.
    for (int i = 0; i < MOVER_SLOTS; ++i)
        StopMoverTimer(store.moverSlots[i].timer);
    EXPECT_EQ(approaches.RunningApproaches(), 0);
    const int32_t active = show.currentDeviceCue.load();
    EXPECT_GE(active, -1);
    EXPECT_LE(active, 4);
    EXPECT_TRUE(ticked);
}

// The timer is destroyed first so that one left by an earlier test cannot matter. The argument,
// 250, comes back unchanged, which sets this case apart from the 1 of a wait that ran its time.
TEST(PumpedWait, WithoutTheWaitTimerTheWaitReturnsItsArgumentAtOnce)
{
    DestroyUiWaitTimer();
    EXPECT_EQ(WaitPumpingMessages(250), 250);
}

TEST(PumpedWait, TheWaitKeepsTheInterfaceAliveUntilTheTimerFires)
{
    ASSERT_TRUE(CreateUiWaitTimer());
    int pumped = 0;
    // Sleeps at most 2 ms a call, so a 30 ms wait has to come back to the pump many times. It
    // refers to the local counter and is therefore uninstalled before the test ends.
    platform::InstallMessagePump([&](int maxMs) {
        ++pumped;
        platform::SleepMicros(static_cast<uint64_t>(std::min(maxMs, 2)) * 1000);
    });
    const uint64_t start = platform::MonotonicMicros();
    EXPECT_EQ(WaitPumpingMessages(30), 1);
    EXPECT_GE(platform::MonotonicMicros() - start, 30'000u);
    EXPECT_GT(pumped, 0);
    platform::InstallMessagePump({});
    DestroyUiWaitTimer();
}

// RecordTitle has no context argument, so the titles it receives are kept in a global.
std::vector<std::string> g_titles;
void RecordTitle(ConsoleWindow, const char* title)
{
    g_titles.push_back(title);
}

TEST(AbortConsoleStart, SetsTheCodeAndPostsOneQuitToTheDesktopFrame)
{
    std::vector<PostedMessage> posted;
    // The poster lambda captures nothing, so it reaches the local list through this static
    // pointer. The poster is uninstalled before the list goes out of scope.
    static std::vector<PostedMessage>* sink = nullptr;
    sink = &posted;
    SetConsoleMessagePoster([](ConsoleWindow w, uint32_t m, uint64_t wp, int64_t lp) {
        sink->push_back({w, m, wp, lp});
    });
    char frame = 0;
    SetDesktopFrame(&frame, &RecordTitle);
    // The flag is shared by the whole process; if it were still set from before, the first abort
    // would post no quit.
    ConsoleEnd().QuitPosted.store(0);
    EXPECT_EQ(AbortConsoleStart(CONSOLE_ERROR_INIT_FAILED), 1);
    // The second abort replaces the error code but finds the quit already posted. The title, too,
    // is set just once for both.
    EXPECT_EQ(AbortConsoleStartCreate(CONSOLE_ERROR_CREATE_FAILED), 1);
    SetConsoleMessagePoster(nullptr);
    SetDesktopFrame(nullptr, nullptr);
    EXPECT_EQ(ConsoleEnd().ConsoleErrorCode.load(), CONSOLE_ERROR_CREATE_FAILED) << "the code is taken every time";
    ASSERT_EQ(posted.size(), 1u) << "one quit only";
    EXPECT_EQ(posted[0].message, WM_CONSOLE_COMMAND);
    EXPECT_EQ(posted[0].wParam, CONSOLE_CMD_QUIT);
    EXPECT_EQ(g_titles, std::vector<std::string>{"Brevantor"});
    // Cleared again because later tests in the same process share this state.
    ConsoleEnd().QuitPosted.store(0);
    ConsoleEnd().ConsoleErrorCode.store(0);
}

}  // namespace
