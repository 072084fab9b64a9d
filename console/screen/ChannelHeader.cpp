/*
 * Draws a one-row header for the channel grid and turns clicks on it into requests to its owner.
 * CreateOverPlaceholder has to run first: it measures the font, places every cell from that width
 * and makes the two page buttons. After that the owner pushes values in through the setters, which
 * store them and mark a cell for repainting, and Draw later paints from the stored values. The
 * state cell is the exception, reading the owner's transport views at paint time. Cue text is kept
 * in two slots, m_stageCue and m_blindCue, and whichever applies is copied to m_shownCue for
 * painting.
 */
#include "console/screen/ChannelHeader.h"

#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ChannelView.h"
#include "console/screen/ColorBrushTable.h"

#include "platform/TestMode.h"
#include "ui/OwnerDrawControls.h"
#include "ui/UiThread.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Adding a half and truncating rounds halves up for values from zero on: 7.5 gives 8. The cast
// cuts toward zero, so -2.7 gives -2.
int Round(double value)
{
    return static_cast<int>(value + 0.5);
}

// The right and bottom edges are exclusive: left 8 and right 104 give width 96, and GetRight()
// then answers 103.
wxRect FromEdges(int left, int top, int right, int bottom)
{
    return wxRect(left, top, right - left, bottom - top);
}

wxRect Grown(const wxRect& cell)
{
    // Inflate changes the rectangle it is called on, so it works on a copy and the cell keeps its
    // size. The result has one more pixel on each side, which is where the border goes.
    wxRect frame = cell;
    return frame.Inflate(1, 1);
}

wxColour Colour(uint32_t colorRef)
{
    return ui::FromColorRef(colorRef);
}

void Fill(wxDC& dc, const wxRect& rect, uint32_t colorRef)
{
    // Without a pen the rectangle gets no outline of its own, so the area takes the brush colour
    // alone.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(colorRef)));
    dc.DrawRectangle(rect);
}

void Frame(wxDC& dc, const wxRect& rect, uint32_t colorRef)
{
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(Colour(colorRef)));
    dc.DrawRectangle(rect);
}

void Label(wxDC& dc, const wxRect& rect, const char* text, uint32_t colorRef, int align = wxALIGN_CENTRE)
{
    dc.SetTextForeground(Colour(colorRef));
    dc.DrawLabel(wxString::FromAscii(text), rect, align);
}

constexpr int kSubCodeShowEditorFromHeader = 0;  // lParam: the header asks, not the grid

}  // namespace

void FormatHeaderCueText(const float* number, char (&text)[16])
{
    // The negated comparison also catches NaN, which fails every comparison. Null, NaN and
    // anything below 0.1 leave the bare prefix with no number.
    if (!number || !(*number >= 0.1f)) {
        std::snprintf(text, sizeof text, "Cue : ");
        return;
    }
    std::snprintf(text, sizeof text, "Cue : %.1f", double(*number));
    const std::size_t length = std::strlen(text);
    // A whole number loses its decimal: 12.0 is printed as "Cue : 12.0" and cut at the point to
    // "Cue : 12", while 12.5 stays as it is.
    if (length >= 2 && text[length - 1] == '0' && text[length - 2] == '.')
        text[length - 2] = '\0';
}

// Turns an edit target code into the word shown in the target cell. Independents are numbered by
// subtracting 19, so a code of 24 in that range reads "Indp 5". The words do not follow the
// constant names: EDIT_TARGET_BLIND reads "Xo" and EDIT_TARGET_CAPTURE reads "Blind". An unknown
// code gives an empty label.
void FormatEditTargetLabel(int code, char (&text)[16])
{
    if (code >= EDIT_TARGET_SUBMASTER_FIRST && code <= EDIT_TARGET_SUBMASTER_LAST)
        std::snprintf(text, sizeof text, "Sub %d", code);
    else if (code >= EDIT_TARGET_INDEPENDENT_FIRST && code <= EDIT_TARGET_INDEPENDENT_LAST)
        std::snprintf(text, sizeof text, "Indp %d", code - 19);
    else if (code == EDIT_TARGET_STAGE)
        std::snprintf(text, sizeof text, "Stage");
    else if (code == EDIT_TARGET_BLIND)
        std::snprintf(text, sizeof text, "Xo");
    else if (code == EDIT_TARGET_CAPTURE)
        std::snprintf(text, sizeof text, "Blind");
    else if (code == EDIT_TARGET_NONE)
        std::snprintf(text, sizeof text, "[Cancel]");
    else
        text[0] = '\0';
}

