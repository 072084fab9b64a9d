/*
 * Wraps wxWidgets statics, lists and an edit so that they take their colours, fonts and painting
 * from the console's own tables. Styled controls keep their colours in a style record or colour
 * constants and hand them out when asked for control colours, answering false until a style has
 * been applied. The owner-drawn list takes its rows either from its own strings or from a
 * callback, and paints background, rows and flash frame in one pass. The report list keeps its own
 * selected row in place of the toolkit's and shows it by recolouring. State changes mostly end in
 * a refresh, so the drawing code reads the current fields when the paint arrives.
 */
#include "console/screen/StaticListControls.h"

#include "console/screen/ColorBrushTable.h"
#include "platform/PumpedWait.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dc.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>

namespace {

// The transparent pen keeps DrawRectangle from adding a border of its own. Pen and brush stay
// changed on the DC afterwards.
void Fill(wxDC& dc, const wxRect& r, const wxColour& colour)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(r);
}

// Draws the frame as four filled strips one pixel thick, all inside r. GetBottom and GetRight name
// the last row and column within the rectangle, so with y 0 and height 20 the lower strip covers
// row 19.
void Outline(wxDC& dc, const wxRect& r, const wxColour& colour)
{
    Fill(dc, wxRect(r.x, r.y, r.width, 1), colour);
    Fill(dc, wxRect(r.x, r.GetBottom(), r.width, 1), colour);
    Fill(dc, wxRect(r.x, r.y, 1, r.height), colour);
    Fill(dc, wxRect(r.GetRight(), r.y, 1, r.height), colour);
}

// A DC without a graphics context returns null here and is left as it is.
void SharpEdges(wxDC& dc)
{
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

constexpr size_t kMaxFitText = 78;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statics

bool CStaticTextExtend::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    UI_ASSERT_THREAD();
    return wxStaticText::Create(parent, id, wxEmptyString, pos, size, wxST_NO_AUTORESIZE);
}

void CStaticTextExtend::SetTextStyle(int flags, uint32_t back, uint32_t text)
{
    const wxFont list = MakeListFont();
    ApplyTextStyle(m_style, *this, flags, back, text, &list, wxSYS_COLOUR_BTNFACE);
}

// Returning false leaves the colours untouched and tells the caller that this control has no
// answer of its own.
bool CStaticTextExtend::AnswerCtlColor(ui::CtlColorKind, ui::CtlColors& colors)
{
    if (!m_style.styled)
        return false;
    colors.back = ui::FromColorRef(m_style.back);
    colors.text = ui::FromColorRef(m_style.text);
    return true;
}

bool CFrameColor::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    return ui::OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE);
}

// Both brushes are made before the results are combined, so a failure of the first does not skip
// the second.
bool CFrameColor::MakeBrushes(uint32_t normal, uint32_t highlight)
{
    UI_ASSERT_THREAD();
    const bool first = m_brushes[0].Reset(wxBrush(ui::FromColorRef(normal)));
    const bool second = m_brushes[1].Reset(wxBrush(ui::FromColorRef(highlight)));
    Refresh(false);
    return first && second;
}

// Anything other than 0 or 1 becomes -1, which Draw takes as no frame. This also keeps m_current a
// valid index into m_brushes.
void CFrameColor::SelectBrush(int which)
{
    m_current = (which == 0 || which == 1) ? which : -1;
    Refresh(false);
}

void CFrameColor::Draw(wxDC& dc)
{
    SharpEdges(dc);
    const wxRect r(GetClientSize());
    Fill(dc, r, GetBackgroundColour());
    if (m_current >= 0 && m_brushes[m_current])
        Outline(dc, r, m_brushes[m_current]->GetColour());
}

bool CStaticFramed::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    UI_ASSERT_THREAD();
    return wxStaticText::Create(parent, id, wxEmptyString, pos, size, wxST_NO_AUTORESIZE | wxBORDER_SIMPLE);
}

// Each call takes one pixel off every side: a window of 100 by 20 at (10, 10) becomes 98 by 18 at
// (11, 11). Calls add up, so a second one shrinks it again.
void InsetWindowByOnePixel(wxWindow* window)
{
    UI_ASSERT_THREAD();
    if (!window)
        return;
    window->SetSize(window->GetRect().Deflate(1));
}

