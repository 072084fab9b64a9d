/*
 * Starts the MIDI engine as a child process, talks to it and clears up after it. Port lists,
 * listed names and the ready flag lie in a shared block, while commands go as messages to the
 * engine's port. Send gives each command a sequence number and waits for its reply at the console
 * endpoint; Post and PostMidiShortToEngine expect none. StartMidiEngine must have succeeded before
 * ports can be opened, and Release undoes its work both after a failed start and after a stop.
 */
#include "console/setup/MidiEngineLink.h"

#include "console/core/StatusBits.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/core/CueTransport.h"
#include "console/core/MidiPortLines.h"
#include "console/core/UiWait.h"
#include "console/records/ShowRecords.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "platform/InstanceLock.h"
#include "platform/MessagePort.h"
#include "platform/PumpedWait.h"
#include "platform/RuntimeFolder.h"

namespace {

// Kept outside the link because PostMidiShortToEngine is a free function that other threads call
// without a link at hand.
std::atomic<bool> g_engineUp{false};

void ReportBox(const char* kind, const char* text)
{
    std::string line;
    // A line break in the text is written as a backslash and an n, so each box stays one line of
    // output.
    for (const char* p = text; *p; ++p)
        line += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    std::fprintf(stderr, "box:%s:%s\n", kind, line.c_str());
    std::fflush(stderr);
}

}  // namespace

// True as soon as one configured slot carries the name of one listed port. Both counts are clamped
// to their arrays, so a count out of range cannot lead the loops past the end.
bool MidiListedNameMatches(const MidiPortList& ports, int32_t listedCount, const char (*names)[MIDI_LISTED_NAME_BYTES])
{
    const int count = std::clamp(ports.count, 0, MIDI_PORT_SLOTS);
    const int listed = std::clamp(listedCount, 0, MIDI_LISTED_NAMES);
    for (int k = 0; k < count; ++k) {
        const std::string slot(ports.slots[k].deviceName, strnlen(ports.slots[k].deviceName, MIDI_PORT_NAME_BYTES - 1));
        for (int i = 0; i < listed; ++i) {
            // A listed name may fill its whole field without an ending zero, hence the bounded
            // length. Empty names are skipped, or an empty slot would match an empty entry.
            const std::string name(names[i], strnlen(names[i], MIDI_LISTED_NAME_BYTES));
            if (!name.empty() && MidiNamesEqual(slot.c_str(), name.c_str()))
                return true;
        }
    }
    return false;
}

namespace {

bool Succeeded(const MidiCommandReply& reply)
{
    // No answer in time counts the same as the engine's answer 0.
    return reply.answered && reply.result != 0;
}

}  // namespace

void ResetMidiEncoderState(MidiEncoderState& state)
{
    state.selectedRow = 0;
    state.jogReference = 0;
    state.jogArmed = 0;
    for (int i = 0; i < MIDI_ENCODER_STEPS; ++i) {
        state.stepMultiplier[i] = 1;
        state.customStep[i] = 0;
    }
}

bool PostMidiShortToEngine(uint32_t packed)
{
    // Gives up without touching the port until a start has completed, and again as soon as a stop
    // begins.
    if (!g_engineUp.load(std::memory_order_acquire))
        return false;
    // The MIDI-out thread may wait a little for room in the engine's queue; the tick never posts.
    return platform::MessagePort::PostWaiting(
        NOTEPUMP_WND_NAME, {WM_MIDI_ENGINE, MidiEngineWParam(MIDICMD_SEND_SHORT, 0), packed}, MIDI_POST_WAIT_MS);
}

MidiEngineLink::MidiEngineLink() : m_program(platform::ExecutableFolder() + "/" + NOTEPUMP_PROGRAM_NAME)
{
    ResetMidiEncoderState(encoder);
}

MidiEngineLink::~MidiEngineLink()
{
    if (m_block)
        StopMidiEngine();
}

// The transport's word is used when there is a transport, else the link's own, so callers need not
// know which one is current.
std::atomic<int32_t>& MidiEngineLink::Flags()
{
    return m_transport ? m_transport->midiStatusFlags : statusFlags;
}

int32_t MidiEngineLink::StatusFlags() const
{
    return m_transport ? m_transport->midiStatusFlags.load() : statusFlags.load();
}

