/*
 * Paints a page of output cells pixel by pixel and hands mouse presses to callbacks. Creation
 * takes over a placeholder's place and works out the cell rectangles once; painting and hit
 * testing both read that one set. A page frame comes in through OnFrameReady, which takes it from
 * the source, or through Present, and both leave it in m_shown for ComposeFrame to draw.
 */
#include "console/patchedit/OutDimmerView.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>

#include "console/screen/ColorBrushTable.h"
#include "ui/DrawingObjects.h"
#include "ui/WindowClass.h"

namespace {

// Right and bottom are taken as exclusive edges: left 10 and right 30 give a width of 20.
wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

bool CQZNXOutDimmerView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    wxWindow* placeholder = parent ? parent->FindWindow(int(placeholderId)) : nullptr;
    const ui::WindowClassInfo* info = ui::FindWindowClass(kViewClassArrow);
    if (!placeholder || !info)
        return false;
    // Both lookups are checked before Create, so a missing placeholder or class leaves no
    // half-made window.
    const wxRect rect = placeholder->GetRect();
    if (!Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(), wxBORDER_STATIC))
        return false;
    SetBackgroundColour(ui::FromColorRef(info->background));
    SetFont(MakeListFont());
    // A memory DC needs a bitmap selected before it can measure text; its size does not matter
    // here.
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    measure.SetFont(GetFont());
    const wxSize zero = measure.GetTextExtent("0");
    const wxSize client = GetClientSize();
    // Needs the window and its font first: the client size leaves out the border, and the cell
    // lines are laid out from the extent of "0".
    ApplyCellRectTemplate(CellTemplateKind::Output, CellRect{0, 0, client.x, client.y}, zero.x, zero.y, m_layouts);
    Bind(wxEVT_LEFT_DOWN, &CQZNXOutDimmerView::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXOutDimmerView::OnRightDown, this);
    m_ready = true;
    return true;
}

wxRect CQZNXOutDimmerView::CellFrame(int place) const
{
    // The remainder lets a caller pass an output index as well: with 128 cells, 130 gives place 2.
    // It keeps a minus sign, so place must not be negative.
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
    // With no source nothing is taken and m_haveFrame stays as it was, so a page already received
    // goes on being drawn.
    if (m_source && m_source->TakeFrame(m_shown))
        m_haveFrame = true;
}

ui::GlyphStrip& CQZNXOutDimmerView::Strip(uint32_t text, uint32_t back)
{
    // The lookup creates an empty strip for a new colour pair, and it is built on first use. The
    // font is fixed at that moment.
    ui::GlyphStrip& strip = m_strips[{text, back}];
    if (!strip.IsBuilt())
        strip.Build(GetFont(), ui::FromColorRef(text), ui::FromColorRef(back));
    return strip;
}

void CQZNXOutDimmerView::CentredText(ui::PixelFrame& frame, std::string_view text, const wxRect& rect, uint32_t colour,
                                     uint32_t back)
{
    if (text.empty())
        return;
    ui::GlyphStrip& strip = Strip(colour, back);
    // Half the spare room goes on each side: a 24 pixel text in a 40 pixel rectangle starts 8
    // pixels in.
    strip.Draw(frame, rect.x + (rect.width - strip.Width(text)) / 2, rect.y + (rect.height - strip.Height()) / 2, text);
}

void CQZNXOutDimmerView::Present(const OutDimmerPageFrame& frame)
{
    m_shown = frame;
    m_haveFrame = true;
    RenderFrame();
}

void CQZNXOutDimmerView::ComposeFrame(ui::PixelFrame& frame)
{
    frame.FillRect(wxRect(0, 0, frame.Width(), frame.Height()), *wxBLACK);
    if (!m_haveFrame)
        return;
    for (int place = 0; place < OUT_DIMMER_PAGE_CELLS; ++place) {
        const OutDimmerCell& cell = m_shown.cells[place];
        const OutCellColours& c = cell.colours;
        // The number part fills the cell to its frame; the level and channel lines lie on it.
        frame.FillRect(CellFrame(place), ui::FromColorRef(c.numberFill));
        // The background passed has to equal the fill just laid, since the glyph strip is built
        // with both colours.
        CentredText(frame, OutCellNumberText(cell.output), NumberRect(place), c.numberText, c.numberFill);
        frame.FillRect(LevelRect(place), ui::FromColorRef(c.levelFill));
        CentredText(frame, OutCellLevelText(cell.level), LevelRect(place), c.levelText, c.levelFill);
        frame.FillRect(ChannelRect(place), ui::FromColorRef(c.channelFill));
        CentredText(frame, OutCellChannelText(cell.channel), ChannelRect(place), c.channelText, c.channelFill);
    }
    // Counts only frames that drew cells; the black grid before the first page returns earlier.
    ++m_painted;
}

void CQZNXOutDimmerView::OnLeftDown(wxMouseEvent& event)
{
    // A press in a gap is passed on too, as -1, so the receiver must expect it.
    const int place = PlaceAt(event.GetPosition());
    if (onSelect)
        onSelect(place);
}

void CQZNXOutDimmerView::OnRightDown(wxMouseEvent&)
{
    if (onToggle)
        onToggle();
}
