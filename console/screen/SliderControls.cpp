/*
 * Draws sliders and spin buttons by hand and turns mouse and key input into scroll events or
 * console messages. A mouse event on a slider goes through BeforeMouse, which can stop it, then
 * DefaultMouse, which moves the thumb and sends the scroll events, then AfterMouse; the faders
 * change behaviour through these hooks alone. Drawing and hit testing share one set of geometry
 * helpers, so the thumb is grabbed where it is seen. The spin buttons stand apart: a press steps
 * at once, and a timer repeats the step until release.
 */
#include "console/screen/SliderControls.h"

#include "console/records/ConsoleMessages.h"
#include "ui/DrawingObjects.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The transparent pen keeps the rectangle free of a border. The brush comes from the shared
// wxWidgets list, so repaints reuse it.
void Fill(wxDC& dc, const wxRect& r, uint32_t colour)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(ui::FromColorRef(colour)));
    dc.DrawRectangle(r);
}

// A filled rectangle with a one-pixel outline of another colour, in one drawing call.
void FramedFill(wxDC& dc, const wxRect& r, uint32_t fill, uint32_t outline)
{
    dc.SetPen(*wxThePenList->FindOrCreatePen(ui::FromColorRef(outline)));
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(ui::FromColorRef(fill)));
    dc.DrawRectangle(r);
}