void MidiEngineLink::ErrorBox(const char* text)
{
    if (m_boxes.errorBox)
        m_boxes.errorBox(text);
    else
        ReportBox("error", text);
}

void MidiEngineLink::Warning(const char* text)
{
    if (m_boxes.startWarnBox)
        m_boxes.startWarnBox(text);
    else
        ReportBox("warn", text);
    // Keeps the warning up for its time while messages are still handled, so other user-interface
    // code can run before this returns.
    WaitPumpingMessages(MIDI_WARNING_MS);
    if (m_boxes.stopWarnBox)
        m_boxes.stopWarnBox();
}

// The order matters: the endpoint opens first because the block carries its handle, and the block
// is filled before the engine is spawned so that the engine finds handle and port lists ready.
bool MidiEngineLink::StartMidiEngine(ConsoleWindow consoleWindow)
{
    if (m_block)
        return false;  // one engine per link: stop the running one first
    MidiConsoleEndpoint& endpoint = ConsoleEndpoint();
    if (!endpoint.Open())
        return false;
    endpoint.RegisterConsoleWindow(consoleWindow);
    if (!m_event.Create(BREVANTOR_MIDI_ENGINE_EVENT_NAME))
        return false;
    if (!m_map.Create(BREVANTOR_MIDI_ENGINE_MAP_BUFFER, MIDI_ENGINE_MAP_SIZE)) {
        m_event.Close();
        return false;
    }
    m_block = m_map.As<MidiEngineSharedBlock>();
    // Ready flag and engine window must read 0 until an engine sets them; an old value would pass
    // for a ready engine.
    std::memset(m_block, 0, MIDI_ENGINE_BLOCK_SIZE);
    m_block->consoleWindow = endpoint.Handle();
    m_block->outputPorts = pendingOutputs;
    m_block->inputPorts = pendingInputs;

    if (!m_process.Spawn({m_program}) || !WaitForEngineReady()) {
        // The engine may be running without having become ready; it is killed and waited for, so
        // that it no longer holds its lock when its port is removed.
        if (m_process.IsRunning()) {
            m_process.Kill(SIGKILL);
            m_process.Wait(MIDI_ENGINE_QUIT_TIMEOUT_MS);
        }
        RemoveDeadEnginesPort();
        Release();
        return false;
    }
    // Set last, when the block is filled and the engine is ready: from here on other threads may
    // post.
    g_engineUp.store(true, std::memory_order_release);
    midiAvailable.store(true);
    return true;
}

// The ready event, or the engine's end: an engine that dies before or just after it signals
// fails the start at once instead of after the whole wait. Ready means the event came, the
// ready flag is set and the engine still runs.
bool MidiEngineLink::WaitForEngineReady()
{
    bool signalled = false;
    platform::WaitPumping(
        MIDI_ENGINE_READY_TIMEOUT_MS,
        [&] {
            // TryConsume takes the signal away, so the result is kept for the check after the
            // wait.
            signalled = m_event.TryConsume();
            return signalled || !m_process.IsRunning();
        },
        1);
    return signalled && m_block->engineReady != 0 && m_process.IsRunning();
}

void MidiEngineLink::Release()
{
    // The flag falls before anything is taken down, and m_block is cleared before the map it
    // points into is closed.
    g_engineUp.store(false, std::memory_order_release);
    midiAvailable.store(false);
    m_block = nullptr;
    m_map.Close();
    m_event.Close();
    m_process = platform::ChildProcess();
}

bool MidiEngineLink::StopMidiEngine()
{
    if (!m_block)
        return false;
    // Lowered before QUIT goes out, so that new short messages are turned away while the engine is
    // ending.
    g_engineUp.store(false, std::memory_order_release);
    Post(MIDICMD_QUIT, 0);
    bool ended = m_process.Wait(0);
    // The descriptor wait keeps the user interface alive, and the second Wait(0) then picks up the
    // end of the process.
    if (!ended && m_process.Fd() >= 0) {
        platform::WaitFdPumping(m_process.Fd(), MIDI_ENGINE_QUIT_TIMEOUT_MS);
        ended = m_process.Wait(0);
    }
    if (!ended && m_process.Pid() > 0) {
        // The engine did not end on QUIT: stopped by the pid we started it with.
        m_process.Kill(SIGKILL);
        m_process.Wait(-1);
    }
    RemoveDeadEnginesPort();
    Release();
    return true;
}

