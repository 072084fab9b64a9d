/*
 * Draws the cue list as rows around the current and next cue, and turns double clicks on its cells
 * into popup edits. DrawRows composes a picture from one snapshot taken under the transport guard
 * and posts a signal; the user-interface thread copies that picture in OnFrameReady and paints
 * from the copy alone. An edit asks for its value first, takes the guard only to store it in the
 * cue and the device cue of the same index, and marks the show modified; RefreshPlayback then
 * reloads the crossfades. CreateOverPlaceholder has to succeed first, since it sets the owner and
 * lays out the cells.
 */
#include "console/screen/CueView.h"

#include "console/core/CueTransport.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/CueHatch.h"
#include "console/screen/EditPopups.h"
#include "console/screen/QZNXView.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/UiImageTable.h"

#include "platform/TestMode.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/strconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The list's fills (COLORREF), by CueFill.
constexpr uint32_t kListFills[CUE_FILL_COUNT] = {0x000000, 0x800000, 0x400000, 0x0000C0, 0x006060,
                                                 0x0000D0, 0xA00090, 0x004050, 0x000050};
// The placeholder icon shown while a show changes (UiImageTable::viewIcons 5, pack icon 14).
constexpr int kPlaceholderIcon = 5;

// Right and bottom are exclusive, so their distance from left and top is the size without adding
// one.
wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Rectangles that do not meet would come out with negative sizes and are replaced by an empty one:
// spans 10 to 20 and 30 to 40 give left 30 and right 20, hence all zeros.
CellRect Intersect(const CellRect& a, const CellRect& b)
{
    CellRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.right < r.left || r.bottom < r.top)
        r = CellRect{0, 0, 0, 0};
    return r;
}

// The bounding box of both, including whatever gap lies between them. An all-zero rectangle is not
// ignored: it stretches the result to the origin.
CellRect Union(const CellRect& a, const CellRect& b)
{
    return CellRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// Left and top belong to the rectangle, right and bottom do not, so a pixel on the edge shared by
// two neighbouring cells counts for one of them only.
bool Contains(const CellRect& r, const wxPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A paused row's hatch lies over the black background.
wxBrush MakeFill(int kind, uint32_t colorRef)
{
    if (kind == CUE_FILL_PAUSED_GO || kind == CUE_FILL_PAUSED_BACK)
        return MakeCueHatch(colorRef, 0x000000, kind == CUE_FILL_PAUSED_BACK);
    return wxBrush(ui::FromColorRef(colorRef));
}

// A device cue of the show by index; null outside its table.
DeviceCueRecord* DeviceCueAt(ShowObject& show, int index)
{
    DeviceCueRecord* table = show.deviceCues.load(std::memory_order_relaxed);
    const int count = show.deviceCueCount.load(std::memory_order_relaxed);
    // The fixed limit is tested besides the count, so a count above it cannot lead past the
    // table's maximum.
    if (!table || index < 0 || index >= count || index >= MAX_DEVICE_CUES)
        return nullptr;
    return &table[index];
}

// Null without a table or for an index outside it, negative ones included. Callers rely on this
// when they look a cue up again after a popup, as the show may have shrunk or closed meanwhile.
CueRecord* CueAt(ShowObject& show, int index)
{
    CueRecord* table = show.cues.load(std::memory_order_relaxed);
    const int count = show.cueCount.load(std::memory_order_relaxed);
    if (!table || index < 0 || index >= count || index >= MAX_CUES)
        return nullptr;
    return &table[index];
}

// Reports which popup opens and with what value: the in time of cue 3 starting at 50 gives
// "cuelist:popup:in:3:50".
void TellPopup(const char* editor, int index, long initial)
{
    platform::WriteTestLine("cuelist:popup:" + std::string(editor) + ":" + std::to_string(index) + ":" +
                            std::to_string(initial));
}

}  // namespace

CQZNXCueView::CQZNXCueView() = default;
CQZNXCueView::~CQZNXCueView()
{
    m_rowsEnabled.store(0, std::memory_order_relaxed);
}

bool CQZNXCueView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueListOwner& owner)
{
    // Set before anything is laid out, because LayoutCells asks the owner for the global character
    // width.
    m_owner = &owner;
    const bool made = PlaceViewOverPlaceholder(parent, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize());
    });
    if (!made)
        return false;
    // The order matters: LayoutCells needs the character size and the placeholder's size found
    // here, and the rows are enabled only when their cells exist.
    MakeDrawingObjects();
    LayoutCells();
    m_rowsEnabled.store(1, std::memory_order_relaxed);
    Bind(wxEVT_LEFT_DCLICK, &CQZNXCueView::OnLeftDoubleClick, this);
    return true;
}

