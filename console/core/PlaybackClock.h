#pragma once
// The playback clock and the main dialog's worker threads. A 10 ms periodic timer wakes the
// playback clock thread, which divides it by the TickDivider and runs one playback tick: the
// fades, the device activities, the movers, the output frame for the engine, the sequence
// recorder, then a display refresh. Six more threads serve the display refresh, the audio meter,
// the status line, MIDI feedback, OSC feedback and the macro runner, each waiting on its own
// event and ended by a queued stop request (exit code 32).
//
// Nothing here touches a window: what must be drawn or done on the user-interface thread is
// posted to it (CONSOLE_CMD_REFRESH_DISPLAY, CONSOLE_CMD_DRAW_STATUS, CONSOLE_CMD_RUN_TRANSPORT).
// The main dialog owns one PlaybackClock and one ConsoleWorkerThreads; tests and the headless
// runner own them without any window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/core/CueTransport.h"
#include "console/core/FrameHandoff.h"

// A divider of the 10 ms clock: {counter, reload}. The speed fader writes the reload from its
// table, so a tick comes every reload x 10 ms.
struct TickDivider {
    std::atomic<uint8_t> counter{10};
    std::atomic<uint8_t> reload{10};
};
inline constexpr uint8_t DEFAULT_TICK_RELOAD = 10;
inline constexpr int CLOCK_PERIOD_US = 10000;
inline constexpr int STATUS_PERIOD_US = 200000;

// Counts one clock event; true when the divider fires (at the reload-th event after a reload).
bool CountTickDivider(TickDivider& divider);
// The speed fader's table of reloads by position 0..20 (position 10 is the default of 10).
inline constexpr int SPEED_FADER_POSITIONS = 21;
inline constexpr uint8_t SPEED_FADER_RELOADS[SPEED_FADER_POSITIONS] = {
    1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100,
};
// The fader's write: the reload of a position (positions outside 0..20 are held at the ends).
void SetTickSpeedPosition(TickDivider& divider, int position);
// The speed fader's position taken at once: the reload first, then the counter, so that the clock
// thread's next event runs a tick and counts on from the new reload.
void WriteTickSpeed(TickDivider& divider, int position);

// Why the views are redrawn.
enum DisplayRefreshReason : int32_t {
    REFRESH_SUSPENDED = 1,  // playback suspended (show change): the views show the busy image
    REFRESH_AFTER_TICK = 2,
};

// Bits of the audio-control setting that the clock and the audio meter read.
inline constexpr int32_t AUDIO_METER_ENABLED = 0x40;  // the audio divider wakes the meter
inline constexpr int32_t AUDIO_LEVEL_TO_SUBMASTERS = 0x10;
inline constexpr int32_t AUDIO_MODE_MASK = 0xC;
inline constexpr int32_t AUDIO_MODE_STROBE_STRIPS = 0x4;  // sound-to-light strips take a step
inline constexpr int32_t AUDIO_MODE_SEQUENCE = 0x8;       // the cue sequence takes a step
inline constexpr int32_t AUDIO_SOURCE_RENDER = 0x10000;
inline constexpr int32_t AUDIO_SOURCE_CAPTURE = 0x20000;

// The per-tick work of the masters, effects and sequence recorder, which belong to other parts
// of the console; every member may be null.
struct PlaybackTickHooks {
    void* context = nullptr;
    void (*submasterStrips)(void* context) = nullptr;  // the 16 strips' per-tick work
    void (*effectTestRun)(void* context) = nullptr;    // the effect editor's test run
    void (*recorderClock)(void* context) = nullptr;    // one tick of the recorder's clock
    void (*tickStarted)(void* context) = nullptr;      // measuring only (benchmarks)
};

// What the worker threads reach of the neighbouring parts; every member may be null.
// The nice values the worker threads take, by their priority group.
struct WorkerPriorities {
    int displayAudioClock = 0;  // display refresh, audio meter, playback clock
    int midiOutOsc = 0;         // MIDI out, OSC send
    int statusMacro = 0;        // status clock, macro runner
};

struct WorkerServices {
    void* context = nullptr;
    // Without them the threads keep the nice value of the thread that starts them. Raising a
    // priority needs the system's right; where it is refused the thread keeps its own and the
    // journal (and standard error, once a process) says the priorities are best effort.
    std::optional<WorkerPriorities> priorities;
    // Peak of the default render (source AUDIO_SOURCE_RENDER) or capture endpoint, 0.0..1.0;
    // false when there is no meter or the read failed.
    bool (*readAudioPeak)(void* context, int32_t source, double* peak) = nullptr;
    void (*applyAudioLevelToSubmasters)(void* context, int level) = nullptr;
    void (*stepSoundToLightStrips)(void* context) = nullptr;
    // Sends one built OSC packet; true when it went out.
    bool (*sendOscPacket)(void* context, const uint8_t* packet, int length) = nullptr;
    // Runs one macro line (the text after '#').
    void (*runMacroLine)(void* context, const char* line, CueTransport& transport) = nullptr;
};

