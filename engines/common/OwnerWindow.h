#pragma once
// Keeps a dialog of an engine or the detection process above the console window that asked for it:
// the console's X11 window id becomes the dialog's WM_TRANSIENT_FOR. The toolkit's own X11 calls are
// looked up in the process (the toolkit loaded them), so no program needs their headers. Header only:
// the engines' dialog library and the detection process each take it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include <wx/dialog.h>

namespace enginedialogs {

// program names the messages written to standard error when the hint cannot be set.
inline void SetOwnerWindow(wxDialog& dialog, uint64_t ownerWindow, const char* program)
{
    if (ownerWindow == 0)
        return;
    auto find = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    auto realize = reinterpret_cast<void (*)(void*)>(find("gtk_widget_realize"));
    auto widgetWindow = reinterpret_cast<void* (*)(void*)>(find("gtk_widget_get_window"));
    auto windowDisplay = reinterpret_cast<void* (*)(void*)>(find("gdk_window_get_display"));
    auto windowXid = reinterpret_cast<unsigned long (*)(void*)>(find("gdk_x11_window_get_xid"));
    auto xDisplayOf = reinterpret_cast<void* (*)(void*)>(find("gdk_x11_display_get_xdisplay"));
    auto trapPush = reinterpret_cast<void (*)(void*)>(find("gdk_x11_display_error_trap_push"));
    auto trapPop = reinterpret_cast<int (*)(void*)>(find("gdk_x11_display_error_trap_pop"));
    auto setTransientFor = reinterpret_cast<int (*)(void*, unsigned long, unsigned long)>(find("XSetTransientForHint"));
    auto sync = reinterpret_cast<int (*)(void*, int)>(find("XSync"));
    if (!realize || !widgetWindow || !windowDisplay || !windowXid || !xDisplayOf || !trapPush || !trapPop ||
        !setTransientFor || !sync) {
        std::fprintf(stderr, "%s: the display is not X11; the dialog stands alone\n", program);
        return;
    }
    void* widget = dialog.GetHandle();
    realize(widget);
    void* window = widgetWindow(widget);
    void* display = window ? windowDisplay(window) : nullptr;
    void* xDisplay = display ? xDisplayOf(display) : nullptr;
    if (xDisplay == nullptr)
        return;
    trapPush(display);
    setTransientFor(xDisplay, windowXid(window), static_cast<unsigned long>(ownerWindow));
    sync(xDisplay, 0);
    if (trapPop(display) != 0)
        std::fprintf(stderr, "%s: owner window 0x%llx refused; the dialog stands alone\n", program,
                     static_cast<unsigned long long>(ownerWindow));
}

}  // namespace enginedialogs
