/*
 * Runs a private jackd process and a JACK client through which a test exchanges MIDI bytes with
 * the program under test. JackServer::Start puts the server's name into the environment, where
 * jack_client_open looks when it is given none, so the server has to be started before a peer is
 * opened. A peer's State is shared between the test's thread and JACK's process thread under one
 * mutex. Send queues a message for the next process cycle to write, and that cycle appends
 * incoming bytes to the streams that Received and WaitForBytes read.
 */
#include "companions/midiengine/testsupport/JackTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace miditest {

namespace {

bool ServerAnswers()
{
    jack_status_t status;
    // JackNoStartServer matters here: without it the probe could launch a server itself and then
    // report that one as the answer.
    jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

void Silent(const char*)
{
}

}  // namespace

JackServer::~JackServer()
{
    Stop();
}

bool JackServer::Start(int period, int portMax)
{
    // The pid separates test processes and the counter separates servers within one process: the
    // second server of process 4711 is "bvt-4711-2".
    static int counter = 0;
    m_name = "bvt-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // Must come before the first probe, since ServerAnswers names no server and finds this one
    // only through the variable.
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("BREVANTOR_MIDI_API", "jack", 1);
    // Probes fail as a matter of course while the server is still coming up, and libjack would
    // print a message for each.
    jack_set_error_function(&Silent);
    jack_set_info_function(&Silent);
    // JACK keeps a few servers at once per machine ("Too many servers already active"): a server
    // that ends at once found no free place while other tests run theirs, and starts again once
    // one of them has stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Seeding with the pid gives tests that run side by side different pauses, so they don't all
    // try for the same free place at once.
    unsigned retry = static_cast<unsigned>(getpid());
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> args = {"/usr/bin/jackd", "-n", m_name, "--no-realtime", "-t", "10000"};
        if (portMax > 0)
            args.insert(args.end(), {"--port-max", std::to_string(portMax)});
        args.insert(args.end(), {"-d", "dummy", "-r", "48000", "-p", std::to_string(period)});
        if (!m_process.Spawn(args))
            return false;
        // 200 rounds with 50 ms of sleep give one attempt about 10 s, plus the time the probes
        // take. The 120 s deadline is checked only between attempts, so one begun just before it
        // still runs its course.
        for (int i = 0; i < 200; ++i) {
            if (!m_process.IsRunning())
                break;
            if (ServerAnswers())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_process.IsRunning())
            return false;  // running but never answering: not a matter of room
        m_process.Wait(-1);
        // One step of a linear congruential generator; unsigned arithmetic wraps without harm. The
        // pause below uses the upper bits and comes to 200 to 699 ms.
        retry = retry * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + (retry >> 16) % 500));
    }
    return false;
}

void JackServer::Stop()
{
    if (m_process.Pid() > 0 && m_process.IsRunning()) {
        m_process.Kill(SIGTERM);
        // SIGTERM lets jackd shut down in its own way; SIGKILL follows only when the wait reports
        // that it has not ended.
        if (!m_process.Wait(5000)) {
            m_process.Kill(SIGKILL);
            m_process.Wait(-1);
        }
    }
}

// JACK holds a raw pointer to this object as the callback's argument, so it lives on the heap and
// must outlast the active client.
struct JackMidiPeer::State {
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> sinks;
    std::vector<jack_port_t*> sources;
    std::mutex lock;
    // One flat byte stream per sink, with the same index as sinks; the boundaries between events
    // are not kept.
    std::vector<std::vector<uint8_t>> received;
    // For each source, the messages waiting for the next cycle, in the order they were sent.
    std::vector<std::vector<std::vector<uint8_t>>> outgoing;

