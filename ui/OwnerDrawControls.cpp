/*
 * Builds a scrolling view, a mouse drag tracker, a push button and a progress bar on the
 * owner-draw pattern: setters change the state and ask for a repaint, and Draw reads that state
 * later. The button is driven by the tracker, which captures the mouse at a press and reports
 * start, moves and end through handlers. A press becomes a wxEVT_BUTTON only when it ends inside
 * the button without being cancelled.
 */
#include "ui/OwnerDrawControls.h"

#include "ui/UiThread.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <wx/settings.h>

namespace ui {

bool ScrolledOwnerDrawView::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    UI_ASSERT_THREAD();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxScrolled<wxWindow>::Create(parent, id, pos, size, style | wxHSCROLL | wxVSCROLL))
        return false;
    Bind(wxEVT_PAINT, &ScrolledOwnerDrawView::HandlePaint, this);
    return true;
}

// The steps are the pixels scrolled per unit in each direction, and size is the full extent of the
// drawing, not of the window.
void ScrolledOwnerDrawView::SetViewSize(const wxSize& size, int stepX, int stepY)
{
    UI_ASSERT_THREAD();
    SetScrollRate(stepX, stepY);
    SetVirtualSize(size);
}

void ScrolledOwnerDrawView::HandlePaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the DC origin by the scroll position, so Draw works in coordinates of the whole view.
    DoPrepareDC(dc);
    Draw(dc);
}

// The handlers bound here capture this, so the tracker must keep its address and live as long as
// the window can send mouse events. The window must not be null.
void DragTracker::Attach(wxWindow* window, Handlers handlers)
{
    UI_ASSERT_THREAD();
    m_window = window;
    m_handlers = std::move(handlers);
    window->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        // A start handler may refuse the press by returning false, and then no capture is taken.
        // Without one, each press begins a drag.
        if (m_dragging || (m_handlers.start && !m_handlers.start(event.GetPosition())))
            return;
        m_dragging = true;
        m_window->CaptureMouse();
    });
    window->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        if (m_dragging && m_handlers.move)
            m_handlers.move(event.GetPosition());
    });
    window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        if (m_dragging)
            Finish(event.GetPosition(), false);
    });
    // wxWidgets expects a window that captures the mouse to handle this event. It carries no
    // position, so the pointer is asked for its own.
    window->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (m_dragging) {
            m_dragging = false;  // the capture is already gone: nothing to release
            if (m_handlers.end)
                m_handlers.end(m_window->ScreenToClient(wxGetMousePosition()), true);
        }
    });
}

// The drag is marked over and the mouse released before the end handler runs, since that handler
// can run arbitrary code, such as a button's click opening a dialog.
void DragTracker::Finish(const wxPoint& at, bool cancelled)
{
    m_dragging = false;
    if (m_window->HasCapture())
        m_window->ReleaseMouse();
    if (m_handlers.end)
        m_handlers.end(at, cancelled);
}

bool OwnerDrawButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE))
        return false;
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        m_hover = true;
        Refresh(false);
        event.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        m_hover = false;
        Refresh(false);
        event.Skip();
    });
    // The repaint asked for here happens after the tracker has set its dragging flag, so State
    // already reports the button as pressed.
    m_press.Attach(this, {[this](const wxPoint&) {
                              Refresh(false);
                              return IsEnabled();
                          },
                          [this](const wxPoint& at) {
                              // With the mouse captured, moves outside the button arrive too.
                              // Hover follows the pointer, so the button springs up when it leaves
                              // and goes down again when it returns.
                              bool inside = GetClientRect().Contains(at);
                              if (inside != m_hover) {
                                  m_hover = inside;
                                  Refresh(false);
                              }
                          },
                          [this](const wxPoint& at, bool cancelled) {
                              Refresh(false);
                              if (!cancelled && GetClientRect().Contains(at))
                                  Click();
                          }});
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Other keys, and space with a modifier, are skipped so that the toolkit can still use
        // them, for example to move the focus.
        if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers() && IsEnabled())
            Click();
        else
            event.Skip();
    });
    return true;
}

