#pragma once
// Views that compose their pictures as RGB rows in memory (3 bytes a pixel, rows packed) and then
// hand them to the screen as a bitmap: the one copy into the bitmap's own pixel layout.
#include <wx/bitmap.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ui {

// Copies a width x height picture of RGB rows into the bitmap's top left corner, clipped to the
// bitmap. False when the bitmap's pixels cannot be reached (not a 24-bit bitmap); nothing is
// copied then. Allocates nothing.
inline bool CopyRgbRowsToBitmap(wxBitmap& bitmap, const uint8_t* rgb, int width, int height)
{
    if (rgb == nullptr || width <= 0 || height <= 0)
        return bitmap.IsOk();
    wxNativePixelData data(bitmap);
    if (!data)
        return false;
    const int columns = std::min(width, data.GetWidth());
    const int rows = std::min(height, data.GetHeight());
    wxNativePixelData::Iterator line(data);
    using Format = wxNativePixelFormat;
    // Where the bitmap keeps its pixels as packed RGB too, each row is one block copy.
    constexpr bool packedRgb = Format::SizePixel == 3 && sizeof(Format::ChannelType) == 1 && Format::RED == 0 &&
                               Format::GREEN == 1 && Format::BLUE == 2;
    for (int y = 0; y < rows; ++y, line.OffsetY(data, 1)) {
        const uint8_t* from = rgb + std::size_t(y) * width * 3;
        if constexpr (packedRgb) {
            std::memcpy(line.m_ptr, from, std::size_t(columns) * 3);
            continue;
        }
        wxNativePixelData::Iterator p = line;
        for (int x = 0; x < columns; ++x, ++p, from += 3) {
            p.Red() = from[0];
            p.Green() = from[1];
            p.Blue() = from[2];
        }
    }
    return true;
}

}  // namespace ui
