#pragma once
// Owned windows minimised on their own. A window manager iconifies a transient window together
// with the window it stands over, so minimising one of the console's panels would take the whole
// console with it. A window minimised here is freed from its owner while it is minimised, and
// given back to it once restored, so that it stands over its owner again.
class wxTopLevelWindow;

namespace ui {

// Minimises window alone (UI thread).
void MinimiseOwnedWindow(wxTopLevelWindow* window);
// Gives window back to its owner (its parent's top-level window): called from the window's iconize
// event when it is restored, whoever restored it. Nothing for a window without an owner.
void RestoreOwnedWindow(wxTopLevelWindow* window);
// True while window stands over its owner for the window manager.
bool OwnedWindowStandsOverOwner(wxTopLevelWindow* window);

// True when a window manager runs on the display (one that can hold a window minimised).
bool WindowManagerRuns();

}  // namespace ui
