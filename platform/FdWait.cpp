/*
 * Waits with poll for a descriptor to turn readable, measuring from one start time so that a
 * signal does not lengthen the wait.
 */
#include "platform/FdWait.h"

#include <cerrno>
#include <poll.h>

#include "platform/Timer.h"

namespace platform {

int RemainingMs(int timeoutMs, unsigned long long startUs)
{
    if (timeoutMs < 0)
        return -1;
    unsigned long long elapsedMs = (MonotonicMicros() - startUs) / 1000;
    // With timeoutMs 100, 30 ms gone gives 70 and 120 ms gone gives 0, never a negative, which
    // poll takes as forever.
    return elapsedMs >= static_cast<unsigned long long>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(elapsedMs);
}

bool WaitReadable(int fd, int timeoutMs)
{
    if (fd < 0)
        return false;
    const unsigned long long start = MonotonicMicros();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, RemainingMs(timeoutMs, start));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace platform
