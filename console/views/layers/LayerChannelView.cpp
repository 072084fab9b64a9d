/*
 * Loads the show's layer into a working copy at window creation, lets the user select, drag,
 * insert and delete channels in it, and packs it back into the show when StoreLayerToShow is
 * called. The copy is three things kept in step: the cell records, one flag byte per cell and the
 * count of occupied cells. A record and its flags share one index, which also decides where the
 * channel is painted. Channel numbers are 1..512 in InsertChannel, DeleteChannel and the labels,
 * but 0..511 in the records and the messages to the parent.
 */
#include "console/views/layers/LayerChannelView.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"
#include "console/views/layers/LayerChannelLists.h"
#include "platform/MessageNumbers.h"
#include "ui/DrawingObjects.h"
#include "ui/WindowHandle.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>

#include <cstdio>
#include <cstring>

namespace {

// These values are in COLORREF order, blue in the high byte and red in the low one, so they go
// through ui::FromColorRef before use.
constexpr uint32_t EMPTY_FRAME = 0x303030;
constexpr uint32_t PLACED_FILL = 0x800000;
constexpr uint32_t PLACED_FRAME = 0x606060;
constexpr uint32_t SELECTED_FRAME = 0x0000C0;
constexpr uint32_t TEXT_COLOUR = 0xA0A0A0;

// Records count channels from 0 and labels from 1: channel 0 gives "001" and channel 511 gives
// "512".
void WriteLabel(LayerCell& cell)
{
    std::snprintf(cell.label, sizeof cell.label, "%03d", cell.channel + 1);
}

// Tells whether the tables were filled by looking at the last cell alone: in a zeroed table right
// equals left, so the width test fails.
bool LayoutsMade(const CellRectArray& frames)
{
    return frames[MAX_LAYER_CELLS - 1].right > frames[MAX_LAYER_CELLS - 1].left;
}

}  // namespace

CQZNXLayerChannelView::CQZNXLayerChannelView(ShowObject* show, const LiveOutputState* live, Warning warn)
    : m_show(show), m_live(live), m_warn(std::move(warn))
{
}

bool CQZNXLayerChannelView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    // The base window must exist before OnCreate, which reads its parent and client size and binds
    // its events.
    if (!CQZNX_NCView::CreateOverPlaceholder(parent, placeholderId))
        return false;
    OnCreate();
    return true;
}

