/*
 * Routes painting of owner-drawn windows, on screen or into a bitmap, to their single Draw
 * function, and guards timer starts and stops with a UI thread check.
 */
#include "ui/OwnerDraw.h"

#include "ui/UiThread.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

namespace ui {

bool OwnerDrawWindow::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    UI_ASSERT_THREAD();
    // wxAutoBufferedPaintDC requires this style; the background is then not erased, so Draw has to
    // cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, style))
        return false;
    Bind(wxEVT_PAINT, &OwnerDrawWindow::HandlePaint, this);
    return true;
}

void OwnerDrawWindow::HandlePaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

wxBitmap RenderToBitmap(OwnerDrawWindow& window)
{
    wxSize size = window.GetClientSize();
    // A bitmap cannot have a zero side, so an empty window still yields one pixel.
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    window.Draw(dc);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace ui

namespace ui {

bool CallbackTimer::Start(int ms, bool oneShot)
{
    UI_ASSERT_THREAD_NAMED("CallbackTimer::Start");
    return wxTimer::Start(ms, oneShot);
}

void CallbackTimer::Stop()
{
    UI_ASSERT_THREAD_NAMED("CallbackTimer::Stop");
    wxTimer::Stop();
}

}  // namespace ui
