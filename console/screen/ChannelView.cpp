/*
 * Draws a page of channel cells, or the cells of a user layer, and turns mouse actions into
 * changes of selection, cursor and levels. A refresh composes the cells into m_picture under
 * m_pictureLock and posts a signal; OnFrameReady then copies them to m_shown, and DrawFrame paints
 * from that copy without reading the live levels. Clicks are resolved to a channel by HitTest,
 * change the live output state and m_cursor, and often end by asking the owner to open the level
 * editor. CreateOverPlaceholder must succeed first: it sets the owner and transport and makes the
 * drawing objects the rest relies on.
 */
#include "console/screen/ChannelView.h"

#include "platform/TestMode.h"

#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"

#include "ui/ListControls.h"
#include "ui/UiThread.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The menu's commands.
enum ChannelMenuCommand : int {
    MENU_PATCHED_TO = 32812,
    MENU_DMX_LEVEL = 32813,
    MENU_OUTPUT_REGISTER = 32814,
    MENU_CHANNEL = 32818,
    MENU_NO_LAYER = 32832,
    MENU_USER_LAYER = 32834,
};
// The toolkit takes item ids below 32767: an item's id is its command less this.
constexpr int MENU_ID_OFFSET = 30000;
// MENU_PATCHED_TO, 32812, becomes id 2812. ShowChannelMenu adds the offset back to the chosen id
// before RunChannelMenuCommand compares it with the commands.
int MenuId(int command)
{
    return command - MENU_ID_OFFSET;
}
// Registers the menu may make the edit target: up to the capture buffer, never an independent.
constexpr int MENU_REGISTER_CEILING = 23;

// The view's brushes, in the order the grid has always made them.
constexpr uint32_t kBrushColours[15] = {0x800000, 0x0000C0, 0x00C0C0, 0x004040, 0xA0A0A0, 0x808080, 0x008000, 0xFF0070,
                                        0x800038, 0xD0A0A0, 0x705050, 0x181818, 0xD08888, 0x7A5050, 0xD08888};

wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The added 0.5 makes the truncating cast round to nearest: level 255 at 50 percent gives 127.5 +
// 0.5 = 128. The result fits a byte as long as the percentage stays within 0 to 100.
uint8_t ScaledOutput(uint8_t level, double percent)
{
    return static_cast<uint8_t>(double(level) * percent / 100.0 + 0.5);
}

}  // namespace

// m_layerCells refers to the view's own buffer, so the cells SetLayerMode copies into
// m_layerCellBuffer are the ones ComposeCells and HitTest read.
CQZNXChannelView::CQZNXChannelView() : m_layerCells(m_layerCellBuffer)
{
}

CQZNXChannelView::~CQZNXChannelView() = default;

bool CQZNXChannelView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, ChannelGridOwner& owner)
{
    m_owner = &owner;
    m_transport = &owner.Transport();
    const bool made = PlaceViewOverPlaceholder(parent, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(),
                                          wxBORDER_STATIC);
    });
    if (!made)
        return false;
    // Made only once the window exists, because the idle icon is centred by the client size and
    // the glyph strips may fall back on the window's own font.
    MakeDrawingObjects();
    CopyCellLayouts();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        std::snprintf(m_labels[ch], sizeof m_labels[ch], "%03d", ch + 1);
    Bind(wxEVT_LEFT_DOWN, &CQZNXChannelView::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CQZNXChannelView::OnLeftDoubleClick, this);
    Bind(wxEVT_MIDDLE_DOWN, &CQZNXChannelView::OnMiddleButton, this);
    Bind(wxEVT_MIDDLE_UP, &CQZNXChannelView::OnMiddleButton, this);
    Bind(wxEVT_MIDDLE_DCLICK, &CQZNXChannelView::OnMiddleButton, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXChannelView::OnRightDown, this);
    return true;
}

