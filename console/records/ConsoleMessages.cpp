#include "console/records/ConsoleMessages.h"

#include <atomic>

namespace {

// Registered by the window layer on the user-interface thread, read by any thread that changes
// show data; a plain atomic pointer is all the hand-over needs.
std::atomic<ConsoleMessagePoster> g_poster{nullptr};

}  // namespace

void SetConsoleMessagePoster(ConsoleMessagePoster poster)
{
    g_poster.store(poster, std::memory_order_release);
}

ConsoleMessagePoster GetConsoleMessagePoster()
{
    return g_poster.load(std::memory_order_acquire);
}

bool PostConsoleMessage(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    const ConsoleMessagePoster poster = GetConsoleMessagePoster();
    if (!poster || !window)
        return false;
    poster(window, message, wParam, lParam);
    return true;
}
