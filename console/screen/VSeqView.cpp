/*
 * Draws one frame of levels as a grid of cells into a bitmap, and paints the window by copying
 * that bitmap. The setters for frame, layer, page and value format store what they are given and
 * call Render, which redraws the whole bitmap. CreateOverPlaceholder resets all four, so they are
 * set after it; the channel flags survive it and are taken first. Render reads the caller's level
 * array again after each later change, so the array must stay valid until ShowFrame gets another
 * pointer or null.
 */
#include "console/screen/VSeqView.h"

#include "console/records/LiveOutputState.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/VSeqFrames.h"
#include "ui/DrawingObjects.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// CellRect holds edges, wxRect a size: left 10 and right 42 become x 10 and width 32.
wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

CQZNXVSeqView::CQZNXVSeqView()
{
    // Index 0 is labelled 001 and index 511 is labelled 512; three digits and the NUL just fill
    // the four bytes.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        std::snprintf(m_labels[ch], sizeof m_labels[ch], "%03d", ch + 1);
}

CQZNXVSeqView::~CQZNXVSeqView() = default;

void CQZNXVSeqView::TakeChannelFlags(const int32_t* flags)
{
    // Reads CONSOLE_CHANNELS entries, so the caller's array must be at least that long.
    if (flags)
        std::memcpy(m_flags, flags, sizeof m_flags);
    else
        std::memset(m_flags, 0, sizeof m_flags);
}

bool CQZNXVSeqView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    if (TheLookTables().ListFont)
        m_font = MakeListFont();
    m_client = wxRect(wxPoint(0, 0), GetClientSize());
    // A bitmap needs at least one pixel each way; with a zero size m_back would be invalid and
    // Render would return at once.
    m_back = wxBitmap(std::max(1, m_client.width), std::max(1, m_client.height), 24);
    m_cellBrushes[0] = wxBrush(ui::FromColorRef(CELL_COLOUR));
    m_cellBrushes[1] = wxBrush(ui::FromColorRef(DEVICE_CELL_COLOUR));
    m_numberColours[0] = ui::FromColorRef(NUMBER_COLOUR);
    m_numberColours[1] = ui::FromColorRef(DEVICE_NUMBER_COLOUR);
    m_levelColours[0] = ui::FromColorRef(LEVEL_COLOUR);
    m_levelColours[1] = ui::FromColorRef(DEVICE_LEVEL_COLOUR);
    const CellLayouts& layouts = TheCellLayouts();
    // The layout describes one page, and the modulo repeats it for the others: channel 300 gets
    // the rectangles of cell 44 (300 - 2 * 128).
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        m_numberRects[ch] = layouts.ChanCellText[ch % MAX_LAYER_CELLS];
        m_levelRects[ch] = layouts.ChanCellBottomText[ch % MAX_LAYER_CELLS];
        m_frameRects[ch] = layouts.ChanCellRect[ch % MAX_LAYER_CELLS];
    }
    m_pageStart = 0;
    m_levels = nullptr;
    m_layerMode = 0;
    m_layerCount = 0;
    m_values = 0;
    Render();
    return true;
}

void CQZNXVSeqView::ShowFrame(const uint8_t* levels)
{
    m_levels = levels;
    Render();
}

void CQZNXVSeqView::SetLayer(int layerMode, const LayerCell* cells, int count)
{
    m_layerMode = layerMode;
    std::memset(m_layer, 0, sizeof m_layer);
    // A count of 129 gives an empty layer, not the first 128 cells.
    m_layerCount = cells != nullptr && count >= 0 && count <= MAX_LAYER_CELLS ? count : 0;
    if (m_layerCount > 0)
        std::memcpy(m_layer, cells, sizeof(LayerCell) * std::size_t(m_layerCount));
    Render();
}

void CQZNXVSeqView::SetPageStart(int pageStart)
{
    // Lets through 0, 128, 256 and 384. Render reads up to pageStart + 127, which from 384 is 511,
    // the last channel.
    if (pageStart < 0 || pageStart > 384 || pageStart % MAX_LAYER_CELLS != 0)
        return;
    m_pageStart = pageStart;
    Render();
}

void CQZNXVSeqView::SetDmxValues(bool on)
{
    m_values = on ? 1 : 0;
    Render();
}

wxRect CQZNXVSeqView::NumberRect(int ch) const
{
    return ToRect(m_numberRects[std::clamp(ch, 0, CONSOLE_CHANNELS - 1)]);
}

wxRect CQZNXVSeqView::LevelRect(int ch) const
{
    return ToRect(m_levelRects[std::clamp(ch, 0, CONSOLE_CHANNELS - 1)]);
}

wxRect CQZNXVSeqView::FrameRect(int ch) const
{
    return ToRect(m_frameRects[std::clamp(ch, 0, CONSOLE_CHANNELS - 1)]);
}

bool CQZNXVSeqView::IsDeviceChannel(int ch) const
{
    return ch >= 0 && ch < CONSOLE_CHANNELS && (m_flags[ch] & CHF_DEVICE) != 0;
}

// Needs m_levels set and a channel within the console, both of which Render sees to. The frame
// comes last and with a transparent brush, as a filled one would cover the texts.
void CQZNXVSeqView::PaintCell(wxDC& dc, const DrawnCell& cell)
{
    const int kind = IsDeviceChannel(cell.channel) ? 1 : 0;
    const wxRect number = ToRect(*cell.number);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_cellBrushes[kind]);
    dc.DrawRectangle(number);
    char label[4];
    // Takes three characters and adds the NUL itself, so a layer cell's label needs no terminator.
    std::memcpy(label, cell.label, 3);
    label[3] = '\0';
    dc.SetTextForeground(m_numberColours[kind]);
    dc.DrawLabel(wxString::FromAscii(label), number, wxALIGN_CENTRE);
    char text[8];
    FormatVSeqLevel(m_levels[cell.channel], m_values != 0, text);
    if (text[0]) {
        dc.SetTextForeground(m_levelColours[kind]);
        dc.DrawLabel(wxString::FromAscii(text), ToRect(*cell.level), wxALIGN_CENTRE);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(m_cellBrushes[kind].GetColour()));
    dc.DrawRectangle(ToRect(*cell.frame));
}

void CQZNXVSeqView::Render()
{
    if (!m_back.IsOk())
        return;
    {
        // The inner block destroys this DC before the repaint is asked for, because a bitmap
        // should not be drawn from while it is still selected into a memory DC.
        wxMemoryDC dc(m_back);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (m_levels != nullptr) {
            if (m_font.IsOk())
                dc.SetFont(m_font);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            if (m_layerMode) {
                for (int i = 0; i < m_layerCount; ++i) {
                    const LayerCell& entry = m_layer[i];
                    // A damaged show's entry naming no channel of the console is left out.
                    if (entry.channel >= CONSOLE_CHANNELS)
                        continue;
                    PaintCell(dc,
                              {&entry.numberRect, &entry.levelRect, &entry.frameRect, entry.label, int(entry.channel)});
                }
            } else {
                for (int k = 0; k < MAX_LAYER_CELLS; ++k) {
                    const int ch = m_pageStart + k;
                    PaintCell(dc, {&m_numberRects[ch], &m_levelRects[ch], &m_frameRects[ch], m_labels[ch], ch});
                }
            }
        }
    }
    Refresh(false);
}

void CQZNXVSeqView::Draw(wxDC& dc)
{
    if (m_back.IsOk())
        dc.DrawBitmap(m_back, 0, 0, false);
}