void CQZNXCueView::MakeDrawingObjects()
{
    // Without a list font m_font stays empty; the text is then measured, and later painted, in the
    // device context's own font.
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    // A memory context needs a bitmap before it can measure text; this one is never shown.
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    if (m_font)
        measure.SetFont(m_font.Get());
    const wxSize zero = measure.GetTextExtent("0");
    // At least 1, so that the margins and columns derived from it cannot collapse on a failed
    // measurement.
    m_charWidth = std::max(zero.x, 1);
    m_charHeight = zero.y;
    // The brushes are stored by fill kind, which lets PaintRow use a row's fill directly as the
    // index.
    for (int kind = 0; kind < CUE_FILL_COUNT; ++kind)
        m_fills[kind] = MakeFill(kind, kListFills[kind]);
    m_black = wxBrush(*wxBLACK);
    const auto& icons = TheUiImageTable().viewIcons;
    InitIconSet(m_placeholder, 1, {&icons[kPlaceholderIcon].Get(), nullptr, nullptr, nullptr, nullptr, nullptr});
}

void CQZNXCueView::LayoutCells()
{
    m_client = wxRect(wxPoint(0, 0), GetClientSize());
    m_placeholderAt = wxPoint((m_client.width - m_placeholder.width) / 2, (m_client.height - m_placeholder.height) / 2);
    const int cx = m_charWidth;
    const int top = m_charHeight / 2;
    const int bottom = m_client.height - m_charHeight / 2;
    const int left = cx / 2;
    const int right = m_client.width - cx / 2;
    // The division drops the remainder: a client height of 200 with characters 16 high leaves 8 to
    // 192, and six rows of 30 pixels then end at 188. The lower bound of 0 covers a window too
    // small for its margins.
    const int h = std::max(0, (bottom - top) / CUE_LIST_ROWS);
    LayOutCueColumns(left, top, right, bottom, cx, m_columns);
    for (int r = 0; r < CUE_LIST_ROWS; ++r) {
        m_rows[r] = CellRect{left, top + r * h, right, top + (r + 1) * h};
        // Columns come from LayOutCueColumns and rows from the loop; a cell is the area where the
        // two cross.
        for (int c = 0; c < CUE_LIST_COLUMNS; ++c)
            m_cells[r][c] = Intersect(m_rows[r], m_columns[c]);
        const CellRect* cell = m_cells[r];
        const int half = GlobalCharWidth() / 2;
        CellRect* hit = m_hits[r];
        hit[CUE_HIT_NUMBER] = Union(cell[CUE_COL_SEQ], cell[CUE_COL_CUE]);
        // A band over the border between the in and out cells, reaching half a global character
        // into each. With the border at 300 and a width of 10 it spans 295 to 305. It overlaps
        // both cells, and DoubleClickAt takes the first area that matches, so CUE_HIT_BORDER has
        // to come before CUE_HIT_IN and CUE_HIT_OUT in the numbering.
        hit[CUE_HIT_BORDER] =
            CellRect{cell[CUE_COL_IN].right - half, m_rows[r].top, cell[CUE_COL_OUT].left + half, m_rows[r].bottom};
        hit[CUE_HIT_IN] = cell[CUE_COL_IN];
        hit[CUE_HIT_OUT] = cell[CUE_COL_OUT];
        hit[CUE_HIT_WAIT] = cell[CUE_COL_WAIT];
        hit[CUE_HIT_LINK] = cell[CUE_COL_LINK];
        hit[CUE_HIT_ACTIONS] = cell[CUE_COL_ACTIONS];
        hit[CUE_HIT_NAME] = cell[CUE_COL_NAME];
    }
    const int global = GlobalCharWidth();
    // Row 2 is the one to which UpdateRowIndexes assigns the next cue; EditNextCueCrossfade places
    // its popup from these two fields.
    m_nextIn = m_cells[2][CUE_COL_IN];
    m_nextIn.right -= global;
    m_nextOut = m_cells[2][CUE_COL_OUT];
    m_nextOut.left += global;
}

