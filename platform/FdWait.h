#pragma once
// Waiting on one descriptor with a timeout that survives signals (EINTR restarts with the time left).
#include "platform/Timer.h"

namespace platform {

// Waits until fd is readable or timeoutMs passes (-1 forever, 0 poll); true when readable.
// A descriptor in error or hung up counts as readable: the caller's read then tells what happened.
bool WaitReadable(int fd, int timeoutMs);

// Milliseconds left of a wait of timeoutMs started at startUs (MonotonicMicros); -1 stays -1.
int RemainingMs(int timeoutMs, unsigned long long startUs);

// Calls consume until it takes something (true), waiting for fd to turn readable in between;
// false once timeoutMs has passed. A wake that finds nothing to take waits again for the time left.
template <class Consume> bool WaitToConsume(int fd, int timeoutMs, Consume consume)
{
    const unsigned long long start = MonotonicMicros();
    for (;;) {
        if (consume())
            return true;
        const int left = RemainingMs(timeoutMs, start);
        if (left == 0 || !WaitReadable(fd, left))
            return false;
    }
}

}  // namespace platform