CQZNXChannelHeader::CQZNXChannelHeader() = default;
CQZNXChannelHeader::~CQZNXChannelHeader() = default;

// The order matters: the font must be set before the "0" is measured, and Layout must run before
// the buttons and the bitmap, since m_stateFrame gives the bitmap its size. If the base window
// cannot be created, nothing is laid out or bound. The owner and grid are kept as plain pointers,
// so both must outlive their use here.
bool CQZNXChannelHeader::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, ChannelGridOwner& owner,
                                               CQZNXChannelView& grid)
{
    m_owner = &owner;
    m_grid = &grid;
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    // Text can be measured only through a device context, so a small throwaway bitmap backs one;
    // its size has no effect on the result.
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    if (m_font)
        measure.SetFont(m_font.Get());
    const wxSize zero = measure.GetTextExtent("0");
    Layout(zero.x, zero.y);
    MakeButtons(zero.x);
    // A bitmap needs at least one pixel each way, hence the lower bound for a window too small for
    // the cell.
    m_stateBitmap = wxBitmap(std::max(m_stateFrame.width, 1), std::max(m_stateFrame.height, 1), 24);
    Bind(wxEVT_LEFT_DOWN, &CQZNXChannelHeader::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXChannelHeader::OnRightDown, this);
    return true;
}

// Places the cells in multiples of the "0" width. With an 800 by 20 client area, cw 8 and ch 16,
// the row spans 2 to 18, the cue cell 8 to 104, the target 360 to 440 and the state 640 to 736.
// Bal and Chk are then stacked leftward from the state cell, at 592 to 632 and 544 to 584. The
// last 8 widths on the right stay free for the page buttons.
void CQZNXChannelHeader::Layout(int cw, int ch)
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    const int top = Round((h - ch) * 0.5);
    const int bottom = h - top;
    const int middle = Round(w * 0.5);
    m_targetCell = FromEdges(middle - 5 * cw, top, middle + 5 * cw, bottom);
    m_stateCell = FromEdges(w - 20 * cw, top, w - 8 * cw, bottom);
    m_cueCell = FromEdges(cw, top, 13 * cw, bottom);
    const int stateLeft = m_stateCell.x;
    m_balCell = FromEdges(stateLeft - 6 * cw, top, stateLeft - cw, bottom);
    m_checkCell = FromEdges(m_balCell.x - 6 * cw, top, m_balCell.x - cw, bottom);
    // GetRight() is the last pixel inside, so one is added to get the exclusive edge. The effect
    // cell is centred between the cue and target cells: 104 and 360 give centre 232 and a cell
    // from 200 to 264.
    const int cueRight = m_cueCell.GetRight() + 1;
    const int centre = cueRight + Round((m_targetCell.x - cueRight) * 0.5);
    m_effectCell = FromEdges(centre - 4 * cw, top, centre + 4 * cw, bottom);
    m_targetFrame = Grown(m_targetCell);
    m_stateFrame = Grown(m_stateCell);
    m_balFrame = Grown(m_balCell);
    m_checkFrame = Grown(m_checkCell);
    m_effectFrame = Grown(m_effectCell);
}

