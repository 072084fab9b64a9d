#include "platform/NamedEvent.h"

// The event is a FIFO in the runtime folder. Every handle opens it O_RDWR|O_NONBLOCK, so a
// handle is always both a reader and a writer: Set never fails for lack of a reader and never
// blocks. A set is one byte in the FIFO; while bytes are there the event is set. A waiter
// consumes the event by taking every byte with a single read, so many sets before a wait wake
// one wait, and a second waiter that saw the FIFO readable finds it empty and waits on.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/FdWait.h"
#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"

namespace platform {
namespace {

// One page: far more sets than can pile up between two waits, and one read takes them all.
constexpr int FIFO_CAPACITY = 4096;

std::string EventPath(const std::string& designName)
{
    return ObjectPath(designName, ".event");
}

bool IsOurFifo(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == getuid();
}

int OpenFifo(const std::string& path)
{
    return OpenOwnObjectFile(path, O_RDWR | O_NONBLOCK, S_IFIFO);
}

}  // namespace

NamedEvent::~NamedEvent()
{
    Close();
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
      m_owner(std::exchange(other.m_owner, false)), m_inode(std::exchange(other.m_inode, 0))
{
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_owner = std::exchange(other.m_owner, false);
        m_inode = std::exchange(other.m_inode, 0);
    }
    return *this;
}

bool NamedEvent::Create(const std::string& designName)
{
    Close();
    std::string path = EventPath(designName);
    if (path.empty())
        return false;
    // A FIFO left by a killed process may still hold a set from its last run: make it anew.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0)
        return FailErrno("mkfifo", path);
    m_fd = OpenFifo(path);
    if (m_fd < 0) {
        unlink(path.c_str());
        return false;
    }
    fcntl(m_fd, F_SETPIPE_SZ, FIFO_CAPACITY);
    // Without the inode Close could not tell our FIFO from a newer one of the same name.
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        FailErrno("fstat", path);
        close(m_fd);
        m_fd = -1;
        unlink(path.c_str());
        return false;
    }
    m_path = std::move(path);
    m_owner = true;
    m_inode = st.st_ino;
    return true;
}

bool NamedEvent::Open(const std::string& designName)
{
    Close();
    std::string path = EventPath(designName);
    if (path.empty())
        return false;
    m_fd = OpenFifo(path);
    if (m_fd < 0)
        return false;
    m_path = std::move(path);
    return true;
}

void NamedEvent::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    struct stat st {};
    if (m_owner && lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode)
        unlink(m_path.c_str());
    m_fd = -1;
    m_path.clear();
    m_owner = false;
    m_inode = 0;
}

bool NamedEvent::Set()
{
    if (m_fd < 0)
        return FailBecause("write", m_path, "the event is not open");
    const char one = 1;
    for (;;) {
        if (write(m_fd, &one, 1) == 1)
            return true;
        if (errno == EAGAIN)  // full: it is set many times over already
            return true;
        if (errno != EINTR)
            return FailErrno("write", m_path);
    }
}

void NamedEvent::Reset()
{
    TryConsume();
}

bool NamedEvent::TryConsume()
{
    if (m_fd < 0)
        return FailBecause("read", m_path, "the event is not open");
    // A single read: a set that lands after it stays pending for the next wait.
    char sink[FIFO_CAPACITY * 16];
    for (;;) {
        ssize_t n = read(m_fd, sink, sizeof sink);
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)  // not set: another waiter took it, or no set came
            return false;
        return FailErrno("read", m_path);
    }
}

bool NamedEvent::Wait(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    return WaitToConsume(m_fd, timeoutMs, [this] { return TryConsume(); });
}

bool NamedEvent::Exists(const std::string& designName)
{
    std::string path = EventPath(designName);
    return !path.empty() && IsOurFifo(path);
}

void NamedEvent::Remove(const std::string& designName)
{
    std::string path = EventPath(designName);
    if (!path.empty() && IsOurFifo(path))
        unlink(path.c_str());
}

}  // namespace platform