// An engine killed without a word (by a person, or during its start) leaves its port behind;
// once no engine holds the lock, the port is nobody's.
void MidiEngineLink::RemoveDeadEnginesPort()
{
    // A held lock means that an engine is alive and the port is in use.
    if (platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK))
        return;
    const std::string port = platform::ObjectPath(NOTEPUMP_WND_NAME, ".port");
    if (!port.empty())
        unlink(port.c_str());
}

// Belongs before StartMidiEngine: the start zeroes the block that still names the dead console,
// and the link's own running engine would be found by the same lock. True means that no engine
// holds the lock any more.
bool MidiEngineLink::KillStaleMidiEngine()
{
    const pid_t pid = platform::InstanceLock::HolderPid(NOTEPUMP_INSTANCE_LOCK);
    // Without a holder's pid there is nothing to stop; the result then depends on the lock alone.
    if (pid <= 0)
        return !platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK);
    if (!platform::StopProcessByPid(pid, NOTEPUMP_PROGRAM_NAME, SIGKILL))
        return false;
    // Not our child: its end shows as the lock it drops.
    platform::WaitPumping(MIDI_ENGINE_QUIT_TIMEOUT_MS,
                          [] { return !platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK); });
    if (platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK))
        return false;
    RemoveDeadConsolesPort();
    return true;
}

// The console that started the stale engine died with it: its endpoint's port, named in the
// stale block, goes too, when no thread of that id lives any more.
void MidiEngineLink::RemoveDeadConsolesPort()
{
    platform::SharedMemory stale;
    if (!stale.Open(BREVANTOR_MIDI_ENGINE_MAP_BUFFER, MIDI_ENGINE_BLOCK_SIZE))
        return;
    // Copied out before the map closes, as the pointer leads into it.
    const uint64_t handle = stale.As<MidiEngineSharedBlock>()->consoleWindow;
    stale.Close();
    // Passes over an unset handle, this console's own port and values too large for a thread id.
    if (handle == 0 || handle == ConsoleEndpoint().Handle() || handle > 0x7FFFFFFF)
        return;
    // /proc answers for the id of any living thread, not just for that of a process, so a handle
    // taken from a thread id can be looked up there.
    if (access(("/proc/" + std::to_string(handle)).c_str(), F_OK) == 0)
        return;
    const std::string port = platform::ObjectPath(MidiEndpointPortName(handle), ".port");
    if (!port.empty())
        unlink(port.c_str());
}

// The pending lists are filled even without an engine, and the next start copies them into its
// block. With an engine running they go into the block at once, but no command is sent here.
void MidiEngineLink::LoadMidiPortListsFromShow(const SetupShow& setup)
{
    ParseMidiPortLines(setup.midiOutputPorts, sizeof setup.midiOutputPorts, pendingOutputs);
    ParseMidiPortLines(setup.midiInputPorts, sizeof setup.midiInputPorts, pendingInputs);
    if (m_block) {
        m_block->outputPorts = pendingOutputs;
        m_block->inputPorts = pendingInputs;
    }
    endlessEncoderMode = setup.endlessEncoderMode;
}

MidiCommandReply MidiEngineLink::Send(uint32_t command)
{
    MidiCommandReply reply;
    // The wait for a reply pumps messages, so user-interface code may call Send again in the
    // middle of it. A second command would re-arm the endpoint and the first one's reply would be
    // dropped, so it returns unanswered instead.
    if (!m_block || m_block->engineWindow == 0 || m_commandInFlight)
        return reply;
    m_commandInFlight = true;
    // 0 marks messages without a reply, so the counter goes from 0xFFFFFFFF to 1.
    if (++m_sequence == 0)
        m_sequence = 1;
    const uint32_t sequence = m_sequence;
    MidiConsoleEndpoint& endpoint = ConsoleEndpoint();
    // Armed before the post: a quick engine could otherwise answer while the endpoint still drops
    // that sequence.
    endpoint.ArmReply(sequence);
    if (platform::MessagePort::PostWaiting(NOTEPUMP_WND_NAME, {WM_MIDI_ENGINE, MidiEngineWParam(command, sequence), 0},
                                           MIDI_POST_WAIT_MS))
        reply.answered = endpoint.WaitReply(sequence, m_commandTimeoutMs, &reply.result);
    m_commandInFlight = false;
    return reply;
}

