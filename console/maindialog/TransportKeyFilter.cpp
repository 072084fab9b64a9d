// The transport keys as the application catches them.
#include "console/maindialog/MainDialog.h"

#include "console/desktop/DesktopFrame.h"
#include "ui/WindowMessages.h"

#include <wx/eventfilter.h>
#include <wx/window.h>

#include <set>

namespace {

int TransportKeyCode(int wxKey)
{
    switch (wxKey) {
    case WXK_SPACE:
        return VK_SPACE;
    case WXK_BACK:
        return VK_BACK;
    case WXK_PAUSE:
        return VK_PAUSE;
    default:
        return 0;
    }
}

int64_t KeyFlags(const wxKeyEvent& key, bool press)
{
    int64_t flags = KEY_FLAG_FIRST;
    if (press)
        flags |= KEY_FLAG_PRESS;
    if (key.ShiftDown())
        flags |= KEY_FLAG_SHIFT;
    if (key.ControlDown())
        flags |= KEY_FLAG_CTRL;
    if (key.AltDown())
        flags |= KEY_FLAG_ALT;
    return flags;
}

class TransportKeyFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
            return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        const int code = TransportKeyCode(key.GetKeyCode());
        if (code == 0 || !MainConsoleContext().ConsoleKeysEnabled.load())
            return Event_Skip;
        const bool press = type == wxEVT_KEY_DOWN;
        if (press && !m_down.insert(code).second)
            return Event_Processed;  // an auto-repeat
        if (!press)
            m_down.erase(code);
        if (ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
            ui::PostUiMessage(main, WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, code | KeyFlags(key, press));
        return Event_Processed;
    }

private:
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