void CQZNXChannelView::MakeDrawingObjects()
{
    // Order matters in this method: the row colours and the list font have to be set before
    // MakeGlyphStrips, which renders its characters with them, and the idle icon has to be loaded
    // before its position is worked out from its size.
    for (int i = 0; i < 15; ++i)
        m_brushes[i].Reset(wxBrush(ui::FromColorRef(kBrushColours[i])));
    for (int row = 0; row < GRID_ROW_COUNT; ++row) {
        m_tabBrushes[row] = wxBrush(ui::FromColorRef(GridRowColourTable[row].tab));
        m_framePens[row] = wxPen(ui::FromColorRef(GridRowColourTable[row].frame));
        m_numberColours[row] = ui::FromColorRef(GridRowColourTable[row].number);
        m_levelColours[row] = ui::FromColorRef(GridRowColourTable[row].level);
    }
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    m_blackBrush.Reset(wxBrush(*wxBLACK));
    m_client = wxRect(wxPoint(0, 0), GetClientSize());
    const auto& icons = TheUiImageTable().viewIcons;
    InitIconSet(m_trendIcons, 2, {&icons[0].Get(), &icons[1].Get(), nullptr, nullptr, nullptr, nullptr});
    InitIconSet(m_idleIcon, 1, {&icons[4].Get(), nullptr, nullptr, nullptr, nullptr, nullptr});
    MakeGlyphStrips();
    // Half of the spare room goes on each side: a client width of 400 and an icon width of 32 put
    // the icon at x = 184.
    m_idlePosition = wxPoint((m_client.width - m_idleIcon.width) / 2, (m_client.height - m_idleIcon.height) / 2);
}

void CQZNXChannelView::MakeGlyphStrips()
{
    // Without a list font the strips use the window's font. Each strip is built for one text
    // colour on one background, hence one number strip per row and two level strips, black for
    // plain cells and the touched fill for touched ones.
    const wxFont font = m_font ? m_font.Get() : GetFont();
    const wxColour black = *wxBLACK;
    const wxColour touched = ui::FromColorRef(GRID_TOUCHED_FILL);
    for (int row = 0; row < GRID_ROW_COUNT; ++row) {
        m_numberStrips[row].Build(font, m_numberColours[row], ui::FromColorRef(GridRowColourTable[row].tab));
        m_levelStrips[row][0].Build(font, m_levelColours[row], black);
        m_levelStrips[row][1].Build(font, m_levelColours[row], touched);
    }
    // Texts outside a strip's characters are rendered on first use, and measure 0 until then: the
    // level texts with letters are made now, so the first frame centres them too.
    wxBitmap scratch(8, 8, 24);
    // The drawing into this small bitmap is thrown away; only its side effect, the rendered texts
    // kept in the strips, is wanted.
    wxMemoryDC dc(scratch);
    for (auto& strips : m_levelStrips)
        for (ui::GlyphStrip& strip : strips)
            for (const char* text : {"FF", "#"})
                strip.Draw(dc, 0, 0, text);
}

void CQZNXChannelView::DrawCentred(wxDC& dc, ui::GlyphStrip& strip, const wxRect& rect, const char* text)
{
    const int width = strip.Width(text);
    strip.Draw(dc, rect.x + (rect.width - width) / 2, rect.y + (rect.height - strip.Height()) / 2, text);
}

// Every page uses the same cell places, so the layout repeats with the remainder of the channel
// index: channel index GRID_CELLS gets the place of index 0. Drawing and hit testing can then
// index these arrays by channel without subtracting the page start.
void CQZNXChannelView::CopyCellLayouts()
{
    const CellLayouts& layouts = TheCellLayouts();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        m_numberLines[ch] = layouts.ChanCellText[ch % GRID_CELLS];
        m_levelLines[ch] = layouts.ChanCellBottomText[ch % GRID_CELLS];
        m_frames[ch] = layouts.ChanCellRect[ch % GRID_CELLS];
    }
}

LiveOutputState& CQZNXChannelView::Live() const
{
    return m_transport->Live();
}

bool CQZNXChannelView::ShowOpen() const
{
    return m_owner && m_owner->OpenShow() != nullptr;
}

void CQZNXChannelView::SetPageStart(int start)
{
    // Only the first channel of a page is accepted, from 0 to GRID_PAGE_LAST in steps of
    // GRID_CELLS. ComposeCells relies on this when it reads GRID_CELLS entries from the start
    // onwards. Asking for the current page does nothing, so no test line or redraw follows.
    if (start < 0 || start > GRID_PAGE_LAST || start % GRID_CELLS != 0 || start == m_pageStart.load())
        return;
    m_pageStart.store(start);
    platform::WriteTestLine("grid:page=" + std::to_string(start));
    // The tick redraws what the levels and flags change; the page is the grid's own.
    RedrawOwnChange();
}

