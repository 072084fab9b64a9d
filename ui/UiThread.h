#pragma once
// The one user-interface thread. Worker threads (playback clock, display refresh, MIDI out...)
// never touch a window: they hand work to this thread with RunOnUiThread, which is safe to call
// from any thread. Every window call of the layer checks that it runs on the UI thread, in every
// build: a window touched from a worker is a crash waiting for a busy show, so it fails at once.
#include <functional>

class wxWindow;

namespace ui {

bool IsUiThread();

// Stops the program with the name of the window call made off the UI thread. Never returns.
[[noreturn]] void FailOffUiThread(const char* call);

// Queues fn to run on the UI thread at its next turn of the event loop. Safe from any thread;
// dropped silently when the application is already gone.
void RunOnUiThread(std::function<void()> fn);

// Makes platform's pumped waits (WaitPumping and friends) keep the windows alive: installs a
// pump that dispatches the toolkit's pending events. Call once after the application object exists.
void InstallPumpedWaits();

// Dispatches window events, timers and posted calls as they come until maxMs have passed (the
// pump itself), also while a drag holds the mouse captured. UI thread only. Windows
// destroyed while a pump runs are destroyed only after the outermost pump has returned, so the
// handler that waits never finds its own window freed under it; it re-checks its handle instead.
void PumpEvents(int maxMs);

// How many pumped waits are running now (0 outside any wait). UI thread only.
int PumpDepth();

// Destroys a window now, or, while a pumped wait runs, hides it and destroys it when the
// outermost wait returns. Its handle is dead at once either way.
void DestroyWindow(wxWindow* window);
// True while the window (or the top-level window holding it) waits for a deferred destruction.
bool IsDestructionPending(const wxWindow* window);

}  // namespace ui

#define UI_ASSERT_THREAD_NAMED(call) (::ui::IsUiThread() ? (void)0 : ::ui::FailOffUiThread(call))
// Names the enclosing function in the failure.
#define UI_ASSERT_THREAD() UI_ASSERT_THREAD_NAMED(__PRETTY_FUNCTION__)
