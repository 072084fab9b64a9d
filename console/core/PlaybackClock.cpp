#include "console/core/PlaybackClock.h"

#include "companions/midiengine/MidiEngineShared.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <future>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

#include "console/core/CueCrossfade.h"
#include "console/core/EngineLink.h"
#include "console/core/OscPacket.h"
#include "console/core/OutputFrame.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/MoverRuntime.h"
#include "platform/LocalEvent.h"
#include "platform/PumpedWait.h"
#include "platform/TimelyScheduling.h"
#include "platform/Timer.h"
#include "platform/WorkerThread.h"

// ---------------------------------------------------------------------------------------------
// Dividers

bool CountTickDivider(TickDivider& divider)
{
    const uint8_t reload = divider.reload.load(std::memory_order_relaxed);
    uint8_t counter = divider.counter.load(std::memory_order_relaxed);
    counter = static_cast<uint8_t>(counter - 1);
    if (counter == 0)
        counter = reload;
    divider.counter.store(counter, std::memory_order_relaxed);
    return counter == reload;
}

void SetTickSpeedPosition(TickDivider& divider, int position)
{
    const int held = std::clamp(position, 0, SPEED_FADER_POSITIONS - 1);
    divider.reload.store(SPEED_FADER_RELOADS[held], std::memory_order_relaxed);
}

