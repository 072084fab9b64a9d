/*
 * Paints the title line above the cue list and decides when it needs painting again.
 * CreateOverPlaceholder prepares everything a paint uses: font, character size, fills, hatches,
 * column places and scaled indicator pictures. RedrawIfAsked compares the transport's atomics with
 * what was last seen and invalidates the window on a difference. Draw then reads the atomics
 * afresh and records the state and indicators it painted, which are the values the next comparison
 * uses.
 */
#include "console/screen/CueHeader.h"

#include "console/core/CueTransport.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/CueHatch.h"
#include "console/screen/UiImageTable.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>

namespace {

constexpr uint32_t kTitleText = 0xE0E0E0;

// The header's own fills (COLORREF): its GO and BACK differ from the list's.
constexpr uint32_t kHeaderFills[CUE_FILL_COUNT] = {0x000000, 0x800000, 0x400000, 0x0000A0, 0x600060,
                                                   0x0000D0, 0xA00090, 0x004050, 0x000050};

// The view icons of the header (UiImageTable::viewIcons 6 to 11, pack icons 15 to 20): the
// indicator-off icon, the two AutoRun icons, the macro icon and the two crossfade icons.
constexpr int kIconOff = 6;
constexpr int kIconAutorun1 = 7;
constexpr int kIconAutorun2 = 8;
constexpr int kIconMacro = 9;
constexpr int kIconCrossfade1 = 10;
constexpr int kIconCrossfade2 = 11;

enum IndicatorSlot : int { SLOT_MANUAL, SLOT_AUTORUN, SLOT_MACRO };

wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

wxBrush MakeFill(uint32_t colorRef)
{
    return wxBrush(ui::FromColorRef(colorRef));
}

}  // namespace

CQZNXCueHeader::CQZNXCueHeader() = default;
CQZNXCueHeader::~CQZNXCueHeader() = default;

bool CQZNXCueHeader::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueListOwner& owner)
{
    m_owner = &owner;
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    // Without a list font m_font stays empty, and both the measuring below and the painting use
    // the device context's own font.
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    if (m_font)
        measure.SetFont(m_font.Get());
    const wxSize zero = measure.GetTextExtent("0");
    // At least one pixel, since all column widths are multiples of this value.
    m_charWidth = std::max(zero.x, 1);
    m_charHeight = zero.y;
    for (int kind = 0; kind < CUE_FILL_COUNT; ++kind)
        m_fills[kind] = MakeFill(kHeaderFills[kind]);
    // The hatch keeps the fill under it: one stipple per hatch and fill a paused state can keep.
    for (int under = 0; under < CUE_FILL_COUNT; ++under) {
        // The first index is 0 for paused GO and 1 for paused BACK; PaintXfCell picks by the same
        // order.
        m_hatches[0][under] = MakeCueHatch(kHeaderFills[CUE_FILL_PAUSED_GO], kHeaderFills[under], false);
        m_hatches[1][under] = MakeCueHatch(kHeaderFills[CUE_FILL_PAUSED_BACK], kHeaderFills[under], true);
    }
    const wxSize client = GetClientSize();
    // Centres one line of text: a client height of 20 and a character height of 14 give top 3 and
    // bottom 17. Half a character is left free at either side.
    const int top = (client.y - m_charHeight) / 2;
    LayOutCueColumns(m_charWidth / 2, top, client.x - m_charWidth / 2, top + m_charHeight, m_charWidth, m_columns);
    MakeIndicatorPictures();
    return true;
}

// The sets and their pictures. The slots take the crossfade set's size, shrunk to fit the label
// column: the icons are scaled once here, never at a paint.
void CQZNXCueHeader::MakeIndicatorPictures()
{
    const auto& icons = TheUiImageTable().viewIcons;
    // An indicator's value is the index into its set, so the off icon comes first. For AutoRun, 0
    // shows off, 1 the first AutoRun icon and 2 the second.
    InitIconSet(m_sets[SLOT_MANUAL], 3,
                {&icons[kIconOff].Get(), &icons[kIconCrossfade1].Get(), &icons[kIconCrossfade2].Get(), nullptr, nullptr,
                 nullptr});
    InitIconSet(
        m_sets[SLOT_AUTORUN], 3,
        {&icons[kIconOff].Get(), &icons[kIconAutorun1].Get(), &icons[kIconAutorun2].Get(), nullptr, nullptr, nullptr});
    InitIconSet(m_sets[SLOT_MACRO], 2,
                {&icons[kIconOff].Get(), &icons[kIconMacro].Get(), nullptr, nullptr, nullptr, nullptr});
    const IconSet& sizing = m_sets[SLOT_MANUAL];
    LayOutCueIndicators(m_columns[CUE_COL_LABEL], GetClientSize().y, sizing.width, sizing.height, m_slots);
    // The three slots are the same size, so the first one gives the size for every picture.
    const int width = m_slots[0].right - m_slots[0].left;
    const int height = m_slots[0].bottom - m_slots[0].top;
    for (int slot = 0; slot < 3; ++slot)
        for (int i = 0; i < std::min(m_sets[slot].count, 3); ++i) {
            const wxIcon& icon = m_sets[slot].icons[i];
            // Cleared first, so that a missing icon or an empty slot leaves an invalid bitmap,
            // which PaintIndicators skips.
            m_pictures[slot][i] = wxBitmap();
            if (!icon.IsOk() || width <= 0 || height <= 0)
                continue;
            wxBitmap bitmap;
            bitmap.CopyFromIcon(icon);
            // An icon already of the slot's size is kept as it is, which spares it the smoothing
            // of a rescale.
            if (bitmap.GetWidth() != width || bitmap.GetHeight() != height)
                bitmap = wxBitmap(bitmap.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_HIGH));
            m_pictures[slot][i] = bitmap;
        }
}