// An empty rectangle means the row or column is out of range or the list could not give the cell;
// callers test the width to tell.
wxRect ReportCellOnScreen(const wxListCtrl& list, long row, int column)
{
    wxRect cell;
    if (row < 0 || row >= list.GetItemCount() || column < 0 || column >= list.GetColumnCount() ||
        !list.GetSubItemRect(row, column, cell))
        return wxRect();
    return wxRect(list.ClientToScreen(cell.GetPosition()), cell.GetSize());
}

// Only the horizontal position is compared, so a point above or below the row still finds its
// column. GetRight is the last pixel inside the cell, hence the added 1 for an exclusive edge. An
// invalid row yields cells of zero width and therefore -1.
int ReportColumnAt(const wxListCtrl& list, long row, const wxPoint& onScreen)
{
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const wxRect cell = ReportCellOnScreen(list, row, c);
        if (onScreen.x >= cell.x && onScreen.x < cell.GetRight() + 1 && cell.width > 0)
            return c;
    }
    return -1;
}

// Resizes the window about its centre to the width of its label plus about one digit's width of
// padding. For x 10, width 100, text 61 and a zero of 7 pixels, d is 19, giving 29 to 91, and the
// padding of 3 a side makes it 26 to 94. A blank label gets no padding and shrinks to nothing, or
// to one pixel when the width is odd.
void FitWindowToText(wxWindow* window)
{
    UI_ASSERT_THREAD();
    if (!window)
        return;
    wxString text = window->GetLabel().Left(kMaxFitText);
    text.Trim(true).Trim(false);
    const int textWidth = text.empty() ? 0 : window->GetTextExtent(text).x;
    const int zeroWidth = window->GetTextExtent("0").x;
    const wxRect r = window->GetRect();
    int left = r.x, right = r.x + r.width;
    // Integer halves truncated toward zero: the control narrows (or widens) about its centre.
    const int d = (r.width - textWidth) / 2;
    left += d;
    right -= d;
    if (!text.empty()) {
        left -= zeroWidth / 2;
        right += zeroWidth / 2;
    }
    window->SetSize(left, r.y, std::max(0, right - left), r.height);
    // The shortened and trimmed text replaces the label, so characters past kMaxFitText are lost
    // to later reads.
    window->SetLabel(text);
}

// ---------------------------------------------------------------------------------------------
// List box