// ---- The display refresh -------------------------------------------------------------------

void CQZNXChannelView::ComposeCells(bool layer)
{
    // The caller holds m_pictureLock, which guards both m_picture and the layer cells read here.
    // With no show, or with painting disabled, the picture has no cells and DrawFrame leaves the
    // view black.
    const LiveOutputState& state = m_transport->Live();
    const ConsoleStore& store = m_transport->Store();
    const bool painting = m_transport->Show() != nullptr && m_paintingEnabled.load() != 0;
    m_picture.kind = painting ? GridPicture::Cells : GridPicture::Background;
    m_picture.stage = state.editTarget.load() == EDIT_TARGET_STAGE;
    m_picture.count = 0;
    if (!painting)
        return;
    if (!layer) {
        const int start = m_pageStart.load();
        for (int i = 0; i < GRID_CELLS; ++i) {
            GridCellPicture& cell = m_picture.cells[i];
            const int ch = start + i;
            cell.numberRect = m_numberLines[ch];
            cell.levelRect = m_levelLines[ch];
            cell.frameRect = m_frames[ch];
            std::memcpy(cell.label, m_labels[ch], sizeof cell.label);
            FillCellPicture(state, store, ch, cell);
        }
        m_picture.count = GRID_CELLS;
        return;
    }
    const int count = m_layerCellCount.load();
    // The write index m_picture.count advances only for cells that are kept, so skipped ones leave
    // no gap: if the second of three cells is out of range, the picture holds two cells at indexes
    // 0 and 1.
    for (int i = 0; i < count; ++i) {
        const LayerCell& from = m_layerCells[i];
        if (from.channel >= CONSOLE_CHANNELS)
            continue;  // a damaged cell: not a console channel, never drawn
        GridCellPicture& cell = m_picture.cells[m_picture.count++];
        cell.numberRect = from.numberRect;
        cell.levelRect = from.levelRect;
        cell.frameRect = from.frameRect;
        std::memcpy(cell.label, from.label, sizeof cell.label);
        FillCellPicture(state, store, from.channel, cell);
    }
}

void CQZNXChannelView::Publish()
{
    // Both page refreshes and the idle picture call this after releasing m_pictureLock, so the
    // woken painting side does not find the lock held by its own notifier. Without a signal the
    // picture is simply kept.
    if (auto signal = Signal())
        signal->Post();
}

void CQZNXChannelView::DrawChannelPage()
{
    do {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        // Cleared before the page and levels are read, so a request made during composing survives
        // until the loop condition. That condition runs after the lock is released, consumes the
        // request and takes the picture once more.
        m_redrawWanted.store(false);
        ComposeCells(false);
    } while (m_redrawWanted.exchange(false));
    Publish();
}

void CQZNXChannelView::DrawLayerPage()
{
    do {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_redrawWanted.store(false);
        ComposeCells(true);
    } while (m_redrawWanted.exchange(false));
    Publish();
}

// A change of the grid's own (its page, its layer mode) drawn at once, unless a refresh is taking
// the picture now: that one then takes it again with the change. The cells read the levels the
// tick writes: drawn between two ticks, as the display refresh draws them.
void CQZNXChannelView::RedrawOwnChange()
{
    if (m_owner == nullptr || m_owner->OpenShow() == nullptr)
        return;
    std::unique_lock<std::mutex> lock(m_pictureLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_redrawWanted.store(true);
        return;
    }
    // The try only finds out whether a refresh is composing. The lock has to be let go because
    // DrawPage locks the same non-recursive mutex again, and it also means that waiting for the
    // transport guard does not hold up OnFrameReady.
    lock.unlock();
    TransportAccess betweenTicks(m_owner->Transport().Guard());
    DrawPage();
}

void CQZNXChannelView::DrawPage()
{
    // Only mode 1 draws the layer cells; any other value, including the ones SetLayerMode stores
    // unchanged, falls back to the channel page.
    if (m_layerMode.load() == 1)
        DrawLayerPage();
    else
        DrawChannelPage();
}

void CQZNXChannelView::DrawIdlePicture()
{
    {
        // The inner scope ends the lock before Publish. The cell count is zeroed together with the
        // kind, so OnFrameReady copies no cells for an idle picture.
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_picture.kind = GridPicture::Idle;
        m_picture.count = 0;
    }
    Publish();
}

