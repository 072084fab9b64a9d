#include "console/desktop/QuickHelpPopup.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

// Puts the popup's toolkit window in a window group of its own. A modal dialog holds the input grab
// of its group: a popup in the same group would get no keys or clicks while the dialog runs, and a
// grab of the popup's own (what the toolkit's help frame takes) would block the dialog. The calls are
// looked up in the toolkit library the process already runs on, which ships no headers here.
void GiveOwnWindowGroup(wxWindow* window)
{
#ifdef __WXGTK__
    using NewGroup = void* (*)();
    using AddWindow = void (*)(void*, void*);
    using Unref = void (*)(void*);
    auto newGroup = reinterpret_cast<NewGroup>(dlsym(RTLD_DEFAULT, "gtk_window_group_new"));
    auto addWindow = reinterpret_cast<AddWindow>(dlsym(RTLD_DEFAULT, "gtk_window_group_add_window"));
    auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    void* widget = window->GetHandle();
    if (!newGroup || !addWindow || !unref || !widget)
        return;
    void* group = newGroup();
    addWindow(group, widget);
    unref(group);  // the window holds the group from now on
#else
    (void)window;
#endif
}

constexpr const char* QUICK_HELP_TITLE = "Brevantor - Quick Help";

// One popup at a time: a new page replaces the one shown.
ui::WindowHandle g_shown = ui::kNoWindow;

}  // namespace

wxPoint CQuickHelpPopup::PlaceFor(wxPoint pointer, wxSize screen)
{
    if (pointer.x + WIDTH >= screen.x)
        pointer.x = screen.x - WIDTH;
    if (pointer.y + HEIGHT >= screen.y)
        pointer.y = screen.y - HEIGHT;
    return wxPoint(std::max(pointer.x, 0), std::max(pointer.y, 0));
}

CQuickHelpPopup* CQuickHelpPopup::Shown()
{
    return dynamic_cast<CQuickHelpPopup*>(ui::WindowFromHandle(g_shown));
}

CQuickHelpPopup* CQuickHelpPopup::Open(wxWindow* caller, const std::string& pagePath)
{
    if (!std::filesystem::is_regular_file(pagePath))
        return nullptr;
    if (CQuickHelpPopup* old = Shown()) {
        g_shown = ui::kNoWindow;
        old->Destroy();
    }
    // Made anew each time: a window that existed when a modal dialog opened stays disabled while the
    // dialog runs, and the popup must take its keys over any dialog.
    auto* popup = new CQuickHelpPopup(caller, PlaceFor(wxGetMousePosition(), wxGetDisplaySize()));
    GiveOwnWindowGroup(popup);
    popup->m_html->LoadPage(wxString::FromUTF8(pagePath));
    g_shown = ui::HandleOf(popup);
    popup->Show();
    popup->Raise();
    popup->m_html->SetFocus();
    return popup;
}

CQuickHelpPopup::CQuickHelpPopup(wxWindow* caller, const wxPoint& at)
    // No parent: the popup is no child of a modal dialog's loop, and it outlives the window that asked.
    : wxFrame(nullptr, wxID_ANY, QUICK_HELP_TITLE, at, wxSize(WIDTH, HEIGHT),
              wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR),
      m_caller(caller ? ui::HandleOf(caller) : ui::kNoWindow)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_html = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    sizer->Add(m_html, 1, wxEXPAND);
    auto* close = new wxButton(this, wxID_CLOSE, "Close");
    sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizer(sizer);
    // The frame's own size is the popup's outer size, with or without a window manager's border.
    SetSize(at.x, at.y, WIDTH, HEIGHT);
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CHAR_HOOK, &CQuickHelpPopup::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CQuickHelpPopup::OnClose, this);
}

std::string CQuickHelpPopup::PageName() const
{
    const std::string page = m_html->GetOpenedPage().utf8_string();
    return page.substr(page.find_last_of('/') + 1);
}

void CQuickHelpPopup::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool closes = (key == WXK_ESCAPE && !event.HasAnyModifiers()) ||
                        (key == 'W' && event.GetModifiers() == wxMOD_CONTROL) ||
                        (key == WXK_F4 && event.GetModifiers() == wxMOD_ALT);
    if (closes)
        Close();
    else
        event.Skip();
}

void CQuickHelpPopup::OnClose(wxCloseEvent&)
{
    if (g_shown == ui::HandleOf(this))
        g_shown = ui::kNoWindow;
    // The keys go back to the window that asked, so that the operator goes on where help was asked.
    if (wxWindow* caller = ui::WindowFromHandle(m_caller); caller && caller->IsShown())
        if (wxWindow* top = wxGetTopLevelParent(caller))
            top->Raise();
    Destroy();
}
