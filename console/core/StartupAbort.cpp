/*
 * Ends a failed start by recording the error code in one process-wide state and posting a single
 * quit to the desktop frame registered beforehand.
 */
#include "console/core/StartupAbort.h"

ConsoleEndState& ConsoleEnd()
{
    static ConsoleEndState state;
    return state;
}

namespace {

std::atomic<ConsoleWindow> g_desktopFrame{nullptr};
std::atomic<void (*)(ConsoleWindow, const char*)> g_setFrameTitle{nullptr};

}  // namespace

void SetDesktopFrame(ConsoleWindow frame, void (*setTitle)(ConsoleWindow frame, const char* title))
{
    g_desktopFrame.store(frame, std::memory_order_release);
    g_setFrameTitle.store(setTitle, std::memory_order_release);
}

int AbortConsoleStart(int32_t code)
{
    // Stored before the quit check, so a later abort still replaces the code though it posts
    // nothing.
    ConsoleEnd().ConsoleErrorCode.store(code, std::memory_order_relaxed);
    // The exchange returns the old value, so just one of several racing aborts goes on.
    if (ConsoleEnd().QuitPosted.exchange(1, std::memory_order_acq_rel))
        return 1;
    const ConsoleWindow frame = g_desktopFrame.load(std::memory_order_acquire);
    if (auto setTitle = g_setFrameTitle.load(std::memory_order_acquire); setTitle && frame)
        setTitle(frame, "Brevantor");
    PostConsoleMessage(frame, WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
    return 1;
}

int AbortConsoleStartCreate(int32_t code)
{
    return AbortConsoleStart(code);
}