// The transparent brush leaves what is already drawn inside the rectangle visible.
void Outline(wxDC& dc, const wxRect& r, uint32_t colour)
{
    dc.SetPen(*wxThePenList->FindOrCreatePen(ui::FromColorRef(colour)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
}

// Smoothing would blur the one-pixel lines. A DC without a graphics context returns null here and
// is left as it is.
void SharpEdges(wxDC& dc)
{
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

// Codes without a case of their own, SB_ENDSCROLL among them, become wxEVT_SCROLL_CHANGED, so that
// event marks the end of an action.
wxEventType ScrollEventOf(int code)
{
    switch (code) {
    case ui::SB_LINEUP:
        return wxEVT_SCROLL_LINEUP;
    case ui::SB_LINEDOWN:
        return wxEVT_SCROLL_LINEDOWN;
    case ui::SB_PAGEUP:
        return wxEVT_SCROLL_PAGEUP;
    case ui::SB_PAGEDOWN:
        return wxEVT_SCROLL_PAGEDOWN;
    case ui::SB_THUMBPOSITION:
        return wxEVT_SCROLL_THUMBRELEASE;
    case ui::SB_THUMBTRACK:
        return wxEVT_SCROLL_THUMBTRACK;
    case ui::SB_TOP:
        return wxEVT_SCROLL_TOP;
    case ui::SB_BOTTOM:
        return wxEVT_SCROLL_BOTTOM;
    default:
        return wxEVT_SCROLL_CHANGED;
    }
}

// The second press of a quick pair arrives as a double click instead of a left-down; without it,
// fast clicking would lose every other press.
bool IsPress(const wxMouseEvent& event)
{
    return event.GetEventType() == wxEVT_LEFT_DOWN || event.GetEventType() == wxEVT_LEFT_DCLICK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trackbar

bool OwnerDrawnTrackbar::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    // wxWANTS_CHARS lets the arrow keys reach HandleKey instead of being used by the parent to
    // move the focus.
    if (!ui::OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
        Bind(type, &OwnerDrawnTrackbar::HandleMouse, this);
    // The capture is already gone here, so only the flags are cleared; otherwise later motion
    // would go on dragging with no button held.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_tracking = m_paging = false;
        Refresh(false);
    });
    Bind(wxEVT_KEY_DOWN, &OwnerDrawnTrackbar::HandleKey, this);
    return true;
}

// A maximum below the minimum collapses the range to the minimum. The position is pulled into the
// new range, and a page is at least 1: a range of 10 gives 2, a range of 3 gives 1.
void OwnerDrawnTrackbar::SetRange(int minimum, int maximum, bool redraw)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // A page is a fifth of the range, as the standard trackbar has it.
    m_page = std::max(1, (m_max - m_min) / 5);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (redraw)
        Refresh(false);
}

// Clamps to the range and sends no scroll event, so a move made by the program is not reported as
// one made by the user.
void OwnerDrawnTrackbar::SetPos(int position, bool redraw)
{
    m_pos = std::clamp(position, m_min, m_max);
    if (redraw)
        Refresh(false);
}

// Zero or less turns the ticks off, which also gives their room to the thumb.
void OwnerDrawnTrackbar::SetTicFreq(int frequency)
{
    m_ticFreq = std::max(0, frequency);
    Refresh(false);
}

// Size along the thumb's travel. With Across, its counterpart, it lets the geometry below be
// written once for both orientations.
int OwnerDrawnTrackbar::Length() const
{
    const wxSize size = GetClientSize();
    return m_vertical ? size.y : size.x;
}

int OwnerDrawnTrackbar::Across() const
{
    const wxSize size = GetClientSize();
    return m_vertical ? size.x : size.y;
}

// A third of the width, held between 5 and 11 pixels: 24 across gives 8.
int OwnerDrawnTrackbar::ThumbLength() const
{
    return std::clamp(Across() / 3, 5, 11);
}

int OwnerDrawnTrackbar::TickLength() const
{
    return m_ticFreq > 0 ? 3 : 0;
}

// The coordinates the thumb's centre can take, leaving a margin and half a thumb at both ends. For
// a length of 100 and a thumb of 8, first is 6, last is 93 and span is 87. A control too short for
// its thumb gets a span of 0.
OwnerDrawnTrackbar::Axis OwnerDrawnTrackbar::Along() const
{
    const int first = 2 + ThumbLength() / 2;
    const int last = Length() - 3 - ThumbLength() / 2;
    return {first, std::max(0, last - first)};
}

// Maps a position to a pixel, adding half the range to round to the nearest. With first 6, span 87
// and range 0 to 10, position 5 gives 6 + (435 + 5) / 10 = 50. An empty range returns early to
// avoid dividing by zero.
int OwnerDrawnTrackbar::CoordinateOf(int position) const
{
    const Axis axis = Along();
    const int range = m_max - m_min;
    if (range <= 0)
        return axis.first;
    const int offset = std::clamp(position, m_min, m_max) - m_min;
    return axis.first + (offset * axis.span + range / 2) / range;
}

// Swaps the axes for a vertical slider, so callers think only in along and across.
wxRect OwnerDrawnTrackbar::Oriented(int along, int across, int alongSize, int acrossSize) const
{
    return m_vertical ? wxRect(across, along, acrossSize, alongSize) : wxRect(along, across, alongSize, acrossSize);
}

// With 24 pixels across and ticks on, the thumb is 24 - 4 - 4 = 16 wide and covers 2 to 17; the
// ticks start at 19, which leaves a gap of one pixel.
wxRect OwnerDrawnTrackbar::GetThumbRect() const
{
    const int tick = TickLength();
    const int thumbAcross = std::max(4, Across() - 4 - (tick ? tick + 1 : 0));
    return Oriented(CoordinateOf(m_pos) - ThumbLength() / 2, 2, ThumbLength(), thumbAcross);
}

// Centred on the thumb rather than on the control, as ticks push the thumb off centre. It uses
// only the thumb's crosswise place, which does not depend on the position, so the channel can live
// in the cached ground.
wxRect OwnerDrawnTrackbar::ChannelRect() const
{
    const Axis axis = Along();
    const wxRect thumb = GetThumbRect();
    const int middle = m_vertical ? thumb.x + thumb.width / 2 : thumb.y + thumb.height / 2;
    return Oriented(axis.first - 2, middle - 2, axis.span + 5, 4);
}

// Both ends are inclusive, which is why DrawGround adds 1 to their difference.
std::pair<int, int> OwnerDrawnTrackbar::TickSpan() const
{
    const int start = Across() - 2 - TickLength();
    return {start, start + TickLength() - 1};
}

// The inverse of CoordinateOf, less the grab offset so that the thumb does not jump under the
// pointer. With first 6, span 87, range 10 and an offset of 2, a pointer at 52 gives (440 + 43) /
// 87 = 5.
int OwnerDrawnTrackbar::PositionAt(const wxPoint& point) const
{
    const Axis axis = Along();
    const int range = m_max - m_min;
    if (axis.span <= 0 || range <= 0)
        return m_min;
    const int offset = AlongOf(point) - m_grabOffset - axis.first;
    // Integer division drops towards zero, so a negative offset is rounded as a positive one and
    // negated. Points beyond either end are then clamped.
    const int rounded =
        offset >= 0 ? (offset * range + axis.span / 2) / axis.span : -((-offset * range + axis.span / 2) / axis.span);
    return std::clamp(m_min + rounded, m_min, m_max);
}

void OwnerDrawnTrackbar::Draw(wxDC& dc)
{
    SharpEdges(dc);
    DrawGround(dc);
    FramedFill(dc, GetThumbRect(), TRACKBAR_THUMB, TRACKBAR_THUMB_EDGE);
}

void OwnerDrawnTrackbar::DrawGround(wxDC& dc)
{
    // The ground, channel and ticks change only with the size, the range and the colours: they are
    // drawn once into a bitmap and copied on each repaint.
    const GroundKey key{GetClientSize(), m_min, m_max, m_ticFreq, m_vertical, ui::ToColorRef(GetBackgroundColour())};
    // The position is not in the key, so dragging the thumb reuses the bitmap. Anything new that
    // changes the ground must be added to the key, or a stale picture stays.
    if (!m_ground.IsOk() || !(key == m_groundKey)) {
        m_groundKey = key;
        // At least one pixel each way, since a bitmap of zero size is not valid.
        m_ground = wxBitmap(std::max(1, key.size.x), std::max(1, key.size.y), 24);
        wxMemoryDC ground(m_ground);
        SharpEdges(ground);
        Fill(ground, wxRect(key.size), key.back);
        FramedFill(ground, ChannelRect(), TRACKBAR_CHANNEL, TRACKBAR_CHANNEL_EDGE);
        if (m_ticFreq > 0 && m_max >= m_min) {
            const auto [first, last] = TickSpan();
            for (int p = m_min; p <= m_max; p += m_ticFreq)
                Fill(ground, Oriented(CoordinateOf(p), first, 1, last - first + 1), TRACKBAR_TICK);
            // The loop can step over the maximum: 0 to 10 with a frequency of 4 marks 0, 4 and 8,
            // so the last tick is drawn separately.
            Fill(ground, Oriented(CoordinateOf(m_max), first, 1, last - first + 1), TRACKBAR_TICK);
        }
        // A bitmap must be out of its memory DC before another DC draws it.
        ground.SelectObject(wxNullBitmap);
    }
    dc.DrawBitmap(m_ground, 0, 0);
}

// Returning false drops the event: neither DefaultMouse nor AfterMouse sees it.
bool OwnerDrawnTrackbar::BeforeMouse(wxMouseEvent&)
{
    return true;
}

void OwnerDrawnTrackbar::AfterMouse(wxMouseEvent&)
{
}

// An override of BeforeMouse reads the position from before this event, one of AfterMouse the
// position that resulted.
void OwnerDrawnTrackbar::HandleMouse(wxMouseEvent& event)
{
    if (!BeforeMouse(event))
        return;
    DefaultMouse(event);
    AfterMouse(event);
}

// The handlers run before this returns and receive m_pos, so callers must store the new position
// first.
void OwnerDrawnTrackbar::SendScroll(int code)
{
    wxScrollEvent scroll(ScrollEventOf(code), GetId(), m_pos, m_vertical ? wxVERTICAL : wxHORIZONTAL);
    scroll.SetEventObject(this);
    ProcessWindowEvent(scroll);
}

// The event goes out even when the thumb is already at its limit; only the repaint depends on a
// change. From 9 in a range of 0 to 10, a page of 2 ends at 10.
void OwnerDrawnTrackbar::MoveBy(int delta, int code)
{
    const int moved = std::clamp(m_pos + delta, m_min, m_max);
    if (moved != m_pos) {
        m_pos = moved;
        Refresh(false);
    }
    SendScroll(code);
}

void OwnerDrawnTrackbar::DefaultMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (IsPress(event)) {
        // A press during a drag or a page would overwrite the state that the coming release has to
        // end.
        if (!IsEnabled() || m_tracking || m_paging)
            return;
        SetFocus();
        const wxPoint at = event.GetPosition();
        if (GetThumbRect().Contains(at)) {
            m_tracking = true;
            // Distance from the thumb's centre to the pointer, kept for PositionAt: a press at 52
            // on a thumb centred at 50 stores 2.
            m_grabOffset = AlongOf(at) - CoordinateOf(m_pos);
        } else {
            // Beside the thumb: one page towards the point.
            m_paging = true;
            if (AlongOf(at) < CoordinateOf(m_pos))
                MoveBy(-m_page, ui::SB_PAGEUP);
            else
                MoveBy(m_page, ui::SB_PAGEDOWN);
        }
        // With the mouse captured, motion and the release still arrive when the pointer leaves the
        // control.
        if (!HasCapture())
            CaptureMouse();
        Refresh(false);
    } else if (type == wxEVT_MOTION) {
        if (!m_tracking)
            return;
        const int position = PositionAt(event.GetPosition());
        // Several pixels can map to one position, so an event is sent only when the position
        // changes.
        if (position != m_pos) {
            m_pos = position;
            Refresh(false);
            SendScroll(ui::SB_THUMBTRACK);
        }
    } else if (type == wxEVT_LEFT_UP) {
        // A release with neither flag set had no accepted press before it, and sends nothing.
        if (m_tracking)
            EndTracking(false);
        else if (m_paging) {
            m_paging = false;
            if (HasCapture())
                ReleaseMouse();
            SendScroll(ui::SB_ENDSCROLL);
        }
    } else if (type == wxEVT_MOUSEWHEEL) {
        // One line per notch; a notch up moves towards the minimum.
        const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
        // Fine wheels report parts of a notch, so the rest is carried over: with a delta of 120,
        // three turns of 40 make one line, and a turn of 150 makes one line and leaves 30.
        m_wheelRest += event.GetWheelRotation();
        bool moved = false;
        while (std::abs(m_wheelRest) >= delta) {
            const bool up = m_wheelRest > 0;
            MoveBy(up ? -m_line : m_line, up ? ui::SB_LINEUP : ui::SB_LINEDOWN);
            m_wheelRest += up ? -delta : delta;
            moved = true;
        }
        if (moved)
            SendScroll(ui::SB_ENDSCROLL);
    }
}

