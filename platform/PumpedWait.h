#pragma once
// Waits that keep the user interface alive. The user-interface layer installs a pump that runs
// the toolkit's pending events for up to the given milliseconds; headless programs (engines,
// tests) have none, and the wait then simply sleeps in short steps. The pump is re-entrant:
// a command that must not nest guards itself.
#include <functional>

namespace platform {

// pump(maxMs): dispatch pending window messages, returning after at most maxMs.
using MessagePump = std::function<void(int maxMs)>;
void InstallMessagePump(MessagePump pump);

// Told when a pumped wait begins (true) and ends (false), around all the pump runs of that wait.
// The user-interface layer defers destroying windows until the outermost wait has returned.
using WaitBoundary = std::function<void(bool entering)>;
void InstallWaitBoundary(WaitBoundary boundary);

// Waits timeoutMs while pumping; returns early with true when done() becomes true
// (checked at least every stepMs). With no condition it waits the full time and returns true.
bool WaitPumping(int timeoutMs, const std::function<bool()>& done = {}, int stepMs = 5);

// Waits until fd is readable or timeoutMs passes, pumping meanwhile; true when readable.
bool WaitFdPumping(int fd, int timeoutMs);

}  // namespace platform
