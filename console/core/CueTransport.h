#pragma once
// The cue transport: GO, PAUSE, BACK, the sequence steps, the restart, GOTO, NEXT and the manual
// (two-fader) crossfade move the show through its cue list; a starting cue runs its actions;
// the grand-master word sets the grand master, blackout, XoutBO and freeze. The device-cue
// transport moves alongside.
//
// Threads. The operations run on the user-interface thread, and at the end of a fade inside the
// playback tick (the next cue's link and auto-follow). Any other thread (macro runner, audio
// meter, network) posts a TransportCommand instead; the user-interface thread drains them. The
// PlaybackGuard keeps an operation and a tick from ever running at the same moment, so the
// level arrays a crossfade loader writes are never those a tick is reading.
//
// Nothing here draws: what the views show (state cell, transport indicator, cue rows, lamps) is
// kept in TransportViews, and the display refresh after the next tick redraws it.
#include <atomic>
#include <cstdint>

#include "console/core/records/ConsoleMessages.h"
#include "console/core/records/ConsoleStore.h"
#include "console/core/records/LiveOutputState.h"
#include "console/core/records/ShowObject.h"

namespace platform {
class LocalEvent;
}

// Private sub-codes of WM_CONSOLE_COMMAND through which the worker threads ask the
// user-interface thread for what they may not do themselves.
inline constexpr uint32_t CONSOLE_CMD_REFRESH_DISPLAY = 28928;   // lParam: the refresh reason
inline constexpr uint32_t CONSOLE_CMD_DRAW_STATUS = 28929;       // to the status line
inline constexpr uint32_t CONSOLE_CMD_RUN_TRANSPORT = 28930;     // drain the transport commands

// Keeps the playback tick, the transport operations and the show change apart, with one word.
// A tick never waits for a show change: it skips (ShowChangeInProgress). A show change waits for
// the running tick to end. A tick and a transport operation wait for each other, which costs
// microseconds: an operation only loads crossfade tables. A waiting operation enters before the
// next tick, and operations enter one at a time.
class PlaybackGuard {
public:
    // False (nothing entered) while a show change is in progress.
    bool EnterTick();
    void LeaveTick();
    void EnterTransport();
    void LeaveTransport();
    // Sets ShowChangeInProgress and returns once no tick runs; from then on ticks skip until
    // EndShowChange, so the show's tables may be freed and rebuilt.
    void BeginShowChange();
    void EndShowChange();
    bool ShowChangeInProgress() const;
    // True on the thread that holds the tick or a transport operation.
    static bool HeldByThisThread();

private:
    static constexpr uint32_t IN_TICK = 0x1;
    static constexpr uint32_t IN_TRANSPORT = 0x2;
    static constexpr uint32_t SHOW_CHANGE = 0x4;
    static constexpr uint32_t TRANSPORT_WAITER = 0x100;   // counts the operations waiting to enter
    std::atomic<uint32_t> m_word{0};
};

// Holds the transport side of the guard for one operation; nested operations (OnGo inside the
// tick's auto-follow, Go inside OnGo) take nothing more.
class TransportAccess {
public:
    explicit TransportAccess(PlaybackGuard& guard);
    ~TransportAccess();
    TransportAccess(const TransportAccess&) = delete;
    TransportAccess& operator=(const TransportAccess&) = delete;

private:
    PlaybackGuard* m_guard;
};

// MIDI feedback: up to eight short messages for the MIDI-out thread.
struct MidiShortMessage {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};
inline constexpr int MIDI_FEEDBACK_MESSAGES = 8;
struct MidiFeedbackQueue {
    int32_t count;
    MidiShortMessage messages[MIDI_FEEDBACK_MESSAGES];
};
static_assert(sizeof(MidiFeedbackQueue) == 28);

