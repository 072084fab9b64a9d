/*
 * Finds the one MIDI input that counts and keeps it open with the caller's callback. Start lists
 * and filters the inputs, then looks the survivor's port name up again in a fresh RtMidiIn, since
 * numbers can differ between listings. Each failure after the client is made drops it again, so
 * m_in stays set only for an open port. Stop undoes a start and also runs from the destructor.
 */
#include "maintenance/Tonepeg/TonepegInput.h"

#include "companions/midiengine/MidiEngineShared.h"

namespace tonepeg {

using midiengine::MidiDevice;

std::vector<MidiDevice> CountedInputs(const std::vector<MidiDevice>& inputs)
{
    std::vector<MidiDevice> counted;
    for (const MidiDevice& d : inputs)
        if (!IsExcludedMidiDeviceName(d.productName.c_str()))
            counted.push_back(d);
    return counted;
}

const char* ReceiverStartMessage(ReceiverStart start)
{
    switch (start) {
    case ReceiverStart::NoDevice:
        // The accented letter is the single Latin-1 byte E9, not UTF-8.
        return "Aucun dispositif MIDI trouv\xe9.";
    case ReceiverStart::TooManyDevices:
        return "Ne branchez qu'un seul dispositif MIDI.";
    case ReceiverStart::OpenFailed:
        return "Erreur MIDI.";
    case ReceiverStart::Opened:
        break;
    }
    return "";
}

namespace {

// The port's number in this object's own listing, or -1 when it is gone.
int PortNumberOf(RtMidiIn& in, const std::string& portName)
{
    // An RtMidi error ends the search like a missing name; of two equal names the first wins.
    try {
        const unsigned int count = in.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            if (in.getPortName(i) == portName)
                return static_cast<int>(i);
    } catch (const RtMidiError&) {
    }
    return -1;
}

}  // namespace

TonepegInput::~TonepegInput()
{
    Stop();
}

ReceiverStart TonepegInput::Start(MidiMessageCallback callback, void* userData)
{
    const std::vector<MidiDevice> counted = CountedInputs(midiengine::ListMidiDevices(midiengine::MidiSide::Input));
    if (counted.empty())
        return ReceiverStart::NoDevice;
    if (counted.size() > 1)
        return ReceiverStart::TooManyDevices;
    const std::string& portName = counted.front().portName;
    m_in = midiengine::MakeMidiIn(midiengine::TONEPEG_CLIENT_NAME);
    const int number = m_in && !portName.empty() ? PortNumberOf(*m_in, portName) : -1;
    if (number < 0) {
        m_in.reset();
        return ReceiverStart::OpenFailed;
    }
    try {
        // Set before the port opens, so the first message already reaches the callback.
        m_in->setCallback(callback, userData);
        m_in->openPort(static_cast<unsigned int>(number), "in");
    } catch (const RtMidiError&) {
        m_in.reset();
        return ReceiverStart::OpenFailed;
    }
    // openPort can return without throwing and still leave no open port.
    if (!m_in->isPortOpen()) {
        m_in.reset();
        return ReceiverStart::OpenFailed;
    }
    m_port = portName;
    return ReceiverStart::Opened;
}

void TonepegInput::Stop()
{
    // Makes a second Stop, or one after a failed start, do nothing.
    if (!m_in)
        return;
    try {
        m_in->closePort();
        m_in->cancelCallback();
    } catch (const RtMidiError&) {
    }
    m_in.reset();
    m_port.clear();
}

}  // namespace tonepeg
