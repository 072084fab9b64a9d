/*
 * Draws the small header of a submaster strip and reports clicks on it to the strip window.
 * SetState stores the flags and level in atomics and asks for a frame, drawn at once on the
 * user-interface thread and posted from any other; DrawFrame then reads both back.
 * CreateOverPlaceholder must succeed first, since it records the owner that receives the clicks,
 * makes the font and binds the mouse handlers.
 */
#include "console/views/submasters/SubMasterXHeader.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "platform/MessageNumbers.h"
#include "ui/DrawingObjects.h"
#include "ui/UiThread.h"

#include <wx/control.h>
#include <wx/dc.h>

#include <cstdio>

namespace {
// Both values have to match the STRIP_CMD_HEADER codes in SubMasterX.h, on which the strip window
// dispatches.
constexpr uint64_t STRIP_HEADER_RIGHT_DOWN = 163;
constexpr uint64_t STRIP_HEADER_LEFT_DOWN = 164;
}  // namespace

const char* SubHeaderLevelText(uint8_t level, char (&text)[4])
{
    // Each result fits the four bytes with its terminator: 0 gives an empty string, 7 gives "07",
    // and 100 or more gives "FF".
    if (level == 0)
        text[0] = '\0';
    else if (level >= 100)
        std::snprintf(text, sizeof text, "FF");
    else
        std::snprintf(text, sizeof text, "%02d", level);
    return text;
}

wxString EllipsizedToWidth(wxDC& dc, const wxString& text, int width)
{
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
}

void DrawCentredWithEndEllipsis(wxDC& dc, const wxString& text, const wxRect& rect)
{
    const wxString shown = EllipsizedToWidth(dc, text, rect.width);
    // Measured after shortening, so that the text actually drawn is what gets centred.
    const wxSize extent = dc.GetTextExtent(shown);
    dc.DrawText(shown, rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
}

// The diagonal cross hatch of a pending slot, one pixel per step so that every class shows the
// same pattern (the toolkit's hatched brushes differ by backend and scale).
void CQZNXSubMasterXHeader::DrawCrossHatch(wxDC& dc, const wxRect& bar)
{
    constexpr int kSpacing = 4;
    dc.SetPen(wxPen(ui::FromColorRef(SUBHEADER_PENDING_HATCH), 1));
    for (int y = bar.y; y < bar.GetBottom() + 1; ++y)
        for (int x = bar.x; x < bar.GetRight() + 1; ++x) {
            const int dx = x - bar.x, dy = y - bar.y;
            // The sum picks one diagonal direction and the difference the other. Adding a multiple
            // of the spacing keeps the difference from going negative without changing its
            // remainder: dx 0, dy 3 and height 10 give 37, remainder 1, so no point.
            if ((dx + dy) % kSpacing == 0 || (dx - dy + bar.height * kSpacing) % kSpacing == 0)
                dc.DrawPoint(x, y);
        }
}

bool CQZNXSubMasterXHeader::CreateOverPlaceholder(wxWindow* strip, unsigned placeholderId, int index)
{
    m_index = index;
    m_owner = ui::HandleOf(strip);
    const bool made = PlaceViewOverPlaceholder(strip, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(strip, int(placeholderId), rect.GetPosition(), rect.GetSize());
    });
    if (!made)
        return false;
    m_font = MakeListFont();
    Bind(wxEVT_LEFT_DOWN, &CQZNXSubMasterXHeader::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXSubMasterXHeader::OnRightDown, this);
    return true;
}

void CQZNXSubMasterXHeader::SetState(uint32_t flags, uint8_t level)
{
    // Both values are stored before the draw is requested, so the frame that follows shows them
    // together.
    m_flags.store(flags, std::memory_order_relaxed);
    m_level.store(level, std::memory_order_relaxed);
    DrawHeader();
}

void CQZNXSubMasterXHeader::DrawHeader()
{
    if (ui::IsUiThread())
        RenderFrame();
    else
        Signal()->Post();
}

void CQZNXSubMasterXHeader::DrawFrame(wxDC& dc)
{
    const uint32_t flags = Flags();
    const wxRect client = GetClientRect();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(client);

    const wxColour frame =
        ui::FromColorRef((flags & SUBHEADER_DRAW_AUTOSTART) ? SUBHEADER_AUTOSTART_FRAME : SUBHEADER_FRAME);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(frame, 1));
    dc.DrawRectangle(client);
    // The pen is still the outer frame's, so an AutoStart strip's inner frame has the AutoStart
    // colour too.
    if (flags & SUBHEADER_DRAW_TOGGLE)
        dc.DrawRectangle(InnerFrame());
    // Drawn before the figures, which would otherwise be covered by the hatch.
    if (flags & SUBHEADER_DRAW_PENDING)
        DrawCrossHatch(dc, Bar());
    char text[4];
    if (SubHeaderLevelText(Level(), text)[0] != '\0') {
        if (m_font.IsOk())
            dc.SetFont(m_font);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(
            ui::FromColorRef((flags & SUBHEADER_DRAW_MODULATOR) ? SUBHEADER_MODULATOR_TEXT : SUBHEADER_TEXT));
        const wxRect bar = Bar();
        const wxSize extent = dc.GetTextExtent(text);
        // Not clipped: a header narrower than its figures still shows them whole.
        dc.DrawText(text, bar.x + (bar.width - extent.x) / 2, bar.y + (bar.height - extent.y) / 2);
    }
}

void CQZNXSubMasterXHeader::OnLeftDown(wxMouseEvent& event)
{
    // The flag goes up before the message is sent, because the owner handles a sent message before
    // the call returns.
    if (m_clickPending != nullptr)
        m_clickPending->store(1);
    ui::SendUiMessage(m_owner, WM_CONSOLE_COMMAND, STRIP_HEADER_LEFT_DOWN, 0);
    event.Skip();
}

void CQZNXSubMasterXHeader::OnRightDown(wxMouseEvent& event)
{
    // Posted, not sent, so this mouse handler ends before the strip runs its popup.
    ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, STRIP_HEADER_RIGHT_DOWN, 0);
    event.Skip();
}