// Sends the final position and then the end of the scroll; a cancelled drag ends without either.
void OwnerDrawnTrackbar::EndTracking(bool cancelled)
{
    m_tracking = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
    if (!cancelled) {
        SendScroll(ui::SB_THUMBPOSITION);
        SendScroll(ui::SB_ENDSCROLL);
    }
}

void OwnerDrawnTrackbar::HandleKey(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_UP:
        MoveBy(-m_line, ui::SB_LINEUP);
        break;
    case WXK_RIGHT:
    case WXK_DOWN:
        MoveBy(m_line, ui::SB_LINEDOWN);
        break;
    case WXK_PAGEUP:
        MoveBy(-m_page, ui::SB_PAGEUP);
        break;
    case WXK_PAGEDOWN:
        MoveBy(m_page, ui::SB_PAGEDOWN);
        break;
    case WXK_HOME:
        // MoveBy takes a distance, so the full way to the end is passed: from 7 with a minimum of
        // 0 it is -7.
        MoveBy(m_min - m_pos, ui::SB_TOP);
        break;
    case WXK_END:
        MoveBy(m_max - m_pos, ui::SB_BOTTOM);
        break;
    default:
        // Other keys are passed on for further handling, and returning here keeps them from
        // sending an end of scroll.
        event.Skip();
        return;
    }
    SendScroll(ui::SB_ENDSCROLL);
}

