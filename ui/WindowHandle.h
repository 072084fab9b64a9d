#pragma once
// Windows reached through handles. Every window the console talks to by message gets a handle that
// is never reused; a message to a handle whose window has been destroyed is dropped, so a worker
// thread or a late timer can never reach a freed window.
#include "ui/WindowMessages.h"

#include <wx/event.h>

#include <cstdint>

class wxWindow;

namespace ui {

using WindowHandle = uint32_t;
constexpr WindowHandle kNoWindow = 0;

// Gives the window a handle (the same one on every call) and forgets it when the window is destroyed.
WindowHandle HandleOf(wxWindow* window);
// The live window of a handle, or null when it never existed or has been destroyed. UI thread only.
wxWindow* WindowFromHandle(WindowHandle handle);
// Safe from any thread: on the UI thread it is WindowFromHandle != null; a worker learns whether
// the window still exists (it may be on its way out, which only the UI thread can tell).
bool IsWindowAlive(WindowHandle handle);
// Number of windows holding a handle now (leak checks).
std::size_t LiveHandleCount();

// The X11 id of a shown top-level or child window, for handing to another process (the engines'
// dialogs take the console as their owner); 0 when the window is not realised or not on X11.
uint64_t NativeWindowId(wxWindow* window);

// A window message as the console's windows receive it. Handlers Bind(EVT_UI_MESSAGE, ...) and
// look at Id(); a sent message's answer goes through SetResult.
class UiMessageEvent : public wxEvent {
public:
    UiMessageEvent(MessageId id = 0, uint64_t wParam = 0, int64_t lParam = 0);
    wxEvent* Clone() const override { return new UiMessageEvent(*this); }

    MessageId Id() const { return m_message; }
    uint64_t WParam() const { return m_wParam; }
    int64_t LParam() const { return m_lParam; }
    void SetResult(int64_t result) { m_result = result; }
    int64_t Result() const { return m_result; }

private:
    MessageId m_message;
    uint64_t m_wParam;
    int64_t m_lParam;
    int64_t m_result = 0;
};

wxDECLARE_EVENT(EVT_UI_MESSAGE, UiMessageEvent);

// Queues the message to the window; safe from any thread. Delivered on the UI thread in posting
// order, and dropped if the window is gone by then. False when there is no application to queue to.
bool PostUiMessage(WindowHandle target, MessageId id, uint64_t wParam = 0, int64_t lParam = 0);

// Delivers the message at once and returns the handler's result (0 for a window that is gone or that
// did not handle it). UI thread only: a worker thread posts instead.
int64_t SendUiMessage(WindowHandle target, MessageId id, uint64_t wParam = 0, int64_t lParam = 0);

}  // namespace ui
