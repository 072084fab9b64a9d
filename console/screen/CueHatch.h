#pragma once
// The paused states' hatches of the cue list and its header, as 8 x 8 stipples: every pixel of a
// hatch line has the hatch's own colour (the toolkit's hatch styles smooth their lines), and the
// gaps keep the fill under them.
#include "ui/DrawingObjects.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>

#include <cstdint>

// forward: "\\" lines (the paused BACK), else "/" lines (the paused GO); colours COLORREF.
inline wxBrush MakeCueHatch(uint32_t line, uint32_t under, bool forward)
{
    wxImage image(8, 8);
    const wxColour ink = ui::FromColorRef(line);
    const wxColour back = ui::FromColorRef(under);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = forward ? x == y : x == 7 - y;
            const wxColour& c = on ? ink : back;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    return wxBrush(wxBitmap(image, 24));
}