// OSC feedback: up to eight built packets (address, type tags, arguments) for the OSC thread.
inline constexpr int OSC_SEND_ENTRIES = 8;
inline constexpr int OSC_ENTRY_BYTES = 256;
inline constexpr int OSC_PACKET_BYTES = 160;
struct OscSendEntry {
    uint8_t bytes[OSC_ENTRY_BYTES];
};
struct OscSendQueue {
    int32_t count;
    OscSendEntry entries[OSC_SEND_ENTRIES];
};
static_assert(sizeof(OscSendQueue) == 2052);

// A queue handed from the filling threads to one sender thread. The filler appends only while
// the sender is not taking the content, and the sender takes all of it at once into its own
// copy, so a packet is never rewritten while it is being sent. Messages that find the queue
// full are dropped.
template <typename Queue, typename Entry, int Capacity>
class FeedbackMailbox {
public:
    // Appends up to count entries; returns how many found room.
    int Append(const Entry* entries, int count);
    // Moves the content into out and empties the mailbox; false when there was nothing.
    bool Take(Queue& out);
    // True until the sender has taken what was appended.
    bool Pending() const { return m_state.load(std::memory_order_acquire) != FREE; }

private:
    enum : int32_t { FREE, FILLING, FILLED, TAKING };
    std::atomic<int32_t> m_state{FREE};
    Queue m_queue{};
};
using MidiFeedbackMailbox = FeedbackMailbox<MidiFeedbackQueue, MidiShortMessage, MIDI_FEEDBACK_MESSAGES>;
using OscSendMailbox = FeedbackMailbox<OscSendQueue, OscSendEntry, OSC_SEND_ENTRIES>;

// A transport operation asked for by a thread other than the user-interface thread.
enum class TransportOp : int32_t {
    Go,
    Pause,
    Back,
    SequenceForward,
    SequenceBack,
    ResetToFirstCue,
    GoToCue,
    SetNextCue,
    GrandMaster,
    VuSequenceStep,
};
struct TransportCommand {
    TransportOp op;
    float cueNumber;    // GoToCue, SetNextCue
    int16_t time;       // GoToCue, SetNextCue: tenths
    int32_t word;       // GrandMaster
};

// Many posting threads, one draining thread; a full queue drops the command.
class TransportCommandQueue {
public:
    static constexpr uint32_t CAPACITY = 64;
    TransportCommandQueue();
    bool Post(const TransportCommand& command);
    bool Take(TransportCommand& command);

private:
    struct Cell {
        std::atomic<uint32_t> sequence;
        TransportCommand command;
    };
    Cell m_cells[CAPACITY];
    std::atomic<uint32_t> m_enqueue{0};
    std::atomic<uint32_t> m_dequeue{0};
};

// The manual crossfade's fader state.
struct ManualCrossfadeState {
    int32_t direction = 1;        // +1 or -1
    int32_t outPosition = 0;      // 0..127, 127 = out fader at rest
    int32_t inPosition = 0;       // 0..127, 0 = in fader at rest
    int32_t outCaught = 0;
    int32_t inCaught = 0;
    uint8_t outPercentShown = 0;
    uint8_t inPercentShown = 0;
    int32_t phase = 0;            // MANUAL_PHASE_*
};
inline constexpr int32_t MANUAL_PHASE_OUT_ARMED = 0x1;
inline constexpr int32_t MANUAL_PHASE_IN_ARMED = 0x2;
inline constexpr int32_t MANUAL_PHASE_BOTH_ARMED = 0x4;
inline constexpr int32_t MANUAL_PHASE_IN_CONTROL = 0x80;
inline constexpr int MANUAL_OUT_CONTROLLER = 121;
inline constexpr int MANUAL_IN_CONTROLLER = 122;

