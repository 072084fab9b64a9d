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
#include <functional>

#include "console/core/FeedbackMailbox.h"
#include "console/core/NetFeedbackCode.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/core/TransportCommandQueue.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

namespace platform {
class LocalEvent;
}

// Private sub-codes of WM_CONSOLE_COMMAND through which the worker threads ask the
// user-interface thread for what they may not do themselves.
inline constexpr uint32_t CONSOLE_CMD_REFRESH_DISPLAY = 28928;  // lParam: the refresh reason
inline constexpr uint32_t CONSOLE_CMD_DRAW_STATUS = 28929;      // to the status line
inline constexpr uint32_t CONSOLE_CMD_RUN_TRANSPORT = 28930;    // drain the transport commands

// The grand-master word (TransportCommand::word, ApplyGrandMasterCommand): the low byte says what
// it sets, the next byte the value (a percent for the level, 0 or 1 for the switches).
enum GrandMasterCode : int32_t {
    GRAND_MASTER_LEVEL = 1,
    GRAND_MASTER_BLACKOUT = 2,
    GRAND_MASTER_XOUT_BLACKOUT = 4,
    GRAND_MASTER_FREEZE = 8,
};
// MIDI feedback status bytes (channel 1). The grand master's level goes out as a control change
// on GRAND_MASTER_CONTROLLER when MIDI feedback is on.
inline constexpr uint8_t MIDI_NOTE_ON = 0x90;
inline constexpr uint8_t MIDI_CONTROL_CHANGE = 0xB0;
inline constexpr uint8_t GRAND_MASTER_CONTROLLER = 115;

// The manual crossfade's fader state.
struct ManualCrossfadeState {
    int32_t direction = 1;    // +1 or -1
    int32_t outPosition = 0;  // 0..127, 127 = out fader at rest
    int32_t inPosition = 0;   // 0..127, 0 = in fader at rest
    int32_t outCaught = 0;
    int32_t inCaught = 0;
    uint8_t outPercentShown = 0;
    uint8_t inPercentShown = 0;
    int32_t phase = 0;  // MANUAL_PHASE_*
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
    std::atomic<int32_t> stateCell{0};           // the channel header's transport state
    std::atomic<int32_t> indicatorRunning{0};    // the transport indicator's brush
    std::atomic<int32_t> cueRows[CUE_ROWS]{};    // current - 1, current, next .. next + 3
    DeviceCueRows deviceCueRows;                 // the same six rows of the device-cue list
    std::atomic<int32_t> clickedCueIndex{-1};    // the cue list's double-clicked cue, -1 none
    std::atomic<float> outgoingCueNumber{0.0f};  // "Cue : %.1f", below 0.1 shows "Cue : "
    std::atomic<int32_t> manualIndicator{0};     // 0 off, 2 arming, 1 armed
    std::atomic<int32_t> macroLamp{0};
    std::atomic<int32_t> blackoutMark{0};
    std::atomic<int32_t> xoutBlackoutMark{0};
    std::atomic<int32_t> freezeMark{0};
    char grandMasterCaption[16] = "";        // "[GM %3d%%]"; user-interface thread only
    StatusFlashes statusFlashes;             // the status line's MIDI and network flashes
    std::atomic<uint32_t> headerRedraws{0};  // counts "redraw the cue list header"
};

// MidiStatusFlags, the main dialog's MIDI state byte: MIDI feedback goes out only while
// MIDI_STATUS_OUT_ENABLED and MIDI_STATUS_OUTPUTS_OPENED are both set; incoming messages are
// handled only while MIDI_STATUS_IN_ENABLED and MIDI_STATUS_INPUTS_OPENED are.
inline constexpr int32_t MIDI_STATUS_OUT_ENABLED = 0x01;  // from the show's MIDI mode
inline constexpr int32_t MIDI_STATUS_IN_ENABLED = 0x02;
inline constexpr int32_t MIDI_STATUS_OUTPUTS_OPENED = 0x04;
inline constexpr int32_t MIDI_STATUS_INPUTS_OPENED = 0x08;
inline constexpr int32_t MIDI_STATUS_OUTPUTS_RUNNING = 0x10;    // set together with 0x04
inline constexpr int32_t MIDI_STATUS_INPUTS_INCOMPLETE = 0x20;  // not every listed input opened
inline constexpr int32_t MIDI_STATUS_FEEDBACK = MIDI_STATUS_OUT_ENABLED | MIDI_STATUS_OUTPUTS_OPENED;
inline constexpr int32_t MIDI_STATUS_INPUT = MIDI_STATUS_IN_ENABLED | MIDI_STATUS_INPUTS_OPENED;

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
class CueTransport;

struct TransportServices {
    void* context = nullptr;
    // Network feedback of a button (the network layer sends it when feedback is enabled).
    void (*sendNetworkFeedback)(void* context, CueTransport& transport, int32_t code, float cueNumber,
                                uint16_t time) = nullptr;
    // The cue's automatic submaster actions (the submaster panel).
    void (*runCueSubMasterActions)(void* context, const CueRecord& cue) = nullptr;
    // The Seq Restart question; true when the operator accepts.
    bool (*confirmRestart)(void* context) = nullptr;
    // The cue sound after a completed fade.
    void (*playCueSound)(void* context) = nullptr;
    // An independent's command queued by another thread, run on the user-interface thread (the
    // independents' model, its own context).
    void* independentsContext = nullptr;
    void (*applyIndependentCommand)(void* context, int32_t word) = nullptr;
};

class CueTransport {
public:
    CueTransport(LiveOutputState& state, ConsoleStore& store);
    CueTransport(const CueTransport&) = delete;
    CueTransport& operator=(const CueTransport&) = delete;