void CQZNXLayerChannelView::OnCreate()
{
    m_parent = GetParent();
    m_font = MakeListFont();
    SetFont(m_font);
    m_blackBrush = *wxBLACK_BRUSH;
    m_emptyFrame = ui::FromColorRef(EMPTY_FRAME);
    m_placedFill = ui::FromColorRef(PLACED_FILL);
    m_placedFrame = ui::FromColorRef(PLACED_FRAME);
    m_selectedFrame = ui::FromColorRef(SELECTED_FRAME);
    m_textColour = ui::FromColorRef(TEXT_COLOUR);
    // The channel grid's layouts when they are made (the stored rectangles are the grid's), else
    // the same template over this window's own client area.
    const CellLayouts& grid = TheCellLayouts();
    if (LayoutsMade(grid.ChanCellRect)) {
        m_chanCellText = grid.ChanCellText;
        m_chanCellBottomText = grid.ChanCellBottomText;
        m_chanCellRect = grid.ChanCellRect;
    } else {
        // Measuring text needs a device context, and a memory one needs a bitmap; the bitmap's
        // size does not affect the measure.
        wxBitmap scratch(8, 8);
        wxMemoryDC measure(scratch);
        measure.SetFont(m_font);
        const wxSize zero = measure.GetTextExtent("0");
        const wxSize client = GetClientSize();
        CellLayouts own{};
        ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, client.x, client.y}, zero.x, zero.y, own);
        m_chanCellText = own.ChanCellText;
        m_chanCellBottomText = own.ChanCellBottomText;
        m_chanCellRect = own.ChanCellRect;
    }

    m_count = 0;
    std::memset(m_cells, 0, sizeof m_cells);
    std::memset(m_flags, 0, sizeof m_flags);
    // The stored layer: a damaged entry (cell index past 127, channel past 511, a cell or channel
    // met twice) is skipped, so the strip's count is what it holds.
    if (m_show != nullptr && m_show->layerCells != nullptr && m_show->layerCellCount > 0) {
        ChannelSet placed;
        // The capacity bounds the read: a stored count of 5000 still reads only 128 entries.
        const int stored = std::min<int>(m_show->layerCellCount, MAX_LAYER_CELLS);
        for (int i = 0; i < stored; ++i) {
            const LayerCell& entry = m_show->layerCells[i];
            // The range tests come before the next check, which uses both numbers as indexes into
            // m_flags and the channel set.
            if (entry.placed == 0 || entry.cellIndex >= MAX_LAYER_CELLS || entry.channel >= CONSOLE_CHANNELS)
                continue;
            // The first entry to claim a cell or a channel wins. InsertChannel refuses duplicates
            // too, so a channel sits in at most one cell.
            if ((m_flags[entry.cellIndex] & LAYER_CELL_OCCUPIED) != 0 || placed.test(entry.channel))
                continue;
            placed.set(entry.channel);
            LayerCell& cell = m_cells[entry.cellIndex];
            // Entries are packed in the show, so the place comes from cellIndex, not from i: entry
            // 1 with cellIndex 5 lands in cell 5.
            cell = entry;
            // The rectangles of its place here, as the store writes them.
            cell.numberRect = m_chanCellText[entry.cellIndex];
            cell.levelRect = m_chanCellBottomText[entry.cellIndex];
            cell.frameRect = m_chanCellRect[entry.cellIndex];
            WriteLabel(cell);
            std::memset(cell.zero, 0, sizeof cell.zero);
            m_flags[entry.cellIndex] = LAYER_CELL_OCCUPIED;
            ++m_count;
        }
    }
    m_dragging = 0;
    m_dragSource = -1;
    m_dropCell = -1;
    SetViewCursor(false);

    Bind(wxEVT_LEFT_DOWN, &CQZNXLayerChannelView::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CQZNXLayerChannelView::OnLButtonUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CQZNXLayerChannelView::OnCaptureLost, this);
    Bind(wxEVT_DESTROY, &CQZNXLayerChannelView::OnDestroy, this);
}

void CQZNXLayerChannelView::OnDestroy(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows also travel up to here, hence the test on the event's
    // object. A window must not be destroyed while it holds the mouse capture.
    if (event.GetEventObject() == this && HasCapture())
        ReleaseMouse();
    event.Skip();
}

void CQZNXLayerChannelView::SetViewCursor(bool drag)
{
    const UiImageTable& images = TheUiImageTable();
    const wxCursor& cursor = drag ? images.layerStripCursor : images.arrowCursor;
    SetCursor(cursor.IsOk() ? cursor : wxCursor(drag ? wxCURSOR_HAND : wxCURSOR_ARROW));
}

wxRect CQZNXLayerChannelView::CellFrame(int index) const
{
    return CellRectToRect(m_chanCellRect[index]);
}

int CQZNXLayerChannelView::CellAt(wxPoint point) const
{
    for (int i = 0; i < MAX_LAYER_CELLS; ++i)
        if (CellRectHolds(m_chanCellRect[i], point))
            return i;
    return -1;
}

// Paints in two passes: the background with all 128 empty frames, then each placed cell's number
// box and its own frame over the empty one. A selected cell differs only in frame colour.
void CQZNXLayerChannelView::Draw(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_blackBrush);
    dc.DrawRectangle(0, 0, client.x, client.y);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(m_emptyFrame));
    for (const CellRect& frame : m_chanCellRect)
        dc.DrawRectangle(CellRectToRect(frame));
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(m_textColour);
    for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
        const LayerCell& cell = m_cells[i];
        if (cell.placed == 0)
            continue;
        const wxRect number = CellRectToRect(m_chanCellText[i]);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(m_placedFill));
        dc.DrawRectangle(number);
        dc.DrawLabel(wxString::FromAscii(cell.label), number, wxALIGN_CENTRE);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen((m_flags[i] & LAYER_CELL_SELECTED) != 0 ? m_selectedFrame : m_placedFrame));
        dc.DrawRectangle(CellRectToRect(m_chanCellRect[i]));
    }
}

void CQZNXLayerChannelView::Redraw()
{
    // No background erase is requested, because Draw fills the whole client area itself. Update
    // then paints at once instead of waiting for the event loop.
    Refresh(false);
    Update();
}