// Does not look at g_engineUp, because StopMidiEngine posts QUIT after lowering it.
bool MidiEngineLink::Post(uint32_t command, uint32_t lParam)
{
    if (!m_block)
        return false;
    return platform::MessagePort::PostWaiting(NOTEPUMP_WND_NAME, {WM_MIDI_ENGINE, MidiEngineWParam(command, 0), lParam},
                                              MIDI_POST_WAIT_MS);
}

// Returns true even when ports do not open: the outcome lies in the status flags and the boxes.
// Each direction runs on its own, so a failure of the outputs does not keep the inputs from
// opening.
bool MidiEngineLink::OpenMidiPorts(int32_t showMidiMode)
{
    if (!midiAvailable.load() || !m_block)
        return true;
    // Only the two enable bits are taken from the show's mode; the opened and running bits are
    // earned below.
    int32_t flags = showMidiMode & (MIDI_STATUS_OUT_ENABLED | MIDI_STATUS_IN_ENABLED);
    Flags().store(flags);
    Send(MIDICMD_CLOSE_OUTPUTS);
    Send(MIDICMD_CLOSE_INPUTS);
    if (flags & MIDI_STATUS_OUT_ENABLED) {
        // The list command comes first because the names compared next are those the engine has
        // put into the block.
        Send(MIDICMD_LIST_OUTPUTS);
        if (MidiListedNameMatches(m_block->outputPorts, m_block->outputNameCount, m_block->outputNames)) {
            if (Succeeded(Send(MIDICMD_OPEN_OUTPUTS)))
                flags |= MIDI_STATUS_OUTPUTS_OPENED | MIDI_STATUS_OUTPUTS_RUNNING;
            else
                ErrorBox(MIDI_TRANSMIT_ERROR);
        } else {
            Warning(MIDI_NO_OUT_WARNING);
        }
    }
    if (flags & MIDI_STATUS_IN_ENABLED) {
        Send(MIDICMD_LIST_INPUTS);
        if (MidiListedNameMatches(m_block->inputPorts, m_block->inputNameCount, m_block->inputNames)) {
            if (Succeeded(Send(MIDICMD_OPEN_INPUTS))) {
                flags |= MIDI_STATUS_INPUTS_OPENED;
                // The inputs count as opened here even if this second command fails; the flag only
                // records that they are incomplete.
                if (!Succeeded(Send(MIDICMD_INPUTS_COMPLETE)))
                    flags |= MIDI_STATUS_INPUTS_INCOMPLETE;
            } else {
                ErrorBox(MIDI_RECEIVE_ERROR);
            }
        } else {
            Warning(MIDI_NO_IN_WARNING);
        }
    }
    ResetMidiEncoderState(encoder);
    // Each mask has to be present in full; some of its bits alone do not turn the MIDI sign on.
    const bool on =
        ((flags & MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) || ((flags & MIDI_STATUS_INPUT) == MIDI_STATUS_INPUT);
    // One step: the flashes other threads raise meanwhile are not lost.
    uint64_t word = statusWord.load();
    // On a failed exchange word is reloaded, so the new value is built again from what the other
    // thread has just stored.
    while (!statusWord.compare_exchange_weak(word, (word & ~(STATUS_MIDI_ON | STATUS_MIDI_FLASHES)) |
                                                       (on ? uint64_t{STATUS_MIDI_ON} : uint64_t{0}))) {
    }
    // Until this store, readers see the enable bits alone, never a half-finished result.
    Flags().store(flags);
    return true;
}

bool MidiEngineLink::CloseMidiPorts()
{
    if (!midiAvailable.load() || !m_block)
        return true;
    if (m_transport)
        m_transport->ClearManualCrossfade();
    Send(MIDICMD_CLOSE_OUTPUTS);
    Send(MIDICMD_CLOSE_INPUTS);
    ResetMidiEncoderState(encoder);
    // Clears the enable bits as well, so the next OpenMidiPorts has to be given the show's mode
    // again.
    Flags().store(0);
    // One atomic step that leaves the other bits of the status word as other threads set them.
    statusWord.fetch_and(~(STATUS_MIDI_ON | STATUS_MIDI_FLASHES));
    return true;
}
