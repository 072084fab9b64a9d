#pragma once
// The console's side of the link to its MIDI engine (Notepump): the engine's start and stop, the
// ports the show names, and the MIDI state the main dialog keeps (MidiStatusFlags in the cue
// transport, the status word's MIDI bits, the encoder state).
//
// Commands go from the user-interface thread; each is a request that waits at most
// MIDI_COMMAND_TIMEOUT_MS for its numbered reply while the interface stays alive, and counts as
// failed (result 0) without one. SEND_SHORT and QUIT are posted.
#include "console/core/StatusBits.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "companions/midiengine/MidiEngineShared.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/MidiEncoderState.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

class CueTransport;
struct SetupShow;

inline constexpr int MIDI_ENGINE_READY_TIMEOUT_MS = 3000;
inline constexpr int MIDI_COMMAND_TIMEOUT_MS = 2000;
// How long StopMidiEngine waits after QUIT before it stops the engine by its pid.
inline constexpr int MIDI_ENGINE_QUIT_TIMEOUT_MS = 2000;
inline constexpr int MIDI_WARNING_MS = 700;
// How long a post waits for room in the engine's queue (the system keeps few datagrams per port).
inline constexpr int MIDI_POST_WAIT_MS = 200;

// The status word's MIDI bits: console/core/StatusBits.h.

// The console's texts (Windows-1252).
inline constexpr char MIDI_NO_OUT_WARNING[] = "    NO MIDI OUT !";
inline constexpr char MIDI_NO_IN_WARNING[] = "    NO MIDI IN !";
inline constexpr char MIDI_TRANSMIT_ERROR[] = "\nErreur MIDI Transmit";
inline constexpr char MIDI_RECEIVE_ERROR[] = "\nErreur MIDI Receive";

// How the link shows its boxes: Panelkit's error box and modeless warning once the windows
// exist; until then (and in tools) a line "box:error:<text>" or "box:warn:<text>" on standard
// error, with a newline written as \n.
struct MidiLinkBoxes {
    int (*errorBox)(const char* text) = nullptr;
    int (*startWarnBox)(const char* text) = nullptr;
    int (*stopWarnBox)() = nullptr;
};

struct MidiCommandReply {
    bool answered = false;
    int32_t result = 0;
};

class MidiEngineLink {
public:
    MidiEngineLink();
    ~MidiEngineLink();
    MidiEngineLink(const MidiEngineLink&) = delete;
    MidiEngineLink& operator=(const MidiEngineLink&) = delete;

    // The engine program (full path); by default Notepump beside the running program.
    void SetProgramPath(const std::string& path) { m_program = path; }
    const std::string& ProgramPath() const { return m_program; }
    // Tests: a shorter reply wait.
    void SetCommandTimeoutMs(int ms) { m_commandTimeoutMs = ms; }
    void SetBoxes(const MidiLinkBoxes& boxes) { m_boxes = boxes; }
    // The transport whose MidiStatusFlags, manual crossfade and feedback the link governs.
    void SetTransport(CueTransport* transport) { m_transport = transport; }

    // Creates the event and the block, clears the block's 2480 bytes, opens the console's
    // endpoint (ConsoleEndpoint(), on the calling user-interface thread) with consoleWindow as the
    // window that receives incoming MIDI and writes the endpoint's handle at +8, writes the port
    // lists loaded so far, starts the engine and waits 3000 ms for it; true when the event came,
    // the ready flag is set and the engine still runs. An engine that ends first fails the start
    // at once; a failed start stops its engine and leaves no port of it behind.
    bool StartMidiEngine(ConsoleWindow consoleWindow);
    // QUIT, then the engine's end (stopped by its pid when it has not ended 2 s after), the
    // block and the event released; false when there was nothing to release.
    bool StopMidiEngine();
    // Stops an engine left from an earlier run: the pid its instance lock keeps, checked to be
    // ours and Notepump, never a process found by name. True when none is left.
    bool KillStaleMidiEngine();

    // Both port lists from the show's settings, and the endless-encoder mode.
    void LoadMidiPortListsFromShow(const SetupShow& setup);
    // Opens what the show's MIDI mode asks (nothing while MIDI is not available).
    bool OpenMidiPorts(int32_t showMidiMode);
    bool CloseMidiPorts();

    // One command with its reply; not answered within the timeout, or no engine: not answered.
    MidiCommandReply Send(uint32_t command);
    // Posts one command without a reply (SEND_SHORT, QUIT).
    bool Post(uint32_t command, uint32_t lParam);

    bool Running() const { return m_block != nullptr; }
    MidiEngineSharedBlock* Block() const { return m_block; }
    pid_t EnginePid() const { return m_process.Pid(); }
    int EngineExitCode() { return m_process.ExitCode(); }
    bool EngineAlive() { return m_process.Pid() > 0 && m_process.IsRunning(); }

    // What the main dialog keeps.
    std::atomic<bool> midiAvailable{false};  // MidiAvailable: the engine runs (tests set it)
    std::atomic<uint64_t> statusWord{0};     // the MIDI bits of the main dialog's status word
    std::atomic<int32_t> statusFlags{0};     // MidiStatusFlags when no transport is set
    MidiEncoderState encoder{};
    int32_t endlessEncoderMode = 0;
    // Port lists loaded while no engine runs, written into the block at its start.
    MidiPortList pendingOutputs{};
    MidiPortList pendingInputs{};

    int32_t StatusFlags() const;

private:
    std::atomic<int32_t>& Flags();
    bool WaitForEngineReady();
    void Release();
    void RemoveDeadEnginesPort();
    void RemoveDeadConsolesPort();
    void ErrorBox(const char* text);
    void Warning(const char* text);

    std::string m_program;
    int m_commandTimeoutMs = MIDI_COMMAND_TIMEOUT_MS;
    MidiLinkBoxes m_boxes;
    CueTransport* m_transport = nullptr;
    platform::NamedEvent m_event;
    platform::SharedMemory m_map;
    platform::ChildProcess m_process;
    MidiEngineSharedBlock* m_block = nullptr;
    uint32_t m_sequence = 0;
    bool m_commandInFlight = false;
};

// The MIDI feedback sender the playback clock's MIDI-out thread uses: posts SEND_SHORT to the
// engine's port while a link has a running engine.
bool PostMidiShortToEngine(uint32_t packed);

// True when a configured slot's name (ignoring ASCII case) stands among the listed names. What
// the engine wrote is clamped to the block: the listed count to 0..32, the port count to 0..4,
// every name to its field.
bool MidiListedNameMatches(const MidiPortList& ports, int32_t listedCount, const char (*names)[MIDI_LISTED_NAME_BYTES]);

// Resets the encoder state as opening and closing the ports do.
void ResetMidiEncoderState(MidiEncoderState& state);
