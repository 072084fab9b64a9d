#pragma once
// The console's endpoint: the one message port through which the console's companion processes
// reach it, named from the user-interface thread's id (its handle). A thread of its own takes each
// datagram and hands it on:
//   - WM_MIDI_ENGINE / MIDIMSG_SHORT_IN to the window registered as consoleWindow (the desktop
//     frame, which relays it to the main dialog), through the console's message poster;
//   - WM_MIDI_ENGINE / MIDIMSG_COMMAND_REPLY to the MIDI link's waiting command;
//   - WM_SHOW_TRANSFER_RESULT to the user-interface thread's handler;
//   - WM_CONSOLE_COMMAND to its handler, when one is set (the test mode's way in for the
//     commands whose openers are still to come; none is set otherwise, and the message is dropped).
// Tests, tools and benchmarks may register their own handlers; a handler runs on the endpoint's
// thread and must only hand the message on (post it), never draw.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/records/ConsoleMessages.h"
#include "platform/LocalEvent.h"
#include "platform/MessagePort.h"

class MidiConsoleEndpoint {
public:
    using Handler = std::function<void(uint64_t wParam, uint64_t lParam)>;

    MidiConsoleEndpoint() = default;
    ~MidiConsoleEndpoint();
    MidiConsoleEndpoint(const MidiConsoleEndpoint&) = delete;
    MidiConsoleEndpoint& operator=(const MidiConsoleEndpoint&) = delete;

    // Binds the port of handle (0: the calling thread's id, which must be the user-interface
    // thread) and starts the endpoint's thread. True when it listens (also when it already did).
    bool Open(uint64_t handle = 0);
    void Close();
    bool IsOpen() const { return m_thread.joinable(); }
    uint64_t Handle() const { return m_handle; }

    void RegisterConsoleWindow(ConsoleWindow window) { m_consoleWindow.store(window); }
    ConsoleWindow ConsoleWindowRegistered() const { return m_consoleWindow.load(); }
    // Replaces the hand-over of MIDIMSG_SHORT_IN (lParam the packed message); empty: the window.
    void SetShortInHandler(Handler handler);
    void SetShowTransferResultHandler(Handler handler);
    void SetConsoleCommandHandler(Handler handler);

    // The MIDI link's replies: a reply is taken only for the sequence last armed.
    void ArmReply(uint32_t sequence);
    // Waits up to timeoutMs while the user interface stays alive; true with the result when the
    // armed sequence was answered.
    bool WaitReply(uint32_t sequence, int timeoutMs, int32_t* result);

    // Counters for tests and tools.
    std::atomic<uint64_t> shortInReceived{0};
    std::atomic<uint64_t> repliesDropped{0};

private:
    void Run();
    void Dispatch(const platform::PortMessage& m);

    platform::MessagePort m_port;
    platform::LocalEvent m_stop;
    platform::LocalEvent m_replied;
    std::thread m_thread;
    uint64_t m_handle = 0;
    std::atomic<ConsoleWindow> m_consoleWindow{nullptr};
    std::atomic<uint32_t> m_armed{0};
    std::atomic<uint64_t> m_reply{0};  // sequence << 32 | result
    std::shared_ptr<const Handler> m_shortIn;
    std::shared_ptr<const Handler> m_showTransfer;
    std::shared_ptr<const Handler> m_consoleCommand;
};

// The process's one endpoint.
MidiConsoleEndpoint& ConsoleEndpoint();
