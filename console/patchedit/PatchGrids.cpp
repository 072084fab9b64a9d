/*
 * Paints two paged cell grids from mark bytes the editor owns and turns mouse presses into console
 * commands posted to the parent window. The base class computes the cell rectangles once, at
 * creation, and shares them between drawing and hit testing; the two views add the colours, the
 * labels and the mouse rules. Presses write straight into the shared mark array (and, for dimmers,
 * the editor's anchor), then repaint and post. Until SetMarks has supplied that array, the grids
 * stay black and presses that would change marks are ignored.
 */
#include "console/patchedit/PatchGrids.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>

#include <cstdio>
#include <cstdlib>

#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/setup/PatchEditorModel.h"
#include "platform/MessageNumbers.h"
#include "ui/DrawingObjects.h"
#include "ui/WindowHandle.h"

namespace {

constexpr PatchCellColours CHANNEL_CURRENT = {0x0000C0, 0x00FFFF, 0x0000C0};
constexpr PatchCellColours CHANNEL_DEVICE = {0xD0A0A0, 0xFFFFFF, 0xD0A0A0};
constexpr PatchCellColours CHANNEL_PATCHED = {0x906060, 0xD0D0D0, 0x906060};
constexpr PatchCellColours CHANNEL_FREE = {0x800000, 0xA0A0A0, 0x705050};

constexpr PatchCellColours DIMMER_SELECTED = {0x0000C0, 0x00FFFF, 0x0000C0};
constexpr PatchCellColours DIMMER_OF_CHANNEL = {0x909090, 0xFFFFFF, 0xE0E0E0};
constexpr PatchCellColours DIMMER_PATCHED = {0x606060, 0xC4C4C4, 0x606060};
constexpr PatchCellColours DIMMER_FREE = {0x303030, 0x909090, 0x303030};

// CellRect's right and bottom are taken as exclusive, so left 10 and right 34 give a width of 24.
wxRect ToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Cells count from 0 and are shown from 1: cell 0 reads "001", cell 511 reads "512".
std::string CellNumber(int cell)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", cell + 1);
    return text;
}

// Fills first with no pen, then outlines with no brush, so the frame lies over the fill and does
// not erase it. The text colour is left set on the DC, because the callers draw their labels right
// after this.
void PaintCell(wxDC& dc, const wxRect& fill, const wxRect& frame, const PatchCellColours& colours)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ui::FromColorRef(colours.fill)));
    dc.DrawRectangle(fill);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef(colours.frame)));
    dc.DrawRectangle(frame);
    dc.SetTextForeground(ui::FromColorRef(colours.text));
}

bool ShiftHeld(const wxMouseEvent& event)
{
    return event.ShiftDown();
}

}  // namespace

// Values below 10 percent get a leading zero ("05"). 100 percent becomes "FF", which keeps the
// text at two characters.
std::string DimmerLevelText(uint8_t maxLevel)
{
    const int percent = MaxLevelPercent(maxLevel);
    if (percent == 0)
        return "";
    if (percent >= 100)
        return "FF";
    char text[16];
    std::snprintf(text, sizeof text, "%02d", percent);
    return text;
}

bool CQZNXPatchGridBase::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    // The window has to exist before its client size and font can be used for the layout below.
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    wxBitmap scratch(8, 8);
    // A memory DC needs a bitmap selected before it can measure text; this small one is never
    // shown.
    wxMemoryDC measure(scratch);
    measure.SetFont(MakeListFont());
    const wxSize zero = measure.GetTextExtent("0");
    const wxSize client = GetClientSize();
    // The digit size of the list font and the client area together decide the rectangles. This
    // must be the same font SetFont gives the window, since Draw takes its font from there.
    ApplyCellRectTemplate(m_kind, CellRect{0, 0, client.x, client.y}, zero.x, zero.y, m_layouts);
    SetFont(MakeListFont());
    return true;
}

wxRect CQZNXPatchGridBase::CellFrame(int cell) const
{
    // Only the position within the page matters: with 128 cells a page, cell 130 uses place 2.
    // Absolute cells and bare places therefore both work as arguments.
    const int place = cell % PATCH_PAGE_CELLS;
    return ToRect(m_kind == CellTemplateKind::Patch ? m_layouts.PatchCellRect[place] : m_layouts.OutCellRect[place]);
}

