#include "console/patchedit/OutDimmerView.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>

#include "console/screen/ColorBrushTable.h"
#include "ui/DrawingObjects.h"
#include "ui/WindowClass.h"

namespace {

wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void FillPart(wxDC& dc, const wxRect& rect, uint32_t colour)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ui::FromColorRef(colour)));
    dc.DrawRectangle(rect);
}

void CentredText(wxDC& dc, const std::string& text, const wxRect& rect, uint32_t colour)
{
    if (text.empty())
        return;
    dc.SetTextForeground(ui::FromColorRef(colour));
    dc.DrawLabel(text, rect, wxALIGN_CENTRE);
}

}  // namespace

bool CQZNXOutDimmerView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    wxWindow* placeholder = parent ? parent->FindWindow(int(placeholderId)) : nullptr;
    const ui::WindowClassInfo* info = ui::FindWindowClass(kViewClassArrow);
    if (!placeholder || !info)
        return false;
    const wxRect rect = placeholder->GetRect();
    if (!Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(), wxBORDER_STATIC))
        return false;
    SetBackgroundColour(ui::FromColorRef(info->background));
    SetFont(MakeListFont());
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    measure.SetFont(GetFont());
    const wxSize zero = measure.GetTextExtent("0");
    const wxSize client = GetClientSize();
    ApplyCellRectTemplate(CellTemplateKind::Output, CellRect{0, 0, client.x, client.y}, zero.x, zero.y, m_layouts);
    Bind(wxEVT_LEFT_DOWN, &CQZNXOutDimmerView::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXOutDimmerView::OnRightDown, this);
    m_ready = true;
    return true;
}

wxRect CQZNXOutDimmerView::CellFrame(int place) const
{
    return ToRect(m_layouts.OutCellRect[place % OUT_DIMMER_PAGE_CELLS]);
}

wxRect CQZNXOutDimmerView::NumberRect(int place) const
{
    return ToRect(m_layouts.OutCellLine1[place % OUT_DIMMER_PAGE_CELLS]);
}

wxRect CQZNXOutDimmerView::LevelRect(int place) const
{
    return ToRect(m_layouts.OutCellLine2[place % OUT_DIMMER_PAGE_CELLS]);
}

wxRect CQZNXOutDimmerView::ChannelRect(int place) const
{
    return ToRect(m_layouts.OutCellLine3[place % OUT_DIMMER_PAGE_CELLS]);
}

int CQZNXOutDimmerView::PlaceAt(wxPoint point) const
{
    for (int place = 0; place < OUT_DIMMER_PAGE_CELLS; ++place)
        if (CellFrame(place).Contains(point))
            return place;
    return -1;
}

void CQZNXOutDimmerView::OnFrameReady()
{
    if (m_source && m_source->TakeFrame(m_shown))
        m_haveFrame = true;
}

void CQZNXOutDimmerView::PaintPage(wxDC& dc, const OutDimmerPageFrame& frame) const
{
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int place = 0; place < OUT_DIMMER_PAGE_CELLS; ++place) {
        const OutDimmerCell& cell = frame.cells[place];
        const OutCellColours& c = cell.colours;
        // The number part fills the cell and draws its frame; the level and channel lines lie on it.
        const wxRect outer = CellFrame(place);
        FillPart(dc, outer, c.numberFill);
        CentredText(dc, OutCellNumberText(cell.output), NumberRect(place), c.numberText);
        FillPart(dc, LevelRect(place), c.levelFill);
        CentredText(dc, OutCellLevelText(cell.level), LevelRect(place), c.levelText);
        FillPart(dc, ChannelRect(place), c.channelFill);
        CentredText(dc, OutCellChannelText(cell.channel), ChannelRect(place), c.channelText);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ui::FromColorRef(c.numberFill)));
        dc.DrawRectangle(outer);
    }
}

void CQZNXOutDimmerView::Present(const OutDimmerPageFrame& frame)
{
    m_shown = frame;
    m_haveFrame = true;
    RenderFrame();
}

void CQZNXOutDimmerView::DrawFrame(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, client.x, client.y);
    if (!m_haveFrame)
        return;
    PaintPage(dc, m_shown);
    ++m_painted;
}

void CQZNXOutDimmerView::OnLeftDown(wxMouseEvent& event)
{
    const int place = PlaceAt(event.GetPosition());
    if (onSelect)
        onSelect(place);
}

void CQZNXOutDimmerView::OnRightDown(wxMouseEvent&)
{
    if (onToggle)
        onToggle();
}
