/*
 * Refits a dialog frame to its window's current client area before it is painted, so a resize
 * leaves no stale rectangles, then hands over to PaintDialogFrame.
 */
#include "console/screen/RepaintDialogFrame.h"

#include <wx/window.h>

namespace {

// {0, 0, 100, 50} inset by 2 gives {2, 2, 98, 48}.
FrameRect Inset(const FrameRect& r, int by)
{
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

}  // namespace

void RepaintDialogFrame(DialogFrame* frame, wxDC& dc)
{
    if (frame == nullptr || frame->window == nullptr || frame->thickness < 1 || frame->thickness > 4)
        return;
    const wxSize size = frame->window->GetClientSize();
    frame->client = {0, 0, size.x, size.y};
    frame->inset1 = Inset(frame->client, 1);
    frame->inset2 = Inset(frame->client, 2);
    frame->inset3 = Inset(frame->client, 3);
    PaintDialogFrame(frame, dc);
}