class PlaybackClock {
public:
    explicit PlaybackClock(CueTransport& transport);
    PlaybackClock(const PlaybackClock&) = delete;
    PlaybackClock& operator=(const PlaybackClock&) = delete;

    CueTransport& Transport() { return m_transport; }

    // One playback tick, in the designed order. Takes the time it runs for: tests call it by hand.
    void RunPlaybackTick();
    // One 10 ms clock event: the tick divider, and the audio divider when the meter is on.
    // True when a tick ran.
    bool OnClockEvent();
    // How many of the coming clock events will do nothing but count down the dividers, so that
    // the clock thread may sleep through them. At most DEFAULT_TICK_RELOAD - 1: a speed change
    // made meanwhile (the fader sets the counter to 1) takes effect within a default tick.
    uint64_t QuietClockEvents() const;

    TickDivider tickDivider;
    TickDivider audioDivider;
    std::atomic<int32_t> displayRefreshReason{0};
    std::atomic<int32_t> audioControl{0};    // the show's audio-control setting
    std::atomic<int32_t> audioThreshold{0};  // percent the level must pass
    std::atomic<int32_t> moverPadState{0};   // MoverPadState
    std::atomic<VirtualSeqRecord*> recordingSequence{nullptr};
    std::atomic<uint64_t> ticksRun{0};
    std::atomic<uint64_t> ticksSkipped{0};  // while a show change was in progress
    // Ticks after which nothing the views draw had changed: no display refresh was signalled.
    std::atomic<uint64_t> refreshesUnneeded{0};
    PlaybackTickHooks hooks;
    // While set the tick steps the effect editor's preview (its hook); a show change clears it.
    std::atomic<int32_t> effectTestRunOn{0};

    // Set by the worker threads while they run (null: nobody to wake).
    void SetEventsToWake(platform::LocalEvent* displayRefresh, platform::LocalEvent* audioMeter);
    void SetMainDialog(ConsoleWindow mainDialog) { m_mainDialog.store(mainDialog, std::memory_order_release); }
    ConsoleWindow MainDialog() const { return m_mainDialog.load(std::memory_order_acquire); }

    // Where the tick's output frame goes: the engine link or a test attaches its sink here.
    FrameHandoff& FrameOutput() { return m_frameOutput; }

private:
    // What the views draw after a tick: the transport, the cue numbers, the view marks, the
    // levels and the output frame. A tick that changed none of it needs no refresh.
    struct DisplayStamp {
        static constexpr int VALUES = 24;
        int32_t values[VALUES];
        uint8_t levels[CONSOLE_CHANNELS];
        uint8_t frame[DMX_FRAME_OUTPUTS];
        // The channel grid draws the selection, the touched marks and the owners from them.
        int32_t channelFlags[CONSOLE_CHANNELS];
    };
    void SignalDisplayRefresh(int32_t reason);
    // True when the views would draw something else than at the last signalled refresh.
    bool DisplayChanged();
    void RecordVirtualSequenceFrame();

    CueTransport& m_transport;
    FrameHandoff m_frameOutput;
    std::atomic<platform::LocalEvent*> m_displayRefreshEvent{nullptr};
    std::atomic<platform::LocalEvent*> m_audioMeterEvent{nullptr};
    std::atomic<ConsoleWindow> m_mainDialog{nullptr};
    DisplayStamp m_shownStamp{};                 // the ticking thread's own
    std::atomic<bool> m_shownStampValid{false};  // cleared when the refresh thread changes
};

// The status line's work on the status clock thread, each period; it draws nothing there.
class StatusClockClient {
public:
    // True when the line's picture (its texts) changed and must be drawn again.
    virtual bool OnStatusClock() = 0;

protected:
    ~StatusClockClient() = default;
};

// The seven worker threads and the two clocks of the main dialog.
class ConsoleWorkerThreads {
public:
    ConsoleWorkerThreads(PlaybackClock& clock, WorkerServices services = {});
    ~ConsoleWorkerThreads();
    ConsoleWorkerThreads(const ConsoleWorkerThreads&) = delete;
    ConsoleWorkerThreads& operator=(const ConsoleWorkerThreads&) = delete;

    // Creates the threads in the order display refresh, audio meter, playback clock, the 10 ms
    // and 200 ms clocks, status clock, MIDI out, OSC send, macro runner. The playback clock and
    // status clock threads wait on their clocks themselves. False (and everything started
    // stopped again) when one cannot be made.
    bool Start();
    // The thread at this place of the creation order (1: display refresh ... 7: macro runner) is
    // refused at the next starts, as when the system can make no more threads; 0: none (tests).
    void RefuseThreadAt(int place) { m_refusedPlace = place; }
    // Stops the clocks, then ends playback clock, audio meter, display refresh, status clock,
    // MIDI out, OSC send and macro runner, in that order, each returning 32.
    void Stop();
    bool Running() const { return m_running; }

