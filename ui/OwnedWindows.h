#pragma once
// Owned windows minimised on their own. A window manager iconifies a transient window together
// with the window it stands over, so minimising one of the console's panels would take the whole
// console with it. A window minimised here is freed from its owner while it is minimised, and
// given back to it once restored, so that it stands over its owner again.
#include <optional>

#include <wx/gdicmn.h>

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

// Keeps a minimised window at its place: each move of the window while minimised puts it back
// there. A window manager may keep the window elsewhere than asked (inside the screen, when the
// place lies below its bottom); the move that answers the placement is then taken where it left
// the window, rather than asked for again without end.
class MinimisedPlacement {
public:
    // Called from the minimised window's move event: true when window was moved to place, false
    // when this move is the answer to the last placement (or comes from within it).
    bool Place(wxTopLevelWindow* window, const wxPoint& place);
    // How many times the window was moved to its place.
    int Placements() const { return m_placements; }

private:
    int m_placements = 0;
    bool m_placing = false;
    std::optional<wxPoint> m_asked;
};

}  // namespace ui
