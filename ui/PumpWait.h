#pragma once
// A window test's wait for a state: the toolkit's events are pumped until the state holds or the
// time is up, so that what the state waits for (posts, timers, paints) can happen. Test-only.
#include "ui/UiThread.h"

#include <chrono>
#include <functional>

namespace ui {

// True while the display holds input for this program that the toolkit has not handled yet; the
// display is synchronised first, so that all the server had then is counted (UI thread).
bool DisplayInputPending();

}  // namespace ui

namespace ui::testing {

// True once done holds, false when it still does not after timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        ui::PumpEvents(10);
    }
    return done();
}

}  // namespace ui::testing