int CQZNXPatchGridBase::CellAt(wxPoint point) const
{
    // Tests the places of one page and adds pageOrigin to the hit. Draw adds the same origin, but
    // its cells go through the modulo in CellFrame, so the two agree only while pageOrigin is a
    // multiple of PATCH_PAGE_CELLS. It must also leave a whole page inside the mark array.
    for (int place = 0; place < PATCH_PAGE_CELLS; ++place) {
        if (CellFrame(place).Contains(point))
            return pageOrigin + place;
    }
    return -1;
}

void CQZNXPatchGridBase::Draw(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, client.x, client.y);
    // DrawCell indexes m_marks without a check of its own, so this test has to come before the
    // loop.
    if (!m_marks)
        return;
    dc.SetFont(GetFont());
    // Labels are drawn without a background box, so the cell's fill shows behind the digits.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int place = 0; place < PATCH_PAGE_CELLS; ++place)
        DrawCell(dc, pageOrigin + place);
}

void CQZNXPatchGridBase::PostToParent(uint32_t subCode, int64_t lParam)
{
    ui::PostUiMessage(ui::HandleOf(GetParent()), WM_CONSOLE_COMMAND, subCode, lParam);
}

CQZNXPatchChannelView::CQZNXPatchChannelView() : CQZNXPatchGridBase(CellTemplateKind::Patch)
{
}

bool CQZNXPatchChannelView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNXPatchGridBase::CreateOverPlaceholder(parent, placeholderId))
        return false;
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnPress(e, false); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnPress(e, true); });
    return true;
}

// The first match wins: a mark with both the current and the device bit gets the current colours.
// Any other nonzero bit counts as patched.
PatchCellColours CQZNXPatchChannelView::ColoursOf(uint8_t mark)
{
    if (mark & CHANNEL_MARK_CURRENT)
        return CHANNEL_CURRENT;
    if (mark & CHANNEL_MARK_DEVICE)
        return CHANNEL_DEVICE;
    if (mark)
        return CHANNEL_PATCHED;
    return CHANNEL_FREE;
}

void CQZNXPatchChannelView::DrawCell(wxDC& dc, int cell)
{
    const wxRect frame = CellFrame(cell);
    // The owner's colours override whatever the marks say, even on the current channel.
    const PatchCellColours colours = cell == owner ? OWNER_COLOURS : ColoursOf(m_marks[cell]);
    PaintCell(dc, wxRect(frame).Deflate(1), frame, colours);
    dc.DrawLabel(CellNumber(cell), frame, wxALIGN_CENTRE);
}

void CQZNXPatchChannelView::OnPress(wxMouseEvent& event, bool right)
{
    if (!m_marks)
        return;
    // The whole array is cleared, not just the shown page, so a current mark on another page goes
    // too. A press in a gap therefore leaves no current channel and posts nothing.
    for (int i = 0; i < PATCH_GRID_CELLS; ++i)
        m_marks[i] &= ~CHANNEL_MARK_CURRENT;
    const int cell = CellAt(event.GetPosition());
    if (cell >= 0) {
        m_marks[cell] |= CHANNEL_MARK_CURRENT;
        uint32_t code = CONSOLE_CMD_PATCH_SHOW_CHANNEL;
        // Left with Ctrl and Shift asks for the device command. Ctrl with either button otherwise
        // selects the channel, so a right press with Ctrl and Shift also lands there. Without
        // Ctrl, the channel is just shown.
        if (!right && event.ControlDown() && ShiftHeld(event))
            code = CONSOLE_CMD_PATCH_DEVICE;
        else if (event.ControlDown())
            code = CONSOLE_CMD_PATCH_SELECT_CHANNEL;
        PostToParent(code, cell);
    }
    Refresh(false);
}

CQZNXPatchDimmerView::CQZNXPatchDimmerView() : CQZNXPatchGridBase(CellTemplateKind::Output)
{
}

bool CQZNXPatchDimmerView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNXPatchGridBase::CreateOverPlaceholder(parent, placeholderId))
        return false;
    Bind(wxEVT_LEFT_DOWN, &CQZNXPatchDimmerView::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CQZNXPatchDimmerView::OnDoubleClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXPatchDimmerView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CQZNXPatchDimmerView::OnRightUp, this);
    return true;
}

// Selection hides the other bits, and belonging to the channel hides plain patched: a selected
// dimmer looks the same whether it is patched or not.
PatchCellColours CQZNXPatchDimmerView::ColoursOf(uint8_t mark)
{
    if (mark & DIMMER_MARK_SELECTED)
        return DIMMER_SELECTED;
    if (mark & DIMMER_MARK_OF_CHANNEL)
        return DIMMER_OF_CHANNEL;
    if (mark & DIMMER_MARK_PATCHED)
        return DIMMER_PATCHED;
    return DIMMER_FREE;
}