// ---------------------------------------------------------------------------------------------
// Fader, labelled slider, speed fader

bool CFxSlider::BeforeMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (IsPress(event)) {
        // Only the thumb takes a press: the fader never jumps.
        if (!GetThumbRect().Contains(event.GetPosition()))
            return false;
        m_dragging = 1;
    } else if (type == wxEVT_LEFT_UP) {
        m_dragging = 0;
        ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_RELEASED, 0);
    } else if (type == wxEVT_MOTION && m_dragging) {
        // The owner gets the position counted from the far end: with a maximum of 100, a thumb at
        // 30 is reported as 70.
        ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_MOVED, m_maximum - GetPos());
    }
    return true;
}

// The trackbar counts in steps while the labels show full values. With a range of 0 to 100 and a
// step of 5 it runs from 0 to 20; a value of 42 becomes position 8 and is shown as 40.
void CSliderLabel::Setup(int minimum, int maximum, int value, int step, wxWindow* owner, int valueLabelId,
                         int minimumLabelId, int maximumLabelId)
{
    UI_ASSERT_THREAD();
    m_owner = owner ? ui::HandleOf(owner) : ui::kNoWindow;
    m_valueLabel = valueLabelId;
    m_minimumLabel = minimumLabelId;
    m_maximumLabel = maximumLabelId;
    // Values are divided by the step, so it must not be zero.
    m_step = std::max(1, step);
    if (owner) {
        if (wxWindow* label = owner->FindWindow(minimumLabelId))
            label->SetLabel(wxString::Format("%d", minimum));
        if (wxWindow* label = owner->FindWindow(maximumLabelId))
            label->SetLabel(wxString::Format("%d", maximum));
    }
    // The range must come before the position, which would otherwise be clamped to the old range;
    // the label comes last because it reads the position back.
    SetRange(minimum / m_step, maximum / m_step);
    SetTicFreq(1);
    SetPos(value / m_step);
    ShowValue();
}

