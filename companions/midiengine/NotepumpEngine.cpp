/*
 * Carries out the console's MIDI commands: Command maps each code to an open, close, send, reset,
 * list or count. An open closes its side first, reads the present devices through m_ports, pairs
 * them with the slot names in the shared block, and gives each paired slot its own RtMidi object
 * at the same index. Results go back as return values and as flags, names and counts in the block.
 * Input travels the other way: RtMidi calls MidiInCallback, which packs a short message and posts
 * it to the console.
 */
#include "companions/midiengine/NotepumpEngine.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/MessagePort.h"

namespace midiengine {

namespace {

// Bounds how long one incoming message may hold up RtMidi's thread when the console's queue is
// full.
constexpr int MIDI_IN_POST_WAIT_MS = 20;

// Turns every sounding note off, as a device reset does: All Notes Off on the sixteen channels.
bool SilenceOutput(RtMidiOut& out)
{
    // Each message is a control change on one channel, so channel index 2 gives the bytes 0xB2,
    // 123, 0. The first failed send ends the loop, and the remaining channels get nothing.
    try {
        for (unsigned char channel = 0; channel < 16; ++channel) {
            const unsigned char message[3] = {static_cast<unsigned char>(0xB0 | channel), 123, 0};
            out.sendMessage(message, 3);
        }
        return true;
    } catch (const RtMidiError&) {
        return false;
    }
}

void MidiInCallback(double, std::vector<unsigned char>* message, void* user)
{
    // The pointer is the one handed to setCallback, so the engine must stay alive and at the same
    // address while an input is open.
    auto* engine = static_cast<NotepumpEngine*>(user);
    uint32_t packed = 0;
    if (!message || !PackShortMessage(message->data(), message->size(), &packed))
        return;
    // A short wait for room in the console's queue rather than a lost note.
    platform::MessagePort::PostWaiting(MidiEndpointPortName(engine->ConsoleEndpoint()),
                                       {WM_MIDI_ENGINE, MIDIMSG_SHORT_IN, packed}, MIDI_IN_POST_WAIT_MS);
}

// Finds the RtMidi index of a port by its full name in the object's own view of the ports.
template <class T> int PortIndexByName(T& midi, const std::string& portName)
{
    // Of several ports with the same full name the first wins. An RtMidi error gives the same -1
    // as a name that is not there.
    try {
        const unsigned int count = midi.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            if (midi.getPortName(i) == portName)
                return static_cast<int>(i);
    } catch (const RtMidiError&) {
    }
    return -1;
}

// Step 5 of an open: each slot takes the first free device of its name.
std::array<int, MIDI_PORT_SLOTS> MatchSlots(const MidiPortList& list, int configured,
                                            const std::vector<MidiDevice>& devices)
{
    // An id is an index into devices, and -1 marks a slot without a device. The taken flags keep
    // two slots off one device: slots "A", "A" against devices A, B, A give ids 0 and 2.
    std::array<int, MIDI_PORT_SLOTS> ids{-1, -1, -1, -1};
    std::vector<bool> taken(devices.size(), false);
    for (int k = 0; k < configured; ++k) {
        const std::string name = SlotName(list.slots[k]);
        for (std::size_t id = 0; id < devices.size(); ++id) {
            if (taken[id] || !devices[id].nameRead)
                continue;
            if (MidiNamesEqual(devices[id].productName.c_str(), name.c_str())) {
                ids[k] = static_cast<int>(id);
                taken[id] = true;
                break;
            }
        }
    }
    return ids;
}

// An open that finds more devices than this returns 0 instead of using the first ones; exactly 256
// still passes.
constexpr std::size_t MAX_DEVICES = 256;

}  // namespace

int ClampedPortCount(int32_t count)
{
    return count < 0 ? 0 : (count > MIDI_PORT_SLOTS ? MIDI_PORT_SLOTS : count);
}

std::string SlotName(const MidiPortSlot& slot)
{
    // strnlen is bounded by the field, so a name without a terminator is not read past its end.
    return std::string(slot.deviceName, strnlen(slot.deviceName, MIDI_PORT_NAME_BYTES - 1));
}

bool PackShortMessage(const unsigned char* bytes, std::size_t size, uint32_t* packed)
{
    // The size is tested first, so an empty message never has its first byte read. A first byte
    // below 0x80 is data without a status and is refused.
    if (size < 1 || size > 3 || bytes[0] < 0x80 || bytes[0] == 0xF0)
        return false;
    *packed = bytes[0] | (size > 1 ? bytes[1] << 8 : 0) | (size > 2 ? bytes[2] << 16 : 0);
    return true;
}

NotepumpEngine::~NotepumpEngine() = default;

int NotepumpEngine::OpenMidiOutputs()
{
    CloseMidiOutputs();
    const int configured = ClampedPortCount(m_block->outputPorts.count);
    // Stored ahead of the early returns, because MIDICMD_OUTPUTS_COMPLETE compares it with the
    // opened count.
    m_out.configured = configured;
    if (configured == 0)
        return 0;
    m_out.deviceIds = {-1, -1, -1, -1};
    std::vector<MidiDevice> devices;
    if (!m_ports.Read(MidiSide::Output, devices) || devices.empty() || devices.size() > MAX_DEVICES)
        return 0;
    m_out.deviceIds = MatchSlots(m_block->outputPorts, configured, devices);
    m_out.opened = 0;
    for (int k = 0; k < configured; ++k) {
        if (m_out.deviceIds[k] < 0)
            continue;
        auto out = MakeMidiOut();
        if (!out)
            continue;
        // The device id counts in the list m_ports read, not in this new object's ports, so the
        // index is looked up again by full name.
        const int index = PortIndexByName(*out, devices[m_out.deviceIds[k]].portName);
        if (index < 0)
            continue;
        try {
            out->openPort(static_cast<unsigned int>(index), "out" + std::to_string(k + 1));
        } catch (const RtMidiError&) {
            continue;
        }
        if (!out->isPortOpen())
            continue;
        // The slot takes the object only once its port is open; a failed open drops it and leaves
        // the other slots to go on.
        m_outputs[k] = std::move(out);
        m_block->outputPorts.slots[k].opened = 1;
        ++m_out.opened;
    }
    // A partial open still counts as success: with 3 slots configured and 2 opened, the incomplete
    // flag is 1 and the result is 1.
    m_block->outputsIncomplete = m_out.opened < configured ? 1 : 0;
    return m_out.opened > 0 ? 1 : 0;
}

int NotepumpEngine::OpenMidiInputs()
{
    CloseMidiInputs();
    const int configured = ClampedPortCount(m_block->inputPorts.count);
    m_in.configured = configured;
    if (configured == 0)
        return 0;
    m_in.deviceIds = {-1, -1, -1, -1};
    std::vector<MidiDevice> devices;
    if (!m_ports.Read(MidiSide::Input, devices) || devices.empty() || devices.size() > MAX_DEVICES)
        return 0;
    m_in.deviceIds = MatchSlots(m_block->inputPorts, configured, devices);
    m_in.opened = 0;
    for (int k = 0; k < configured; ++k) {
        if (m_in.deviceIds[k] < 0)
            continue;
        auto in = MakeMidiIn();
        if (!in)
            continue;
        const int index = PortIndexByName(*in, devices[m_in.deviceIds[k]].portName);
        if (index < 0)
            continue;
        try {
            // Set before the port opens, so that the first message already finds the callback.
            in->setCallback(&MidiInCallback, this);
            // Has RtMidi drop system exclusive, timing and active sensing messages before the
            // callback.
            in->ignoreTypes(true, true, true);
            in->openPort(static_cast<unsigned int>(index), "in" + std::to_string(k + 1));
        } catch (const RtMidiError&) {
            continue;
        }
        const bool started = in->isPortOpen();
        // An input that opened but did not start keeps its handle, unflagged, until the next close.
        m_inputs[k] = std::move(in);
        if (!started)
            continue;
        m_block->inputPorts.slots[k].opened = 1;
        ++m_in.opened;
    }
    m_block->inputsIncomplete = m_in.opened < configured ? 1 : 0;
    return m_in.opened > 0 ? 1 : 0;
}

int NotepumpEngine::CloseMidiOutputs()
{
    // Notes are silenced while the port can still send. If that fails, the close stops with 0:
    // this slot and those after it stay open and flagged, and m_out keeps its counts.
    for (int k = 0; k < MIDI_PORT_SLOTS; ++k) {
        if (!m_outputs[k])
            continue;
        if (!SilenceOutput(*m_outputs[k]))
            return 0;
        m_outputs[k]->closePort();
        m_outputs[k].reset();
        m_block->outputPorts.slots[k].opened = 0;
    }
    m_out = Side{};
    return 1;
}

int NotepumpEngine::CloseMidiInputs()
{
    for (int k = 0; k < MIDI_PORT_SLOTS; ++k) {
        if (!m_inputs[k])
            continue;
        // The callback is detached before the port closes and the object is destroyed.
        m_inputs[k]->cancelCallback();
        m_inputs[k]->closePort();
        m_inputs[k].reset();
        m_block->inputPorts.slots[k].opened = 0;
    }
    m_in = Side{};
    return 1;
}

int NotepumpEngine::SendShort(uint32_t packed)
{
    for (int k = 0; k < MIDI_PORT_SLOTS; ++k) {
        if (!m_outputs[k])
            continue;
        // A slot sends on its own channel: the status's kind with channel - 1; a channel outside
        // 1..16 sends nothing from that slot.
        const int32_t channel = m_block->outputPorts.slots[k].midiChannel & 0xFF;
        if (channel < 1 || channel > 16)
            continue;
        // For example, packed 0x7F3C92 on a slot with channel 5 goes out as 0x94, 0x3C, 0x7F: the
        // kind 0x90 is kept and the incoming channel is replaced.
        const uint8_t status = static_cast<uint8_t>((packed & 0xF0) | static_cast<uint32_t>(channel - 1));
        if ((packed & 0xF0) < 0x80 || (packed & 0xF0) == 0xF0)
            continue;  // not a channel message
        const unsigned char bytes[3] = {status, static_cast<unsigned char>((packed >> 8) & 0x7F),
                                        static_cast<unsigned char>((packed >> 16) & 0x7F)};
        // Program change and channel pressure carry one data byte.
        const std::size_t size = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 2 : 3;
        try {
            m_outputs[k]->sendMessage(bytes, size);
        } catch (const RtMidiError&) {
            break;
        }
    }
    return 0;
}

int NotepumpEngine::Reset(MidiSide side)
{
    // Inputs have nothing to silence, so their reset just reports 1. An output that cannot be
    // silenced ends the reset with 0.
    if (side == MidiSide::Output) {
        for (auto& out : m_outputs)
            if (out && !SilenceOutput(*out))
                return 0;
    }
    return 1;
}

int NotepumpEngine::ListInto(MidiSide side)
{
    const bool out = side == MidiSide::Output;
    char(*names)[MIDI_LISTED_NAME_BYTES] = out ? m_block->outputNames : m_block->inputNames;
    // Clearing the whole table removes names of an earlier list and leaves a terminator after each
    // copied name, since a copy fills at most one byte less than its row.
    std::memset(names, 0, MIDI_LISTED_NAMES * MIDI_LISTED_NAME_BYTES);
    int32_t listed = 0;
    std::vector<MidiDevice> devices;
    const bool read = m_ports.Read(side, devices);
    for (std::size_t id = 0; id < devices.size() && id < MIDI_LISTED_NAMES; ++id) {
        // A device whose name cannot be read is listed with an empty name at its own index.
        const std::string& name = devices[id].productName;
        std::memcpy(names[id], name.data(), std::min<std::size_t>(name.size(), MIDI_LISTED_NAME_BYTES - 1));
        ++listed;
    }
    (out ? m_block->outputNameCount : m_block->inputNameCount) = listed;
    // Tells a failed read (0) from a good read that found no devices (1 with a count of 0).
    return read ? 1 : 0;
}

int32_t NotepumpEngine::Command(uint32_t code, uint64_t lParam, bool* handled)
{
    // 0 is also a valid result of known codes, so only this flag shows that a code was unknown.
    if (handled)
        *handled = true;
    switch (code) {
    case MIDICMD_SEND_SHORT:
        return SendShort(static_cast<uint32_t>(lParam));
    case MIDICMD_OPEN_INPUTS:
        return OpenMidiInputs();
    case MIDICMD_OPEN_OUTPUTS:
        return OpenMidiOutputs();
    case MIDICMD_CLOSE_INPUTS:
        return CloseMidiInputs();
    case MIDICMD_CLOSE_OUTPUTS:
        return CloseMidiOutputs();
    case MIDICMD_RESET_INPUTS:
        return Reset(MidiSide::Input);
    case MIDICMD_RESET_OUTPUTS:
        return Reset(MidiSide::Output);
    case MIDICMD_INPUTS_COMPLETE:
        // Before any open both counts are 0, and the answer is 1.
        return m_in.configured == m_in.opened ? 1 : 0;
    case MIDICMD_OUTPUTS_COMPLETE:
        return m_out.configured == m_out.opened ? 1 : 0;
    case MIDICMD_COUNT_DEVICES:
        return m_ports.CountBoth();
    case MIDICMD_COUNT_INPUTS:
        return m_ports.Count(MidiSide::Input);
    case MIDICMD_COUNT_OUTPUTS:
        return m_ports.Count(MidiSide::Output);
    case MIDICMD_LIST_INPUTS:
        return ListInto(MidiSide::Input);
    case MIDICMD_LIST_OUTPUTS:
        return ListInto(MidiSide::Output);
    default:
        if (handled)
            *handled = false;
        return 0;
    }
}

}  // namespace midiengine