// What the cue list header, the channel header, the transport indicator and the cue list show.
// Written by the transport (user-interface thread or tick), read when the views redraw.
inline constexpr int CUE_ROWS = 6;
struct TransportViews {
    std::atomic<int32_t> stateCell{0};               // the channel header's transport state
    std::atomic<int32_t> indicatorRunning{0};        // the transport indicator's brush
    std::atomic<int32_t> cueRows[CUE_ROWS]{};        // current - 1, current, next .. next + 3
    std::atomic<float> outgoingCueNumber{0.0f};      // "Cue : %.1f", below 0.1 shows "Cue : "
    std::atomic<int32_t> manualIndicator{0};         // 0 off, 2 arming, 1 armed
    std::atomic<int32_t> macroLamp{0};
    std::atomic<int32_t> blackoutMark{0};
    std::atomic<int32_t> xoutBlackoutMark{0};
    std::atomic<int32_t> freezeMark{0};
    char grandMasterCaption[16] = "";                // "[GM %3d%%]"; user-interface thread only
    std::atomic<int32_t> midiInputMark{0};
    std::atomic<int32_t> midiActivity{0};
    std::atomic<int32_t> networkActivity{0};         // activity count of the status line
    std::atomic<uint32_t> headerRedraws{0};          // counts "redraw the cue list header"
};

// Bits of the main dialog's MIDI state: feedback goes out only with both.
inline constexpr int32_t MIDI_STATE_OUTPUT_ENABLED = 0x1;
inline constexpr int32_t MIDI_STATE_LINK_RUNNING = 0x2;
inline constexpr int32_t MIDI_STATE_READY = MIDI_STATE_OUTPUT_ENABLED | MIDI_STATE_LINK_RUNNING;

// Feedback codes of the network text feedback, one per transport button.
enum NetFeedbackCode : int32_t {
    NETFB_GO = 1,
    NETFB_PAUSE = 2,
    NETFB_BACK = 3,
    NETFB_SEQ_FORWARD = 4,
    NETFB_SEQ_BACK = 5,
    NETFB_RESTART = 6,
    NETFB_GOTO = 7,
    NETFB_NEXT = 8,
};
// MIDI feedback notes of the transport buttons.
enum TransportNote : uint8_t {
    NOTE_GO = 101,
    NOTE_PAUSE = 102,
    NOTE_BACK = 103,
    NOTE_SEQ_FORWARD = 104,
    NOTE_SEQ_BACK = 105,
    NOTE_RESTART = 106,
};

// What the transport reaches of the neighbouring subsystems; every member may be null.
struct TransportServices {
    void* context = nullptr;
    // Network feedback of a button (the network layer sends it when feedback is enabled).
    void (*sendNetworkFeedback)(void* context, int32_t code, float cueNumber, int16_t time) = nullptr;
    // The cue's automatic submaster actions (the submaster panel).
    void (*runCueSubMasterActions)(void* context, const CueRecord& cue) = nullptr;
    // The Seq Restart question; true when the operator accepts.
    bool (*confirmRestart)(void* context) = nullptr;
    // The cue sound after a completed fade.
    void (*playCueSound)(void* context) = nullptr;
};

class CueTransport {
public:
    CueTransport(LiveOutputState& state, ConsoleStore& store);
    CueTransport(const CueTransport&) = delete;
    CueTransport& operator=(const CueTransport&) = delete;

    // The show the transport plays (null: none). Part of a show change: the caller holds the
    // guard's show change around it. Points the output stage at the show's patch and curves.
    void AttachShow(ShowObject* show);
    ShowObject* Show() const { return m_show.load(std::memory_order_acquire); }

    LiveOutputState& Live() { return m_state; }
    ConsoleStore& Store() { return m_store; }
    PlaybackGuard& Guard() { return m_guard; }
    TransportViews& Views() { return m_views; }
    ManualCrossfadeState& Manual() { return m_manual; }
    MidiFeedbackMailbox& MidiFeedback() { return m_midiFeedback; }
    OscSendMailbox& OscFeedback() { return m_oscFeedback; }
    TransportServices& Services() { return m_services; }

    // The events of the sender threads and the macro runner (null while they do not run).
    void SetSignals(platform::LocalEvent* midiOut, platform::LocalEvent* oscSend, platform::LocalEvent* macroRun);
    // Windows told by the transport: the main dialog (commands to drain) and the visible level
    // editor panel (CONSOLE_CMD_REFRESH_EDITOR after an operation).
    void SetWindows(ConsoleWindow mainDialog, ConsoleWindow levelEditor);

