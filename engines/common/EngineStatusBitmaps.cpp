/*
 * Rasterises a square status picture in memory: each pixel centre is tested against a disc, then
 * against the two strokes of a tick or cross, and takes one flat colour without edge blending. All
 * geometry scales with the side, and nothing is kept between calls.
 */
#include "engines/common/EngineStatusBitmaps.h"

#include <cmath>

namespace {

// Distance from point p to the segment a-b, in pixels.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    // Projects p onto the line, 0 at a and 1 at b; the ends must differ, or this divides by zero.
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    // Clamping to the ends gives the strokes round caps.
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

EngineStatusBitmap DrawEngineStatusBitmap(int side, bool ok)
{
    EngineStatusBitmap bitmap;
    // The empty bitmap fails IsValid(), which makes RLYB_Initialize return 0.
    if (side <= 0)
        return bitmap;
    bitmap.side = side;
    bitmap.rgb.assign(static_cast<std::size_t>(side) * side * 3, 0);  // the dialogs' black background
    const double c = side / 2.0, radius = side * 0.45, stroke = side * 0.07;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Pixels outside the disc keep the zero fill.
            if (std::hypot(px - c, py - c) > radius)
                continue;
            double mark;
            if (ok)
                mark = std::fmin(DistanceToSegment(px, py, side * 0.28, side * 0.52, side * 0.44, side * 0.68),
                                 DistanceToSegment(px, py, side * 0.44, side * 0.68, side * 0.74, side * 0.34));
            else
                mark = std::fmin(DistanceToSegment(px, py, side * 0.32, side * 0.32, side * 0.68, side * 0.68),
                                 DistanceToSegment(px, py, side * 0.68, side * 0.32, side * 0.32, side * 0.68));
            uint8_t* p = &bitmap.rgb[(static_cast<std::size_t>(y) * side + x) * 3];
            // The stroke value is a half width: side 128 gives 8.96, so lines about 18 pixels
            // wide.
            if (mark <= stroke) {
                p[0] = p[1] = p[2] = 0xF0;
            } else if (ok) {
                p[0] = 0x20;
                p[1] = 0xA0;
                p[2] = 0x30;
            } else {
                p[0] = 0xC0;
                p[1] = 0x20;
                p[2] = 0x20;
            }
        }
    }
    return bitmap;
}
