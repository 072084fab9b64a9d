#pragma once
// MIDI tests on a dummy JACK server: the server, started and stopped by its pid, with a name of
// its own so that tests run side by side, and peers with MIDI ports that record what reaches them
// and send notes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace miditest {

// jackd --no-realtime -d dummy under a name of this test's own. Start sets JACK_DEFAULT_SERVER and
// BREVANTOR_MIDI_API=jack in this process, so that the programs it starts use the server too.
class JackServer {
public:
    JackServer() = default;
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    // Starts the server and waits until a client can connect (10 s at most). A portMax above 0
    // limits the ports the server holds (its own four audio ports count), so that a client's port
    // beyond it cannot be made.
    bool Start(int period = 2048, int portMax = 0);
    void Stop();
    pid_t Pid() const { return m_process.Pid(); }
    const std::string& Name() const { return m_name; }

private:
    platform::ChildProcess m_process;
    std::string m_name;
};

// One JACK client with MIDI ports. "Sources" are JACK output ports (the engine's inputs),
// "sinks" JACK input ports (the engine's outputs).
class JackMidiPeer {
public:
    JackMidiPeer();
    ~JackMidiPeer();
    JackMidiPeer(const JackMidiPeer&) = delete;
    JackMidiPeer& operator=(const JackMidiPeer&) = delete;

    bool Open(const std::string& clientName, const std::vector<std::string>& sinks,
              const std::vector<std::string>& sources);
    void Close();

    // Every byte that reached sink i so far, in order.
    std::vector<uint8_t> Received(int sink);
    // Waits up to timeoutMs for the bytes to appear in sink i's stream (as one run).
    bool WaitForBytes(int sink, const std::vector<uint8_t>& bytes, int timeoutMs);
    // Sends one message from source i at the next period.
    bool Send(int source, const std::vector<uint8_t>& message);
    // Ports of other clients connected to source i (the engine's input reads it).
    int SourceConnections(int source);
    int SinkConnections(int sink);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// "1 2 3" for a test's message.
std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace miditest