void CQZNXLayerChannelView::PostToParent(int64_t lParam)
{
    if (m_parent != nullptr)
        ui::PostUiMessage(ui::HandleOf(m_parent), WM_CONSOLE_COMMAND, CONSOLE_CMD_LAYER_SELECT, lParam);
}

void CQZNXLayerChannelView::DeselectAll()
{
    for (uint8_t& flags : m_flags)
        flags &= static_cast<uint8_t>(~LAYER_CELL_SELECTED);
}

// Selects the occupied cell under the pointer and starts a drag from it in the same press. With
// Shift or Control held, selection and drag state stay as they are.
void CQZNXLayerChannelView::OnLButtonDown(wxMouseEvent& event)
{
    if (!event.ShiftDown() && !event.ControlDown()) {
        DeselectAll();
        const wxPoint point = event.GetPosition();
        for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
            if ((m_flags[i] & LAYER_CELL_OCCUPIED) == 0 || !CellRectHolds(m_chanCellRect[i], point))
                continue;
            m_flags[i] |= LAYER_CELL_SELECTED;
            m_dragSource = i;
            PostToParent(m_cells[i].channel);
            m_dragging = 1;
            SetViewCursor(true);
            // With the capture held, the button release reaches this window even when the pointer
            // has left it.
            if (!HasCapture())
                CaptureMouse();
            break;
        }
    }
    Redraw();
    event.Skip();
}

void CQZNXLayerChannelView::EndDrag()
{
    m_dragging = 0;
    m_dragSource = -1;
    SetViewCursor(false);
    if (HasCapture())
        ReleaseMouse();
}

void CQZNXLayerChannelView::OnLButtonUp(wxMouseEvent& event)
{
    if (m_dragging != 0) {
        // EndDrag resets m_dragSource, so the source is saved first.
        const int source = m_dragSource;
        m_dropCell = CellAt(event.GetPosition());
        EndDrag();
        // A drop outside the cells or on an occupied one moves nothing. That covers a plain click,
        // whose release falls on the source cell itself.
        if (m_dropCell >= 0 && source >= 0 && (m_flags[m_dropCell] & LAYER_CELL_OCCUPIED) == 0) {
            m_flags[m_dropCell] = LAYER_CELL_OCCUPIED | LAYER_CELL_SELECTED;
            m_flags[source] = 0;
            // The whole record moves, label and channel included; only the index and the three
            // rectangles depend on the place and are rewritten. m_count stays the same.
            m_cells[m_dropCell] = m_cells[source];
            m_cells[m_dropCell].cellIndex = static_cast<uint8_t>(m_dropCell);
            m_cells[m_dropCell].numberRect = m_chanCellText[m_dropCell];
            m_cells[m_dropCell].levelRect = m_chanCellBottomText[m_dropCell];
            m_cells[m_dropCell].frameRect = m_chanCellRect[m_dropCell];
            std::memset(&m_cells[source], 0, sizeof(LayerCell));
            Redraw();
        }
    }
    event.Skip();
}

void CQZNXLayerChannelView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The same reset as EndDrag, without ReleaseMouse: the capture is already gone when this event
    // arrives.
    m_dragging = 0;
    m_dragSource = -1;
    SetViewCursor(false);
}

// Overwrites the cell with a fresh, unselected record. The channel is the 0-based index, and the
// caller must update m_count.
void CQZNXLayerChannelView::FillCell(int index, int channel)
{
    LayerCell& cell = m_cells[index];
    std::memset(&cell, 0, sizeof cell);
    cell.numberRect = m_chanCellText[index];
    cell.levelRect = m_chanCellBottomText[index];
    cell.frameRect = m_chanCellRect[index];
    cell.channel = static_cast<uint16_t>(channel);
    WriteLabel(cell);
    cell.placed = 1;
    cell.cellIndex = static_cast<uint8_t>(index);
    m_flags[index] = LAYER_CELL_OCCUPIED;
}

