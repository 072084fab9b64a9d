/*
 * Turns epoll readiness into window messages. One thread, started by the first accepted call,
 * blocks in epoll_wait, looks a ready socket up in a table and posts to the window recorded there.
 * Callers change that table and the epoll set together under one lock, so the two agree whenever
 * the thread looks. Read interest is one-shot: a socket reports once and stays quiet until Rearm.
 * Write interest never reaches epoll; Add answers it with a single message.
 */
#include "ui/SocketWatch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace ui {
namespace {

struct Watch {
    WindowHandle window;
    MessageId message;
    bool read;
};

// The lock guards the table only: the watcher thread takes it to look a ready socket up, the
// callers to add and remove one. epoll itself is safe from any thread.
class SocketWatcher {
public:
    ~SocketWatcher()
    {
        // Writing to m_wake makes epoll_wait return and Run end. The join has to come before the
        // closes, because the thread waits on m_epoll until then.
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)!::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        if (m_epoll >= 0)
            ::close(m_epoll);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool Add(int fd, WindowHandle window, MessageId message, int events)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The order matters: a negative fd is refused before Start can create the thread.
        if (fd < 0 || !Start() || m_watches.count(fd))
            return false;
        const bool read = (events & FD_READ) != 0;
        if (read) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLONESHOT;
            event.data.fd = fd;
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
                return false;
        }
        // The thread may already have seen this socket ready, but Post waits for the lock held
        // here, so it finds the entry. The read flag tells Rearm and Remove whether epoll knows
        // the socket.
        m_watches[fd] = Watch{window, message, read};
        if (events & FD_WRITE)
            PostUiMessage(window, message, static_cast<uint64_t>(fd), FD_WRITE);
        return true;
    }

    void Rearm(int fd)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_watches.find(fd);
        if (it == m_watches.end() || !it->second.read)
            return;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
    }

    bool Remove(int fd)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_watches.find(fd);
        if (it == m_watches.end())
            return false;
        if (it->second.read)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_watches.erase(it);
        return true;
    }

    int Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<int>(m_watches.size());
    }

private:
    // Runs with m_lock held by Add, so two first callers cannot both create a thread.
    bool Start()
    {
        if (m_thread.joinable())
            return true;
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_wake < 0)
            return false;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_wake;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Run()
    {
        epoll_event ready[16];
        for (;;) {
            const int count = ::epoll_wait(m_epoll, ready, 16, -1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return;
            for (int i = 0; i < count; ++i) {
                if (ready[i].data.fd == m_wake)
                    return;
                Post(ready[i].data.fd, ready[i].events);
            }
        }
    }

    void Post(int fd, uint32_t events)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_watches.find(fd);
        // A socket removed after epoll_wait returned but before the lock was taken has no entry,
        // and its event is dropped.
        if (it == m_watches.end())
            return;
        // An error state of the socket is still an FD_READ: the receive reads the error.
        const int64_t error = (events & EPOLLERR) ? int64_t{1} << 16 : 0;
        // With EPOLLERR the lParam is 1 | 0x10000 = 0x10001: FD_READ in the low word and a plain
        // 1, not an errno value, in the high word.
        PostUiMessage(it->second.window, it->second.message, static_cast<uint64_t>(fd), FD_READ | error);
    }

    std::mutex m_lock;
    std::unordered_map<int, Watch> m_watches;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
};

SocketWatcher& Watcher()
{
    static SocketWatcher watcher;
    return watcher;
}

}  // namespace

bool WatchSocket(int fd, WindowHandle window, MessageId message, int events)
{
    return Watcher().Add(fd, window, message, events);
}

void RearmSocket(int fd)
{
    Watcher().Rearm(fd);
}

bool UnwatchSocket(int fd)
{
    return Watcher().Remove(fd);
}

int WatchedSocketCount()
{
    return Watcher().Count();
}

}  // namespace ui