void CSliderLabel::SetValue(int value)
{
    SetPos(value / m_step);
    ShowValue();
}

// Shows the clamped, stepped value rather than the one passed in. The label is looked up each
// time, and nothing happens if the owner or the label is not found.
void CSliderLabel::ShowValue()
{
    if (wxWindow* owner = ui::WindowFromHandle(m_owner))
        if (wxWindow* label = owner->FindWindow(m_valueLabel))
            label->SetLabel(wxString::Format("%d", GetPos() * m_step));
}

bool CSliderLabel::BeforeMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN)
        m_dragging = 1;
    else if (type == wxEVT_LEFT_UP)
        m_dragging = 0;
    // Moving the pointer without a drag cannot change the value, so the label is left alone.
    if (type != wxEVT_MOTION || m_dragging)
        ShowValue();
    return true;
}

void CSpeedCtrl::WriteSpeed(int position)
{
    if (m_writeSpeed)
        m_writeSpeed(position);
}

bool CSpeedCtrl::BeforeMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || (type == wxEVT_MOTION && m_dragging)) {
        m_dragging = 1;
        // Writes a speed once per position; a press on the resting fader writes nothing.
        if (GetPos() != m_lastPosition) {
            WriteSpeed(GetPos());
            m_lastPosition = GetPos();
        }
    } else if (type == wxEVT_LEFT_UP) {
        m_dragging = 0;
        // The fader springs back before DefaultMouse runs, so the closing scroll events carry the
        // normal position. Storing it as the last one keeps the next press from writing it again.
        SetPos(kNormalPosition);
        WriteSpeed(kNormalPosition);
        m_lastPosition = kNormalPosition;
    } else if (type == wxEVT_MOUSEWHEEL) {
        // The wheel moves the fader, never the speed.
        ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
    }
    return true;
}