    // Called by JACK on its own thread once per period, while the test's thread may be in Received
    // or Send; hence the lock over the whole cycle.
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* s = static_cast<State*>(arg);
        std::lock_guard<std::mutex> hold(s->lock);
        for (std::size_t i = 0; i < s->sinks.size(); ++i) {
            void* buffer = jack_port_get_buffer(s->sinks[i], frames);
            const jack_nframes_t n = jack_midi_get_event_count(buffer);
            for (jack_nframes_t e = 0; e < n; ++e) {
                jack_midi_event_t event;
                // The event's data belongs to the port buffer and is valid only during this cycle,
                // so the bytes are copied out.
                if (jack_midi_event_get(&event, buffer, e) == 0)
                    s->received[i].insert(s->received[i].end(), event.buffer, event.buffer + event.size);
            }
        }
        for (std::size_t i = 0; i < s->sources.size(); ++i) {
            void* buffer = jack_port_get_buffer(s->sources[i], frames);
            // JACK requires an output MIDI buffer to be cleared in each cycle before anything is
            // written; otherwise old events could go out again.
            jack_midi_clear_buffer(buffer);
            for (const auto& message : s->outgoing[i])
                jack_midi_event_write(buffer, 0, message.data(), message.size());
            s->outgoing[i].clear();
        }
        return 0;
    }
};

JackMidiPeer::JackMidiPeer() = default;

JackMidiPeer::~JackMidiPeer()
{
    Close();
}

bool JackMidiPeer::Open(const std::string& clientName, const std::vector<std::string>& sinks,
                        const std::vector<std::string>& sources)
{
    Close();
    m_state = std::make_unique<State>();
    jack_status_t status;
    // JackUseExactName makes the open fail when the name is taken, instead of letting JACK pick
    // another that the test would not look for.
    m_state->client = jack_client_open(clientName.c_str(),
                                       static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (!m_state->client)
        return false;
    for (const std::string& name : sinks)
        m_state->sinks.push_back(
            jack_port_register(m_state->client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    for (const std::string& name : sources)
        m_state->sources.push_back(
            jack_port_register(m_state->client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
    // A failed registration gives a null port, for instance when the server's port limit is
    // reached. The client then stays open until Close, the next Open or the destructor.
    for (auto* p : m_state->sinks)
        if (!p)
            return false;
    for (auto* p : m_state->sources)
        if (!p)
            return false;
    // Sized before activation, because Process indexes both vectors by port from its first cycle
    // on.
    m_state->received.resize(sinks.size());
    m_state->outgoing.resize(sources.size());
    jack_set_process_callback(m_state->client, &State::Process, m_state.get());
    return jack_activate(m_state->client) == 0;
}

void JackMidiPeer::Close()
{
    if (m_state && m_state->client) {
        // The client has to be gone before State is freed, or Process could still run on a
        // destroyed object.
        jack_deactivate(m_state->client);
        jack_client_close(m_state->client);
    }
    m_state.reset();
}

std::vector<uint8_t> JackMidiPeer::Received(int sink)
{
    // Returns a copy made under the lock, so the caller can search it while Process goes on
    // appending. Needs an open peer; a sink index out of range throws.
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->received.at(sink);
}

bool JackMidiPeer::WaitForBytes(int sink, const std::vector<uint8_t>& bytes, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Looks at least once, even with a timeout of 0. The search covers the stream from its
    // beginning, so bytes that arrived before the call also match.
    do {
        const std::vector<uint8_t> got = Received(sink);
        if (std::search(got.begin(), got.end(), bytes.begin(), bytes.end()) != got.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool JackMidiPeer::Send(int source, const std::vector<uint8_t>& message)
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->outgoing.at(source).push_back(message);
    return true;
}

int JackMidiPeer::SourceConnections(int source)
{
    // The number of connections, not just whether there are any.
    return jack_port_connected(m_state->sources.at(source));
}

int JackMidiPeer::SinkConnections(int sink)
{
    return jack_port_connected(m_state->sinks.at(sink));
}

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        // Two digits per byte, so 0x90 0x3C 0x05 becomes "90 3C 05"; an empty input gives an empty
        // string.
        std::snprintf(b, sizeof b, "%02X", v);
        if (!out.empty())
            out += ' ';
        out += b;
    }
    return out;
}

}  // namespace miditest