void CQZNXChannelHeader::MakeButtons(int cw)
{
    const wxSize client = GetClientSize();
    wxRect next = FromEdges(client.x - 3 * cw, 2, client.x, client.y - 2);
    // Moves the button half a character in from the edge. For width 800 and cw 8, next covers 772
    // to 796 and previous 746 to 770, leaving two pixels between them.
    next.x -= cw / 2;
    wxRect previous = next;
    previous.x -= 3 * cw + 2;
    // Owner-drawn: a native button three "0"s wide leaves its label no room inside the theme's
    // padding.
    m_next = new ui::OwnerDrawButton();
    m_previous = new ui::OwnerDrawButton();
    m_next->Create(this, IDC_HEADER_PAGE_NEXT, next.GetPosition(), next.GetSize());
    m_previous->Create(this, IDC_HEADER_PAGE_PREVIOUS, previous.GetPosition(), previous.GetSize());
    m_next->SetLabel(">>");
    m_previous->SetLabel("<<");
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_next->SetFont(gui);
    m_previous->SetFont(gui);
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPageNext(); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPagePrevious(); });
}

// With no owner or no open show this answers false, so paging stays allowed.
bool CQZNXChannelHeader::InLayerMode() const
{
    const ShowObject* show = m_owner ? m_owner->OpenShow() : nullptr;
    return show && show->setup.layerSetting == 1;
}

void CQZNXChannelHeader::OnPageNext()
{
    if (!m_grid || InLayerMode())
        return;
    const int start = m_grid->PageStart();
    // Paging wraps around: from the last page it goes on to 0, and OnPagePrevious goes from 0 back
    // to GRID_PAGE_LAST.
    m_grid->SetPageStart(start >= GRID_PAGE_LAST ? 0 : start + GRID_CELLS);
}

void CQZNXChannelHeader::OnPagePrevious()
{
    if (!m_grid || InLayerMode())
        return;
    const int start = m_grid->PageStart();
    m_grid->SetPageStart(start <= 0 ? GRID_PAGE_LAST : start - GRID_CELLS);
}

// ---- The owner's values -----------------------------------------------------------------------

void CQZNXChannelHeader::Redraw(const wxRect& rect)
{
    // Setters may run before the window exists; the value is then just stored and appears at the
    // first paint.
    if (GetHandle())
        RefreshRect(rect, false);
}

void CQZNXChannelHeader::SetEditTargetCode(int code)
{
    // The code is narrowed to eight bits, so targets must lie within 0 to 255; 256 would be stored
    // as 0.
    m_editTarget = static_cast<uint8_t>(code);
    Redraw(m_targetFrame);
}

void CQZNXChannelHeader::SetHeaderState(int32_t word)
{
    // PaintCueCell reads bits 0x1 and 0x4 of this word to choose the cue text colour, which is why
    // the cue cell is repainted.
    m_state = word;
    Redraw(m_cueCell);
}

void CQZNXChannelHeader::SetEffectFlag(int on)
{
    m_effectFlag = on;
    Redraw(m_effectFrame);
}

void CQZNXChannelHeader::SetCheckFlag(int on)
{
    m_checkFlag = on;
    Redraw(m_checkFrame);
}

void CQZNXChannelHeader::SetBalFlag(int on)
{
    m_balFlag = on;
    Redraw(m_balFrame);
}

// The stage and blind codes share m_stageCue, the capture code uses m_blindCue, and any other code
// is ignored. A repaint is requested when the target being edited uses the slot that was written.
void CQZNXChannelHeader::ShowCueText(const float* number, int which)
{
    const bool stage = which == EDIT_TARGET_STAGE || which == EDIT_TARGET_BLIND;
    if (!stage && which != EDIT_TARGET_CAPTURE)
        return;
    char(&text)[16] = stage ? m_stageCue : m_blindCue;
    FormatHeaderCueText(number, text);
    std::memcpy(m_shownCue, text, sizeof m_shownCue);
    TellCue();
    const bool stageShown = m_editTarget == EDIT_TARGET_STAGE || m_editTarget == EDIT_TARGET_BLIND;
    if (stage ? stageShown : m_editTarget == EDIT_TARGET_CAPTURE)
        Redraw(m_cueCell);
}

