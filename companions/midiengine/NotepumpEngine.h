#pragma once
// The MIDI engine's commands over the shared block: the devices of both sides, opened by the
// names the console wrote into the block, on the engine's one thread; incoming short messages are
// posted to the console's endpoint from RtMidi's thread.
#include <array>
#include <cstdint>
#include <memory>

#include "companions/midiengine/MidiDevices.h"
#include "companions/midiengine/MidiEngineShared.h"

namespace midiengine {

class NotepumpEngine {
public:
    explicit NotepumpEngine(MidiEngineSharedBlock* block) : m_block(block) {}
    ~NotepumpEngine();
    NotepumpEngine(const NotepumpEngine&) = delete;
    NotepumpEngine& operator=(const NotepumpEngine&) = delete;

    // One command (MidiEngineWindowProc's work): the result the sender gets. handled is false for
    // a code the engine does not know (the sender then gets 0).
    int32_t Command(uint32_t code, uint64_t lParam, bool* handled = nullptr);

    int OpenMidiOutputs();
    int OpenMidiInputs();
    int CloseMidiOutputs();
    int CloseMidiInputs();
    int SendShort(uint32_t packed);

    // The endpoint the input callback posts to, read from the block at each open.
    uint64_t ConsoleEndpoint() const { return m_block->consoleWindow; }

private:
    struct Side {
        int configured = 0;
        int opened = 0;
        std::array<int, MIDI_PORT_SLOTS> deviceIds{-1, -1, -1, -1};
    };
    // Slot k of each side keeps its device at index k.
    std::array<std::unique_ptr<RtMidiOut>, MIDI_PORT_SLOTS> m_outputs;
    std::array<std::unique_ptr<RtMidiIn>, MIDI_PORT_SLOTS> m_inputs;
    Side m_out;
    Side m_in;
    // Lists, counts and opens read the ports through it: one client for the engine's life.
    MidiPortReader m_ports;
    MidiEngineSharedBlock* m_block;

    int ListInto(MidiSide side);
    int Reset(MidiSide side);
};

// The configured count as the engine takes it: below 0 is 0, above 4 is 4.
int ClampedPortCount(int32_t count);
// A slot's name as the engine takes it: at most 39 bytes, cut at the field's end.
std::string SlotName(const MidiPortSlot& slot);

// The input callback's work: a short message (one to three bytes, not a system exclusive) packed,
// else false.
bool PackShortMessage(const unsigned char* bytes, std::size_t size, uint32_t* packed);

}  // namespace midiengine
