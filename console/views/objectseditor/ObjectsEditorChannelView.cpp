/*
 * Paints a grid of console channels with one cue's levels and turns mouse clicks into channel
 * marks. SetCueLevels and SelectChannels fill the view's own tables of levels, trends and marks,
 * from which PaintCell draws. A click changes the marks, reports to the owner and repaints.
 * Painting and picking follow the same display mode: fixed pages, or the cells given to
 * SetLayerCells. DrawPage and DrawLayer choose the mode, and do nothing until
 * CreateOverPlaceholder has made the window.
 */
#include "console/views/objectseditor/ObjectsEditorChannelView.h"

#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"

#include <wx/dc.h>
#include <wx/event.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Takes red from the top byte of the three: 0x6060A8 becomes red 96, green 96, blue 168.
wxColour FromRgb(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Indexed by the value of EditorCellState, so the rows must keep the order of that enum.
constexpr EditorCellColours kStateColours[4] = {
    {0x808080, 0xFFFFFF, 0xFFFFFF},  // selected
    {0x808080, 0xFFFF00, 0xFFFF00},  // second channel
    {0x6060A8, 0x000000, 0x6060A8},  // device
    {0x404040, 0xA0A0A0, 0xA0A0A0},  // normal
};

// A channel with either flag gets no trend in SetCueLevels, whatever the next cue's level is.
constexpr int32_t kNoTrendFlags = CHF_PARKED | CHF_INDEPENDENT;

}  // namespace

const EditorCellColours& EditorCellColoursOf(EditorCellState state)
{
    return kStateColours[static_cast<int>(state)];
}

// The first mark found decides: a channel that is both selected and second is drawn as selected.
EditorCellState EditorCellStateOf(uint8_t marks)
{
    if (marks & EDITOR_MARK_SELECTED)
        return EditorCellState::Selected;
    if (marks & EDITOR_MARK_SECOND)
        return EditorCellState::Second;
    if (marks & EDITOR_MARK_DEVICE)
        return EditorCellState::Device;
    return EditorCellState::Normal;
}

// Rounds to the nearest whole percent: level 1 gives 0.39 and so 0, level 2 gives 1, level 253
// gives 99, and level 254 gives 99.6 and so already 100.
int EditorLevelPercent(uint8_t level)
{
    return static_cast<int>(level * 100.0 / 255.0 + 0.5);
}

// Leaves the text empty when there is nothing to show. A device channel ignores its level and
// shows "V" for a value other than zero. Otherwise the percent decides: level 1 rounds to 0 and
// stays blank, level 13 shows "05" and level 254 shows "FF". Since 100 has a text of its own, two
// digits are enough.
void EditorLevelText(uint8_t level, bool device, uint8_t deviceValue, char (&text)[4])
{
    text[0] = '\0';
    if (device) {
        if (deviceValue != 0)
            std::snprintf(text, sizeof text, "V");
        return;
    }
    const int p = EditorLevelPercent(level);
    if (p == 100)
        std::snprintf(text, sizeof text, "FF");
    else if (p != 0)
        std::snprintf(text, sizeof text, "%02d", p);
}

// Works with any channel of a page, not just its first. The last of the four pages leads back to
// the first: (3 + 1) % 4 is 0.
int EditorNextPageStart(int first)
{
    const int page = std::clamp(first, 0, CONSOLE_CHANNELS - 1) / GRID_CELLS;
    return ((page + 1) % 4) * GRID_CELLS;
}

int EditorPreviousPageStart(int first)
{
    const int page = std::clamp(first, 0, CONSOLE_CHANNELS - 1) / GRID_CELLS;
    // Adding 3 steps back by one without going negative: page 0 gives 3, where (0 - 1) % 4 would
    // be -1 in C++.
    return ((page + 3) % 4) * GRID_CELLS;
}

// Keeps a reference to the owner, which must outlive the view. `live` may be null; then no channel
// is marked as a device and none is kept from having a trend.
CQZNXEditorChannelView::CQZNXEditorChannelView(IObjectsEditorGridOwner& owner, const LiveOutputState* live)
    : m_owner(owner), m_live(live)
{
}

CQZNXEditorChannelView::~CQZNXEditorChannelView() = default;

bool CQZNXEditorChannelView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    const bool made = PlaceViewOverPlaceholder(parent, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(),
                                          wxBORDER_STATIC);
    });
    if (!made)
        return false;
    // Called by hand once the window exists, because it needs the client size and binds the mouse
    // events. When the window was not made, m_created is left as it was.
    OnCreate();
    return true;
}