// ---- Painting (user-interface thread) ------------------------------------------------------

void CQZNXChannelView::OnFrameReady()
{
    // Held only for the copy, so a slow paint cannot delay the next refresh. Just the first count
    // cells are copied; older entries beyond them stay in m_shown but DrawFrame does not reach
    // them.
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_shown.kind = m_picture.kind;
    m_shown.count = m_picture.count;
    m_shown.stage = m_picture.stage;
    std::memcpy(m_shown.cells, m_picture.cells, sizeof(GridCellPicture) * std::size_t(m_picture.count));
}

void CQZNXChannelView::DrawFrame(wxDC& dc)
{
    dc.SetBackground(m_blackBrush.Get());
    dc.Clear();
    if (m_shown.kind == GridPicture::Idle) {
        if (m_idleIcon.icons[0].IsOk())
            dc.DrawIcon(m_idleIcon.icons[0], m_idlePosition);
        return;
    }
    // A background picture ends here, with the black clear as its whole content.
    if (m_shown.kind != GridPicture::Cells)
        return;
    if (m_font)
        dc.SetFont(m_font.Get());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int i = 0; i < m_shown.count; ++i)
        PaintCell(dc, m_shown.cells[i], m_shown.stage != 0);
}

void CQZNXChannelView::PaintCell(wxDC& dc, const GridCellPicture& cell, bool stage)
{
    // The clamp keeps an out-of-range row from indexing past the brush, pen and strip tables; such
    // a cell is drawn in the last row's colours.
    const int row = std::min<int>(cell.row, GRID_ROW_COUNT - 1);
    const wxRect number = ToRect(cell.numberRect);
    const wxRect level = ToRect(cell.levelRect);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_tabBrushes[row]);
    dc.DrawRectangle(number);
    DrawCentred(dc, m_numberStrips[row], number, cell.label);
    // A touched cell needs both the filled rectangle and the strip rendered on the touched
    // background, otherwise the text would stand in a box of the wrong colour.
    if (cell.touched) {
        dc.SetBrush(m_brushes[11].Get());
        dc.DrawRectangle(level);
    }
    if (cell.text[0])
        DrawCentred(dc, m_levelStrips[row][cell.touched ? 1 : 0], level, cell.text);
    // Trend icons appear only while the stage is the edit target: the first for a positive trend,
    // the second for a negative one, and none for zero.
    if (stage && cell.trend != 0) {
        const wxIcon& icon = m_trendIcons.icons[cell.trend > 0 ? 0 : 1];
        if (icon.IsOk())
            dc.DrawIcon(icon, level.GetTopLeft());
    }
    // The frame is drawn last and with a transparent brush, so it outlines the cell without
    // painting over the number, level and icon below it.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(m_framePens[row]);
    dc.DrawRectangle(ToRect(cell.frameRect));
}

// ---- Selection operations -------------------------------------------------------------------

void CQZNXChannelView::PostShowEditor()
{
    m_owner->PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, -1);
}

void CQZNXChannelView::OpenEditorOnCursor()
{
    // No cursor is held as -1, and the editor then opens on channel index 0.
    m_owner->OpenChannelLevelEditor(m_cursor < 0 ? 0 : m_cursor);
}

bool CQZNXChannelView::IsDevice(int channel) const
{
    // The test for a negative index lets callers pass a HitTest miss straight in and get false.
    // There is no upper check, so the index must otherwise be a valid channel.
    return channel >= 0 && (LoadChannelFlags(Live(), channel) & CHF_DEVICE);
}

void CQZNXChannelView::SelectIfSelectable(int channel)
{
    if (IsChannelSelectable(Live(), channel))
        SelectChannel(Live(), channel);
}

void CQZNXChannelView::ShowPageOf(int channel)
{
    // Turns the page only in plain page mode. Integer division finds the page's first channel:
    // index GRID_CELLS + 1 gives start GRID_CELLS. No redraw is asked for here, so the new page
    // appears with the next refresh.
    if (m_layerMode.load() != 0 || channel < 0)
        return;
    const int start = m_pageStart.load();
    if (channel < start || channel >= start + GRID_CELLS)
        m_pageStart.store(channel / GRID_CELLS * GRID_CELLS);
}

