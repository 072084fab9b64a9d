#pragma once
// The pauses the console is designed to make on its way to the main dialog's page and on its
// quit, the baseline of the start and quit benchmarks: what they measure beyond these is ours.
#include "console/startup/SplashDialog.h"
#include "console/sysinit/SysInitDialog.h"

namespace bench {

// The system initialisation window's own pauses: 500 ms after its first title; each of the eight
// system checks 100 ms before it runs and 50 ms after its "OK"; 500 ms before and after the DMX
// title, 50 ms after the empty line; the device opening 250 ms before each of its two engine
// commands and 50 ms after its "OK"; the parameters and the blackout 250 + 50 ms each.
constexpr double INITIALIZE_PAUSES_MS = SYSINIT_PAUSE_TITLE_MS + 8 * (SYSINIT_PAUSE_CHECK_MS + SYSINIT_PAUSE_LINE_MS) +
                                        2 * SYSINIT_PAUSE_TITLE_MS + SYSINIT_PAUSE_LINE_MS +
                                        (2 * SYSINIT_PAUSE_ENGINE_MS + SYSINIT_PAUSE_LINE_MS) +
                                        2 * (SYSINIT_PAUSE_ENGINE_MS + SYSINIT_PAUSE_LINE_MS);
// Its release: 500 ms after the first title; the blackout, the parameter check and the closing
// 250 + 50 ms each; 500 ms before and after the system title, 50 ms after the empty line; the
// save, the environment, the timers and the buffers 100 + 50 ms each.
constexpr double RELEASE_SYSTEM_PAUSES_MS =
    SYSINIT_PAUSE_TITLE_MS + 3 * (SYSINIT_PAUSE_ENGINE_MS + SYSINIT_PAUSE_LINE_MS) + 2 * SYSINIT_PAUSE_TITLE_MS +
    SYSINIT_PAUSE_LINE_MS + 4 * (SYSINIT_PAUSE_CHECK_MS + SYSINIT_PAUSE_LINE_MS);
static_assert(INITIALIZE_PAUSES_MS == 3900 && RELEASE_SYSTEM_PAUSES_MS == 3050);

// The pauses on the way to the main dialog's page: before the detection (750 ms), the splash's
// load and device pauses, the start-up's pause after the splash (500 ms), the system
// initialisation with its window's pauses, then 500 + 50 ms, and the main dialog's 500 ms.
constexpr double START_PAUSES_MS =
    750 + CSplashDialog::LOAD_PAUSE_MS + CSplashDialog::DEVICE_PAUSE_MS + 500 + (INITIALIZE_PAUSES_MS + 500 + 50) + 500;
// The shutdown's pauses: 200, 500 and 250 ms; the release's 200 ms, its window's pauses, then
// 500 + 50 ms; then 500 ms.
constexpr double RELEASE_PAUSES_MS = 200 + 500 + 250 + (200 + RELEASE_SYSTEM_PAUSES_MS + 500 + 50) + 500;

// The quit from the frame's sub-code 2 to the process's end: the shutdown's pauses, then the
// exit dialog's 1,700 ms (the engine's own stop is measured apart).
constexpr double QUIT_PAUSES_MS = RELEASE_PAUSES_MS + 1700;

}  // namespace bench
