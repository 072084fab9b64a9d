/*
 * Holds one shared timer for timed waits that keep handling messages, and a hook that puts the
 * cursor back. CreateUiWaitTimer has to succeed before a wait takes any time; the hook is atomic,
 * loaded once for each call and skipped while null.
 */
#include "console/core/UiWait.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/PumpedWait.h"
#include "platform/Timer.h"

namespace {

std::unique_ptr<platform::MonotonicTimer> g_uiWaitTimer;
std::atomic<void (*)()> g_cursorRestore{nullptr};

}  // namespace

bool CreateUiWaitTimer()
{
    // The new timer is stored only once its descriptor is valid, so a failed call leaves an
    // earlier timer in place.
    auto timer = std::make_unique<platform::MonotonicTimer>();
    if (timer->Fd() < 0)
        return false;
    g_uiWaitTimer = std::move(timer);
    return true;
}

void DestroyUiWaitTimer()
{
    g_uiWaitTimer.reset();
}

int WaitPumpingMessages(int milliseconds)
{
    platform::MonotonicTimer* timer = g_uiWaitTimer.get();
    if (!timer)
        return milliseconds;
    if (!timer->StartOneShot(static_cast<uint32_t>(std::max(milliseconds, 0)) * 1000u))
        return 0;
    // The timer fires after its time; the pumped wait's own limit only guards a stopped clock.
    platform::WaitFdPumping(timer->Fd(), std::max(milliseconds, 0) + 1000);
    timer->Stop();
    return 1;
}

void SetCursorRestoreHook(void (*restore)())
{
    g_cursorRestore.store(restore, std::memory_order_release);
}

void RestoreSavedCursor()
{
    if (auto restore = g_cursorRestore.load(std::memory_order_acquire))
        restore();
}
