#pragma once
// The machine's MIDI devices as the engine and the MIDI check see them, over RtMidi.
//
// The sequencer is ALSA's; JACK is taken where ALSA's sequencer is absent, or when
// BREVANTOR_MIDI_API says "jack" (tests run on a dummy JACK server). A device is one port of
// another program: the engine's own ports (its client is named "Notepump") are never devices.
// A device's product name is its port name without the client in front of it and without ALSA's
// client:port numbers behind it, which change from one plug-in to the next.
#include <memory>
#include <string>
#include <vector>

#include <rtmidi/RtMidi.h>

namespace midiengine {

enum class MidiSide { Input, Output };

struct MidiDevice {
    std::string portName;  // as RtMidi names it (finds the port again)
    std::string productName;
    bool nameRead = false;  // false: the system gave no name for it
};

// The API from BREVANTOR_MIDI_API ("alsa", "jack") or, without it, ALSA when its sequencer
// exists, else JACK.
RtMidi::Api ChosenMidiApi();

// The client name of the engine's own ports.
inline constexpr char MIDI_CLIENT_NAME[] = "Notepump";
// The client name of the note chart's input (Tonepeg): its port is never one of the devices either.
inline constexpr char TONEPEG_CLIENT_NAME[] = "Tonepeg";

// "client:port 20:0" -> "port"; "client:port" -> "port"; a name without a client stays.
std::string ProductNameOfPort(const std::string& portName, RtMidi::Api api);
// True for a port of one of our own clients ("Notepump", "Tonepeg", or either as "Name-NN").
bool IsOwnPort(const std::string& portName);

// The devices of one side in the system's order; empty when the API cannot be opened.
std::vector<MidiDevice> ListMidiDevices(MidiSide side);

// A count of devices that could not be read (the system's MIDI could not be opened).
inline constexpr int MIDI_COUNT_FAILED = -1;

// Reads the machine's ports through one client kept from one read to the next, so that reading
// them again makes no new client (a new client on a busy JACK server may fail to open, which a
// fresh client per read turned into "no devices"). The client is made again after a read found
// it gone (the server ended). Reads on one thread.
class MidiPortReader {
public:
    MidiPortReader();
    ~MidiPortReader();
    MidiPortReader(const MidiPortReader&) = delete;
    MidiPortReader& operator=(const MidiPortReader&) = delete;

    // The devices of one side in the system's order (the engine's own ports left out); false,
    // with devices empty, when the system's MIDI could not be read.
    bool Read(MidiSide side, std::vector<MidiDevice>& devices);
    // Without the names in MIDI_EXCLUDED_DEVICE_NAMES; a device whose name cannot be read counts
    // (its name is empty, so it is not one of the excluded). MIDI_COUNT_FAILED when unreadable.
    int Count(MidiSide side);
    // Inputs plus outputs, or MIDI_COUNT_FAILED.
    int CountBoth();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Inputs plus outputs, without every device named in MIDI_EXCLUDED_DEVICE_NAMES; a device whose
// name cannot be read counts (its name is empty, so it is not one of the excluded). 0 when the
// system's MIDI cannot be read.
int CountMidiDevices();
int CountMidiInputs();
int CountMidiOutputs();  // without the excluded names

// An RtMidi object of the chosen API with the engine's client name (an input: the client name
// given); null when it cannot be made.
std::unique_ptr<RtMidiIn> MakeMidiIn(const char* clientName = MIDI_CLIENT_NAME);
std::unique_ptr<RtMidiOut> MakeMidiOut();

}  // namespace midiengine