// Falls back to the view's own character width when there is no owner or the owner reports zero or
// less, so the result is always positive once the font has been measured.
int CQZNXCueView::GlobalCharWidth() const
{
    const int global = m_owner ? m_owner->GlobalCharWidth() : 0;
    return global > 0 ? global : m_charWidth;
}

// ---- The display refresh -------------------------------------------------------------------

// One reading of what the rows show, inside the guard: the tick writes the five crossfade words,
// the rows and the transport state, and never while this copy is taken.
CueListSnapshot CQZNXCueView::TakeSnapshot() const
{
    CueListSnapshot s;
    // The caller must hold the transport guard and have checked m_owner, as DrawRows does; neither
    // is tested here.
    CueTransport& transport = m_owner->Transport();
    const LiveOutputState& live = transport.Live();
    ShowObject* show = m_owner->OpenShow();
    s.transportState = live.transportState.load(std::memory_order_relaxed);
    s.inTime = live.inTimeLeft;
    s.outTime = live.outTimeLeft;
    s.inDelay = live.inDelayLeft;
    s.outDelay = live.outDelayLeft;
    s.wait = live.waitLeft;
    s.manualInPercent = transport.Manual().inPercentShown;
    s.manualOutPercent = transport.Manual().outPercentShown;
    for (int r = 0; r < CUE_LIST_ROWS; ++r)
        s.rows[r] = transport.Views().cueRows[r].load(std::memory_order_relaxed);
    s.rowsEnabled = m_rowsEnabled.load(std::memory_order_relaxed) != 0;
    // With no show open the cue table and its count keep the snapshot's defaults.
    if (show) {
        s.cues = show->cues.load(std::memory_order_relaxed);
        // The count is limited to 0 through MAX_CUES here, so the composer gets a bounded one.
        s.cueCount = std::clamp(show->cueCount.load(std::memory_order_relaxed), 0, MAX_CUES);
    }
    return s;
}

void CQZNXCueView::DrawRows()
{
    if (!m_owner)
        return;
    {
        // The guard is taken first and the picture lock second, and both are held until the
        // picture is complete. Code that needs both has to keep this order or risk a deadlock;
        // OnFrameReady takes the picture lock alone.
        TransportAccess betweenTicks(m_owner->Transport().Guard());
        const CueListSnapshot snapshot = TakeSnapshot();
        std::lock_guard<std::mutex> lock(m_pictureLock);
        ComposeCueList(snapshot, m_picture);
        m_pictureIdle = false;
    }
    // Posted after both locks are released, so the painting thread does not wake up only to wait
    // for them.
    Publish();
}

void CQZNXCueView::DrawIdlePicture()
{
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        // The row contents stay in the picture; only the flags change. The next DrawRows composes
        // it anew and clears the idle flag.
        m_picture.rowsShown = false;
        m_pictureIdle = true;
    }
    Publish();
}

void CQZNXCueView::Publish()
{
    // Without a signal nothing is posted, but the picture stays stored for the next frame that is
    // taken.
    if (auto signal = Signal())
        signal->Post();
}

// ---- Painting (user-interface thread) ------------------------------------------------------

void CQZNXCueView::OnFrameReady()
{
    // The copy is made under the lock so that DrawFrame can read m_shown without one, and a
    // picture being composed meanwhile cannot appear half old and half new.
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_shown = m_picture;
    m_shownIdle = m_pictureIdle;
}

void CQZNXCueView::DrawFrame(wxDC& dc)
{
    dc.SetBackground(m_black);
    dc.Clear();
    // The placeholder takes precedence over the rows; with neither to show, the view stays black.
    if (m_shownIdle) {
        if (m_placeholder.icons[0].IsOk())
            dc.DrawIcon(m_placeholder.icons[0], m_placeholderAt);
        return;
    }
    if (!m_shown.rowsShown)
        return;
    if (m_font)
        dc.SetFont(m_font.Get());
    // Text is drawn without its own background, or it would cover the row's fill and hatch.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int r = 0; r < CUE_LIST_ROWS; ++r)
        PaintRow(dc, r, m_shown.rows[r]);
}

void CQZNXCueView::PaintText(wxDC& dc, const CellRect& cell, const char* text, int align)
{
    if (text[0] == '\0')
        return;
    dc.DrawLabel(wxString::FromAscii(text), ToRect(cell), align | wxALIGN_CENTRE_VERTICAL);
}

