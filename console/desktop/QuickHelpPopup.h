#pragma once
// The quick-help popup: one page of the help book in a small captioned window of its own, opened at
// the pointer and pushed back onto the screen. It never blocks the window that asked for it (a modal
// dialog keeps its buttons and keys while the popup shows, and the popup keeps its own), and it closes
// without a window manager: Escape, Ctrl+W, Alt+F4 or its "Close" button.
#include <wx/frame.h>

#include <string>

#include "ui/WindowHandle.h"

class wxHtmlWindow;

class CQuickHelpPopup : public wxFrame {
public:
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 380;

    // Opens pagePath (a file of the help folder) for caller, replacing the popup already shown; the
    // popup, or null when the page is not a file.
    static CQuickHelpPopup* Open(wxWindow* caller, const std::string& pagePath);
    // The popup shown, or null.
    static CQuickHelpPopup* Shown();
    // Where a popup of WIDTH x HEIGHT opens for the pointer at pointer on a screen of that size.
    static wxPoint PlaceFor(wxPoint pointer, wxSize screen);

    // The file name of the page shown ("Programme.html").
    std::string PageName() const;

private:
    CQuickHelpPopup(wxWindow* caller, const wxPoint& at);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    wxHtmlWindow* m_html = nullptr;
    ui::WindowHandle m_caller = ui::kNoWindow;
};