void WriteTickSpeed(TickDivider& divider, int position)
{
    SetTickSpeedPosition(divider, position);
    divider.counter.store(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// The tick

PlaybackClock::PlaybackClock(CueTransport& transport) : m_transport(transport)
{
}

void PlaybackClock::SetEventsToWake(platform::LocalEvent* displayRefresh, platform::LocalEvent* audioMeter)
{
    m_displayRefreshEvent.store(displayRefresh, std::memory_order_release);
    m_audioMeterEvent.store(audioMeter, std::memory_order_release);
    // A new refresh thread draws the first tick whatever the last one drew.
    m_shownStampValid.store(false, std::memory_order_release);
}

bool PlaybackClock::DisplayChanged()
{
    DisplayStamp now{};
    const LiveOutputState& state = m_transport.Live();
    TransportViews& views = m_transport.Views();
    const ShowObject* show = m_transport.Show();
    float cueNumber = views.outgoingCueNumber.load(std::memory_order_relaxed);
    int32_t cueBits = 0;
    std::memcpy(&cueBits, &cueNumber, sizeof cueBits);
    const int32_t values[] = {
        state.transportState.load(std::memory_order_relaxed),
        show ? show->currentCue.load(std::memory_order_relaxed) : -1,
        show ? show->nextCue.load(std::memory_order_relaxed) : -1,
        views.stateCell.load(std::memory_order_relaxed),
        views.indicatorRunning.load(std::memory_order_relaxed),
        views.cueRows[0].load(std::memory_order_relaxed),
        views.cueRows[1].load(std::memory_order_relaxed),
        views.cueRows[2].load(std::memory_order_relaxed),
        views.cueRows[3].load(std::memory_order_relaxed),
        views.cueRows[4].load(std::memory_order_relaxed),
        views.cueRows[5].load(std::memory_order_relaxed),
        cueBits,
        views.manualIndicator.load(std::memory_order_relaxed),
        views.macroLamp.load(std::memory_order_relaxed),
        views.blackoutMark.load(std::memory_order_relaxed),
        views.xoutBlackoutMark.load(std::memory_order_relaxed),
        views.freezeMark.load(std::memory_order_relaxed),
        views.statusFlashes.counterA.load(std::memory_order_relaxed),
        views.statusFlashes.counterB.load(std::memory_order_relaxed),
        views.statusFlashes.counterC.load(std::memory_order_relaxed),
        static_cast<int32_t>(views.headerRedraws.load(std::memory_order_relaxed)),
        static_cast<int32_t>(state.editTarget.load(std::memory_order_relaxed)),
    };
    static_assert(std::size(values) <= DisplayStamp::VALUES);
    std::copy(std::begin(values), std::end(values), now.values);
    std::memcpy(now.levels, state.grandMasterLayer.output, sizeof now.levels);
    std::memcpy(now.frame, state.outputFrame, sizeof now.frame);
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        now.channelFlags[channel] = LoadChannelFlags(state, channel);
    const bool valid = m_shownStampValid.exchange(true, std::memory_order_acq_rel);
    // Member by member: the padding of the stamp is nobody's.
    if (valid && std::memcmp(now.values, m_shownStamp.values, sizeof now.values) == 0 &&
        std::memcmp(now.levels, m_shownStamp.levels, sizeof now.levels) == 0 &&
        std::memcmp(now.frame, m_shownStamp.frame, sizeof now.frame) == 0 &&
        std::memcmp(now.channelFlags, m_shownStamp.channelFlags, sizeof now.channelFlags) == 0)
        return false;
    m_shownStamp = now;
    return true;
}

void PlaybackClock::SignalDisplayRefresh(int32_t reason)
{
    displayRefreshReason.store(reason, std::memory_order_relaxed);
    if (platform::LocalEvent* event = m_displayRefreshEvent.load(std::memory_order_acquire))
        event->Set();
}

bool PlaybackClock::OnClockEvent()
{
    bool ticked = false;
    if (CountTickDivider(tickDivider)) {
        RunPlaybackTick();
        ticked = true;
    }
    if ((audioControl.load(std::memory_order_relaxed) & AUDIO_METER_ENABLED) && CountTickDivider(audioDivider)) {
        if (platform::LocalEvent* event = m_audioMeterEvent.load(std::memory_order_acquire))
            event->Set();
    }
    return ticked;
}

uint64_t PlaybackClock::QuietClockEvents() const
{
    uint64_t working = tickDivider.counter.load(std::memory_order_relaxed);
    if (audioControl.load(std::memory_order_relaxed) & AUDIO_METER_ENABLED)
        working = std::min<uint64_t>(working, audioDivider.counter.load(std::memory_order_relaxed));
    return working > 1 ? std::min<uint64_t>(working - 1, DEFAULT_TICK_RELOAD - 1) : 0;
}

void PlaybackClock::RunPlaybackTick()
{
    if (hooks.tickStarted)
        hooks.tickStarted(hooks.context);
    PlaybackGuard& guard = m_transport.Guard();
    // During a show change the show's tables may be freed at any moment: read nothing.
    if (!guard.EnterTick()) {
        ticksSkipped.fetch_add(1, std::memory_order_relaxed);
        m_shownStampValid.store(false, std::memory_order_release);  // the show back: drawn again
        SignalDisplayRefresh(REFRESH_SUSPENDED);
        return;
    }
    LiveOutputState& state = m_transport.Live();
    ConsoleStore& store = m_transport.Store();
    ShowObject* show = m_transport.Show();
    const bool timeWaitDisabled = show && (show->setup.options & SETUP_OPTION_DISABLE_TIMEWAIT_AUTO);

    // A fade ends only when the cue fade and the device-cue fade have both ended.
    switch (state.transportState.load(std::memory_order_relaxed)) {
    case TRANSPORT_GO: {
        const int cueRuns = StepCueFade(state);
        const int deviceRuns = StepDeviceCrossfade(store);
        if (!cueRuns && !deviceRuns)
            m_transport.CompleteGoFade();
        break;
    }
    case TRANSPORT_BACK: {
        const int cueRuns = StepBackFade(state);
        const int deviceRuns = StepDeviceCrossfade(store);
        if (!cueRuns && !deviceRuns)
            m_transport.CompleteBackFade();
        break;
    }
    case TRANSPORT_IDLE:
        // A device-cue fade of its own (the device window's realignment) runs while the cues rest.
        if ((store.transportState.load(std::memory_order_relaxed) & 0xFF) == DEVCUE_GO && !StepDeviceCrossfade(store))
            m_transport.CompleteDeviceFade();
        break;
    default:
        break;
    }

    if (RunMoveInBlackTick(store))
        m_transport.SetDeviceCueRowsAfterMoveInBlack();
    StepMoversInTick(store, moverPadState.load(std::memory_order_relaxed));
    if (!timeWaitDisabled && hooks.submasterStrips)
        hooks.submasterStrips(hooks.context);
    if (effectTestRunOn.load(std::memory_order_acquire) != 0 && hooks.effectTestRun)
        hooks.effectTestRun(hooks.context);

    const uint8_t* deviceFrame = store.blackoutOn.load(std::memory_order_relaxed)
                                     ? store.blackoutSnapshot
                                     : store.outputSource.load(std::memory_order_relaxed);
    ComputeOutputFrame(state, deviceFrame ? deviceFrame : store.currentLevels.levels, store.overrideBlock,
                       m_frameOutput);

    RecordVirtualSequenceFrame();
    ticksRun.fetch_add(1, std::memory_order_relaxed);
    const bool changed = DisplayChanged();
    guard.LeaveTick();
    if (changed)
        SignalDisplayRefresh(REFRESH_AFTER_TICK);
    else
        refreshesUnneeded.fetch_add(1, std::memory_order_relaxed);
}

// One frame of the grand master's output per tick into the sequence being recorded; a full
// sequence stores nothing more and asks the main dialog, every tick, to stop the recording.
void PlaybackClock::RecordVirtualSequenceFrame()
{
    VirtualSeqRecord* sequence = recordingSequence.load(std::memory_order_acquire);
    if (!sequence)
        return;
    if (sequence->frameIndex >= 0 && sequence->frameIndex < VSEQ_MAX_FRAMES) {
        std::memcpy(sequence->frames[sequence->frameIndex], m_transport.Live().grandMasterLayer.output,
                    CONSOLE_CHANNELS);
        ++sequence->frameIndex;
    } else {
        PostConsoleMessage(MainDialog(), WM_CONSOLE_COMMAND, CONSOLE_CMD_VSEQ_REC_STOP, 0);
    }
    if (hooks.recorderClock)
        hooks.recorderClock(hooks.context);
}

// ---------------------------------------------------------------------------------------------
// Worker threads

namespace {

constexpr int WORKER_EXIT_CODE = 32;

// A worker whose event is a periodic timer: the playback clock thread on the 10 ms clock, the
// status clock thread on the 200 ms clock. Its events are counted on the timer's own schedule
// (a late thread runs every event it missed, so no tick is lost), and a queued stop request ends
// it with 32, as it ends every other worker.
class TimerWorker {
public:
    using Body = std::function<void(uint64_t expirations)>;
    // How many of the coming expirations will do nothing but count (0: none known).
    using QuietExpirations = std::function<uint64_t()>;

    ~TimerWorker() { Stop(); }
    bool Arm(uint32_t periodUs)
    {
        std::lock_guard<std::mutex> lock(m_armLock);
        const uint64_t periodNs = static_cast<uint64_t>(periodUs) * 1000;
        const uint64_t anchor = platform::MonotonicNanos() + periodNs;
        m_periodNs.store(periodNs, std::memory_order_relaxed);
        m_anchorNs.store(anchor, std::memory_order_relaxed);
        m_armings.fetch_add(1, std::memory_order_release);
        m_armed = m_timer.StartPeriodicAt(anchor, periodUs);
        return m_armed;
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> lock(m_armLock);
        m_armed = false;
        m_timer.Stop();
    }
    bool RealTime() const { return m_realTime.load(std::memory_order_relaxed); }
    // timely: the thread asks for the output threads' scheduling (RequestTimelyScheduling).
    // quiet: when given, the timer is moved past the expirations known to do nothing, so that
    // the thread wakes once a tick, at the expiration that works, and counts the quiet ones then.
    // nice: the nice value the thread takes first (before its timely request); Start returns
    // once it has tried.
    bool Start(const char* name, Body body, bool timely = false, QuietExpirations quiet = {},
               std::optional<int> nice = std::nullopt)
    {
        if (m_thread.joinable() || m_timer.Fd() < 0 || !m_stop.IsValid())
            return false;
        m_stop.Reset();
        m_body = std::move(body);
        m_quiet = std::move(quiet);
        m_niceGranted.store(true, std::memory_order_relaxed);
        std::promise<void> tried;
        std::future<void> priorityTried = tried.get_future();
        m_thread = std::thread([this, name, timely, nice, tried = std::move(tried)]() mutable {
            // Named and at its priority before Start returns, so that whoever started it sees both.
            pthread_setname_np(pthread_self(), name);
            if (nice)
                m_niceGranted.store(platform::SetThreadNice(*nice), std::memory_order_relaxed);
            tried.set_value();
            Run(timely);
        });
        priorityTried.wait();
        return true;
    }
    bool NiceGranted() const { return m_niceGranted.load(std::memory_order_relaxed); }
    int Stop()
    {
        if (!m_thread.joinable())
            return -1;
        m_stop.Set();
        m_thread.join();
        return WORKER_EXIT_CODE;
    }

private:
    // The expirations due by now since the arming, on the schedule anchor + k x period; the
    // thread's own count restarts at a new arming.
    uint64_t ExpirationsDue()
    {
        const uint64_t armings = m_armings.load(std::memory_order_acquire);
        if (armings != m_seenArmings) {
            m_seenArmings = armings;
            m_counted = 0;
        }
        const uint64_t anchor = m_anchorNs.load(std::memory_order_relaxed);
        const uint64_t periodNs = m_periodNs.load(std::memory_order_relaxed);
        const uint64_t now = platform::MonotonicNanos();
        if (periodNs == 0 || now < anchor)
            return 0;
        const uint64_t due = (now - anchor) / periodNs + 1;
        const uint64_t fresh = due > m_counted ? due - m_counted : 0;
        m_counted = std::max(m_counted, due);
        return fresh;
    }

    // Moves the timer's next expiration past the quiet ones, on the same schedule. The count
    // comes from the clock, not from the timer, so the move loses no expiration.
    void SkipQuietExpirations()
    {
        const uint64_t quiet = m_quiet ? m_quiet() : 0;
        if (quiet == 0)
            return;
        std::lock_guard<std::mutex> lock(m_armLock);
        const uint64_t periodNs = m_periodNs.load(std::memory_order_relaxed);
        if (!m_armed || periodNs == 0)
            return;
        const uint64_t working = m_anchorNs.load(std::memory_order_relaxed) + (m_counted + quiet) * periodNs;
        m_timer.StartPeriodicAt(working, static_cast<uint32_t>(periodNs / 1000));
    }

    static void KeepToCurrentCpu()
    {
        const int cpu = sched_getcpu();
        if (cpu < 0 || cpu >= CPU_SETSIZE)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }

    void Run(bool timely)
    {
        if (timely) {
            const bool realTime = platform::RequestTimelyScheduling().realTime;
            m_realTime.store(realTime, std::memory_order_relaxed);
            // The engine's real-time output thread keeps to the processor of the hand-off: this
            // thread keeps to one, so that the two never chase each other from one to the next
            // (at equal priority the scheduler moves the waker away to run the woken thread).
            if (realTime)
                KeepToCurrentCpu();
        }
        for (;;) {
            pollfd fds[2] = {{m_stop.ReadFd(), POLLIN, 0}, {m_timer.Fd(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((fds[0].revents & POLLIN) != 0 && m_stop.TryConsume())
                return;
            if (m_timer.Consume() == 0)
                continue;
            if (const uint64_t expirations = ExpirationsDue())
                m_body(expirations);
            SkipQuietExpirations();
        }
    }

    platform::MonotonicTimer m_timer;
    platform::LocalEvent m_stop;
    std::thread m_thread;
    Body m_body;
    QuietExpirations m_quiet;
    std::mutex m_armLock;  // an arming, a disarming and a move of the timer, one at a time
    bool m_armed = false;  // under m_armLock
    std::atomic<uint64_t> m_periodNs{0};
    std::atomic<uint64_t> m_anchorNs{0};
    std::atomic<uint64_t> m_armings{0};
    uint64_t m_seenArmings = 0;  // the thread's own
    uint64_t m_counted = 0;      // the thread's own: expirations counted since the arming
    std::atomic<bool> m_realTime{false};
    std::atomic<bool> m_niceGranted{true};
};

}  // namespace

struct ConsoleWorkerThreads::Threads {
    platform::WorkerThread displayRefresh;
    platform::WorkerThread audioMeter;
    TimerWorker playbackClock;
    TimerWorker statusClock;
    platform::WorkerThread midiOut;
    platform::WorkerThread oscSend;
    platform::WorkerThread macroRunner;
};

namespace {

// A clock thread held up for longer than this does not catch up on the missed events.
constexpr uint64_t MAX_CATCH_UP_EVENTS = 200;
// Two ticks never hand their frames to the engine closer together than this. The link holds one
// frame of levels and SENDDMX is an auto-reset event: a second frame handed over before the
// engine's output thread has taken the first would overwrite it, and the two sets would wake
// the thread once, so one frame would never become a packet. After a late wake the missed
// events therefore run no faster than this apart (twice the speed of the clock at its fastest
// tick, so the clock still catches up).
constexpr uint64_t MIN_FRAME_HANDOVER_NS = 5'000'000;
constexpr int MACRO_TEXT_LIMIT = 255;
constexpr uint32_t METER_LEVEL_MESSAGE = 1026;

}  // namespace

ConsoleWorkerThreads::ConsoleWorkerThreads(PlaybackClock& clock, WorkerServices services)
    : m_clock(clock), m_services(services), m_threads(std::make_unique<Threads>())
{
}

ConsoleWorkerThreads::~ConsoleWorkerThreads()
{
    Stop();
}

// Start and Stop write the journal on the owner's thread; the workers never touch it.
void ConsoleWorkerThreads::Log(const std::string& line)
{
    m_journal.push_back(line);
}

std::vector<std::string> ConsoleWorkerThreads::Journal() const
{
    return m_journal;
}

bool ConsoleWorkerThreads::Start()
{
    if (m_running)
        return true;
    Threads& t = *m_threads;
    m_running = true;
    int place = 0;
    const auto refused = [&] { return ++place == m_refusedPlace; };
    const std::optional<WorkerPriorities>& priorities = m_services.priorities;
    const auto nice = [&](int WorkerPriorities::*group) {
        return priorities ? std::optional<int>((*priorities).*group) : std::nullopt;
    };
    const auto start = [&](platform::WorkerThread& thread, const char* name, void (ConsoleWorkerThreads::*body)(),
                           int WorkerPriorities::*group) {
        if (refused() || !thread.Start(
                             name, [this, body] { (this->*body)(); }, WORKER_EXIT_CODE, nice(group)))
            return false;
        Log(std::string("created ") + name);
        return true;
    };
    bool ok = start(t.displayRefresh, "DisplayRefresh", &ConsoleWorkerThreads::DisplayRefreshBody,
                    &WorkerPriorities::displayAudioClock) &&
              start(t.audioMeter, "AudioMeter", &ConsoleWorkerThreads::AudioMeterBody,
                    &WorkerPriorities::displayAudioClock) &&
              !refused() &&
              t.playbackClock.Start(
                  "PlaybackClock", [this](uint64_t events) { PlaybackClockBody(events); }, true,
                  [this] { return m_clock.QuietClockEvents(); }, nice(&WorkerPriorities::displayAudioClock));
    if (ok) {
        Log("created PlaybackClock");
        m_clock.SetEventsToWake(&t.displayRefresh.WakeEvent(), &t.audioMeter.WakeEvent());
        m_clock.tickDivider.counter.store(m_clock.tickDivider.reload.load());
        m_clock.audioDivider.counter.store(m_clock.audioDivider.reload.load());
        m_clockStartNanos = platform::MonotonicNanos();
        ok = t.playbackClock.Arm(CLOCK_PERIOD_US) && t.statusClock.Arm(STATUS_PERIOD_US);
        if (ok)
            Log("clock started");
    }
    ok = ok && !refused() &&
         t.statusClock.Start(
             "StatusClock", [this](uint64_t) { StatusClockBody(); }, false, {}, nice(&WorkerPriorities::statusMacro));
    if (ok)
        Log("created StatusClock");
    ok = ok && start(t.midiOut, "MidiOut", &ConsoleWorkerThreads::MidiOutBody, &WorkerPriorities::midiOutOsc) &&
         start(t.oscSend, "OscSend", &ConsoleWorkerThreads::OscSendBody, &WorkerPriorities::midiOutOsc);
    if (ok) {
        m_clock.Transport().SetSignals(&t.midiOut.WakeEvent(), &t.oscSend.WakeEvent(), &t.macroRunner.WakeEvent());
        // Feedback queued while no thread was there to wake (a GO before the start) goes out now.
        if (m_clock.Transport().MidiFeedback().Pending())
            t.midiOut.WakeEvent().Set();
    }
    if (ok && m_macroCalls.stopping)
        m_macroCalls.stopping(m_macroCalls.context, false);
    ok = ok &&
         start(t.macroRunner, "MacroRunner", &ConsoleWorkerThreads::MacroRunnerBody, &WorkerPriorities::statusMacro);
    if (!ok) {
        Stop();
        return false;
    }
    if (priorities && !PrioritiesGranted())
        SayPrioritiesBestEffort();
    return true;
}

bool ConsoleWorkerThreads::PrioritiesGranted() const
{
    const Threads& t = *m_threads;
    return t.displayRefresh.NiceGranted() && t.audioMeter.NiceGranted() && t.playbackClock.NiceGranted() &&
           t.statusClock.NiceGranted() && t.midiOut.NiceGranted() && t.oscSend.NiceGranted() &&
           t.macroRunner.NiceGranted();
}

void ConsoleWorkerThreads::SayPrioritiesBestEffort()
{
    Log("priorities best effort");
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fprintf(stderr, "Brevantor: the system refuses the worker threads' priorities: their timing is best "
                             "effort\n");
}

bool ConsoleWorkerThreads::ClockRealTime() const
{
    return m_threads->playbackClock.RealTime();
}

void ConsoleWorkerThreads::Stop()
{
    if (!m_running)
        return;
    Threads& t = *m_threads;
    // A macro line waiting in the runner ends now, not when its wait would have.
    if (m_macroCalls.stopping)
        m_macroCalls.stopping(m_macroCalls.context, true);
    t.playbackClock.Disarm();
    t.statusClock.Disarm();
    Log("clock stopped");
    const auto stop = [&](auto& thread, const char* name) {
        const int code = thread.Stop();
        if (code >= 0)
            Log(std::string("stopped ") + name + " " + std::to_string(code));
    };
    stop(t.playbackClock, "PlaybackClock");
    m_lastTickNanos = 0;  // the next start hands its first frame at once
    stop(t.audioMeter, "AudioMeter");
    m_clock.SetEventsToWake(nullptr, nullptr);
    stop(t.displayRefresh, "DisplayRefresh");
    stop(t.statusClock, "StatusClock");
    m_statusShown.valid = false;
    stop(t.midiOut, "MidiOut");
    stop(t.oscSend, "OscSend");
    stop(t.macroRunner, "MacroRunner");
    m_clock.Transport().SetSignals(nullptr, nullptr, nullptr);
    m_running = false;
}

// Every 10 ms expiration is one clock event; a thread that was held up runs the events it
// missed, up to two seconds of them, each at least MIN_FRAME_HANDOVER_NS after the last tick.
void ConsoleWorkerThreads::PlaybackClockBody(uint64_t events)
{
    clockEvents.fetch_add(events, std::memory_order_relaxed);
    if (events > MAX_CATCH_UP_EVENTS) {
        clockEventsDropped.fetch_add(events - MAX_CATCH_UP_EVENTS, std::memory_order_relaxed);
        events = MAX_CATCH_UP_EVENTS;
    }
    for (uint64_t i = 0; i < events; ++i) {
        if (m_lastTickNanos != 0) {
            const uint64_t earliest = m_lastTickNanos + MIN_FRAME_HANDOVER_NS;
            if (platform::MonotonicNanos() < earliest) {
                const timespec at{static_cast<time_t>(earliest / 1'000'000'000),
                                  static_cast<long>(earliest % 1'000'000'000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                }
                handOversHeldBack.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (m_clock.OnClockEvent())
            m_lastTickNanos = platform::MonotonicNanos();
    }
}

// Drawing happens on the user-interface thread: one refresh is posted at a time, so a slow
// interface sees the latest state once instead of a queue of stale refreshes.
void ConsoleWorkerThreads::DisplayRefreshBody()
{
    if (DisplayRefreshHook hook = m_refreshHook.load(std::memory_order_acquire))
        hook();
    const ConsoleWindow mainDialog = m_clock.MainDialog();
    if (!mainDialog || m_refreshPending.exchange(true, std::memory_order_acq_rel))
        return;
    const int32_t reason = m_clock.displayRefreshReason.load(std::memory_order_relaxed);
    if (PostConsoleMessage(mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_DISPLAY, reason))
        refreshesPosted.fetch_add(1, std::memory_order_relaxed);
    else
        m_refreshPending.store(false, std::memory_order_release);
}

int32_t ConsoleWorkerThreads::TakeDisplayRefresh()
{
    m_refreshPending.store(false, std::memory_order_release);
    return m_clock.displayRefreshReason.load(std::memory_order_relaxed);
}

void ConsoleWorkerThreads::AudioMeterBody()
{
    if (!m_services.readAudioPeak)
        return;
    const int32_t setting = m_clock.audioControl.load(std::memory_order_relaxed);
    int32_t source = 0;
    if (setting & AUDIO_SOURCE_RENDER)
        source = AUDIO_SOURCE_RENDER;
    else if (setting & AUDIO_SOURCE_CAPTURE)
        source = AUDIO_SOURCE_CAPTURE;
    double peak = 0.0;
    if (source == 0 || !m_services.readAudioPeak(m_services.context, source, &peak))
        return;
    const int level = static_cast<int>(std::clamp(peak, 0.0, 1.0) * 100.0);
    if (setting & AUDIO_LEVEL_TO_SUBMASTERS) {
        if (m_services.applyAudioLevelToSubmasters)
            m_services.applyAudioLevelToSubmasters(m_services.context, level);
    } else if (level > m_clock.audioThreshold.load(std::memory_order_relaxed)) {
        const int32_t mode = setting & AUDIO_MODE_MASK;
        if (mode == AUDIO_MODE_STROBE_STRIPS && m_services.stepSoundToLightStrips)
            m_services.stepSoundToLightStrips(m_services.context);
        else if (mode == AUDIO_MODE_SEQUENCE)
            m_clock.Transport().PostCommand({TransportOp::VuSequenceStep, 0.0f, 0, 0});
    }
    PostConsoleMessage(m_clock.MainDialog(), METER_LEVEL_MESSAGE, 0, level);
}

void ConsoleWorkerThreads::SetStatusClockClient(StatusClockClient* client)
{
    m_statusClient.store(client, std::memory_order_seq_cst);
    // The thread may be inside the previous client: it leaves it before this returns.
    while (m_statusClientBusy.load(std::memory_order_seq_cst))
        m_statusClientBusy.wait(true, std::memory_order_seq_cst);
}

void ConsoleWorkerThreads::StatusClockBody()
{
    // The status line's own work of the period (flashes, clock texts, AutoRun check), drawing nothing.
    bool pictureChanged = false;
    m_statusClientBusy.store(true, std::memory_order_seq_cst);
    if (StatusClockClient* client = m_statusClient.load(std::memory_order_seq_cst))
        pictureChanged = client->OnStatusClock();
    m_statusClientBusy.store(false, std::memory_order_seq_cst);
    m_statusClientBusy.notify_all();

    const ConsoleWindow line = m_statusLine.load(std::memory_order_acquire);
    const std::atomic<uint64_t>* wordSource = m_statusWord.load(std::memory_order_acquire);
    const StatusShown now{line, wordSource ? wordSource->load(std::memory_order_relaxed) : 0, true};
    if (!pictureChanged && wordSource && m_statusShown.valid && now.line == m_statusShown.line &&
        now.word == m_statusShown.word) {
        statusRedrawsUnneeded.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_statusShown = now;
    if (!PostConsoleMessage(line, WM_CONSOLE_COMMAND, CONSOLE_CMD_DRAW_STATUS, 0))
        m_statusShown.valid = false;
}

void ConsoleWorkerThreads::MidiOutBody()
{
    MidiFeedbackQueue queue;
    if (!m_clock.Transport().MidiFeedback().Take(queue))
        return;
    if ((m_clock.Transport().midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) !=
        MIDI_STATUS_FEEDBACK)
        return;
    const MidiEngineSender sender = m_midiSender.load(std::memory_order_acquire);
    const ConsoleWindow engine = m_midiEngine.load(std::memory_order_acquire);
    for (int i = 0; i < queue.count; ++i) {
        const MidiShortMessage& m = queue.messages[i];
        const uint32_t packed = PackMidiShort(m.status, m.data1, m.data2);
        const bool posted =
            sender ? sender(packed) : PostConsoleMessage(engine, WM_MIDI_ENGINE, MIDICMD_SEND_SHORT, packed);
        if (posted)
            midiMessagesPosted.fetch_add(1, std::memory_order_relaxed);
    }
}

void ConsoleWorkerThreads::OscSendBody()
{
    OscSendQueue queue;
    if (!m_clock.Transport().OscFeedback().Take(queue))
        return;
    for (int i = 0; i < queue.count; ++i) {
        const int length = OscPacketLength(queue.entries[i].bytes);
        if (length < 1 || length > OSC_PACKET_BYTES || !m_services.sendOscPacket)
            continue;
        if (m_services.sendOscPacket(m_services.context, queue.entries[i].bytes, length)) {
            oscPacketsSent.fetch_add(1, std::memory_order_relaxed);
            m_clock.Transport().Views().statusFlashes.Flash(STATUS_NET_OUT);
        }
    }
}

// Runs the pending macro line by line. Its lines with a window side are handed to the
// user-interface thread by the line runner, never run here beside it. A macro deleted or disabled
// meanwhile (its state no longer the one this thread set) keeps the state it was given.
void ConsoleWorkerThreads::MacroRunnerBody()
{
    CueTransport& transport = m_clock.Transport();
    MacroRecord* macro = transport.pendingMacro.load(std::memory_order_acquire);
    if (!macro)
        return;
    if (!ChangeMacroState(*macro, MACRO_READY, MACRO_RUNNING)) {
        transport.pendingMacro.store(nullptr, std::memory_order_release);
        return;
    }
    const auto runLine = m_macroCalls.runLine ? m_macroCalls.runLine : m_services.runMacroLine;
    void* const context = m_macroCalls.runLine ? m_macroCalls.context : m_services.context;
    transport.Views().macroLamp.store(1, std::memory_order_relaxed);
    transport.Views().headerRedraws.fetch_add(1, std::memory_order_relaxed);
    if (m_macroCalls.runChanged)
        m_macroCalls.runChanged(m_macroCalls.context, macro, true);
    char text[MACRO_TEXT_LIMIT + 5] = {};
    if (m_macroCalls.takeText) {
        if (!m_macroCalls.takeText(m_macroCalls.context, macro, text, MACRO_TEXT_LIMIT))
            text[0] = '\0';
    } else {
        std::memcpy(text, macro->text, MACRO_TEXT_LIMIT);
    }
    char* cursor = text;
    while (*cursor) {
        const size_t length = std::strcspn(cursor, "\r\n");
        if (length == 0) {
            ++cursor;
            continue;
        }
        char* line = cursor;
        cursor += length;
        if (*cursor)
            *cursor++ = '\0';
        if (line[0] != '#')
            break;
        if (runLine)
            runLine(context, line + 1, transport);
    }
    ChangeMacroState(*macro, MACRO_RUNNING, MACRO_READY);
    transport.Views().macroLamp.store(0, std::memory_order_relaxed);
    transport.Views().headerRedraws.fetch_add(1, std::memory_order_relaxed);
    if (m_macroCalls.runChanged)
        m_macroCalls.runChanged(m_macroCalls.context, macro, false);
    transport.pendingMacro.store(nullptr, std::memory_order_release);
}
