#pragma once
// Waiting on one descriptor with a timeout that survives signals (EINTR restarts with the time left).
namespace platform {

// Waits until fd is readable or timeoutMs passes (-1 forever, 0 poll); true when readable.
// A descriptor in error or hung up counts as readable: the caller's read then tells what happened.
bool WaitReadable(int fd, int timeoutMs);

// Milliseconds left of a wait of timeoutMs started at startUs (MonotonicMicros); -1 stays -1.
int RemainingMs(int timeoutMs, unsigned long long startUs);

}  // namespace platform
