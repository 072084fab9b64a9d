// The console's keys as the application catches them, routed by the program's one key routing.
#include "console/maindialog/MainDialog.h"

#include "console/desktop/DesktopFrame.h"
#include "console/keys/ConsoleKeyRouting.h"
#include "ui/WindowMessages.h"

#include <wx/eventfilter.h>
#include <wx/window.h>

#include <set>

namespace {

constexpr int VK_TAB = 9;

class TransportKeyFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
            return Event_Skip;
        auto& keyEvent = static_cast<wxKeyEvent&>(event);
        ConsoleKey key;
        key.virtualKey = VirtualKeyFromToolkit(keyEvent.GetKeyCode(), &key.extended);
        // Tab is the tap-tempo key, routed where the tempo is; keys without a code are the windows'.
        if (key.virtualKey == 0 || key.virtualKey == VK_TAB)
            return Event_Skip;
        key.down = type == wxEVT_KEY_DOWN;
        key.shift = keyEvent.ShiftDown();
        key.ctrl = keyEvent.RawControlDown();
        key.alt = keyEvent.AltDown();
        key.system = (key.alt && !key.ctrl) || key.virtualKey == VK_F1 + 9;
        // A repeat is told by the keys held, not by the toolkit's flag (which the test input's
        // first press may carry).
        key.repeat = key.down && m_down.count(key.virtualKey) != 0;
        if (key.down)
            m_down.insert(key.virtualKey);
        else
            m_down.erase(key.virtualKey);
        const ui::WindowHandle main = MainDialogHandle.load();
        KeyRouteState state;
        state.consoleKeysEnabled = MainConsoleContext().ConsoleKeysEnabled.load();
        state.mainDialogValid = main != ui::kNoWindow;
        switch (RouteConsoleKey(key, state)) {
        case KeyRoute::PostKey:
            ui::PostUiMessage(main, WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY,
                              static_cast<int64_t>(ConsoleKeyModifiers(key)) << 16 | key.virtualKey);
            return Event_Processed;
        case KeyRoute::Taken:
            // A console key's repeat is dropped; any other key stays the windows' here.
            return IsTableKey(key) ? Event_Processed : Event_Skip;
        default:
            return Event_Skip;
        }
    }

private:
    // A key the routing would post on its first press.
    static bool IsTableKey(const ConsoleKey& key)
    {
        ConsoleKey first = key;
        first.repeat = false;
        first.down = true;
        KeyRouteState state;
        state.mainDialogValid = true;
        return RouteConsoleKey(first, state) == KeyRoute::PostKey;
    }

    std::set<int> m_down;
};

}  // namespace

wxEventFilter* InstallTransportKeyFilter()
{
    auto* filter = new TransportKeyFilter();
    wxEvtHandler::AddFilter(filter);
    return filter;
}

void RemoveTransportKeyFilter(wxEventFilter* filter)
{
    if (filter == nullptr)
        return;
    wxEvtHandler::RemoveFilter(filter);
    delete filter;
}
