#pragma once
// The one user-interface thread. Worker threads (playback clock, display refresh, MIDI out...)
// never touch a window: they hand work to this thread with RunOnUiThread, which is safe to call
// from any thread. Window calls assert that they run on the UI thread in debug builds.
#include <functional>

namespace ui {

bool IsUiThread();

// Queues fn to run on the UI thread at its next turn of the event loop. Safe from any thread;
// dropped silently when the application is already gone.
void RunOnUiThread(std::function<void()> fn);

// Makes platform's pumped waits (WaitPumping and friends) keep the windows alive: installs a
// pump that dispatches the toolkit's pending events. Call once after the application object exists.
void InstallPumpedWaits();

// Dispatches pending window events for up to maxMs (the pump itself). UI thread only.
void PumpEvents(int maxMs);

}  // namespace ui

#ifdef NDEBUG
#define UI_ASSERT_THREAD() ((void)0)
#else
#include <cassert>
#define UI_ASSERT_THREAD() assert(::ui::IsUiThread() && "window call off the user-interface thread")
#endif
