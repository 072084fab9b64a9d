#include "platform/PumpedWait.h"

#include <algorithm>
#include <mutex>

#include "platform/FdWait.h"
#include "platform/Timer.h"

namespace platform {
namespace {

std::mutex g_pumpMutex;
MessagePump g_pump;
WaitBoundary g_boundary;

MessagePump CurrentPump()
{
    std::lock_guard<std::mutex> lock(g_pumpMutex);
    return g_pump;
}

// Tells the boundary hook that a wait runs for as long as it lives.
class WaitScope {
public:
    WaitScope()
    {
        std::lock_guard<std::mutex> lock(g_pumpMutex);
        m_boundary = g_boundary;
        if (m_boundary)
            m_boundary(true);
    }
    ~WaitScope()
    {
        if (m_boundary)
            m_boundary(false);
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    WaitBoundary m_boundary;
};

// One step of a wait: the pump runs for up to sliceMs; whatever of the slice a pump leaves (one
// that returned early) is slept, so that a wait never spins the processor.
void PumpOrSleep(const MessagePump& pump, int sliceMs)
{
    const uint64_t start = MonotonicMicros();
    if (pump)
        pump(sliceMs);
    const uint64_t spent = MonotonicMicros() - start;
    const uint64_t slice = static_cast<uint64_t>(sliceMs) * 1000;
    if (spent < slice)
        SleepMicros(slice - spent);
}

}  // namespace

void InstallMessagePump(MessagePump pump)
{
    std::lock_guard<std::mutex> lock(g_pumpMutex);
    g_pump = std::move(pump);
}

void InstallWaitBoundary(WaitBoundary boundary)
{
    std::lock_guard<std::mutex> lock(g_pumpMutex);
    g_boundary = std::move(boundary);
}

bool WaitPumping(int timeoutMs, const std::function<bool()>& done, int stepMs)
{
    const MessagePump pump = CurrentPump();
    WaitScope scope;
    const unsigned long long start = MonotonicMicros();
    stepMs = std::max(stepMs, 1);
    for (;;) {
        if (done && done())
            return true;
        int left = RemainingMs(timeoutMs, start);
        if (left == 0)
            return !done;
        PumpOrSleep(pump, left < 0 ? stepMs : std::min(left, stepMs));
    }
}

bool WaitFdPumping(int fd, int timeoutMs)
{
    const MessagePump pump = CurrentPump();
    if (!pump)
        return WaitReadable(fd, timeoutMs);
    WaitScope scope;
    const unsigned long long start = MonotonicMicros();
    for (;;) {
        if (WaitReadable(fd, 0))
            return true;
        int left = RemainingMs(timeoutMs, start);
        if (left == 0)
            return false;
        pump(left < 0 ? 5 : std::min(left, 5));
        // Between two pump runs the descriptor itself is the sleep, so its readiness is not
        // delayed by a pump that had nothing to do.
        const int rest = RemainingMs(timeoutMs, start);
        if (WaitReadable(fd, rest < 0 ? 1 : std::min(rest, 1)))
            return true;
    }
}

}  // namespace platform
