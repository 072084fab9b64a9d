#pragma once
// timerfd timers on CLOCK_MONOTONIC: periodic (the 10 ms playback clock, the 200 ms status clock)
// and one-shot. Fd() fits in poll(); Consume() returns the expirations since the last call.
#include <cstdint>

namespace platform {

class MonotonicTimer {
public:
    MonotonicTimer();
    ~MonotonicTimer();
    MonotonicTimer(const MonotonicTimer&) = delete;
    MonotonicTimer& operator=(const MonotonicTimer&) = delete;

    bool StartPeriodic(uint32_t periodUs);
    // Periodic from an absolute monotonic time on: the first expiration at firstNanos, then one
    // every periodUs, so that a re-arm keeps the phase of the schedule it continues.
    bool StartPeriodicAt(uint64_t firstNanos, uint32_t periodUs);
    bool StartOneShot(uint32_t delayUs);
    void Stop();
    int Fd() const { return m_fd; }
    // Blocks until the timer fires (or timeoutMs passes, -1 forever); returns expirations (0 on timeout).
    uint64_t Wait(int timeoutMs = -1);
    // Non-blocking: expirations since the last call.
    uint64_t Consume();

private:
    int m_fd = -1;
};

// Monotonic clock in microseconds and nanoseconds.
uint64_t MonotonicMicros();
uint64_t MonotonicNanos();
void SleepMicros(uint64_t us);

}  // namespace platform
