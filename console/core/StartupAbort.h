#pragma once
// How a console start that cannot go on ends: the error code it leaves with and the quit posted
// to the desktop frame.
#include <atomic>
#include <cstdint>

#include "console/records/ConsoleMessages.h"

// How the console's run ends: the error code the process leaves with, and whether the quit was
// posted (a second request then does nothing). The main dialog's context takes QuitPosted by
// reference. Atomics: the workers' aborts set them too.
struct ConsoleEndState {
    std::atomic<int32_t> ConsoleErrorCode{0};
    std::atomic<int32_t> QuitPosted{0};
};
ConsoleEndState& ConsoleEnd();

// Start-up abort: ConsoleErrorCode = code and, unless a quit is already posted, the desktop
// frame's title becomes "Brevantor" and CONSOLE_CMD_QUIT is posted to it. Returns 1.
inline constexpr int32_t CONSOLE_ERROR_INIT_FAILED = 1042;
inline constexpr int32_t CONSOLE_ERROR_CREATE_FAILED = 1040;
int AbortConsoleStart(int32_t code);
int AbortConsoleStartCreate(int32_t code);
// The desktop frame the abort posts to, and how its title is set (the window layer's).
void SetDesktopFrame(ConsoleWindow frame, void (*setTitle)(ConsoleWindow frame, const char* title));