void CQZNXChannelView::SelectWithLevels(const GroupRecord* group, int add, bool loadLevels)
{
    if (!group)
        return;
    LiveOutputState& state = Live();
    // An add of zero replaces the selection; any other value extends it and does not post the
    // show-editor command.
    if (add == 0) {
        PostShowEditor();
        DeselectAllChannels(state);
    }
    LevelLayer* layer = state.editLayer.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!(group->members[ch] & 1))
            continue;
        // Membership is bit 0 of the member byte. A member that cannot be selected is still passed
        // to MoveCursor, and its level is still loaded below.
        SelectIfSelectable(ch);
        MoveCursor(ch);
        if (!loadLevels)
            continue;
        const uint8_t level = group->levels[ch];
        // selectionLevels is a byte buffer holding 16-bit values, so channel 5 starts at byte 10.
        // The level is widened first and copied with memcpy, which needs no alignment.
        const int16_t copy = level;
        std::memcpy(state.selectionLevels + 2 * ch, &copy, sizeof copy);
        if (!layer)
            continue;
        layer->source[ch] = level;
        // A scaled layer keeps its output beside the source, so both must change together: a level
        // of 200 at 50 percent stores source 200 and output 100.
        if (layer->scaled)
            layer->output[ch] = ScaledOutput(level, layer->percent);
    }
    OpenEditorOnCursor();
}

void CQZNXChannelView::SelectGroup(const GroupRecord* group, int add)
{
    SelectWithLevels(group, add, false);
}

void CQZNXChannelView::LoadGroupLevels(const GroupRecord* group, int add)
{
    SelectWithLevels(group, add, true);
}

void CQZNXChannelView::ClearSelectionAndLevels()
{
    LiveOutputState& state = Live();
    PostShowEditor();
    DeselectAllChannels(state);
    ClearEditLevels(state);
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        ClearChannelFlagBits(state, ch, CHF_TOUCHED);
    // With the capture buffer as edit target, the grand master and effect layers keep their
    // levels. Otherwise both are zeroed, which also puts out a channel lit by CheckClick, since
    // that uses the effect layer.
    if (state.editTarget.load() != EDIT_TARGET_CAPTURE) {
        ZeroLevelLayer(state.grandMasterLayer);
        ScaleLevelLayer(state.grandMasterLayer, state.grandMasterPercent.load());
        ZeroLevelLayer(state.effectLayer);
    }
    m_cursor = -1;
}

void CQZNXChannelView::SelectChannelsByMask(const uint8_t* mask)
{
    if (!mask)
        return;
    PostShowEditor();
    DeselectAllChannels(Live());
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // Unlike SelectWithLevels, a masked channel that cannot be selected is skipped altogether
        // and does not reach MoveCursor. A null mask leaves the present selection alone.
        if (!(mask[ch] & 1) || !IsChannelSelectable(Live(), ch))
            continue;
        SelectChannel(Live(), ch);
        MoveCursor(ch);
    }
}

void CQZNXChannelView::ShowLastSelected()
{
    m_cursor = -1;
    // Searches downwards and stops at the first hit, so the cursor lands on the highest selected
    // channel. With nothing selected it stays -1 and the editor opens on channel index 0.
    for (int ch = CONSOLE_CHANNELS - 1; ch >= 0 && m_cursor < 0; --ch)
        if (LoadChannelFlags(Live(), ch) & CHF_SELECTED)
            m_cursor = ch;
    FindSelectionLevelExtremes(Live());
    OpenEditorOnCursor();
}

void CQZNXChannelView::SelectChannelRange(uint16_t channel)
{
    if (channel >= CONSOLE_CHANNELS)
        return;
    if (m_cursor >= 0) {
        const int step = channel >= m_cursor ? 1 : -1;
        // The end test comes after the selection, so both ends are included and a range of one
        // channel works. From cursor 10 to channel 7 it visits 10, 9, 8 and 7. Without a cursor
        // there is no range and only the editor opens.
        for (int ch = m_cursor;; ch += step) {
            SelectIfSelectable(ch);
            if (ch == channel)
                break;
        }
        m_cursor = channel;
        ShowPageOf(channel);
    }
    OpenEditorOnCursor();
}