void CQZNXEditorChannelView::MakeDrawingObjects()
{
    for (int i = 0; i < 4; ++i) {
        const EditorCellColours& colours = kStateColours[i];
        m_stateBrushes[i] = wxBrush(FromRgb(colours.brush));
        m_statePens[i] = wxPen(FromRgb(colours.brush));
        m_numberColours[i] = FromRgb(colours.number);
        m_levelColours[i] = FromRgb(colours.level);
    }
    // The font is optional; without one DrawFrame keeps the font the drawing context has.
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    m_blackBrush = *wxBLACK_BRUSH;
    m_client = wxRect(wxPoint(0, 0), GetClientSize());
    const auto& icons = TheUiImageTable().viewIcons;
    // The order matters: PaintCell takes entry 0 for a higher next level and entry 1 for a lower
    // one.
    InitIconSet(m_arrowIcons, 2, {&icons[2].Get(), &icons[3].Get(), nullptr, nullptr, nullptr, nullptr});
}

void CQZNXEditorChannelView::OnCreate()
{
    MakeDrawingObjects();
    const CellLayouts& layouts = TheCellLayouts();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // The layout describes one page, and its cells are repeated for each page. Painting and
        // picking can thus index these tables by channel without working out the place on the
        // page.
        m_fill[ch] = layouts.ChanCellText[ch % GRID_CELLS];
        m_levelText[ch] = layouts.ChanCellBottomText[ch % GRID_CELLS];
        m_frame[ch] = layouts.ChanCellRect[ch % GRID_CELLS];
        std::snprintf(m_channelLabels[ch], sizeof m_channelLabels[ch], "%03d", ch + 1);
    }
    std::memset(m_channelMarks, 0, sizeof m_channelMarks);
    std::memset(m_cueLevels, 0, sizeof m_cueLevels);
    std::memset(m_deviceValues, 0, sizeof m_deviceValues);
    std::memset(m_nextCueTrend, 0, sizeof m_nextCueTrend);
    // Device marks are set only here, from the live flags at creation. SelectChannels and the
    // clicks keep them, so a channel that becomes a device later is not marked.
    if (m_live != nullptr)
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if (LoadChannelFlags(*m_live, ch) & CHF_DEVICE)
                m_channelMarks[ch] = EDITOR_MARK_DEVICE;
    m_anchor = -1;
    m_cueIndex = -1;
    m_cueKind = 0;
    m_firstChannelOfPage = 0;
    m_displayMode = EDITOR_GRID_PAGES;
    std::memset(m_layerCells, 0, sizeof m_layerCells);
    m_layerCellCount = 0;
    m_shownCellCount = 0;
    // Set once the tables are filled, since DrawPage and DrawLayer take it as leave to paint from
    // them.
    m_created = true;
    Bind(wxEVT_LEFT_DOWN, &CQZNXEditorChannelView::OnLButtonDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CQZNXEditorChannelView::OnLButtonDblClk, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXEditorChannelView::OnRButtonDown, this);
}

void CQZNXEditorChannelView::SetFirstChannelOfPage(int first)
{
    // Rounds down to the start of a page, so a channel in the middle of one shows its whole page;
    // values out of range go to the first or last page.
    m_firstChannelOfPage = (std::clamp(first, 0, CONSOLE_CHANNELS - 1) / GRID_CELLS) * GRID_CELLS;
}

// Copies the cells, so the caller's array may go afterwards. A null array or a negative count
// empties the layer, and cells beyond MAX_LAYER_CELLS are dropped. Nothing is repainted here;
// DrawLayer does that.
void CQZNXEditorChannelView::SetLayerCells(const LayerCell* cells, int count)
{
    std::memset(m_layerCells, 0, sizeof m_layerCells);
    const int kept = cells == nullptr ? 0 : std::clamp(count, 0, MAX_LAYER_CELLS);
    if (kept > 0)
        std::memcpy(m_layerCells, cells, sizeof(LayerCell) * std::size_t(kept));
    m_layerCellCount = kept;
    m_shownCellCount = kept;
}