void OwnerDrawButton::SetBitmap(const wxBitmap& bitmap)
{
    UI_ASSERT_THREAD();
    m_bitmap = bitmap;
    Refresh(false);
}

unsigned OwnerDrawButton::State() const
{
    // Only the button's own state: a window behind a modal dialog keeps its buttons' faces and labels.
    if (!IsThisEnabled())
        return BUTTON_DISABLED;
    unsigned state = m_hover ? BUTTON_HOVER : BUTTON_NORMAL;
    // The pressed flag comes on top of the hover flag, so a drawing function has to test for
    // pressed first, as DrawButton does.
    if (m_press.Dragging() && m_hover)
        state |= BUTTON_PRESSED;
    return state;
}

bool OwnerDrawButton::Enable(bool enable)
{
    UI_ASSERT_THREAD();
    bool changed = OwnerDrawWindow::Enable(enable);
    Refresh(false);
    return changed;
}

void OwnerDrawButton::Draw(wxDC& dc)
{
    DrawButton(dc, State());
}

void OwnerDrawButton::DrawButton(wxDC& dc, unsigned state)
{
    wxSize size = GetClientSize();
    wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // ChangeLightness takes 100 as unchanged: 80 darkens the face and 110 lightens it.
    if (state & BUTTON_PRESSED)
        face = face.ChangeLightness(80);
    else if (state & BUTTON_HOVER)
        face = face.ChangeLightness(110);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The content of a pressed button moves one pixel right and down: a 24-pixel bitmap in a width
    // of 80 goes from x 28 to 29.
    int offset = (state & BUTTON_PRESSED) ? 1 : 0;
    if (m_bitmap.IsOk()) {
        wxBitmap shown = (state & BUTTON_DISABLED) ? m_bitmap.ConvertToDisabled() : m_bitmap;
        dc.DrawBitmap(shown, (size.x - shown.GetWidth()) / 2 + offset, (size.y - shown.GetHeight()) / 2 + offset, true);
        return;
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(
        wxSystemSettings::GetColour((state & BUTTON_DISABLED) ? wxSYS_COLOUR_GRAYTEXT : wxSYS_COLOUR_BTNTEXT));
    wxSize text = dc.GetTextExtent(GetLabel());
    dc.DrawText(GetLabel(), (size.x - text.x) / 2 + offset, (size.y - text.y) / 2 + offset);
}

// The event is handled before this returns, and as a command event it travels up to the parents
// when the button itself does not handle it.
void OwnerDrawButton::Click()
{
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

bool ProgressBar::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool vertical)
{
    m_vertical = vertical;
    return OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE);
}

void ProgressBar::SetRange(int range)
{
    UI_ASSERT_THREAD();
    // Together with SetValue this keeps 0 <= m_value <= m_range; a negative range would also give
    // std::clamp bounds in the wrong order.
    m_range = std::max(range, 0);
    m_value = std::min(m_value, m_range);
    Refresh(false);
}

void ProgressBar::SetValue(int value)
{
    UI_ASSERT_THREAD();
    m_value = std::clamp(value, 0, m_range);
    Refresh(false);
}

void ProgressBar::Draw(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // Besides an empty bar, this catches a zero range before the division and a window with no
    // room inside its one-pixel border.
    if (m_range <= 0 || m_value <= 0 || size.x <= 2 || size.y <= 2)
        return;
    const wxRect inside(1, 1, size.x - 2, size.y - 2);
    wxRect filled = inside;
    if (m_vertical) {
        // The product is taken in 64 bits, as a large value times the pixel height can overflow an
        // int. For 98 pixels at 30 of 120 it gives 24, rounded down.
        filled.height = int(int64_t(inside.height) * m_value / m_range);
        // A vertical bar grows upwards from the bottom: in that example the last inner row is 98,
        // so the fill starts at 75 and covers 75 to 98.
        filled.y = inside.GetBottom() + 1 - filled.height;
    } else {
        filled.width = int(int64_t(inside.width) * m_value / m_range);
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    dc.DrawRectangle(filled);
}

}  // namespace ui