// The name is the one text of the row in Windows-1252 (every other is made of digits and letters).
void CQZNXCueView::PaintName(wxDC& dc, const CellRect& cell, const char* name)
{
    if (name[0] == '\0')
        return;
    // Static, so the converter is built once and not for each row painted.
    static const wxCSConv windows1252(wxFONTENCODING_CP1252);
    dc.DrawLabel(wxString(name, windows1252), ToRect(cell), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
}

void CQZNXCueView::PaintRow(wxDC& dc, int r, const CueRowPicture& row)
{
    // Without a pen the rectangles get no outline and cover just their fill area.
    dc.SetPen(*wxTRANSPARENT_PEN);
    // A row without a fill keeps the black left by DrawFrame.
    if (row.fill != CUE_FILL_NONE) {
        dc.SetBrush(m_fills[row.fill]);
        dc.DrawRectangle(ToRect(m_rows[r]));
    }
    const CellRect* cell = m_cells[r];
    if (row.xf[0] != '\0') {
        // This fill is painted after the row's, so it replaces the row's colour in this one cell.
        if (row.xfFill != CUE_FILL_NONE) {
            dc.SetBrush(m_fills[row.xfFill]);
            dc.DrawRectangle(ToRect(cell[CUE_COL_XF]));
        }
        dc.SetTextForeground(ui::FromColorRef(row.xfColour));
        PaintText(dc, cell[CUE_COL_XF], row.xf, wxALIGN_CENTRE_HORIZONTAL);
    }
    // Set again here because the cell before may have left its own text colour behind.
    dc.SetTextForeground(ui::FromColorRef(row.textColour));
    PaintText(dc, cell[CUE_COL_LABEL], row.label, wxALIGN_LEFT);
    PaintText(dc, cell[CUE_COL_SEQ], row.seq, wxALIGN_RIGHT);
    PaintText(dc, cell[CUE_COL_CUE], row.number, wxALIGN_RIGHT);
    PaintName(dc, cell[CUE_COL_NAME], row.name);
    PaintText(dc, cell[CUE_COL_ACTIONS], row.actions, wxALIGN_CENTRE_HORIZONTAL);
    PaintText(dc, cell[CUE_COL_LINK], row.link, wxALIGN_LEFT);
    PaintText(dc, cell[CUE_COL_WAIT], row.wait, wxALIGN_LEFT);
    PaintText(dc, cell[CUE_COL_IN], row.in, wxALIGN_LEFT);
    PaintText(dc, cell[CUE_COL_OUT], row.out, wxALIGN_LEFT);
}

// ---- Rows and the reload -------------------------------------------------------------------

void CQZNXCueView::UpdateRowIndexes()
{
    if (!m_owner)
        return;
    CueTransport& transport = m_owner->Transport();
    TransportAccess access(transport.Guard());
    ShowObject* show = m_owner->OpenShow();
    if (!show)
        return;
    const int32_t current = show->currentCue.load(std::memory_order_relaxed);
    const int32_t next = show->nextCue.load(std::memory_order_relaxed);
    // Rows 0 and 1 follow the current cue, the others the next one. Current 4 and next 5 give 3,
    // 4, 5, 6, 7, 8; with next at 10 the list jumps: 3, 4, 10, 11, 12, 13. Indexes are stored
    // unchecked: a current cue of 0 puts -1 in the first row, so readers must test the range.
    const int32_t rows[CUE_LIST_ROWS] = {current - 1, current, next, next + 1, next + 2, next + 3};
    for (int r = 0; r < CUE_LIST_ROWS; ++r)
        transport.Views().cueRows[r].store(rows[r], std::memory_order_relaxed);
}

void CQZNXCueView::RefreshPlayback()
{
    if (!m_owner)
        return;
    CueTransport& transport = m_owner->Transport();
    // All of the reload happens in one hold of the guard, so a tick cannot run with the cue pair
    // renewed but the device crossfade and device rows still old.
    TransportAccess access(transport.Guard());
    ShowObject* show = m_owner->OpenShow();
    if (!show)
        return;
    transport.ReloadCuePair();
    LoadDeviceCueCrossfade(transport.Store(), GetActiveDeviceCue(*show), GetNextDeviceCue(*show), show->setup);
    SetDeviceCueRows(transport.Views().deviceCueRows, *show);
    // Counts completed reloads; the early returns above do not reach it.
    ++m_reloads;
}

// ---- Double click --------------------------------------------------------------------------

void CQZNXCueView::OnLeftDoubleClick(wxMouseEvent& event)
{
    // Lets other handlers see the click too.
    event.Skip();
    DoubleClickAt(event.GetPosition(), event.ControlDown());
}

// Takes a plain position and modifier, separate from the mouse event. It finds the cell, records
// the row's cue as the clicked one, runs the matching editor and reloads playback when that
// returns.
void CQZNXCueView::DoubleClickAt(const wxPoint& at, bool ctrl)
{
    if (!m_owner || !IsEnabled())
        return;
    ShowObject* show = m_owner->OpenShow();
    if (!show)
        return;
    TransportViews& views = m_owner->Transport().Views();
    int row = -1;
    int area = -1;
    // Areas can overlap, so the first match counts. The break leaves the inner loop only; the
    // outer one ends because area is no longer negative.
    for (int r = 0; r < CUE_LIST_ROWS && area < 0; ++r)
        for (int a = 0; a < CUE_HIT_AREAS; ++a)
            if (Contains(m_hits[r][a], at)) {
                row = r;
                area = a;
                break;
            }
    // A double click outside the areas edits nothing but still reaches the reload at the end.
    if (area >= 0) {
        const int32_t index = views.cueRows[row].load(std::memory_order_relaxed);
        // Stored before the range test and therefore possibly out of range. The editors take their
        // cue from this value through ClickedIndex, so it has to be set before they run.
        views.clickedCueIndex.store(index, std::memory_order_relaxed);
        // Cue 0's row and a row past the list change nothing and reload nothing.
        if (index < 1 || index >= show->cueCount.load(std::memory_order_relaxed))
            return;
        const CellRect* cell = m_cells[row];
        switch (area) {
        case CUE_HIT_NUMBER:
        case CUE_HIT_ACTIONS: {
            CellRect anchor = cell[CUE_COL_SEQ];
            const int height = anchor.bottom - anchor.top;
            // One cell height below the sequence cell, in screen coordinates: a cell from 40 to 70
            // gives an anchor 30 high that starts at 70. It is set before the command is posted,
            // so that it is ready when the command is handled.
            m_anchor = wxRect(ClientToScreen(wxPoint(anchor.left, anchor.top + height)),
                              wxSize(anchor.right - anchor.left, height));
            m_owner->PostConsoleCommand(area == CUE_HIT_NUMBER ? CONSOLE_CMD_CUE_SHEET : CONSOLE_CMD_CUE_SHEET_ACTIONS,
                                        0);
            break;
        }
        case CUE_HIT_BORDER:
            EditCrossfadeTime(Union(cell[CUE_COL_IN], cell[CUE_COL_OUT]), false);
            break;
        case CUE_HIT_IN:
            // With Ctrl held the same cell edits the delay in place of the time.
            ctrl ? EditInDelay(cell[CUE_COL_IN]) : EditInTime(cell[CUE_COL_IN]);
            break;
        case CUE_HIT_OUT:
            ctrl ? EditOutDelay(cell[CUE_COL_OUT]) : EditOutTime(cell[CUE_COL_OUT]);
            break;
        case CUE_HIT_WAIT:
            EditWaitTime(cell[CUE_COL_WAIT]);
            break;
        case CUE_HIT_LINK:
            EditLink(cell[CUE_COL_LINK]);
            break;
        case CUE_HIT_NAME:
            EditName(cell[CUE_COL_NAME]);
            break;
        default:
            break;
        }
    }
    RefreshPlayback();
}

// ---- Field editors -------------------------------------------------------------------------

int CQZNXCueView::ClickedIndex() const
{
    return m_owner->Transport().Views().clickedCueIndex.load(std::memory_order_relaxed);
}

namespace {

// The popup's place: the field widened by half the global "0" on both sides, on the screen.
EditRect PopupPlace(wxWindow& view, const CellRect& field, int global)
{
    // Whole division: a width of 9 widens the field by 4 pixels on each side.
    const int half = global / 2;
    const wxPoint topLeft = view.ClientToScreen(wxPoint(field.left - half, field.top));
    const wxPoint bottomRight = view.ClientToScreen(wxPoint(field.right + half, field.bottom));
    return EditRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Runs the modal popup; the console keys come back on whatever its end.
bool RunPopup(wxWindow& parent, const ui::ResourceSource* pack, CXPOPUPTextCtrlModal& popup)
{
    // With no pack there is no template to build the popup from; the edit then counts as
    // cancelled.
    if (!pack)
        return false;
    const int result = popup.DoModal(&parent, *pack, facepack::IDD_EDIT_POPUP_MODAL);
    ui::ExchangeConsoleKeysEnabled(true);
    return result == ui::IDOK;
}

}  // namespace

// Asks for one time in a modal popup over the field. The value is written only when the popup ends
// with OK; on false it is left as it was and the caller must store nothing.
bool CQZNXCueView::AskTime(const CellRect& field, int32_t initial, int32_t& value, const char* what)
{
    CXPOPUPTextCtrlModal popup;
    popup.placement = PopupPlace(*this, field, GlobalCharWidth());
    popup.spec = StockEditFieldSpecs[EDITSPEC_TIME];
    popup.intValue = initial;
    TellPopup(what, ClickedIndex(), initial);
    if (!RunPopup(*this, m_owner->PopupPack(), popup))
        return false;
    // Limited before the callers narrow it to uint16_t.
    value = std::clamp<int32_t>(popup.intValue, 0, TIME_TEXT_MAX);
    return true;
}

void CQZNXCueView::Modified()
{
    // The show is fetched again, since it may have been closed while a popup was open.
    if (ShowObject* show = m_owner->OpenShow())
        MarkShowModified(*show);
}

// Writes one time to the cue and to the device cue of the same index. Each table is checked on its
// own, so a cue without a device cue is still stored. The caller holds the transport guard.
void CQZNXCueView::StoreTime(int cueIndex, uint16_t CueRecord::*cueField, uint16_t DeviceCueRecord::*deviceField,
                             uint16_t value)
{
    ShowObject* show = m_owner->OpenShow();
    if (!show)
        return;
    if (CueRecord* cue = CueAt(*show, cueIndex))
        cue->*cueField = value;
    if (DeviceCueRecord* device = DeviceCueAt(*show, cueIndex))
        device->*deviceField = value;
}

void CQZNXCueView::EditCrossfadeTime(const CellRect& field, bool nextCue)
{
    ShowObject* show = m_owner->OpenShow();
    if (!show)
        return;
    const int i = nextCue ? show->currentCue.load(std::memory_order_relaxed) + 1 : ClickedIndex();
    const CueRecord* cue = CueAt(*show, i);
    // Cue 0 is refused because the crossfade also writes to the cue before this one.
    if (i <= 0 || !cue)
        return;
    int32_t value = 0;
    // The popup starts from the in time alone; on OK it replaces both times, even if the out time
    // differed.
    if (!AskTime(field, cue->defaultInTime, value, "crossfade"))
        return;
    {
        // The guard is taken only after the popup has closed, so playback is not held up while the
        // operator types.
        TransportAccess access(m_owner->Transport().Guard());
        // A crossfade is the in time of one cue and the out time of the one before: 30 entered for
        // cue 5 becomes the in time of cue 5 and the out time of cue 4.
        StoreTime(i, &CueRecord::defaultInTime, &DeviceCueRecord::inTime, uint16_t(value));
        StoreTime(i - 1, &CueRecord::defaultOutTime, &DeviceCueRecord::outTime, uint16_t(value));
    }
    Modified();
}

// One time of cue i and of its device cue, asked in the popup over the field and stored.
void CQZNXCueView::EditTimeOfCue(const CellRect& field, int i, uint16_t CueRecord::*cueField,
                                 uint16_t DeviceCueRecord::*deviceField, const char* what)
{
    // Needs an open show, which DoubleClickAt has checked. The pointer serves only to read the
    // starting value; after the popup StoreTime looks the cue up by index again.
    const CueRecord* cue = CueAt(*m_owner->OpenShow(), i);
    int32_t value = 0;
    if (!cue || !AskTime(field, cue->*cueField, value, what))
        return;
    {
        TransportAccess access(m_owner->Transport().Guard());
        StoreTime(i, cueField, deviceField, uint16_t(value));
    }
    Modified();
}

void CQZNXCueView::EditInTime(const CellRect& field)
{
    EditTimeOfCue(field, ClickedIndex(), &CueRecord::defaultInTime, &DeviceCueRecord::inTime, "in");
}

void CQZNXCueView::EditInDelay(const CellRect& field)
{
    EditTimeOfCue(field, ClickedIndex(), &CueRecord::defaultInDelay, &DeviceCueRecord::inDelay, "indelay");
}

// The out time on a row is that of the cue being left, so a click on the row of cue 5 edits cue 4.
// The row of cue 1 edits cue 0, which has no editable row of its own.
void CQZNXCueView::EditOutTime(const CellRect& field)
{
    EditTimeOfCue(field, ClickedIndex() - 1, &CueRecord::defaultOutTime, &DeviceCueRecord::outTime, "out");
}

// Belongs to the previous cue for the same reason as the out time.
void CQZNXCueView::EditOutDelay(const CellRect& field)
{
    EditTimeOfCue(field, ClickedIndex() - 1, &CueRecord::defaultOutDelay, &DeviceCueRecord::outDelay, "outdelay");
}

void CQZNXCueView::EditWaitTime(const CellRect& field)
{
    EditTimeOfCue(field, ClickedIndex(), &CueRecord::wait, &DeviceCueRecord::waitTime, "wait");
}

void CQZNXCueView::EditLink(const CellRect& field)
{
    ShowObject* show = m_owner->OpenShow();
    const int i = ClickedIndex();
    CueRecord* cue = CueAt(*show, i);
    if (!cue)
        return;
    CXPOPUPTextCtrlModal popup;
    popup.placement = PopupPlace(*this, field, GlobalCharWidth());
    popup.spec = StockEditFieldSpecs[EDITSPEC_CUE_LINK];
    popup.floatValue = cue->link;
    // Rounded for the test line only; the popup gets the exact link.
    TellPopup("link", i, std::lround(cue->link));
    if (!RunPopup(*this, m_owner->PopupPack(), popup))
        return;
    const float link = popup.floatValue;
    // Infinity and not-a-number are dropped before they can reach the records.
    if (!std::isfinite(link))
        return;
    // The show may have changed while the popup was open: the cue is looked up again.
    show = m_owner->OpenShow();
    if (!show)
        return;
    {
        TransportAccess access(m_owner->Transport().Guard());
        // The pointer from before the popup is not used again, as the table may have been
        // replaced; if the cue is gone, the edit is dropped.
        cue = CueAt(*show, i);
        if (!cue)
            return;
        cue->link = link;
        // A device cue links only to device-cue numbers: a macro, device or 'V' link stays the cue's.
        if (DeviceCueRecord* device = DeviceCueAt(*show, i); device && link >= 0.0f && link < 10000.0f)
            device->link = link;
    }
    Modified();
}

void CQZNXCueView::EditName(const CellRect& field)
{
    ShowObject* show = m_owner->OpenShow();
    const int i = ClickedIndex();
    CueRecord* cue = CueAt(*show, i);
    if (!cue)
        return;
    CXPOPUPTextCtrlModal popup;
    popup.placement = PopupPlace(*this, field, GlobalCharWidth());
    popup.spec = StockEditFieldSpecs[EDITSPEC_CUE_TEXT];
    // The text may fill its field without a terminator, so its length is bounded by the field's
    // size.
    popup.validatedText.assign(cue->text, strnlen(cue->text, sizeof cue->text));
    TellPopup("name", i, 0);
    if (!RunPopup(*this, m_owner->PopupPack(), popup))
        return;
    // The popup's limit is 20; a longer text is cut at the record's field.
    char name[sizeof cue->text] = {};
    // snprintf cuts and terminates the text, and the zeroed buffer fills the rest. Copying the
    // whole buffer therefore leaves no remains of a longer old name in the record.
    std::snprintf(name, sizeof name, "%s", popup.validatedText.c_str());
    show = m_owner->OpenShow();
    if (!show)
        return;
    {
        TransportAccess access(m_owner->Transport().Guard());
        cue = CueAt(*show, i);
        if (!cue)
            return;
        std::memcpy(cue->text, name, sizeof name);
        if (DeviceCueRecord* device = DeviceCueAt(*show, i))
            std::memcpy(device->name, name, std::min(sizeof device->name, sizeof name));
    }
    Modified();
}

// Edits the next cue's crossfade without a click, then reloads playback even if the popup was
// cancelled.
void CQZNXCueView::EditNextCueCrossfade()
{
    if (!m_owner || !m_owner->OpenShow())
        return;
    const int global = GlobalCharWidth();
    CellRect field = Union(m_nextIn, m_nextOut);
    // The field is narrowed by two global characters on the left and one on the right. With a
    // width of 10, 200 to 400 becomes 220 to 390, and PopupPlace widens that to 215 to 395.
    field.left += global;
    field.left += global;
    field.right -= global;
    EditCrossfadeTime(field, true);
    RefreshPlayback();
}
