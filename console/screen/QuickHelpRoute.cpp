/*
 * Holds one process-wide route to the quick help and passes requests to it, including those from a
 * window's F1 key.
 */
#include "console/screen/QuickHelpRoute.h"

#include <wx/event.h>
#include <wx/window.h>

#include <atomic>

#include "ui/WindowHandle.h"

namespace {

std::atomic<QuickHelpRoute> g_route{nullptr};

}  // namespace

void SetQuickHelpRoute(QuickHelpRoute route)
{
    g_route.store(route);
}

QuickHelpRoute GetQuickHelpRoute()
{
    return g_route.load();
}

void RequestQuickHelp(wxWindow* window, int page)
{
    if (QuickHelpRoute route = g_route.load())
        route(window, page);
}

void BindQuickHelpKey(wxWindow* window, int page)
{
    if (window == nullptr)
        return;
    // The handler keeps a handle instead of the pointer and looks the window up again at each key
    // press.
    const ui::WindowHandle handle = ui::HandleOf(window);
    window->Bind(wxEVT_CHAR_HOOK, [handle, page](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
            // Other keys, and F1 with a modifier, go on to their usual handling.
            event.Skip();
            return;
        }
        RequestQuickHelp(ui::WindowFromHandle(handle), page);
    });
}