bool CQZNXCueHeader::RedrawIfAsked()
{
    // m_owner is set before the window is created, so an owner alone does not prove that there is
    // a window to refresh.
    if (!m_owner || !GetHandle())
        return false;
    const TransportViews& views = m_owner->Transport().Views();
    const uint32_t redraws = views.headerRedraws.load(std::memory_order_relaxed);
    const int32_t state = m_owner->Transport().Live().transportState.load(std::memory_order_relaxed);
    const std::array<int32_t, 3> indicators = {views.manualIndicator.load(std::memory_order_relaxed),
                                               m_owner->AutorunIndicator(),
                                               views.macroLamp.load(std::memory_order_relaxed)};
    // The request counter is compared for difference, not order, so several requests between two
    // refreshes cost one repaint and a wrapped counter still works.
    if (redraws == m_seenRedraws && state == m_seenState && indicators == m_shownIndicators)
        return false;
    // Only the counter is recorded here. The state and indicators are recorded by the paint, so a
    // change keeps returning true until it has really been drawn.
    m_seenRedraws = redraws;
    Refresh(false);
    return true;
}

// ---- Painting ---------------------------------------------------------------------------------

void CQZNXCueHeader::Draw(wxDC& dc)
{
    CQZNX_View::Draw(dc);
    if (m_font)
        dc.SetFont(m_font.Get());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    PaintTitles(dc);
    PaintXfCell(dc);
    PaintIndicators(dc);
}

void CQZNXCueHeader::PaintTitles(wxDC& dc)
{
    dc.SetTextForeground(ui::FromColorRef(kTitleText));
    // The label column is left out because the indicators stand there, and the XF title is drawn
    // by PaintXfCell over its coloured cell.
    for (int c = CUE_COL_SEQ; c < CUE_COL_XF; ++c) {
        const int align = c == CUE_COL_ACTIONS ? wxALIGN_CENTRE : wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL;
        dc.DrawLabel(CueHeaderTitles[c], ToRect(m_columns[c]), align);
    }
}

void CQZNXCueHeader::PaintXfCell(wxDC& dc)
{
    const int32_t state = m_owner ? m_owner->Transport().Live().transportState.load(std::memory_order_relaxed) : 0;
    // Records the state actually painted, which may be newer than the one that caused the refresh.
    m_seenState = state;
    // The last fill goes in and the new one is kept, because a paused state has no fill of its
    // own. When a running GO is paused, the fill stays CUE_FILL_GO and m_hatches[0][CUE_FILL_GO]
    // is drawn.
    const CueHeaderXf xf = CueHeaderXfFor(state, m_xfFill);
    m_xfFill = xf.fill;
    const wxRect cell = ToRect(m_columns[CUE_COL_XF]);
    // No outline, so the brush alone covers the cell.
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (xf.hatch == CUE_FILL_NONE)
        dc.SetBrush(m_fills[xf.fill]);
    else
        dc.SetBrush(m_hatches[xf.hatch == CUE_FILL_PAUSED_BACK ? 1 : 0][xf.fill]);
    dc.DrawRectangle(cell);
    dc.SetTextForeground(ui::FromColorRef(kTitleText));
    dc.DrawLabel(CueHeaderTitles[CUE_COL_XF], cell, wxALIGN_CENTRE);
}

void CQZNXCueHeader::PaintIndicators(wxDC& dc)
{
    if (!m_owner)
        return;
    const TransportViews& views = m_owner->Transport().Views();
    // Stored before drawing and used by the loop, so what RedrawIfAsked compares with is exactly
    // what this paint used.
    m_shownIndicators = {views.manualIndicator.load(std::memory_order_relaxed), m_owner->AutorunIndicator(),
                         views.macroLamp.load(std::memory_order_relaxed)};
    for (int slot = 0; slot < 3; ++slot) {
        const int32_t index = m_shownIndicators[slot];
        // An index outside its set (a damaged word) draws nothing.
        if (index < 0 || index >= std::min(m_sets[slot].count, 3))
            continue;
        const wxBitmap& picture = m_pictures[slot][index];
        if (picture.IsOk())
            dc.DrawBitmap(picture, m_slots[slot].left, m_slots[slot].top, true);
    }
}