// Copies the levels, taking null as all zero; an array that is given must cover the whole of
// m_cueLevels. A negative index means no cue, which also turns the trend arrows off.
void CQZNXEditorChannelView::SetCueLevels(int cueIndex, const uint8_t* levels, const uint8_t* nextLevels)
{
    m_cueIndex = cueIndex < 0 ? -1 : cueIndex;
    m_cueKind = 0;
    if (levels != nullptr)
        std::memcpy(m_cueLevels, levels, sizeof m_cueLevels);
    else
        std::memset(m_cueLevels, 0, sizeof m_cueLevels);
    const ShowObject* show = m_owner.GridShow();
    if (show != nullptr && m_cueIndex >= 0) {
        const CueRecord* cues = show->cues.load();
        // The count is limited to MAX_CUES before it is trusted as a bound. For an index beyond it
        // the kind stays 0.
        if (cues != nullptr && m_cueIndex < std::clamp(show->cueCount.load(), 0, MAX_CUES))
            m_cueKind = cues[m_cueIndex].kind;
    }
    // Must follow the copy above, because the next cue is compared with the levels just stored:
    // 100 now and 80 next gives EDITOR_TREND_LOWER. Equal levels, or no next cue, give no trend.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        uint8_t trend = EDITOR_TREND_NONE;
        const bool still = m_live != nullptr && (LoadChannelFlags(*m_live, ch) & kNoTrendFlags) != 0;
        if (!still && nextLevels != nullptr) {
            if (nextLevels[ch] < m_cueLevels[ch])
                trend = EDITOR_TREND_LOWER;
            else if (nextLevels[ch] > m_cueLevels[ch])
                trend = EDITOR_TREND_HIGHER;
        }
        m_nextCueTrend[ch] = trend;
    }
    Redraw();
}

// Replaces the selected and second marks of all channels; null clears them. Device channels keep
// their mark and take no other. The owner is not told, unlike after a click.
void CQZNXEditorChannelView::SelectChannels(const uint8_t* marks)
{
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        uint8_t& mark = m_channelMarks[ch];
        mark &= EDITOR_MARK_DEVICE;
        if (marks != nullptr && (mark & EDITOR_MARK_DEVICE) == 0)
            mark |= marks[ch] & (EDITOR_MARK_SELECTED | EDITOR_MARK_SECOND);
    }
    Redraw();
}

// ---- Painting ---------------------------------------------------------------------------------

void CQZNXEditorChannelView::DrawPage()
{
    if (!m_created)
        return;
    // Remembered, so that later calls of Redraw stay with the pages.
    m_displayMode = EDITOR_GRID_PAGES;
    RenderFrame();
    Update();
}

void CQZNXEditorChannelView::DrawLayer()
{
    if (!m_created)
        return;
    m_displayMode = EDITOR_GRID_LAYER;
    RenderFrame();
    Update();
}

void CQZNXEditorChannelView::Redraw()
{
    if (m_displayMode == EDITOR_GRID_LAYER)
        DrawLayer();
    else
        DrawPage();
}

bool CQZNXEditorChannelView::ArrowsShown() const
{
    // Both icons must be there, since PaintCell picks entry 0 or 1 without checking the count.
    return m_cueIndex >= 0 && m_cueKind != EDITOR_NO_TREND_CUE_KIND && m_arrowIcons.count >= 2;
}

void CQZNXEditorChannelView::DrawFrame(wxDC& dc)
{
    dc.SetBackground(m_blackBrush);
    dc.Clear();
    // Without a show the grid is left plain black.
    if (m_owner.GridShow() == nullptr)
        return;
    if (m_font)
        dc.SetFont(m_font.Get());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const bool arrows = ArrowsShown();
    if (m_displayMode == EDITOR_GRID_LAYER) {
        for (int i = 0; i < m_shownCellCount; ++i) {
            const LayerCell& cell = m_layerCells[i];
            if (cell.channel >= CONSOLE_CHANNELS)
                continue;  // a damaged cell: not a console channel
            // The label in a cell may fill its array with no ending zero, so it is copied into a
            // buffer one byte longer that starts out zeroed.
            char label[sizeof cell.label + 1] = {};
            std::memcpy(label, cell.label, sizeof cell.label);
            PaintCell(dc, cell.channel, cell.numberRect, cell.levelRect, cell.frameRect, label, arrows);
        }
        return;
    }
    const int first = m_firstChannelOfPage;
    for (int ch = first; ch < first + GRID_CELLS && ch < CONSOLE_CHANNELS; ++ch)
        PaintCell(dc, ch, m_fill[ch], m_levelText[ch], m_frame[ch], m_channelLabels[ch], arrows);
}