CListBoxExtend::CListBoxExtend(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : ui::OwnerDrawnListBox(parent, id, pos, size, style)
{
    SetItemHeight(GetCharHeight() + 2);
    SetItemPainter(
        [this](wxDC& dc, const wxRect& rect, int item, bool selected) { PaintItemText(dc, rect, item, selected); });
    // The list paints itself whole, so that the flash's frame goes over its rows.
    Bind(wxEVT_PAINT, &CListBoxExtend::HandlePaint, this);
}

ui::ControlFactory CListBoxExtend::Class()
{
    return [](const ui::ControlPlace& place) -> wxWindow* {
        return new CListBoxExtend(place.host, place.tmpl.id, place.pos, place.size,
                                  (place.tmpl.style & ui::STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE);
    };
}

// The list has one kind of content at a time. Appending to a list fed by a callback drops the
// callback, and since SetItemSource emptied m_items, the new text becomes the only row.
void CListBoxExtend::Append(const wxString& text)
{
    if (m_source) {
        m_source = nullptr;
        m_sourceCount = 0;
    }
    m_items.push_back(text);
    SetItemCount(m_items.size());
    Refresh(false);
}

void CListBoxExtend::SetItems(std::vector<wxString> items)
{
    m_source = nullptr;
    m_sourceCount = 0;
    m_items = std::move(items);
    SetItemCount(m_items.size());
    Refresh(false);
}

void CListBoxExtend::Clear()
{
    m_items.clear();
    m_source = nullptr;
    m_sourceCount = 0;
    SetItemCount(0);
    Refresh(false);
}

// An empty callback forces the count to 0, so RowText is never led to call it. The callback is
// asked again whenever a row is painted, so whatever it reads must stay alive as long as it is
// set.
void CListBoxExtend::SetItemSource(ItemSource source, size_t count)
{
    m_items.clear();
    m_source = std::move(source);
    m_sourceCount = m_source ? count : 0;
    SetItemCount(m_sourceCount);
    Refresh(false);
}

wxString CListBoxExtend::RowText(size_t item) const
{
    if (item >= Count())
        return wxString();
    return m_source ? m_source(item) : m_items[item];
}

// The row height is worked out after the style is applied because it depends on the font then in
// use. The red brush made here is what HandlePaint needs for the flash; while it is empty, no
// frame is drawn.
void CListBoxExtend::SetTextStyle(int flags, uint32_t back, uint32_t text, const wxFont* font)
{
    ApplyTextStyle(m_style, *this, flags, back, text, font, wxSYS_COLOUR_WINDOW);
    SetItemHeight(GetCharHeight() + 2);
    m_red.Reset(wxBrush(ui::FromColorRef(LIST_FLASH_RED)));
    m_green.Reset(wxBrush(ui::FromColorRef(LIST_FLASH_GREEN)));
    RefreshAll();
}

bool CListBoxExtend::AnswerCtlColor(ui::CtlColorKind, ui::CtlColors& colors)
{
    if (!m_style.styled)
        return false;
    colors.back = ui::FromColorRef(m_style.back);
    colors.text = ui::FromColorRef(m_style.text);
    return true;
}

// Unselected rows are not filled, as HandlePaint has already laid down the background.
void CListBoxExtend::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t item) const
{
    if (IsSelected(item))
        Fill(dc, rect, ui::FromColorRef(REPORT_SELECTED_BACK));
}

void CListBoxExtend::PaintItemText(wxDC& dc, const wxRect& rect, int item, bool selected) const
{
    if (item < 0 || size_t(item) >= Count())
        return;
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(selected ? ui::FromColorRef(REPORT_SELECTED_TEXT) : GetForegroundColour());
    // Centres the text vertically: a row of 18 with characters 16 high starts 1 pixel down. The
    // font has to be set on the DC first, since GetCharHeight measures with it.
    dc.DrawText(RowText(size_t(item)), rect.x + 2, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

// Rows are stacked from the top of the client area, starting with the first visible one. The
// background takes the full row while the text gets the row less the margins.
void CListBoxExtend::HandlePaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    SharpEdges(dc);
    const wxSize size = GetClientSize();
    Fill(dc, wxRect(size), GetBackgroundColour());
    const wxPoint margins = GetMargins();
    wxRect row(0, 0, size.x, 0);
    for (size_t line = GetVisibleRowsBegin(); line < GetVisibleRowsEnd(); ++line) {
        row.height = OnGetRowHeight(line);
        OnDrawBackground(dc, row, line);
        OnDrawItem(dc, wxRect(row).Deflate(margins.x, margins.y), line);
        row.y += row.height;
    }
    if (m_flashing && m_red)
        Outline(dc, FlashRect(), m_red->GetColour());
}

// Blocks its caller for about 340 ms while events keep being handled: red for 120, plain for 100,
// red for 120, then plain. The caller must likewise expect its own windows to be gone on return.
void CListBoxExtend::FlashInvalidList()
{
    UI_ASSERT_THREAD();
    // The flash pumps messages: the list's dialog may close meanwhile. Every step after a wait
    // finds the list again by its handle and stops when it is gone.
    const ui::WindowHandle handle = ui::HandleOf(this);
    auto show = [handle](bool red) {
        auto* live = dynamic_cast<CListBoxExtend*>(ui::WindowFromHandle(handle));
        if (!live)
            return false;
        live->m_flashing = red;
        live->Refresh(false);
        // Update paints at once, so the frame's change is on screen before the wait begins.
        live->Update();
        return true;
    };
    static constexpr struct {
        bool red;
        int ms;
    } kSteps[] = {{true, 120}, {false, 100}, {true, 120}};
    for (const auto& step : kSteps) {
        if (!show(step.red))
            return;
        platform::WaitPumping(step.ms);
    }
    show(false);
}

// ---------------------------------------------------------------------------------------------
// Report lists and the wheel edit

bool CListCtrlExtend::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    UI_ASSERT_THREAD();
    return wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT | wxBORDER_SIMPLE);
}

