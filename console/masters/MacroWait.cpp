#include "console/masters/MacroWait.h"

#include "platform/Timer.h"

#include <time.h>

bool MacroWait::Sleep(uint32_t ms)
{
    const uint64_t deadline = platform::MonotonicNanos() + static_cast<uint64_t>(ms) * 1000000u;
    while (!Stopping()) {
        const uint64_t now = platform::MonotonicNanos();
        if (now >= deadline)
            return true;
        const uint64_t left = deadline - now;
        // Whole milliseconds on the wake event, the last fraction slept: never early, and no
        // later than a plain sleep would be.
        if (left >= 1000000u) {
            m_wake.Wait(static_cast<int>(left / 1000000u));
        } else {
            const timespec rest{0, static_cast<long>(left)};
            nanosleep(&rest, nullptr);
        }
    }
    return false;
}

void MacroWait::Stop()
{
    m_stopping.store(true, std::memory_order_release);
    m_wake.Set();
}

void MacroWait::Rearm()
{
    m_stopping.store(false, std::memory_order_release);
    m_wake.TryConsume();
}
