#include "companions/midiengine/MidiDevices.h"

#include <jack/jack.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "companions/midiengine/MidiEngineShared.h"

namespace midiengine {

namespace {

// RtMidi reports its warnings and errors through this callback instead of standard error; an
// error is also thrown, and the callers below catch it.
void QuietErrors(RtMidiError::Type, const std::string&, void*)
{
}

void SilentJackMessage(const char*)
{
}

// JACK's library writes every failed connection to standard error (about a dozen lines each time a
// device list is read with no server), and RtMidi warns from inside its constructor, before an
// error callback can be set. So JACK's messages are silenced once, and without a server no JACK
// client is made at all: a client of our own that does not start a server asks first.
bool JackServerAnswers()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        jack_set_error_function(&SilentJackMessage);
        jack_set_info_function(&SilentJackMessage);
    });
    jack_status_t status{};
    jack_client_t* client = jack_client_open("BrevantorProbe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    jack_client_close(client);
    return true;
}

template <class T> std::unique_ptr<T> Make(const char* clientName)
{
    const RtMidi::Api api = ChosenMidiApi();
    if (api == RtMidi::UNIX_JACK && !JackServerAnswers())
        return nullptr;
    try {
        auto p = std::make_unique<T>(api, clientName);
        p->setErrorCallback(&QuietErrors, nullptr);
        return p;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

bool IsDigits(const std::string& s, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

}  // namespace

RtMidi::Api ChosenMidiApi()
{
    if (const char* v = std::getenv("BREVANTOR_MIDI_API"); v && *v) {
        if (std::strcmp(v, "jack") == 0)
            return RtMidi::UNIX_JACK;
        if (std::strcmp(v, "alsa") == 0)
            return RtMidi::LINUX_ALSA;
    }
    return access("/dev/snd/seq", R_OK | W_OK) == 0 ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

std::string ProductNameOfPort(const std::string& portName, RtMidi::Api api)
{
    std::string name = portName;
    if (api == RtMidi::LINUX_ALSA) {
        // ALSA: "client:port C:P" with the client and port numbers last.
        const std::size_t blank = name.rfind(' ');
        if (blank != std::string::npos) {
            const std::size_t colon = name.find(':', blank);
            if (colon != std::string::npos && IsDigits(name, blank + 1, colon) &&
                IsDigits(name, colon + 1, name.size()))
                name.resize(blank);
        }
    }
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    return name;
}

static bool IsPortOfClient(const std::string& portName, const char* client)
{
    const std::size_t n = std::strlen(client);
    if (portName.compare(0, n, client) != 0)
        return false;
    if (portName.size() > n && portName[n] == ':')
        return true;
    // JACK makes a second client of the same name unique as "Notepump-01".
    const std::size_t colon = portName.find(':', n);
    return portName.size() > n && portName[n] == '-' && colon != std::string::npos && IsDigits(portName, n + 1, colon);
}

bool IsOwnPort(const std::string& portName)
{
    return IsPortOfClient(portName, MIDI_CLIENT_NAME) || IsPortOfClient(portName, TONEPEG_CLIENT_NAME);
}

template <class T> static std::vector<MidiDevice> ListWith(T& midi)
{
    std::vector<MidiDevice> devices;
    unsigned int count = 0;
    try {
        count = midi.getPortCount();
    } catch (const RtMidiError&) {
        return devices;
    }
    for (unsigned int i = 0; i < count; ++i) {
        MidiDevice d;
        try {
            d.portName = midi.getPortName(i);
        } catch (const RtMidiError&) {
            d.portName.clear();
        }
        d.nameRead = !d.portName.empty();
        if (d.nameRead && IsOwnPort(d.portName))
            continue;
        if (d.nameRead)
            d.productName = ProductNameOfPort(d.portName, midi.getCurrentApi());
        devices.push_back(std::move(d));
    }
    return devices;
}

std::vector<MidiDevice> ListMidiDevices(MidiSide side)
{
    if (side == MidiSide::Input) {
        auto in = MakeMidiIn();
        return in ? ListWith(*in) : std::vector<MidiDevice>{};
    }
    auto out = MakeMidiOut();
    return out ? ListWith(*out) : std::vector<MidiDevice>{};
}

int CountMidiInputs()
{
    int n = 0;
    for (const MidiDevice& d : ListMidiDevices(MidiSide::Input))
        if (!IsExcludedMidiDeviceName(d.productName.c_str()))
            ++n;
    return n;
}

int CountMidiOutputs()
{
    int n = 0;
    for (const MidiDevice& d : ListMidiDevices(MidiSide::Output))
        if (!IsExcludedMidiDeviceName(d.productName.c_str()))
            ++n;
    return n;
}

int CountMidiDevices()
{
    return CountMidiInputs() + CountMidiOutputs();
}

std::unique_ptr<RtMidiIn> MakeMidiIn(const char* clientName)
{
    return Make<RtMidiIn>(clientName);
}

std::unique_ptr<RtMidiOut> MakeMidiOut()
{
    return Make<RtMidiOut>(MIDI_CLIENT_NAME);
}

}  // namespace midiengine
