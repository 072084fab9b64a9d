#pragma once
// Named auto-reset event between processes of one user.
//
// Set wakes one waiter; many sets before a wait count as one; a waiter that wakes consumes the
// event, so a second waiter does not wake for the same set. The event is a descriptor that
// fits in a poll() set beside sockets and the thread's message queue (ReadFd()).
#include <cstdint>
#include <string>

namespace platform {

class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;

    // Creates the event anew, not set (a stale one of the same name and user is removed first).
    bool Create(const std::string& designName);
    // Opens an existing event; fails when there is none.
    bool Open(const std::string& designName);
    // Closes this handle; the creator's Close also removes the name (open handles keep working).
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // False, recorded in LastError, when the handle is closed or the write fails.
    bool Set();
    // Clears the event without waiting.
    void Reset();
    // Waits up to timeoutMs (-1 forever, 0 poll); true when the event was set and is now consumed.
    bool Wait(int timeoutMs);
    // After poll() reported ReadFd() readable: consumes the event. False when the event is not set
    // (another waiter took it: the ordinary result, nothing recorded), and, recorded in LastError,
    // when the handle is closed or the read fails.
    bool TryConsume();
    int ReadFd() const { return m_fd; }

    static bool Exists(const std::string& designName);
    static void Remove(const std::string& designName);

private:
    int m_fd = -1;
    std::string m_path;
    bool m_owner = false;
    uint64_t m_inode = 0;  // of the FIFO we created: Close removes that one, not a newer one
};

}  // namespace platform