void CQZNXPatchDimmerView::DrawCell(wxDC& dc, int cell)
{
    const int place = cell % PATCH_PAGE_CELLS;
    PaintCell(dc, ToRect(m_layouts.OutCellRect[place]), CellFrame(cell), ColoursOf(m_marks[cell]));
    dc.DrawLabel(CellNumber(cell), ToRect(m_layouts.OutCellLine1[place]), wxALIGN_CENTRE);
    // Without a patch only the number line can be drawn; level and curve come from the entry.
    if (!m_patch)
        return;
    const PatchEntry& entry = m_patch[cell];
    dc.DrawLabel(DimmerLevelText(entry.maxLevel), ToRect(m_layouts.OutCellLine2[place]), wxALIGN_CENTRE);
    // The curve value is an index into the text table, so one out of range leaves the third line
    // empty.
    if (entry.curve < DIMMER_CURVE_COUNT)
        dc.DrawLabel(DIMMER_CURVE_CELL_TEXTS[entry.curve], ToRect(m_layouts.OutCellLine3[place]), wxALIGN_CENTRE);
}

// Shift extends, Ctrl toggles, and a plain click starts a new selection. The anchor is the cell a
// Shift range starts from, and while it is -1 Shift and Ctrl clicks select nothing.
void CQZNXPatchDimmerView::OnLeftDown(wxMouseEvent& event)
{
    if (!m_marks || !anchor)
        return;
    const int cell = CellAt(event.GetPosition());
    if (ShiftHeld(event)) {
        // The range is added to the existing selection and works in both directions: anchor 9 and
        // a click on 4 mark 4 to 9. The anchor then moves to the clicked cell, so a further Shift
        // click on 2 marks 2 to 4.
        if (*anchor >= 0 && cell >= 0) {
            for (int i = std::min(*anchor, cell); i <= std::max(*anchor, cell); ++i)
                m_marks[i] |= DIMMER_MARK_SELECTED;
        }
        if (*anchor >= 0)
            *anchor = cell;
    } else if (event.ControlDown()) {
        if (*anchor >= 0 && cell >= 0) {
            m_marks[cell] ^= DIMMER_MARK_SELECTED;
            // Only a cell switched on becomes the anchor; switching one off leaves the anchor
            // where it was.
            if (m_marks[cell] & DIMMER_MARK_SELECTED)
                *anchor = cell;
        }
    } else {
        for (int i = 0; i < PATCH_GRID_CELLS; ++i)
            m_marks[i] &= ~DIMMER_MARK_SELECTED;
        if (cell >= 0)
            m_marks[cell] |= DIMMER_MARK_SELECTED;
        *anchor = cell;
    }
    Refresh(false);
    PostToParent(CONSOLE_CMD_PATCH_LOAD_PARAMS, 0);
}

// Replaces the selection with the dimmers of the channel, on whatever page they are. The anchor
// ends on the highest of them and stays unchanged if there are none.
void CQZNXPatchDimmerView::OnDoubleClick(wxMouseEvent&)
{
    if (!m_marks || !anchor)
        return;
    for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
        m_marks[i] &= ~DIMMER_MARK_SELECTED;
        if (m_marks[i] & DIMMER_MARK_OF_CHANNEL) {
            m_marks[i] |= DIMMER_MARK_SELECTED;
            *anchor = i;
        }
    }
    Refresh(false);
}

void CQZNXPatchDimmerView::OnRightDown(wxMouseEvent& event)
{
    const int cell = CellAt(event.GetPosition());
    if (cell < 0 || !m_patch)
        return;
    // A channel below 1 means the dimmer is unpatched, so a tip is shown and there is no owner to
    // ask for.
    if (m_patch[cell].channel < 1) {
        PanelkitDisplayTip("Free", ui::HandleOf(this));
        if (std::getenv("BREVANTOR_TEST_MODE"))
            std::fprintf(stderr, "patch:tip:Free:%d\n", cell + 1);
        return;
    }
    PostToParent(CONSOLE_CMD_PATCH_SHOW_OWNER, cell);
}

// Ends what the press began: the tip goes, and -1 in place of a cell tells the parent that no
// dimmer is being asked about.
void CQZNXPatchDimmerView::OnRightUp(wxMouseEvent&)
{
    PanelkitDestroyTip();
    PostToParent(CONSOLE_CMD_PATCH_SHOW_OWNER, -1);
}
