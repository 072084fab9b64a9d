/*
 * Paints two small text displays on black, each a view created over a placeholder window of a
 * panel. The mover view keeps a state and a text, and every accepted change renders a frame at
 * once. Its times are copied from prebuilt glyph strips, while other texts are drawn through a DC.
 * The header keeps its flags, level and countdown in atomics, so a worker may set them and only
 * post a frame, with the drawing left to the user-interface thread.
 */
#include "console/views/devicecues/DevicePanelViews.h"

#include "console/devices/DeviceSubMasters.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QZNXView.h"
#include "ui/DrawingObjects.h"
#include "ui/RgbBitmap.h"
#include "ui/UiThread.h"

#include <wx/dc.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Half of the spare space goes on each side: a text 20 wide in a rect 60 wide starts 20 in. A text
// larger than the rect gets a negative offset and overhangs both sides equally.
void DrawCentred(wxDC& dc, const char* text, const wxRect& rect)
{
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
}

}  // namespace

// Returns the caller's own buffer, so the result lives only as long as that. Negative times give
// an empty text too. From a minute on the tenths are cut, not rounded: 599 gives "59.9", 600 gives
// "1:00" and 754 gives "1:15".
const char* DeviceTimeText(int32_t tenths, char (&text)[16])
{
    if (tenths <= 0) {
        text[0] = '\0';
        return text;
    }
    const int32_t seconds = tenths / 10, minutes = seconds / 60;
    if (minutes == 0)
        std::snprintf(text, sizeof text, "%d.%d", int(seconds), int(tenths % 10));
    else
        std::snprintf(text, sizeof text, "%d:%02d", int(minutes), int(seconds - 60 * minutes));
    return text;
}

bool CQZNXDeviceMoverView::CreateOverPlaceholder(wxWindow* panel, unsigned placeholderId, int index)
{
    m_index = index;
    const bool made = PlaceViewOverPlaceholder(panel, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(panel, int(placeholderId), rect.GetPosition(), rect.GetSize());
    });
    if (!made)
        return false;
    m_font = MakeListFont();
    return true;
}

void CQZNXDeviceMoverView::SetState(int state)
{
    // The state indexes the colours and the strips unchecked when painting, so a value outside 0
    // to 5 is dropped here and the old state stays.
    if (state < 0 || state >= int(MOVERVIEW_COLOURS.size()))
        return;
    m_state.store(state, std::memory_order_relaxed);
    RenderFrame();
}

void CQZNXDeviceMoverView::SetText(const char* text)
{
    // Null becomes an empty text, and anything past 63 characters is cut.
    std::snprintf(m_text, sizeof m_text, "%s", text != nullptr ? text : "");
    RenderFrame();
}

void CQZNXDeviceMoverView::SetTimeText(int32_t tenths)
{
    char text[16];
    SetText(DeviceTimeText(tenths, text));
}

void CQZNXDeviceMoverView::DrawFrame(wxDC& dc)
{
    const wxRect client = GetClientRect();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(client);
    if (m_text[0] == '\0')
        return;
    if (m_font.IsOk())
        dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ui::FromColorRef(MOVERVIEW_COLOURS[std::size_t(State())]));
    DrawCentred(dc, m_text, client);
}

void CQZNXDeviceMoverView::PaintBackBuffer(wxBitmap& back)
{
    const std::string_view text(m_text);
    // An empty text also passes this test and takes the quick path, which then copies a plain
    // black frame.
    if (text.find_first_not_of(ui::GlyphStrip::kStripCharacters) != std::string_view::npos) {
        ui::CoalescingView::PaintBackBuffer(back);
        return;
    }
    m_frame.Resize(back.GetWidth(), back.GetHeight());
    m_frame.FillRect(wxRect(0, 0, m_frame.Width(), m_frame.Height()), *wxBLACK);
    if (!text.empty()) {
        // The colour is baked into the glyphs, so each state has its own strip and a state change
        // needs no rebuild.
        ui::GlyphStrip& strip = m_strips[std::size_t(State())];
        if (!strip.IsBuilt())
            strip.Build(m_font.IsOk() ? m_font : *wxNORMAL_FONT,
                        ui::FromColorRef(MOVERVIEW_COLOURS[std::size_t(State())]), *wxBLACK);
        strip.Draw(m_frame, (m_frame.Width() - strip.Width(text)) / 2, (m_frame.Height() - strip.Height()) / 2, text);
    }
    ui::CopyRgbRowsToBitmap(back, m_frame.Image().GetData(), m_frame.Width(), m_frame.Height());
}

bool CQZNXDevSubMasterXHeader::CreateOverPlaceholder(wxWindow* panel, unsigned placeholderId, int index)
{
    m_index = index;
    const bool made = PlaceViewOverPlaceholder(panel, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(panel, int(placeholderId), rect.GetPosition(), rect.GetSize());
    });
    if (!made)
        return false;
    m_font = MakeListFont();
    return true;
}

void CQZNXDevSubMasterXHeader::SetState(int32_t flags, uint8_t level, uint8_t countdown)
{
    // All three values are stored before the one draw request, so a call costs one frame instead
    // of three.
    m_flags.store(flags, std::memory_order_relaxed);
    m_level.store(level, std::memory_order_relaxed);
    m_countdown.store(countdown, std::memory_order_relaxed);
    DrawHeader();
}

void CQZNXDevSubMasterXHeader::SetFlags(int32_t flags)
{
    m_flags.store(flags, std::memory_order_relaxed);
    DrawHeader();
}

void CQZNXDevSubMasterXHeader::SetLevel(uint8_t level)
{
    m_level.store(level, std::memory_order_relaxed);
    DrawHeader();
}

void CQZNXDevSubMasterXHeader::DrawHeader()
{
    if (ui::IsUiThread())
        RenderFrame();
    else
        Signal()->Post();
}

void CQZNXDevSubMasterXHeader::DrawFrame(wxDC& dc)
{
    // Read once, so that both frames and the text colour agree within a paint even if a worker
    // changes the flags meanwhile.
    const int32_t flags = Flags();
    const wxRect client = GetClientRect();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(client);
    // Without the transparent brush the outlines below would be filled rectangles.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef((flags & DEVHEADER_AUTORUN) ? DEVHEADER_AUTORUN_FRAME : DEVHEADER_FRAME), 1));
    dc.DrawRectangle(client);
    // The inner frame lies 2 pixels in, which leaves one black pixel between the two lines.
    if (flags & DEVHEADER_TOGGLE)
        dc.DrawRectangle(InnerFrame());
    if (m_font.IsOk())
        dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const DeviceSnapHeader header{flags, Level(), Countdown()};
    dc.SetTextForeground(ui::FromColorRef((flags & DEVHEADER_COUNTDOWN) ? DEVHEADER_COUNTDOWN_TEXT : DEVHEADER_TEXT));
    const wxRect text = TextRect();
    // Room for three digits and the terminator, enough for the largest 8-bit value, 255. Both
    // figures are centred in the same rect, so they would overlap if both had text.
    char figure[4];
    FormatSnapHeaderCountdown(header, figure);
    if (figure[0] != '\0')
        DrawCentred(dc, figure, text);
    FormatSnapHeaderLevel(header, figure);
    if (figure[0] != '\0')
        DrawCentred(dc, figure, text);
}