    // Windows posted to (null: not posted): the status line and the MIDI engine.
    void SetStatusLine(ConsoleWindow statusLine) { m_statusLine.store(statusLine, std::memory_order_release); }
    // The status word the line shows (null: none known). With one, the status clock posts a
    // redraw only when the word, the network activity or the line changed since its last post;
    // without, at every period.
    void SetStatusWord(const std::atomic<uint64_t>* word) { m_statusWord.store(word, std::memory_order_release); }
    // What the status clock runs each period before it decides to post (null: nothing). Returns
    // once the thread no longer runs the client set before, which may then go.
    void SetStatusClockClient(StatusClockClient* client);
    // Where MIDI feedback goes: the sender, when one is set, posts each packed message to the
    // MIDI engine's endpoint; otherwise MIDICMD_SEND_SHORT is posted to the window (tests).
    void SetMidiEngineWindow(ConsoleWindow window) { m_midiEngine.store(window, std::memory_order_release); }
    using MidiEngineSender = bool (*)(uint32_t packed);
    void SetMidiEngineSender(MidiEngineSender sender) { m_midiSender.store(sender, std::memory_order_release); }

    // The user-interface thread, on CONSOLE_CMD_REFRESH_DISPLAY: the reason to draw with, and the
    // next refresh may be posted again.
    int32_t TakeDisplayRefresh();
    // Run by the display refresh thread after each refresh it is woken for, whether or not a
    // redraw is still waiting (null: none): the windows that draw from threads of their own wake
    // them there.
    using DisplayRefreshHook = bool (*)();
    // The nice value the display refresh thread runs at (none: the starter's); the threads that
    // refresh with it take the same.
    std::optional<int> DisplayRefreshNice() const
    {
        return m_services.priorities ? std::optional<int>(m_services.priorities->displayAudioClock) : std::nullopt;
    }
    void SetDisplayRefreshHook(DisplayRefreshHook hook) { m_refreshHook.store(hook, std::memory_order_release); }

    // What the macro runner calls, set by its owner while the threads are stopped (a null runLine:
    // the services' runMacroLine). stopping(true) comes first in Stop(), so that a line waiting in
    // the runner ends at once; stopping(false) before the runner starts again. runChanged follows
    // each run's start (true) and end (false), after the state and the lamp changed.
    struct MacroRunnerCalls {
        void* context = nullptr;
        void (*runLine)(void* context, const char* line, CueTransport& transport) = nullptr;
        void (*runChanged)(void* context, MacroRecord* macro, bool running) = nullptr;
        void (*stopping)(void* context, bool stopping) = nullptr;
    };
    void SetMacroRunner(const MacroRunnerCalls& calls) { m_macroCalls = calls; }

    // "created <name>", "stopped <name> <exit code>", "clock started", "clock stopped", in order.
    std::vector<std::string> Journal() const;
    // The monotonic time (ns) at which the 10 ms clock was started.
    uint64_t ClockStartNanos() const { return m_clockStartNanos; }
    std::atomic<uint64_t> clockEvents{0};
    std::atomic<uint64_t> clockEventsDropped{0};
    // Clock events held back after a late wake, so that two frames are never handed to the
    // engine closer together than the engine can take them.
    std::atomic<uint64_t> handOversHeldBack{0};
    // Whether the playback clock thread runs with real-time priority (set once it has started).
    bool ClockRealTime() const;
    std::atomic<uint64_t> refreshesPosted{0};
    std::atomic<uint64_t> statusRedrawsUnneeded{0};  // periods after which the status line had not changed
    std::atomic<uint64_t> oscPacketsSent{0};
    std::atomic<uint64_t> midiMessagesPosted{0};

private:
    struct Threads;
    void DisplayRefreshBody();
    void AudioMeterBody();
    void PlaybackClockBody(uint64_t events);
    void StatusClockBody();
    void MidiOutBody();
    void OscSendBody();
    void MacroRunnerBody();
    void Log(const std::string& line);
    bool PrioritiesGranted() const;
    void SayPrioritiesBestEffort();

    PlaybackClock& m_clock;
    WorkerServices m_services;
    MacroRunnerCalls m_macroCalls;
    std::unique_ptr<Threads> m_threads;
    std::atomic<bool> m_refreshPending{false};
    std::atomic<DisplayRefreshHook> m_refreshHook{nullptr};
    std::atomic<ConsoleWindow> m_statusLine{nullptr};
    std::atomic<const std::atomic<uint64_t>*> m_statusWord{nullptr};
    // The status clock thread's own: what its last post drew (line, word).
    struct StatusShown {
        ConsoleWindow line = nullptr;
        uint64_t word = 0;
        bool valid = false;
    } m_statusShown;
    std::atomic<StatusClockClient*> m_statusClient{nullptr};
    std::atomic<bool> m_statusClientBusy{false};
    std::atomic<ConsoleWindow> m_midiEngine{nullptr};
    std::atomic<MidiEngineSender> m_midiSender{nullptr};
    uint64_t m_clockStartNanos = 0;
    uint64_t m_lastTickNanos = 0;  // the clock thread's own: when its last tick ran
    bool m_running = false;
    int m_refusedPlace = 0;
    std::vector<std::string> m_journal;
};