// Waits until the default handling has ended the drag before asking for the refresh.
void CSpeedCtrl::AfterMouse(wxMouseEvent& event)
{
    if (event.GetEventType() == wxEVT_LEFT_UP)
        ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

// ---------------------------------------------------------------------------------------------
// Spin buttons

bool CNXSpinButtonCtrl::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE))
        return false;
    auto press = [this](wxMouseEvent& event) {
        if (!IsEnabled() || m_pressed)
            return;
        // The sign is both the direction of the step and the mark of the half drawn as pressed; 0
        // means no press.
        m_pressed = UpRect().Contains(event.GetPosition()) ? 1 : -1;
        if (!HasCapture())
            CaptureMouse();
        Refresh(false);
        // The first step comes at once; the timer then waits kFirstRepeatMs, so a short click
        // gives a single step.
        Step();
        m_repeat.StartOnce(kFirstRepeatMs);
    };
    Bind(wxEVT_LEFT_DOWN, press);
    Bind(wxEVT_LEFT_DCLICK, press);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        Release();
        ui::PostUiMessage(ui::HandleOf(GetParent()), WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RELEASED, 0);
        event.Skip();
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        ui::PostUiMessage(ui::HandleOf(GetParent()), WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_RIGHT_CLICK, 0);
        event.Skip();
    });
    // Ends the repeat as a release does, but posts no message to the parent.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
    m_repeat.SetCallback([this] {
        if (!m_pressed)
            return;
        Step();
        // The first firing swaps the single delay for the steady kRepeatMs rhythm; the flag keeps
        // later firings from restarting the timer.
        if (!m_repeating) {
            m_repeating = true;
            m_repeat.StartEvery(kRepeatMs);
        }
    });
    return true;
}

// The top half, or the right half when horizontal. DownRect takes exactly what is left: a height
// of 21 splits into 10 up and 11 down.
wxRect CNXSpinButtonCtrl::UpRect() const
{
    const wxSize size = GetClientSize();
    return m_vertical ? wxRect(0, 0, size.x, size.y / 2) : wxRect(size.x / 2, 0, size.x - size.x / 2, size.y);
}

wxRect CNXSpinButtonCtrl::DownRect() const
{
    const wxSize size = GetClientSize();
    return m_vertical ? wxRect(0, size.y / 2, size.x, size.y - size.y / 2) : wxRect(0, 0, size.x / 2, size.y);
}

// A step callback replaces the message to the parent, so a step is reported by one way or the
// other.
void CNXSpinButtonCtrl::Step()
{
    if (m_onStep) {
        m_onStep(m_pressed);
        return;
    }
    ui::PostUiMessage(ui::HandleOf(GetParent()), WM_CONSOLE_COMMAND, CONSOLE_CMD_SPIN_DELTA, m_pressed);
}

void CNXSpinButtonCtrl::Release()
{
    m_repeat.Stop();
    // Cleared so that the next press begins with the longer sequence again: one step, the first
    // delay, then the repeat.
    m_repeating = false;
    m_pressed = 0;
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
}

void CNXSpinButtonCtrl::Draw(wxDC& dc)
{
    SharpEdges(dc);
    for (int half : {1, -1}) {
        const wxRect r = half > 0 ? UpRect() : DownRect();
        Fill(dc, r, m_pressed == half ? 0x606060 : 0x404040);
        Outline(dc, r, 0x909090);
        // The arrow: a triangle pointing up (or right) for +1, down (or left) for -1.
        const int size = std::max(2, std::min(r.width, r.height) / 3);
        const wxPoint c(r.x + r.width / 2, r.y + r.height / 2);
        wxPoint points[3];
        // The tip lies half a size from the centre and the base as far on the other side. For an
        // up arrow of size 5, the tip is 2 above, the base 2 below and 5 to either side.
        if (m_vertical) {
            const int tip = half > 0 ? -size / 2 : size / 2;
            points[0] = wxPoint(c.x, c.y + tip);
            points[1] = wxPoint(c.x - size, c.y - tip);
            points[2] = wxPoint(c.x + size, c.y - tip);
        } else {
            const int tip = half > 0 ? size / 2 : -size / 2;
            points[0] = wxPoint(c.x + tip, c.y);
            points[1] = wxPoint(c.x - tip, c.y - size);
            points[2] = wxPoint(c.x - tip, c.y + size);
        }
        // Outline left its pen selected, which would put a border on the arrow.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ui::FromColorRef(0xC0C0C0)));
        dc.DrawPolygon(3, points);
    }
}
