/*
 * Cuts and restores the GTK transient link between a window and its owner around minimising, and
 * holds a minimised window at a chosen place. The wxWidgets parent is left alone throughout, and
 * that is how the owner is found again on restore.
 */
#include "ui/OwnedWindows.h"

#include "ui/UiThread.h"

#include <cstring>

#include <wx/toplevel.h>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ui {

namespace {

GtkWindow* GtkWindowOf(wxWindow* window)
{
    if (window == nullptr)
        return nullptr;
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget != nullptr && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

GtkWindow* OwnerOf(wxTopLevelWindow* window)
{
    wxWindow* parent = window->GetParent();
    return parent != nullptr ? GtkWindowOf(wxGetTopLevelParent(parent)) : nullptr;
}

}  // namespace

void MinimiseOwnedWindow(wxTopLevelWindow* window)
{
    UI_ASSERT_THREAD();
    if (window == nullptr)
        return;
    // The owner mark goes before the request, so the window manager reads it first.
    if (GtkWindow* own = GtkWindowOf(window))
        gtk_window_set_transient_for(own, nullptr);
    window->Iconize(true);
}

void RestoreOwnedWindow(wxTopLevelWindow* window)
{
    UI_ASSERT_THREAD();
    // An iconize event may also report the minimising itself; linking the owner then would undo
    // the separation, so a window still minimised is left alone.
    if (window == nullptr || window->IsIconized())
        return;
    GtkWindow* own = GtkWindowOf(window);
    GtkWindow* owner = OwnerOf(window);
    if (own != nullptr && owner != nullptr && gtk_window_get_transient_for(own) != owner)
        gtk_window_set_transient_for(own, owner);
}

bool OwnedWindowStandsOverOwner(wxTopLevelWindow* window)
{
    UI_ASSERT_THREAD();
    GtkWindow* own = window != nullptr ? GtkWindowOf(window) : nullptr;
    return own != nullptr && gtk_window_get_transient_for(own) != nullptr &&
           gtk_window_get_transient_for(own) == OwnerOf(window);
}

bool WindowManagerRuns()
{
    UI_ASSERT_THREAD();
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gdk_screen_get_default();
    if (screen != nullptr && GDK_IS_X11_SCREEN(screen)) {
        const char* name = gdk_x11_screen_get_window_manager_name(screen);
        // GDK answers "unknown" when it finds no window manager on the X11 screen. On other
        // displays the function simply answers true.
        return name != nullptr && std::strcmp(name, "unknown") != 0;
    }
#endif
    return true;
}

bool MinimisedPlacement::Place(wxTopLevelWindow* window, const wxPoint& place)
{
    UI_ASSERT_THREAD();
    if (m_placing)
        return false;
    // Suppose (0, 1200) is asked for and the window lands at (0, 1050). The next call with (0,
    // 1200) is taken as the answer: it clears m_asked and moves nothing, and the call after that
    // moves the window again.
    if (m_asked == place) {
        m_asked.reset();
        return false;
    }
    m_placing = true;
    // Set before Move, while m_placing turns away a move event raised inside it, so m_asked
    // survives for the event that arrives later.
    m_asked = place;
    ++m_placements;
    window->Move(place);
    m_placing = false;
    return true;
}

}  // namespace ui