void CQZNXEditorChannelView::PaintCell(wxDC& dc, int channel, const CellRect& fill, const CellRect& level,
                                       const CellRect& frame, const char* label, bool arrows)
{
    const int state = static_cast<int>(EditorCellStateOf(m_channelMarks[channel]));
    const wxRect fillRect = CellRectToRect(fill);
    const wxRect levelRect = CellRectToRect(level);
    // Without a pen the rectangle is filled only; the outline is drawn last, over the text and the
    // arrow.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_stateBrushes[state]);
    dc.DrawRectangle(fillRect);
    dc.SetTextForeground(m_numberColours[state]);
    dc.DrawLabel(wxString::FromAscii(label), fillRect, wxALIGN_CENTRE);
    char text[4];
    EditorLevelText(m_cueLevels[channel], (m_channelMarks[channel] & EDITOR_MARK_DEVICE) != 0, m_deviceValues[channel],
                    text);
    if (text[0] != '\0') {
        dc.SetTextForeground(m_levelColours[state]);
        dc.DrawLabel(wxString::FromAscii(text), levelRect, wxALIGN_CENTRE);
    }
    const uint8_t trend = m_nextCueTrend[channel];
    if (arrows && trend != EDITOR_TREND_NONE) {
        const wxIcon& icon = m_arrowIcons.icons[trend == EDITOR_TREND_HIGHER ? 0 : 1];
        if (icon.IsOk())
            dc.DrawIcon(icon, levelRect.GetTopLeft());
    }
    // An empty brush, or the outline's rectangle would paint over the number and the level.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(m_statePens[state]);
    dc.DrawRectangle(CellRectToRect(frame));
}

// ---- Picking ----------------------------------------------------------------------------------

int CQZNXEditorChannelView::ChannelAt(wxPoint point) const
{
    // Tests the frame rectangles of the cells that DrawFrame paints in this mode. The first cell
    // holding the point wins, and a point between cells gives -1.
    if (m_displayMode == EDITOR_GRID_LAYER) {
        for (int i = 0; i < m_shownCellCount; ++i) {
            const LayerCell& cell = m_layerCells[i];
            if (cell.channel < CONSOLE_CHANNELS && CellRectHolds(cell.frameRect, point))
                return cell.channel;
        }
        return -1;
    }
    for (int ch = m_firstChannelOfPage; ch < m_firstChannelOfPage + GRID_CELLS; ++ch)
        if (CellRectHolds(m_frame[ch], point))
            return ch;
    return -1;
}

// A device channel counts as no channel, so a click on it does the same as one between the cells.
int CQZNXEditorChannelView::PickedChannel(wxPoint point) const
{
    const int ch = ChannelAt(point);
    if (ch < 0 || (m_channelMarks[ch] & EDITOR_MARK_DEVICE) != 0)
        return -1;
    return ch;
}

// Gives 0 for no channel, so the handlers can pass an anchor of -1 without checking it.
int CQZNXEditorChannelView::LevelOf(int channel) const
{
    return channel >= 0 && channel < CONSOLE_CHANNELS ? m_cueLevels[channel] : 0;
}

// Clears one bit on all channels, also those of pages not shown, and leaves their other marks. It
// tells the owner nothing, so the handlers call OnGridChannelsCleared themselves.
void CQZNXEditorChannelView::ClearMark(uint8_t bit)
{
    for (uint8_t& mark : m_channelMarks)
        mark &= static_cast<uint8_t>(~bit);
}

namespace {
int Reported(int channel)
{
    return channel < 0 ? EDITOR_GRID_NO_CHANNEL : channel;
}
}  // namespace

