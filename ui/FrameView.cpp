/*
 * Turns posts from worker threads into painted frames on the UI thread. Post queues a Deliver,
 * which finds the view by its handle and calls RenderFrame; that lets the view take its state,
 * paints the back buffer and asks for a repaint, and Draw copies the buffer. PixelFrameView paints
 * through an RGB image it keeps between frames, so a subclass may paint just what changed.
 */
#include "ui/FrameView.h"

#include "ui/UiThread.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <cstring>

namespace ui {

void FrameSignal::Post()
{
    if (m_pending.exchange(true, std::memory_order_acq_rel))
        return;  // one is already waiting: it will show this state too
    // Counted before queueing, so that Deliver cannot subtract first and show -1.
    m_inFlight.fetch_add(1, std::memory_order_acq_rel);
    RunOnUiThread([self = shared_from_this()]() { self->Deliver(); });
}

void FrameSignal::Deliver()
{
    // Lowered before m_pending is cleared: a Post that finds the flag clear then counts from 0 to
    // 1, not from 1 to 2.
    m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    // Cleared before the state is read: a post made while this frame paints queues the next one,
    // so the last state always reaches the screen.
    m_pending.store(false, std::memory_order_release);
    if (auto* view = dynamic_cast<CoalescingView*>(WindowFromHandle(m_view)))
        view->RenderFrame();
    m_delivered.fetch_add(1, std::memory_order_acq_rel);
}

bool CoalescingView::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    UI_ASSERT_THREAD();
    if (!OwnerDrawWindow::Create(parent, id, pos, size, style))
        return false;
    // The signal needs the window's handle, so Signal() is null until Create has succeeded.
    m_signal = std::make_shared<FrameSignal>(HandleOf(this));
    return true;
}

void CoalescingView::RenderFrame()
{
    UI_ASSERT_THREAD();
    OnFrameReady();
    wxSize size = GetClientSize();
    if (!m_back.IsOk() || m_back.GetSize() != size)
        m_back = wxBitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    PaintBackBuffer(m_back);
    Refresh(false);
}

void CoalescingView::PaintBackBuffer(wxBitmap& back)
{
    wxMemoryDC dc(back);
    DrawFrame(dc);
    dc.SelectObject(wxNullBitmap);
}

void CoalescingView::DrawFrame(wxDC&)
{
}

void CoalescingView::Draw(wxDC& dc)
{
    if (!m_back.IsOk())
        RenderFrame();
    dc.DrawBitmap(m_back, 0, 0);
}

void PixelFrame::Resize(int width, int height)
{
    // An unchanged size keeps the pixels, which partial painting relies on; a new size starts
    // black.
    if (m_image.IsOk() && m_image.GetWidth() == width && m_image.GetHeight() == height)
        return;
    m_image.Create(std::max(width, 1), std::max(height, 1), true);
}

void PixelFrame::FillRect(const wxRect& rect, const wxColour& colour)
{
    wxRect r = rect.Intersect(wxRect(0, 0, Width(), Height()));
    if (r.IsEmpty())
        return;
    // The top row is written pixel by pixel and then copied to the rows below.
    uint8_t* first = Row(r.y) + r.x * 3;
    for (int x = 0; x < r.width; ++x) {
        first[x * 3] = colour.Red();
        first[x * 3 + 1] = colour.Green();
        first[x * 3 + 2] = colour.Blue();
    }
    for (int y = r.y + 1; y < r.GetBottom() + 1; ++y)
        std::memcpy(Row(y) + r.x * 3, first, std::size_t(r.width) * 3);
}

void PixelFrame::FrameRect(const wxRect& rect, const wxColour& colour)
{
    FillRect(wxRect(rect.x, rect.y, rect.width, 1), colour);
    FillRect(wxRect(rect.x, rect.GetBottom(), rect.width, 1), colour);
    FillRect(wxRect(rect.x, rect.y, 1, rect.height), colour);
    FillRect(wxRect(rect.GetRight(), rect.y, 1, rect.height), colour);
}

void PixelFrameView::PaintBackBuffer(wxBitmap& back)
{
    m_frame.Resize(back.GetWidth(), back.GetHeight());
    ComposeFrame(m_frame);
    back = wxBitmap(m_frame.Image(), 24);
}

}  // namespace ui