void CQZNXChannelView::SelectChannelsWithLevel()
{
    PostShowEditor();
    DeselectAllChannels(Live());
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (EditLevel(Live(), ch) == 0 || !IsChannelSelectable(Live(), ch))
            continue;
        SelectChannel(Live(), ch);
        MoveCursor(ch);
    }
    // If no channel had a level, the cursor is still the earlier one, and it is that channel's
    // page which is shown.
    ShowPageOf(m_cursor);
    OpenEditorOnCursor();
}

void CQZNXChannelView::SetLayerMode(int mode)
{
    if (mode != 0 && mode != 1) {
        m_layerMode.store(mode);
    } else {
        // The lock keeps ComposeCells and HitTest from reading the layer buffer while it is
        // refilled. It must end before RedrawOwnChange, which tries the same mutex from this
        // thread.
        std::lock_guard<std::mutex> lock(m_pictureLock);
        const ShowObject* show = m_owner->OpenShow();
        const int count = (mode == 1 && show) ? CopyLayerCells(*show, m_layerCellBuffer) : 0;
        if (count > 0)
            m_layerCellsCopied = count;
        m_layerCellCount.store(count);
        // An empty layer, or no open show, falls back to mode 0, so mode 1 set here always has at
        // least one cell. Callers that need the mode actually reached must read m_layerMode
        // afterwards.
        m_layerMode.store(count > 0 ? 1 : 0);
    }
    RedrawOwnChange();
}

// ---- Mouse ----------------------------------------------------------------------------------

int CQZNXChannelView::HitTest(int x, int y) const
{
    // The caller must not hold m_pictureLock, as layer mode takes it here. The result is a channel
    // index, negative when no cell was hit.
    if (m_layerMode.load() == 1) {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        return HitTestLayer(m_layerCells, m_layerCellCount.load(), x, y);
    }
    return HitTestPage(m_frames, m_pageStart.load(), x, y);
}

void CQZNXChannelView::OnLeftDown(wxMouseEvent& event)
{
    if (!ShowOpen())
        return;
    // Check mode lights a single channel, so Shift and Ctrl clicks, which build larger selections,
    // are refused there.
    const bool check = m_checkMode.load() != 0;
    if ((event.ShiftDown() || event.ControlDown()) && check)
        return;
    if (event.ShiftDown())
        ShiftClick(event.GetX(), event.GetY());
    else if (event.ControlDown())
        CtrlClick(event.GetX(), event.GetY());
    else
        PlainClick(event.GetX(), event.GetY());
    TellSelection("click");
    event.Skip();
}