    std::atomic<int32_t> midiState{0};               // MIDI_STATE_*
    std::atomic<int32_t> networkFeedbackOn{0};
    std::atomic<MacroRecord*> pendingMacro{nullptr}; // PendingMacro

    // The buttons: feedback first, then the operation. Refused at once during a manual crossfade.
    void OnGo();
    void OnPause();
    void OnBack();
    void OnSequenceForward();
    void OnSequenceBack();
    void OnSequenceRestart();
    void OnGoto(float cueNumber, int16_t time);
    void OnNext(float cueNumber, int16_t time);

    void Go();
    void Pause();
    void Back();
    void StepSequenceBack();
    void StepSequenceForward();
    void ResetToFirstCue();
    void GoToCue(float cueNumber, int16_t time);
    void SetNextCue(float cueNumber, int16_t time);
    // One step forward without a fade (the audio meter's sequence mode).
    void VuSequenceStep();

    void ArmManualCrossfade(int controller, int value);
    void MoveManualCrossfade(int controller, int value);
    void CompleteManualCrossfade();
    // Console command 49: the manual crossfade state back to rest (not while it runs).
    void ResetManualCrossfade();

    void RunCueActions(const CueRecord* cue);
    void ApplyGrandMasterCommand(int32_t word);

    // The tick's ends of a GO and of a BACK fade (inside the tick).
    void CompleteGoFade();
    void CompleteBackFade();

    // Any thread: queues an operation for the user-interface thread and asks it to drain.
    bool PostCommand(const TransportCommand& command);
    // User-interface thread: runs every queued operation; returns how many ran.
    int DrainCommands();
    void Execute(const TransportCommand& command);

private:
    bool TimeWaitDisabled(const ShowObject& show) const;
    bool ManualCrossfadeRuns() const;
    void PressButton(uint8_t note, int32_t code, void (CueTransport::*operation)());
    void PressCueNumber(float cueNumber, int16_t time, int32_t code,
                        void (*deviceOperation)(ConsoleStore&, ShowObject&, float),
                        void (CueTransport::*operation)(float, int16_t));
    void SetTransportState(int32_t state);
    void RedrawWith(int32_t state);
    void ShowRunning(bool running);
    void SendEditorRefresh();
    void SetCueRows(const ShowObject& show);
    void ShowOutgoingCue(const ShowObject& show);
    void ClearTouched();
    void QueueButtonFeedback(uint8_t note, int32_t code, float cueNumber = 0.0f, int16_t time = 0);
    void QueueMidi(const MidiShortMessage* messages, int count);
    void HandMacroLink(ShowObject& show);
    void MoveToNextCue(ShowObject& show, bool followLink);
    void LoadPairAndManual(ShowObject& show);
    void LoadPairAfterFade(ShowObject& show);

    LiveOutputState& m_state;
    ConsoleStore& m_store;
    std::atomic<ShowObject*> m_show{nullptr};
    PlaybackGuard m_guard;
    TransportViews m_views;
    ManualCrossfadeState m_manual;
    MidiFeedbackMailbox m_midiFeedback;
    OscSendMailbox m_oscFeedback;
    TransportCommandQueue m_commands;
    TransportServices m_services;
    // Set while the threads start and stop, read by a tick's auto-follow on the clock thread.
    std::atomic<platform::LocalEvent*> m_midiOutEvent{nullptr};
    std::atomic<platform::LocalEvent*> m_oscSendEvent{nullptr};
    std::atomic<platform::LocalEvent*> m_macroRunEvent{nullptr};
    std::atomic<ConsoleWindow> m_mainDialog{nullptr};
    std::atomic<ConsoleWindow> m_levelEditor{nullptr};
};

// The index after index in a list of count entries, -1 after the last; from none (-1) the list
// starts again at its first entry.
int32_t CueIndexAfter(int32_t index, int32_t count);
// The first cue whose number equals number (float equality), or -1.
int32_t FindCueByNumber(const ShowObject& show, float number);
