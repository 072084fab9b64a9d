#pragma once
// The chart's receiver: the single MIDI input device connected, found among the MIDI layer's
// inputs less the names the console never counts, and opened by its name under the client
// "Tonepeg". An input's number is only a place in one listing: an excluded port (the system's
// "Midi Through") may stand before the device, so the device is found again by name when opened.
#include "companions/midiengine/MidiDevices.h"

#include <memory>
#include <string>
#include <vector>

namespace tonepeg {

enum class ReceiverStart { Opened, NoDevice, TooManyDevices, OpenFailed };

// The devices the receiver counts: the inputs less MIDI_EXCLUDED_DEVICE_NAMES.
std::vector<midiengine::MidiDevice> CountedInputs(const std::vector<midiengine::MidiDevice>& inputs);
// The box text of a start that did not open ("" for Opened).
const char* ReceiverStartMessage(ReceiverStart start);

// The callback RtMidi calls on its own thread with every message received.
using MidiMessageCallback = void (*)(double, std::vector<unsigned char>*, void*);

class TonepegInput {
public:
    TonepegInput() = default;
    ~TonepegInput();
    TonepegInput(const TonepegInput&) = delete;
    TonepegInput& operator=(const TonepegInput&) = delete;

    // Counts the inputs and, with exactly one, opens it with the callback.
    ReceiverStart Start(MidiMessageCallback callback, void* userData);
    // The port opened (empty before a start that opened).
    const std::string& OpenedPort() const { return m_port; }
    // Stops and closes the input; the callback is not called after it returns.
    void Stop();

private:
    std::unique_ptr<RtMidiIn> m_in;
    std::string m_port;
};

}  // namespace tonepeg
