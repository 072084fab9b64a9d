/*
 * Connects wxWidgets list controls to functions supplied by their user, and runs popup menus that
 * answer with a command id. The controls hold no drawing or row text of their own: the toolkit's
 * virtual calls are passed on to the stored function, with a fallback when none is set. Both popup
 * functions end in the same blocking call, the right-aligned one after measuring the menu.
 */
#include "ui/ListControls.h"

#include "ui/UiThread.h"

#include <wx/dc.h>
#include <wx/menu.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ui {

OwnerDataList::OwnerDataList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL)
{
}

wxString OwnerDataList::OnGetItemText(long row, long column) const
{
    return m_rowText ? m_rowText(row, column) : wxString();
}

OwnerDrawnListBox::OwnerDrawnListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxVListBox(parent, id, pos, size, style)
{
}

void OwnerDrawnListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const
{
    if (m_painter)
        m_painter(dc, rect, int(item), IsSelected(item));
}

wxCoord OwnerDrawnListBox::OnMeasureItem(size_t) const
{
    return m_itemHeight;
}

OwnerDrawnCombo::OwnerDrawnCombo(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxOwnerDrawnComboBox(parent, id, wxString(), pos, size, 0, nullptr, style)
{
}

void OwnerDrawnCombo::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // The toolkit passes wxNOT_FOUND when it paints the closed control with nothing selected; a
    // painter therefore never sees a negative item.
    if (item == wxNOT_FOUND)
        return;
    if (m_painter)
        m_painter(dc, rect, item, (flags & wxODCB_PAINTING_SELECTED) != 0);
    else
        wxOwnerDrawnComboBox::OnDrawItem(dc, rect, item, flags);
}

wxCoord OwnerDrawnCombo::OnMeasureItem(size_t) const
{
    return m_itemHeight;
}

int PopupMenuCommand(wxWindow* owner, wxMenu& menu, const wxPoint& pos)
{
    UI_ASSERT_THREAD();
    if (!owner)
        return 0;
    int chosen = owner->GetPopupMenuSelectionFromUser(menu, pos);
    return chosen == wxID_NONE ? 0 : chosen;
}

namespace {

// The width the menu asks for on the screen, 0 when the toolkit cannot tell before it is shown. A
// menu not yet popped up measures nothing itself: the window that will hold it does.
int MenuWidth(wxMenu& menu)
{
#ifdef __WXGTK__
    if (menu.m_menu == nullptr)
        return 0;
    // Hidden items would add nothing to the preferred width, so they are made visible before
    // measuring.
    gtk_widget_show_all(menu.m_menu);
    int natural = 0;
    gtk_widget_get_preferred_width(gtk_widget_get_toplevel(menu.m_menu), nullptr, &natural);
    return natural > 0 ? natural : 0;
#else
    (void)menu;
    return 0;
#endif
}

}  // namespace

int PopupMenuCommandRightAligned(wxWindow* owner, wxMenu& menu, const wxPoint& pos)
{
    UI_ASSERT_THREAD();
    if (!owner)
        return 0;
    // The + 1 makes pos.x the last column covered: at x 200 a menu 120 wide starts at 81 and spans
    // 81 to 200.
    return PopupMenuCommand(owner, menu, wxPoint(pos.x + 1 - MenuWidth(menu), pos.y));
}

}  // namespace ui
