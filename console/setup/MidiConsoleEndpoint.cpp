/*
 * Receives the companions' messages on a thread of its own and hands each one to a handler, the
 * console window or a waiting command. Open binds the port and starts Run, which sleeps until a
 * datagram or the stop event arrives and passes each datagram to Dispatch. A command calls
 * ArmReply, posts its message and then calls WaitReply; the armed sequence and the reply word are
 * the atomics the two threads share for this.
 */
#include "console/setup/MidiConsoleEndpoint.h"

#include <poll.h>
#include <unistd.h>

#include "companions/midiengine/MidiEngineShared.h"
#include "platform/PumpedWait.h"
#include "platform/ThreadMessage.h"

MidiConsoleEndpoint::~MidiConsoleEndpoint()
{
    // A std::thread destroyed while still joinable ends the process, so the thread is joined here.
    Close();
}

bool MidiConsoleEndpoint::Open(uint64_t handle)
{
    if (IsOpen())
        return true;
    if (handle == 0)
        handle = platform::CurrentThreadId();
    // All that can fail is tried before the thread starts, so after a failure IsOpen stays false
    // and Open may be called again.
    if (!m_stop.IsValid() || !m_replied.IsValid() || !m_port.Bind(MidiEndpointPortName(handle)))
        return false;
    m_handle = handle;
    // Close leaves the stop event set; without the reset a reopened endpoint's thread would return
    // at once.
    m_stop.Reset();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void MidiConsoleEndpoint::Close()
{
    // The thread polls the port's descriptor, so it is joined before the port closes. A handler
    // must not call Close, as the thread would be joining itself.
    if (m_thread.joinable()) {
        m_stop.Set();
        m_thread.join();
    }
    m_port.Close();
    m_handle = 0;
}

void MidiConsoleEndpoint::SetShortInHandler(Handler handler)
{
    // Dispatch holds its own reference during a call, so a replaced handler stays alive until that
    // call returns and may still be running when this method is done.
    std::atomic_store(&m_shortIn, handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr);
}

void MidiConsoleEndpoint::SetShowTransferResultHandler(Handler handler)
{
    std::atomic_store(&m_showTransfer, handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr);
}

void MidiConsoleEndpoint::SetConsoleCommandHandler(Handler handler)
{
    std::atomic_store(&m_consoleCommand, handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr);
}

void MidiConsoleEndpoint::ArmReply(uint32_t sequence)
{
    // Drops a signal left by an earlier reply, which would otherwise wake the next wait too early.
    m_replied.Reset();
    m_armed.store(sequence);
}

bool MidiConsoleEndpoint::WaitReply(uint32_t sequence, int timeoutMs, int32_t* result)
{
    // The sequence travels with the result in one word, so an old reply cannot pass for the new
    // one. Sequence 0 would match the initial word and must not be waited for.
    auto answered = [&] { return (m_reply.load() >> 32) == sequence; };
    if (!answered())
        platform::WaitPumping(
            timeoutMs, [&] { return m_replied.TryConsume() || answered(); }, 1);
    if (!answered())
        return false;
    if (result)
        *result = static_cast<int32_t>(m_reply.load() & 0xFFFFFFFFu);
    return true;
}

void MidiConsoleEndpoint::Run()
{
    pollfd fds[2] = {{m_port.Fd(), POLLIN, 0}, {m_stop.ReadFd(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        // Stop goes first: datagrams still queued at that moment are not dispatched.
        if (fds[1].revents & POLLIN)
            return;
        while (auto m = m_port.Receive(0))
            Dispatch(*m);
    }
}

void MidiConsoleEndpoint::Dispatch(const platform::PortMessage& m)
{
    if (m.msg == WM_MIDI_ENGINE) {
        const uint32_t code = MidiEngineCode(m.wParam);
        if (code == MIDIMSG_COMMAND_REPLY) {
            const uint32_t sequence = MidiEngineSequence(m.wParam);
            if (sequence == 0 || sequence != m_armed.load()) {
                repliesDropped.fetch_add(1);  // a late reply to a command that gave up
                return;
            }
            // Sequence 5 with result 1 is stored as 0x0000000500000001. The word is stored before
            // the event is set, so a woken waiter finds it.
            m_reply.store((static_cast<uint64_t>(sequence) << 32) | (m.lParam & 0xFFFFFFFFu));
            m_replied.Set();
        } else if (code == MIDIMSG_SHORT_IN) {
            shortInReceived.fetch_add(1, std::memory_order_relaxed);
            if (auto handler = std::atomic_load(&m_shortIn))
                (*handler)(m.wParam, m.lParam);
            else
                PostConsoleMessage(m_consoleWindow.load(), WM_MIDI_ENGINE, MIDIMSG_SHORT_IN,
                                   static_cast<int64_t>(m.lParam));
        }
    } else if (m.msg == WM_SHOW_TRANSFER_RESULT) {
        if (auto handler = std::atomic_load(&m_showTransfer))
            (*handler)(m.wParam, m.lParam);
    } else if (m.msg == WM_CONSOLE_COMMAND) {
        if (auto handler = std::atomic_load(&m_consoleCommand))
            (*handler)(m.wParam, m.lParam);
    }
}

MidiConsoleEndpoint& ConsoleEndpoint()
{
    static MidiConsoleEndpoint endpoint;
    return endpoint;
}