    // The show the transport plays (null: none). Part of a show change: the caller holds the
    // guard's show change around it. Points the output stage at the show's patch and curves.
    // Takes the transport side of the guard, so that no reader of the show inside it remains.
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

    std::atomic<int32_t> midiStatusFlags{0};  // MidiStatusFlags: MIDI_STATUS_*
    std::atomic<int32_t> networkFeedbackOn{0};
    std::atomic<MacroRecord*> pendingMacro{nullptr};

    // The buttons: feedback first, then the operation. Refused at once during a manual crossfade.
    void OnGo();
    void OnPause();
    void OnBack();
    void OnSequenceForward();
    void OnSequenceBack();
    void OnSequenceRestart();
    void OnGoto(float cueNumber, uint16_t time);
    void OnNext(float cueNumber, uint16_t time);

    void Go();
    void Pause();
    void Back();
    void StepSequenceBack();
    void StepSequenceForward();
    void ResetToFirstCue();
    void GoToCue(float cueNumber, uint16_t time);
    void SetNextCue(float cueNumber, uint16_t time);
    // One step forward without a fade (the audio meter's sequence mode).
    void VuSequenceStep();
    // The device cues realigned on the cue numbered cueNumber with their own times (Reloc);
    // nothing when no device cue has that number.
    void AlignDeviceCues(float cueNumber);
    // The cue-deletion notice: the device-cue indexes follow the deletion of index deleted.
    void AdjustDeviceCuesAfterDelete(int deleted);
    // The device-cue rows after the move-in-black fade ended in a tick.
    void SetDeviceCueRowsAfterMoveInBlack();

    // A macro handed to the macro runner: it becomes the pending macro and the runner is woken,
    // only when no macro is pending and this one is ready. False when it was dropped.
    bool RequestMacro(MacroRecord* macro);
    // After a cue edit: the current and next cues' crossfade pair loaded again and the cue rows
    // set from the indexes (no fade starts; nothing while a fade runs is changed but the pair).
    void ReloadCuePair();

    void ArmManualCrossfade(int controller, int value);
    void MoveManualCrossfade(int controller, int value);
    void CompleteManualCrossfade();
    // CONSOLE_CMD_MANUAL_XF_OFF: the manual crossfade state back to rest (not while it runs).
    void ResetManualCrossfade();
    // The MIDI ports close: the manual crossfade state, its indicator and its arm bits cleared
    // whether or not it runs (its faders are gone), and the header redrawn.
    void ClearManualCrossfade();

    void RunCueActions(const CueRecord* cue);
    // Any thread: appends OSC packets for the OSC send thread and wakes it; returns how many found
    // room (the mailbox holds eight until the thread takes them).
    int QueueOscEntries(const OscSendEntry* entries, int count);
    void ApplyGrandMasterCommand(int32_t word);

    // The tick's ends of a GO and of a BACK fade (inside the tick).
    void CompleteGoFade();
    void CompleteBackFade();
    // The tick's end of a device-cue fade run while the cues rest: the device cues one on.
    void CompleteDeviceFade();

    // Any thread: queues an operation for the user-interface thread and asks it to drain.
    bool PostCommand(const TransportCommand& command);
    // Any thread: appends MIDI feedback for the MIDI-out thread, wakes it and flashes the status line's
    // MIDI-out mark. The caller checks that a show is open and MIDI feedback is on.
    void QueueMidiFeedback(const MidiShortMessage* messages, int count) { QueueMidi(messages, count); }
    // User-interface thread: runs every queued operation; returns how many ran.
    int DrainCommands();
    void Execute(const TransportCommand& command);
    // Any thread: MIDI feedback of a master for the MIDI-out thread (it is woken).
    void QueueMasterFeedback(const MidiShortMessage* messages, int count) { QueueMidi(messages, count); }

    // User-interface thread: where a queued grand-master word goes instead of
    // ApplyGrandMasterCommand (the grand master panel, which shows it first); null: straight on.
    void SetGrandMasterRoute(std::function<void(int32_t word)> route) { m_grandMasterRoute = std::move(route); }
    // A panel's MIDI feedback note (note-on, channel 1, velocity 64), queued only while a show is
    // open and MIDI feedback is on.
    void QueueFeedbackNote(uint8_t note);

private:
    bool TimeWaitDisabled(const ShowObject& show) const;
    bool ManualCrossfadeRuns() const;
    void PressButton(uint8_t note, int32_t code, void (CueTransport::*operation)());
    void PressCueNumber(float cueNumber, uint16_t time, int32_t code,
                        void (*deviceOperation)(ConsoleStore&, ShowObject&, DeviceCueRows&, float),
                        void (CueTransport::*operation)(float, uint16_t));
    void SetTransportState(int32_t state);
    void RedrawWith(int32_t state);
    void ShowRunning(bool running);
    void SendEditorRefresh();
    void SetCueRows(const ShowObject& show);
    void ShowOutgoingCue(const ShowObject& show);
    void ClearTouched();
    void QueueButtonFeedback(uint8_t note, int32_t code, float cueNumber = 0.0f, uint16_t time = 0);
    void QueueMidi(const MidiShortMessage* messages, int count);
    void HandMacroLink(ShowObject& show);
    void StepSequence(int32_t direction);  // -1 back, +1 forward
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
    std::function<void(int32_t)> m_grandMasterRoute;
};

// The index after index in a list of count entries, -1 after the last; from none (-1) the list
// starts again at its first entry.
int32_t CueIndexAfter(int32_t index, int32_t count);
// The first cue whose number equals number (float equality), or -1.
int32_t FindCueByNumber(const ShowObject& show, float number);