void CQZNXChannelHeader::ClearCueText(int which)
{
    if (which >= EDIT_TARGET_SUBMASTER_FIRST && which <= EDIT_TARGET_SUBMASTER_LAST)
        return;
    // Code 0 empties both slots, stage or blind empties the stage slot, and capture empties the
    // blind slot.
    if (which == 0 || which == EDIT_TARGET_STAGE || which == EDIT_TARGET_BLIND) {
        std::snprintf(m_stageCue, sizeof m_stageCue, "Cue : ");
        if (which == 0)
            std::snprintf(m_blindCue, sizeof m_blindCue, "Cue : ");
        std::memcpy(m_shownCue, m_stageCue, sizeof m_shownCue);
    } else if (which == EDIT_TARGET_CAPTURE) {
        std::snprintf(m_blindCue, sizeof m_blindCue, "Cue : ");
        std::memcpy(m_shownCue, m_blindCue, sizeof m_shownCue);
    }
    TellCue();
    Redraw(m_cueCell);
}

void CQZNXChannelHeader::DrawModeCell()
{
    Redraw(m_stateFrame);
}

// ---- Painting ---------------------------------------------------------------------------------

void CQZNXChannelHeader::Draw(wxDC& dc)
{
    CQZNX_View::Draw(dc);
    if (m_font)
        dc.SetFont(m_font.Get());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    PaintCueCell(dc);
    PaintTargetCell(dc);
    PaintModeCell(dc);
    PaintEffectCell(dc);
    PaintSwitchCell(dc, m_checkCell, m_checkFrame, m_checkFlag, "Chk");
    PaintSwitchCell(dc, m_balCell, m_balFrame, m_balFlag, "Bal");
}

