#pragma once
// The macro runner's own wait: WAIT lines and the wait for a line handed to the interface thread
// sleep on it, and its stop ends them at once. One thread waits; any thread wakes or stops it.
#include "platform/LocalEvent.h"

#include <atomic>
#include <cstdint>

class MacroWait {
public:
    // Up to ms milliseconds, less once stopped; true when the whole time passed.
    bool Sleep(uint32_t ms);
    // Until done() holds (checked at each wake) or the stop; true when done() held.
    template <typename Done> bool Until(Done done)
    {
        while (!Stopping()) {
            if (done())
                return true;
            m_wake.Wait(-1);
        }
        return false;
    }
    // Any thread: the waiter looks again (a line it waits for is done).
    void Wake() { m_wake.Set(); }
    // Any thread: every wait ends now, and waits from now on end at once, until Rearm.
    void Stop();
    void Rearm();
    bool Stopping() const { return m_stopping.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_stopping{false};
    platform::LocalEvent m_wake;
};