void CQZNXEditorChannelView::OnLButtonDown(wxMouseEvent& event)
{
    const int picked = PickedChannel(event.GetPosition());
    if (event.AltDown()) {
        // Cleared before the new mark is set, so that an Alt click leaves at most one second
        // channel, or none when it hits no channel.
        ClearMark(EDITOR_MARK_SECOND);
        m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_SECOND);
        if (picked >= 0) {
            m_channelMarks[picked] |= EDITOR_MARK_SECOND;
            m_owner.OnGridSecondChannel(picked, LevelOf(picked));
        }
    } else {
        const bool shift = event.ShiftDown(), ctrl = event.ControlDown();
        if (shift) {
            if (m_anchor >= 0 && picked >= 0) {
                const int low = std::min(m_anchor, picked), high = std::max(m_anchor, picked);
                // Goes by channel number, also over channels the layer does not show, and flips
                // each one except the anchor, which ends up selected. With 3 as a selected anchor,
                // 5 selected and a click on 6, channels 3, 4 and 6 end up selected and 5 does not.
                for (int ch = low; ch <= high; ++ch) {
                    if ((m_channelMarks[ch] & EDITOR_MARK_DEVICE) != 0)
                        continue;
                    if ((m_channelMarks[ch] & EDITOR_MARK_SELECTED) != 0 && ch != m_anchor)
                        m_channelMarks[ch] &= static_cast<uint8_t>(~EDITOR_MARK_SELECTED);
                    else
                        m_channelMarks[ch] |= EDITOR_MARK_SELECTED;
                }
                m_anchor = picked;
            } else if (m_anchor >= 0) {
                // A Shift click on no channel drops the anchor, and the owner is told
                // EDITOR_GRID_NO_CHANNEL. Further Shift clicks select nothing until a plain click
                // sets a new anchor.
                m_anchor = -1;
            }
            m_owner.OnGridRangeEnd(Reported(m_anchor), LevelOf(m_anchor));
        }
        // Ctrl flips one channel, but only once there is an anchor. Adding a channel makes it the
        // anchor; taking one away leaves the anchor where it was.
        if (ctrl && m_anchor >= 0) {
            if (picked >= 0) {
                if ((m_channelMarks[picked] & EDITOR_MARK_SELECTED) != 0) {
                    m_channelMarks[picked] &= static_cast<uint8_t>(~EDITOR_MARK_SELECTED);
                } else {
                    m_channelMarks[picked] |= EDITOR_MARK_SELECTED;
                    m_anchor = picked;
                }
            }
            m_owner.OnGridRangeEnd(Reported(m_anchor), LevelOf(m_anchor));
        }
        if (!shift && !ctrl) {
            ClearMark(EDITOR_MARK_SELECTED);
            m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_FIRST);
            if (picked >= 0) {
                m_channelMarks[picked] |= EDITOR_MARK_SELECTED;
                m_anchor = picked;
                m_owner.OnGridFirstChannel(picked, LevelOf(picked));
            }
        }
    }
    Redraw();
    // Lets wx go on with its own handling of the press, such as giving the window the focus.
    event.Skip();
}

// Selects channels by whether the cue lights them. The first press of the pair has already gone
// through OnLButtonDown, so its marks and reports come before these.
void CQZNXEditorChannelView::OnLButtonDblClk(wxMouseEvent& event)
{
    const bool shift = event.ShiftDown(), ctrl = event.ControlDown();
    if (shift && !ctrl) {
        event.Skip();
        return;
    }
    // The set: every channel of the pages, or the channels of the shown layer cells.
    int set[CONSOLE_CHANNELS];
    int count = 0;
    if (m_displayMode == EDITOR_GRID_LAYER) {
        for (int i = 0; i < m_shownCellCount; ++i)
            if (m_layerCells[i].channel < CONSOLE_CHANNELS)
                set[count++] = m_layerCells[i].channel;
    } else {
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            set[count++] = ch;
    }
    if (!ctrl) {
        ClearMark(EDITOR_MARK_SELECTED);
        m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_FIRST);
    }
    for (int i = 0; i < count; ++i) {
        const int ch = set[i];
        uint8_t& mark = m_channelMarks[ch];
        if ((mark & EDITOR_MARK_DEVICE) != 0)
            continue;
        const bool lit = m_cueLevels[ch] != 0;
        const bool wasSelected = (mark & EDITOR_MARK_SELECTED) != 0;
        // A plain double click selects the channels with a level above 0. With Ctrl a lit channel
        // is flipped instead, so one already selected is dropped. Unlit channels end up unselected
        // either way.
        if (lit && (!ctrl || !wasSelected)) {
            mark |= EDITOR_MARK_SELECTED;
            m_anchor = ch;
        } else {
            mark &= static_cast<uint8_t>(~EDITOR_MARK_SELECTED);
        }
    }
    if (m_anchor >= 0) {
        // First and last follow the order of the set: channel order on the pages, cell order on a
        // layer. Layer cells for channels 9, 2 and 5, all selected, report 9 as the first and 5 as
        // the end of the range.
        int first = -1, last = -1;
        for (int i = 0; i < count; ++i) {
            if ((m_channelMarks[set[i]] & EDITOR_MARK_SELECTED) == 0)
                continue;
            if (first < 0)
                first = set[i];
            last = set[i];
        }
        if (first >= 0)
            m_owner.OnGridFirstChannel(first, LevelOf(first));
        else
            m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_FIRST);
        if (last >= 0)
            m_owner.OnGridRangeEnd(last, LevelOf(last));
        else
            m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_FIRST);
    }
    Redraw();
    event.Skip();
}

void CQZNXEditorChannelView::OnRButtonDown(wxMouseEvent& event)
{
    // Clears both groups wherever the click lands, with a report for each; device marks stay, as
    // ClearMark takes one bit only.
    ClearMark(EDITOR_MARK_SELECTED);
    m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_FIRST);
    ClearMark(EDITOR_MARK_SECOND);
    m_owner.OnGridChannelsCleared(EDITOR_GRID_CLEARED_SECOND);
    Redraw();
    event.Skip();
}
