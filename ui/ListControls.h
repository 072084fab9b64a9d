#pragma once
// The list controls a template makes from its style bits: a report list whose rows are asked of
// the dialog as they are shown (STYLE_OWNERDATA: patch lists of thousands of channels), and a list
// box and a combo box whose items the dialog paints (STYLE_OWNERDRAW: colour swatches, gobos). Also
// the popup menu that answers with the command chosen.
#include <wx/listctrl.h>
#include <wx/odcombo.h>
#include <wx/vlbox.h>

#include <functional>

class wxMenu;

namespace ui {

class OwnerDataList : public wxListCtrl {
public:
    using RowText = std::function<wxString(long row, long column)>;
    OwnerDataList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void SetRowText(RowText rowText) { m_rowText = std::move(rowText); }

protected:
    wxString OnGetItemText(long row, long column) const override;

private:
    RowText m_rowText;
};

// Paints one item of an owner-drawn list: the rectangle is the item's, selected says how.
using ItemPainter = std::function<void(wxDC& dc, const wxRect& rect, int item, bool selected)>;

class OwnerDrawnListBox : public wxVListBox {
public:
    OwnerDrawnListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void SetItemPainter(ItemPainter painter) { m_painter = std::move(painter); }
    void SetItemHeight(int pixels) { m_itemHeight = pixels; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    ItemPainter m_painter;
    int m_itemHeight = 16;
};

class OwnerDrawnCombo : public wxOwnerDrawnComboBox {
public:
    OwnerDrawnCombo(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void SetItemPainter(ItemPainter painter) { m_painter = std::move(painter); }
    void SetItemHeight(int pixels) { m_itemHeight = pixels; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    ItemPainter m_painter;
    int m_itemHeight = 16;
};

// Shows the menu at pos (client coordinates of owner; the mouse when defaulted) and returns the id
// of the command chosen, or 0 when the menu was dismissed. UI thread only.
int PopupMenuCommand(wxWindow* owner, wxMenu& menu, const wxPoint& pos = wxDefaultPosition);
// The same with the menu's right edge at pos (its top there too, unless the screen moves it).
int PopupMenuCommandRightAligned(wxWindow* owner, wxMenu& menu, const wxPoint& pos);

}  // namespace ui
