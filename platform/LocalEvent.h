#pragma once
// In-process auto-reset event (eventfd): set from any thread, one waiter consumes it.
namespace platform {

class LocalEvent {
public:
    LocalEvent();
    ~LocalEvent();
    LocalEvent(const LocalEvent&) = delete;
    LocalEvent& operator=(const LocalEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Set();
    void Reset();
    // Waits up to timeoutMs (-1 forever); true when set (and consumed).
    bool Wait(int timeoutMs);
    bool TryConsume();
    int ReadFd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace platform