// BREVANTOR_TEST_MODE=1: after each mouse action the cursor and the selection, for tests that drive
// the console from outside and wait for the click to have landed.
void CQZNXChannelView::TellSelection(const char* action) const
{
    if (!std::getenv("BREVANTOR_TEST_MODE"))
        return;
    // The cursor is written as an index and the selection as channel numbers from 1: with indexes
    // 2 and 4 selected and the cursor on 4, a click gives "grid:click:cursor=4:selected=3,5".
    std::string line = std::string("grid:") + action + ":cursor=" + std::to_string(m_cursor) + ":selected=";
    const char* separator = "";
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        if (LoadChannelFlags(Live(), ch) & CHF_SELECTED) {
            line += separator + std::to_string(ch + 1);
            separator = ",";
        }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CQZNXChannelView::ShiftClick(int x, int y)
{
    // A range needs an ordinary channel at both ends. A missing or device cursor leaves everything
    // as it is and opens the editor, while a miss or a device under the mouse drops the cursor.
    if (m_cursor < 0 || IsDevice(m_cursor)) {
        OpenEditorOnCursor();
        return;
    }
    int hit = HitTest(x, y);
    if (IsDevice(hit))
        hit = -1;
    if (hit < 0) {
        m_cursor = -1;
        OpenEditorOnCursor();
        return;
    }
    LiveOutputState& state = Live();
    // Toggles each channel between the cursor and the hit, leaving out the cursor's own and
    // devices. With cursor 3, hit 6 and only 3 and 5 selected, channels 4 and 6 become selected
    // and 5 is deselected.
    for (int ch = std::min(m_cursor, hit); ch <= std::max(m_cursor, hit); ++ch) {
        if (ch == m_cursor || IsDevice(ch))
            continue;
        if (LoadChannelFlags(state, ch) & CHF_SELECTED)
            DeselectChannel(state, ch);
        else
            SelectIfSelectable(ch);
    }
    m_cursor = hit;
    OpenEditorOnCursor();
}

bool CQZNXChannelView::SameDeviceKind(int a, int b) const
{
    // Both indexes must be valid device channels, which CtrlClick checks first. The comparisons
    // are bounded by the field size, so a name that fills its field needs no terminator.
    const LiveDeviceRecord& one = m_transport->Store().devices[a];
    const LiveDeviceRecord& two = m_transport->Store().devices[b];
    return std::strncmp(one.manufacturer, two.manufacturer, sizeof one.manufacturer) == 0 &&
           std::strncmp(one.model, two.model, sizeof one.model) == 0;
}

void CQZNXChannelView::CtrlClick(int x, int y)
{
    if (m_cursor < 0) {
        m_owner->OpenChannelLevelEditor(0);
        return;
    }
    LiveOutputState& state = Live();
    const int hit = HitTest(x, y);
    // A device cursor restricts Ctrl clicks to other devices of the same manufacturer and model.
    // Deselecting one keeps the cursor; selecting one moves it and asks for the device view
    // instead of the level editor.
    if (IsDevice(m_cursor)) {
        if (hit < 0 || hit == m_cursor || !IsDevice(hit) || !SameDeviceKind(m_cursor, hit))
            return;
        if (LoadChannelFlags(state, hit) & CHF_SELECTED) {
            DeselectChannel(state, hit);
        } else if (IsChannelSelectable(state, hit)) {
            SelectChannel(state, hit);
            m_cursor = hit;
            m_owner->PostConsoleCommand(CONSOLE_CMD_DEVICE_VIEW, hit);
        }
        return;
    }
    if (IsDevice(hit))
        return;
    // A miss changes nothing but still opens the editor. Deselecting leaves the cursor in place,
    // whereas a click on an unselected channel moves it even if that channel cannot be selected.
    if (hit >= 0) {
        if (LoadChannelFlags(state, hit) & CHF_SELECTED) {
            DeselectChannel(state, hit);
        } else {
            SelectIfSelectable(hit);
            m_cursor = hit;
        }
    }
    OpenEditorOnCursor();
}

void CQZNXChannelView::PlainClick(int x, int y)
{
    PostShowEditor();
    LiveOutputState& state = Live();
    // Deselecting comes before the hit test result is used, so a click between cells clears the
    // selection while the cursor keeps its place.
    DeselectAllChannels(state);
    const int hit = HitTest(x, y);
    if (m_checkMode.load() != 0) {
        CheckClick(hit);
        return;
    }
    if (hit >= 0) {
        SelectIfSelectable(hit);
        m_cursor = hit;
        const int target = state.editTarget.load();
        if ((target == EDIT_TARGET_STAGE || target == EDIT_TARGET_BLIND) && IsDevice(hit))
            m_owner->PostConsoleCommand(CONSOLE_CMD_DEVICE_VIEW, hit);
    }
    OpenEditorOnCursor();
}

// Check mode lights one channel at a time at the show's default level, in a layer of its own.
void CQZNXChannelView::CheckClick(int hit)
{
    LiveOutputState& state = Live();
    LevelLayer& check = state.effectLayer;
    // Zeroing the whole layer first puts out the previously checked channel, so at most one is
    // lit. A miss, a device or an unselectable channel then leaves the layer dark. The cursor is
    // not moved.
    ZeroLevelLayer(check);
    if (hit < 0 || IsDevice(hit) || !IsChannelSelectable(state, hit))
        return;
    SelectChannel(state, hit);
    const ShowObject* show = m_owner->OpenShow();
    const uint8_t level = show ? show->setup.defaultLevel : 0;
    check.source[hit] = level;
    if (check.scaled)
        check.output[hit] = ScaledOutput(level, check.percent);
}

void CQZNXChannelView::OnLeftDoubleClick(wxMouseEvent& event)
{
    if (!ShowOpen() || event.ShiftDown() || event.ControlDown() || m_checkMode.load() != 0)
        return;
    LiveOutputState& state = Live();
    PostShowEditor();
    DeselectAllChannels(state);
    // Devices are left out here, in contrast to SelectChannelsWithLevel, and the page is not
    // turned. The first press of the double click has already gone through OnLeftDown.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (IsDevice(ch) || EditLevel(state, ch) == 0)
            continue;
        SelectIfSelectable(ch);
        m_cursor = ch;
    }
    OpenEditorOnCursor();
    TellSelection("double");
}

