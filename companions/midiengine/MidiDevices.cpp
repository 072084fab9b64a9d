#include "companions/midiengine/MidiDevices.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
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
void SilenceJack()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        jack_set_error_function(&SilentJackMessage);
        jack_set_info_function(&SilentJackMessage);
    });
}

bool JackServerAnswers()
{
    SilenceJack();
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

// A device of the list, or false for one of our own ports.
static bool DeviceOfPort(std::string portName, RtMidi::Api api, MidiDevice& d)
{
    d.portName = std::move(portName);
    d.nameRead = !d.portName.empty();
    if (d.nameRead && IsOwnPort(d.portName))
        return false;
    if (d.nameRead)
        d.productName = ProductNameOfPort(d.portName, api);
    return true;
}

template <class T> static bool ListWith(T& midi, std::vector<MidiDevice>& devices)
{
    unsigned int count = 0;
    try {
        count = midi.getPortCount();
    } catch (const RtMidiError&) {
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        std::string portName;
        try {
            portName = midi.getPortName(i);
        } catch (const RtMidiError&) {
            portName.clear();
        }
        MidiDevice d;
        if (DeviceOfPort(std::move(portName), midi.getCurrentApi(), d))
            devices.push_back(std::move(d));
    }
    return true;
}

// The JACK client the reads go through: not activated, so that it takes no part in the server's
// cycle and no busy cycle can time it out. JACK's ports are listed as RtMidi lists them (same
// call, same order, the full names), so that an open finds a listed port again by its name.
static constexpr char LISTING_CLIENT_NAME[] = "NotepumpLister";

struct MidiPortReader::State {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    jack_client_t* jack = nullptr;
    std::atomic<bool> jackGone{false};  // set on JACK's thread when the server ends
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;

    // serverGone: the client's server has ended. Its client is then left, not closed: closing a
    // client of an ended server can wait for ever on the library's own thread.
    void Drop(bool serverGone = false)
    {
        if (jack != nullptr && !serverGone)
            jack_client_close(jack);
        jack = nullptr;
        in.reset();
        out.reset();
    }
    ~State() { Drop(); }

    static void OnJackShutdown(void* arg) { static_cast<State*>(arg)->jackGone.store(true); }

    // True when the server still answers the client: one request, no new client. The shutdown
    // notice alone comes late on a busy machine, and the ports a client of an ended server reads
    // are none.
    bool JackAnswers()
    {
        char* uuid = jack_get_uuid_for_client_name(jack, jack_get_client_name(jack));
        if (uuid == nullptr)
            return false;
        jack_free(uuid);
        return true;
    }

    bool ReadJack(MidiSide side, std::vector<MidiDevice>& devices)
    {
        if (jack != nullptr && (jackGone.load() || !JackAnswers()))
            Drop(true);
        if (jack == nullptr) {
            SilenceJack();
            jackGone.store(false);
            jack_status_t status{};
            jack = jack_client_open(LISTING_CLIENT_NAME, JackNoStartServer, &status);
            if (jack == nullptr)
                return false;
            jack_on_shutdown(jack, &State::OnJackShutdown, this);
        }
        // A MIDI output of ours sends into another client's input port, and the other way round.
        const char** ports = jack_get_ports(jack, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            side == MidiSide::Output ? JackPortIsInput : JackPortIsOutput);
        if (ports != nullptr) {
            for (std::size_t i = 0; ports[i] != nullptr; ++i) {
                MidiDevice d;
                if (DeviceOfPort(ports[i], RtMidi::UNIX_JACK, d))
                    devices.push_back(std::move(d));
            }
            jack_free(ports);
        }
        if (jackGone.load()) {
            devices.clear();
            return false;
        }
        return true;
    }

    bool ReadRtMidi(MidiSide side, std::vector<MidiDevice>& devices)
    {
        if (side == MidiSide::Input) {
            if (!in)
                in = MakeMidiIn();
            if (in && ListWith(*in, devices))
                return true;
            in.reset();
        } else {
            if (!out)
                out = MakeMidiOut();
            if (out && ListWith(*out, devices))
                return true;
            out.reset();
        }
        devices.clear();
        return false;
    }
};

MidiPortReader::MidiPortReader() : m_state(std::make_unique<State>())
{
}

MidiPortReader::~MidiPortReader() = default;

bool MidiPortReader::Read(MidiSide side, std::vector<MidiDevice>& devices)
{
    devices.clear();
    const RtMidi::Api api = ChosenMidiApi();
    if (api != m_state->api) {
        m_state->Drop();
        m_state->api = api;
    }
    return api == RtMidi::UNIX_JACK ? m_state->ReadJack(side, devices) : m_state->ReadRtMidi(side, devices);
}

int MidiPortReader::Count(MidiSide side)
{
    std::vector<MidiDevice> devices;
    if (!Read(side, devices))
        return MIDI_COUNT_FAILED;
    int n = 0;
    for (const MidiDevice& d : devices)
        if (!IsExcludedMidiDeviceName(d.productName.c_str()))
            ++n;
    return n;
}

int MidiPortReader::CountBoth()
{
    const int inputs = Count(MidiSide::Input);
    const int outputs = inputs == MIDI_COUNT_FAILED ? MIDI_COUNT_FAILED : Count(MidiSide::Output);
    return outputs == MIDI_COUNT_FAILED ? MIDI_COUNT_FAILED : inputs + outputs;
}

std::vector<MidiDevice> ListMidiDevices(MidiSide side)
{
    MidiPortReader reader;
    std::vector<MidiDevice> devices;
    reader.Read(side, devices);
    return devices;
}

int CountMidiInputs()
{
    return std::max(MidiPortReader().Count(MidiSide::Input), 0);
}

int CountMidiOutputs()
{
    return std::max(MidiPortReader().Count(MidiSide::Output), 0);
}

int CountMidiDevices()
{
    return std::max(MidiPortReader().CountBoth(), 0);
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
