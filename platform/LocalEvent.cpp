#include "platform/LocalEvent.h"
#include "platform/LastError.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/FdWait.h"

namespace platform {

// The eventfd counter is the event: any non-zero count is "set", and one read takes the whole
// count, so many sets before a wait wake one wait.
LocalEvent::LocalEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        FailErrno("eventfd", "");
}

LocalEvent::~LocalEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void LocalEvent::Set()
{
    if (m_fd < 0)
        return;
    const uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void LocalEvent::Reset()
{
    TryConsume();
}

bool LocalEvent::TryConsume()
{
    if (m_fd < 0)
        return false;
    uint64_t count = 0;
    for (;;) {
        if (read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool LocalEvent::Wait(int timeoutMs)
{
    return WaitToConsume(m_fd, timeoutMs, [this] { return TryConsume(); });
}

}  // namespace platform