void CQZNXChannelView::OnMiddleButton(wxMouseEvent& event)
{
    // Press, release and double click are all bound here, so each of them asks for the editor.
    if (ShowOpen())
        OpenEditorOnCursor();
    event.Skip();
}

void CQZNXChannelView::OnRightDown(wxMouseEvent& event)
{
    if (!ShowOpen() || m_checkMode.load() != 0)
        return;
    if (event.ShiftDown()) {
        ShowChannelMenu(event.GetPosition());
        return;
    }
    // A plain right click clears the selection but keeps the cursor, so a later Shift click can
    // still start a range from it.
    PostShowEditor();
    DeselectAllChannels(Live());
    TellSelection("right");
}

// ---- The channel menu -----------------------------------------------------------------------

void CQZNXChannelView::ShowChannelMenu(const wxPoint& at)
{
    LiveOutputState& state = Live();
    // The menu is offered only while the stage is the edit target.
    if (state.editTarget.load() != EDIT_TARGET_STAGE)
        return;
    const ShowObject* show = m_owner->OpenShow();
    const int channel = HitTest(at.x, at.y);
    wxMenu menu;
    wxMenuItem* head = new wxMenuItem(&menu, MenuId(MENU_CHANNEL), "Channels");
    if (TheUiImageTable().menuMark)
        head->SetBitmap(TheUiImageTable().menuMark.Get());
    menu.Append(head);
    // Zero-initialised so that a miss still passes a defined register on; RunChannelMenuCommand
    // ignores it when the channel is negative.
    ChannelMenuTexts texts{};
    if (channel >= 0) {
        MakeChannelMenuTexts(state, show ? show->patch : nullptr, channel, texts);
        head->SetItemLabel(texts.channel);
        menu.Append(MenuId(MENU_DMX_LEVEL), texts.dmxLevel);
        menu.Append(MenuId(MENU_OUTPUT_REGISTER), texts.outputRegister);
        menu.Append(MenuId(MENU_PATCHED_TO), texts.patchedTo);
        menu.AppendSeparator();
    }
    menu.AppendCheckItem(MenuId(MENU_NO_LAYER), "No Layer")->Check(m_layerMode.load() == 0);
    menu.AppendCheckItem(MenuId(MENU_USER_LAYER), "User Layer")->Check(m_layerMode.load() == 1);
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::string line = "grid-menu";
        for (const wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator())
                line += "|" + item->GetItemLabelText().ToStdString();
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // A result of zero or less means nothing was chosen. The head item is a real command, but it
    // reaches the default case below and has no effect.
    const int chosen = ui::PopupMenuCommand(this, menu, at);
    if (chosen > 0)
        RunChannelMenuCommand(chosen + MENU_ID_OFFSET, channel, texts.reg);
}

void CQZNXChannelView::RunChannelMenuCommand(int command, int channel, int reg)
{
    // The show is fetched again after the menu closes instead of being handed over from before it
    // opened. It may be null, and the layer commands then change the view without storing the
    // setting.
    ShowObject* show = m_owner->OpenShow();
    LiveOutputState& state = Live();
    switch (command) {
    case MENU_PATCHED_TO:
        if (channel >= 0)
            m_owner->OpenPatchDialog(channel);
        break;
    case MENU_DMX_LEVEL:
        if (channel < 0)
            break;
        PostShowEditor();
        DeselectAllChannels(state);
        SelectIfSelectable(channel);
        m_cursor = channel;
        OpenEditorOnCursor();
        break;
    case MENU_OUTPUT_REGISTER:
        // Register 23 is still accepted as an edit target and 24 is refused.
        if (channel >= 0 && reg <= MENU_REGISTER_CEILING)
            m_owner->SetEditTarget(reg, 0);
        break;
    case MENU_NO_LAYER:
        SetLayerMode(0);
        if (show) {
            show->setup.layerSetting = 0;
            MarkShowModified(*show);
        }
        break;
    case MENU_USER_LAYER:
        SetLayerMode(1);
        if (show) {
            // Stores the mode reached, not the one asked for: if the user layer had no cells,
            // SetLayerMode fell back to 0 and the show records 0.
            show->setup.layerSetting = m_layerMode.load();
            MarkShowModified(*show);
        }
        break;
    default:
        break;
    }
}