void CQZNXChannelHeader::PaintCueCell(wxDC& dc)
{
    Fill(dc, m_cueCell, 0x000000);
    // Bit 0x1 wins over 0x4, so a state of 5 is drawn in 0x0000FF.
    const uint32_t colour = (m_state & 0x1) ? 0x0000FF : (m_state & 0x4) ? 0xFF00C0 : 0xE0E0E0;
    Label(dc, m_cueCell, m_shownCue, colour, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
}

void CQZNXChannelHeader::PaintTargetCell(wxDC& dc)
{
    Fill(dc, m_targetCell, 0x800000);
    char label[16];
    FormatEditTargetLabel(m_editTarget, label);
    Label(dc, m_targetCell, label, 0xE0E0E0);
    Frame(dc, m_targetFrame, 0xA0A0A0);
}

// The state cell is drawn whole in its own bitmap and copied in one piece, as the grand-master
// commands redraw it alone.
void CQZNXChannelHeader::PaintModeCell(wxDC& dc)
{
    if (!m_stateBitmap.IsOk() || !m_owner)
        return;
    const TransportViews& views = m_owner->Transport().Views();
    // The bitmap has the size of the frame, not of the cell, so the border drawn at its outermost
    // pixels lands on the ring around the cell.
    const wxRect own(0, 0, m_stateBitmap.GetWidth(), m_stateBitmap.GetHeight());
    wxMemoryDC cell(m_stateBitmap);
    if (m_font)
        cell.SetFont(m_font.Get());
    cell.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (views.blackoutMark.load() || views.xoutBlackoutMark.load() || views.freezeMark.load()) {
        Fill(cell, own, 0x000080);
        // When several marks are set, blackout is named before xout blackout, and freeze comes
        // last.
        if (views.blackoutMark.load())
            Label(cell, own, "[BlackOut]", 0xFFFFFF);
        else if (views.xoutBlackoutMark.load())
            Label(cell, own, "[XoutBO]", 0xE0E0E0);
        else
            Label(cell, own, "[Freeze]", 0x00FFFF);
    } else {
        Fill(cell, own, 0x989898);
        char caption[sizeof views.grandMasterCaption];
        std::memcpy(caption, views.grandMasterCaption, sizeof caption);
        // The caption is copied whole and its last byte forced to zero, so drawing stops inside
        // the array even if the source fills it completely.
        caption[sizeof caption - 1] = '\0';
        Label(cell, own, caption, 0x000000);
    }
    Frame(cell, own, 0xE0E0E0);
    // The bitmap must be released from the memory context before another context draws it.
    cell.SelectObject(wxNullBitmap);
    dc.DrawBitmap(m_stateBitmap, m_stateFrame.GetPosition());
}

void CQZNXChannelHeader::PaintEffectCell(wxDC& dc)
{
    // The whole frame is blacked out first, because the border lies outside the cell and would
    // otherwise remain when the flag goes off.
    Fill(dc, m_effectFrame, 0x000000);
    if (!m_effectFlag)
        return;
    Fill(dc, m_effectCell, 0x008000);
    Label(dc, m_effectCell, "Effect", 0xD0D0D0);
    Frame(dc, m_effectFrame, 0xD0D0D0);
}

void CQZNXChannelHeader::PaintSwitchCell(wxDC& dc, const wxRect& cell, const wxRect& frame, int on, const char* text)
{
    Fill(dc, cell, on ? 0x00C0D0 : 0x606060);
    Label(dc, cell, text, on ? 0x000000 : 0xA0A0A0);
    Frame(dc, frame, on ? 0xFFFFFF : 0xA0A0A0);
}

// ---- Clicks -----------------------------------------------------------------------------------

void CQZNXChannelHeader::OnLeftDown(wxMouseEvent& event)
{
    // Skipping lets the default mouse handling run as well.
    event.Skip();
    if (!m_owner)
        return;
    const wxPoint at = event.GetPosition();
    if (m_targetCell.Contains(at)) {
        // Stage switches to blind, and any other target switches to stage. Both use the stage cue
        // slot, so that text is shown either way. m_editTarget is not written here; it changes
        // through SetEditTargetCode.
        m_owner->SetEditTarget(m_editTarget == EDIT_TARGET_STAGE ? EDIT_TARGET_BLIND : EDIT_TARGET_STAGE, 0);
        std::memcpy(m_shownCue, m_stageCue, sizeof m_shownCue);
        Redraw(m_cueCell);
        m_owner->PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, kSubCodeShowEditorFromHeader);
        TellTarget();
    }
    if (m_checkFrame.Contains(at))
        m_owner->PostConsoleCommand(CONSOLE_CMD_CHECK_MODE, 0);
    if (m_balFrame.Contains(at))
        m_owner->PostConsoleCommand(CONSOLE_CMD_BAL_MODE, 0);
    if (m_stateCell.Contains(at))
        m_owner->PostConsoleCommand(CONSOLE_CMD_GRAND_MASTER_PANEL, 0);
}

// BREVANTOR_TEST_MODE=1: the edit target the header shows after a click on it.
void CQZNXChannelHeader::TellTarget() const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "header:target=%d\n", m_editTarget);
}

// The cue text the header shows, for tests that wait for a GO to reach it. Outside test mode
// nothing is built: a GO from the network runs here without touching the heap.
void CQZNXChannelHeader::TellCue() const
{
    if (!platform::TestMode())
        return;
    platform::WriteTestLine(std::string("header:cue=") + m_shownCue);
}

void CQZNXChannelHeader::OnRightDown(wxMouseEvent& event)
{
    event.Skip();
    if (!m_owner || !m_targetCell.Contains(event.GetPosition()))
        return;
    // A right click selects the capture target, with Shift passed on as 1, and brings up the blind
    // cue slot that goes with it.
    m_owner->SetEditTarget(EDIT_TARGET_CAPTURE, event.ShiftDown() ? 1 : 0);
    std::memcpy(m_shownCue, m_blindCue, sizeof m_shownCue);
    Redraw(m_cueCell);
    m_owner->PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, kSubCodeShowEditorFromHeader);
    TellTarget();
}