void CListCtrlExtend::ApplyListFont()
{
    UI_ASSERT_THREAD();
    m_font = MakeListFont();
    SetFont(m_font);
    Refresh();
}

bool CXReportList::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    UI_ASSERT_THREAD();
    if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE))
        return false;
    // The toolkit's selection is handed over to the list's own as soon as it is made, so the row
    // shows the console's colours; the dialog still hears of the change.
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        if (!m_selecting)
            SelectRow(event.GetIndex());
        event.Skip();
    });
    // Without this reset the old index would mark a row of whatever content is loaded next.
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, [this](wxListEvent& event) {
        m_selected = -1;
        event.Skip();
    });
    return true;
}

void CXReportList::ApplyListLook(int fontMode, uint32_t extraStyles)
{
    UI_ASSERT_THREAD();
    constexpr uint32_t kFullRowSelect = 0x20;
    if (fontMode == 2) {
        m_font = TheLookTables().ListFont ? MakeListFont() : wxFont();
        // When the look tables offer no list font, m_font is invalid and the control keeps the
        // font it has.
        if (m_font.IsOk())
            SetFont(m_font);
    }
    m_extendedStyles |= extraStyles | kFullRowSelect;
    m_lookApplied = true;
    SetBackgroundColour(ui::FromColorRef(REPORT_BACK));
    SetTextColour(ui::FromColorRef(REPORT_TEXT));
    // Colours are held per row, so the rows already present are each repainted in the new look,
    // with the selected one kept marked.
    for (long row = 0; row < GetItemCount(); ++row)
        ColourRow(row, row == m_selected);
    Refresh();
}

bool CXReportList::AnswerCtlColor(ui::CtlColorKind, ui::CtlColors& colors)
{
    if (!m_lookApplied)
        return false;
    colors.back = ui::FromColorRef(REPORT_BACK);
    colors.text = ui::FromColorRef(REPORT_TEXT);
    return true;
}

void CXReportList::ColourRow(long row, bool selected)
{
    SetItemTextColour(row, ui::FromColorRef(selected ? REPORT_SELECTED_TEXT : REPORT_TEXT));
    SetItemBackgroundColour(row, ui::FromColorRef(selected ? REPORT_SELECTED_BACK : REPORT_BACK));
}

// Moves the mark to the given row; an index out of range, such as 7 in a list of 5, only clears
// it. The old index is checked against the present count because rows may have been removed since.
void CXReportList::SelectRow(long row)
{
    UI_ASSERT_THREAD();
    m_selecting = true;
    if (m_selected >= 0 && m_selected < GetItemCount())
        ColourRow(m_selected, false);
    m_selected = (row >= 0 && row < GetItemCount()) ? row : -1;
    if (m_selected >= 0) {
        ColourRow(m_selected, true);
        // Drops the toolkit's own selection, whose highlight would otherwise cover the row's
        // colours. From here on m_selected alone tells which row is chosen.
        SetItemState(m_selected, 0, wxLIST_STATE_SELECTED);
    }
    m_selecting = false;
}

bool CWheelEdit::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    UI_ASSERT_THREAD();
    if (!wxTextCtrl::Create(parent, id, wxEmptyString, pos, size, wxBORDER_SIMPLE))
        return false;
    // Taken here, the notch goes no further: the panel behind would tell it a second time.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) { PostEditWheel(this, event); });
    return true;
}

// Binds the handler to the list and to its direct children, since scroll events may arrive at an
// inner window. Children created after the call are not covered. The handler must call Skip on the
// event if the window is still to scroll by itself.
void OnListScrolls(wxWindow* list, const std::function<void(wxEvent&)>& handler)
{
    std::vector<wxWindow*> scrolling{list};
    for (wxWindow* child : list->GetChildren())
        scrolling.push_back(child);
    for (wxWindow* window : scrolling) {
        window->Bind(wxEVT_MOUSEWHEEL, handler);
        for (const auto& type :
             {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
              wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM})
            window->Bind(type, handler);
    }
}