// Refusals are tested in a fixed order: range, full layer, already placed. In a full layer a
// number that is already placed therefore gets the "full" warning, which InsertRuns relies on to
// stop early.
int CQZNXLayerChannelView::InsertChannel(int n)
{
    const auto refuse = [this](const char* text) {
        if (m_warn)
            m_warn(text);
        return 0;
    };
    if (n < 1 || n > CONSOLE_CHANNELS)
        return refuse(LAYER_INVALID_WARNING);
    if (m_count >= MAX_LAYER_CELLS)
        return refuse(LAYER_FULL_WARNING);
    // The scan goes on after the first free cell, because the channel may sit further along: with
    // cell 0 free and channel 11 in cell 5, inserting 12 must still be refused.
    int free = -1;
    for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
        if ((m_flags[i] & LAYER_CELL_OCCUPIED) == 0) {
            if (free < 0)
                free = i;
        } else if (m_cells[i].placed != 0 && m_cells[i].channel == n - 1) {
            return refuse(LAYER_PLACED_WARNING);
        }
    }
    if (free < 0)
        return refuse(LAYER_FULL_WARNING);
    FillCell(free, n - 1);
    ++m_count;
    // FillCell leaves the new cell unselected, so clearing the old selection and then marking this
    // cell leaves exactly one selected.
    DeselectAll();
    m_flags[free] |= LAYER_CELL_SELECTED;
    PostToParent(n - 1);
    Redraw();
    return 1;
}

void CQZNXLayerChannelView::DeleteChannel(int n)
{
    if (n < 1 || n > CONSOLE_CHANNELS) {
        if (m_warn)
            m_warn(LAYER_DELETE_ERROR);
        return;
    }
    // Returning at the first match is enough, since a channel occupies one cell at most. The freed
    // cell stays as a gap that InsertChannel can fill later.
    for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
        if ((m_flags[i] & LAYER_CELL_OCCUPIED) == 0 || m_cells[i].channel != n - 1)
            continue;
        std::memset(&m_cells[i], 0, sizeof(LayerCell));
        m_flags[i] = 0;
        --m_count;
        // Any deletion drops the whole selection, even when another cell was selected, and -1
        // tells the editor so.
        DeselectAll();
        PostToParent(-1);
        Redraw();
        return;
    }
}

void CQZNXLayerChannelView::Clear()
{
    m_count = 0;
    std::memset(m_cells, 0, sizeof m_cells);
    std::memset(m_flags, 0, sizeof m_flags);
    Redraw();
}

int CQZNXLayerChannelView::FillFromShow()
{
    if (m_show == nullptr)
        return 0;
    const ChannelSet used = UsedShowChannels(*m_show, m_live);
    // Tested before anything is erased, so a refusal leaves the strip as it was. Exactly 128
    // channels still fit.
    if (used.count() > MAX_LAYER_CELLS)
        return 0;
    std::memset(m_cells, 0, sizeof m_cells);
    std::memset(m_flags, 0, sizeof m_flags);
    int placed = 0;
    // Used channels 1, 2 and 11 go to cells 0, 1 and 2, labelled "002", "003" and "012". The
    // earlier arrangement and selection are lost.
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        if (used.test(channel))
            FillCell(placed++, channel);
    m_count = placed;
    Redraw();
    return 1;
}

int StoreLayerToShow(CQZNXLayerChannelView& strip)
{
    ShowObject* show = strip.m_show;
    if (show == nullptr || show->layerCells == nullptr)
        return 0;
    // Built aside and zeroed, so the entries after the last copied one overwrite old data in the
    // show with placed = 0, which OnCreate skips.
    LayerCell table[MAX_LAYER_CELLS] = {};
    int copied = 0;
    for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
        if ((strip.m_flags[i] & LAYER_CELL_OCCUPIED) == 0)
            continue;
        // Occupied cells 0 and 5 become entries 0 and 1; cellIndex keeps the 0 and 5 that put them
        // back in place on the next load.
        LayerCell& entry = table[copied++];
        entry = strip.m_cells[i];
        entry.numberRect = strip.m_chanCellText[i];
        entry.levelRect = strip.m_chanCellBottomText[i];
        entry.frameRect = strip.m_chanCellRect[i];
        entry.placed = 1;
        entry.cellIndex = static_cast<uint8_t>(i);
    }
    strip.m_count = copied;
    // Copies all 128 entries whatever the count, so layerCells must have room for MAX_LAYER_CELLS
    // records.
    std::memcpy(show->layerCells, table, sizeof table);
    show->layerCellCount = copied;
    MarkShowModified(*show);
    return 1;
}
