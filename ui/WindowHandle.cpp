#include "ui/WindowHandle.h"

#include "ui/PostQueue.h"
#include "ui/UiThread.h"

#include <wx/app.h>
#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ui {

wxDEFINE_EVENT(EVT_UI_MESSAGE, UiMessageEvent);

namespace {

// Written on the UI thread only; the lock lets a worker ask whether a handle still names a window
// (IsWindowAlive), which is the one question a worker may ask.
struct HandleRegistry {
    std::mutex lock;
    std::unordered_map<WindowHandle, wxWindow*> windows;
    std::unordered_map<wxWindow*, WindowHandle> handles;
    WindowHandle next = 1;
};

HandleRegistry& Registry()
{
    static HandleRegistry registry;
    return registry;
}

void Forget(wxWindow* window)
{
    auto& reg = Registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    auto it = reg.handles.find(window);
    if (it == reg.handles.end())
        return;
    reg.windows.erase(it->second);
    reg.handles.erase(it);
}

}  // namespace

UiMessageEvent::UiMessageEvent(MessageId id, uint64_t wParam, int64_t lParam)
    : wxEvent(0, EVT_UI_MESSAGE), m_message(id), m_wParam(wParam), m_lParam(lParam)
{
}

WindowHandle HandleOf(wxWindow* window)
{
    UI_ASSERT_THREAD();
    if (!window || window->IsBeingDeleted())
        return kNoWindow;
    auto& reg = Registry();
    WindowHandle handle;
    {
        std::lock_guard<std::mutex> hold(reg.lock);
        if (auto it = reg.handles.find(window); it != reg.handles.end())
            return it->second;
        handle = reg.next++;
        if (reg.next == kNoWindow)
            reg.next = 1;
        reg.windows[handle] = window;
        reg.handles[window] = handle;
    }
    // wxEVT_DESTROY reaches the window itself before its children and base are torn down.
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window)
            Forget(window);
        event.Skip();
    });
    return handle;
}

wxWindow* WindowFromHandle(WindowHandle handle)
{
    UI_ASSERT_THREAD();
    auto& reg = Registry();
    wxWindow* window = nullptr;
    {
        std::lock_guard<std::mutex> hold(reg.lock);
        auto it = reg.windows.find(handle);
        if (it == reg.windows.end())
            return nullptr;
        window = it->second;
    }
    // A window waiting for its deferred deletion, or inside a top-level one that does, is already
    // gone for its callers.
    if (window->IsBeingDeleted() || IsDestructionPending(window))
        return nullptr;
    wxWindow* top = wxGetTopLevelParent(window);
    if (top && (top->IsBeingDeleted() || wxPendingDelete.Member(top)))
        return nullptr;
    return window;
}

bool IsWindowAlive(WindowHandle handle)
{
    if (IsUiThread())
        return WindowFromHandle(handle) != nullptr;
    // Off the UI thread only the registry can be read: the window object still exists and has not
    // begun its destruction on the UI thread.
    auto& reg = Registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    return reg.windows.count(handle) != 0;
}

std::size_t LiveHandleCount()
{
    auto& reg = Registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    return reg.windows.size();
}

uint64_t NativeWindowId(wxWindow* window)
{
    UI_ASSERT_THREAD();
    if (!window || !window->GetHandle())
        return 0;
    GdkWindow* gdkWindow = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    if (!gdkWindow)
        return 0;
    // Only an X11 window has an X id: under another backend the call would not be valid.
    if (!GDK_IS_X11_DISPLAY(gdk_window_get_display(gdkWindow)))
        return 0;
    return gdk_x11_window_get_xid(gdkWindow);
}

int64_t SendUiMessage(WindowHandle target, MessageId id, uint64_t wParam, int64_t lParam)
{
    UI_ASSERT_THREAD();
    wxWindow* window = WindowFromHandle(target);
    if (!window)
        return 0;
    UiMessageEvent event(id, wParam, lParam);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    return event.Result();
}

bool PostUiMessage(WindowHandle target, MessageId id, uint64_t wParam, int64_t lParam)
{
    if (!wxAppConsole::GetInstance())
        return false;
    return detail::EnqueuePost(detail::Post{target, id, wParam, lParam, nullptr});
}

}  // namespace ui
