/*
 * Turns a device record into the block a move is drawn for, keeps the pad's raster, and appends
 * points to a move table by hand, line, sine hump or arc. The table holds 8-bit pad positions in
 * the high byte of 16-bit words, and the raster is painted alongside it. Lines, sines and recorded
 * points go straight into both. An arc goes the other way round: it is plotted on the raster first
 * and its points are then read back from there, so the raster is working state as well as picture.
 * Appending is bounded by the table's limit, and points stored before it is reached are kept.
 */
#include "console/devices/MovePadShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

MoveBlockResult MakeMoveDeviceBlock(const ShowDeviceRecord& device, MoveDeviceBlock& block)
{
    // Reset first, so a NoPanTilt result leaves the defaults and nothing from an earlier device.
    block = MoveDeviceBlock{};
    const DeviceTemplateRecord& t = device.deviceTemplate;
    const int count = std::min<int>(t.parameterCount, DEVICE_MAX_PARAMETERS);
    // The indices hold the last match and the counters tell whether it was the only one. Two pans
    // therefore give pans == 2 and a refusal, while two pan fines merely leave the block 8-bit.
    int pan = -1, tilt = -1, panFine = -1, tiltFine = -1;
    int pans = 0, tilts = 0, panFines = 0, tiltFines = 0;
    for (int k = 0; k < count; ++k) {
        switch (t.parameters[k].kind) {
        case PARAM_KIND_PAN:
            pan = k;
            ++pans;
            break;
        case PARAM_KIND_TILT:
            tilt = k;
            ++tilts;
            break;
        case PARAM_KIND_PAN_FINE:
            panFine = k;
            ++panFines;
            break;
        case PARAM_KIND_TILT_FINE:
            tiltFine = k;
            ++tiltFines;
            break;
        default:
            break;
        }
    }
    // The counts are tested first: with no pan or tilt the index is still -1, and the short
    // circuit keeps it from reaching addresses[].
    if (pans != 1 || tilts != 1 || device.universe > 1 || device.addresses[pan] > 511 || device.addresses[tilt] > 511) {
        return MoveBlockResult::NoPanTilt;
    }
    block.channel = device.channel;
    block.flags = MOVE_MODE_SINGLE;
    // The fine outputs lie right behind the coarse ones; a 16-bit pair at address 511 cannot exist.
    if (panFines == 1 && tiltFines == 1 && device.addresses[pan] < 511 && device.addresses[tilt] < 511) {
        // Both fine channels are needed. With only one, the flag stays off and both fine home
        // values stay 0.
        block.flags |= MOVE_FLAG_16BIT;
        block.panFineHome = t.parameters[panFine].homeValue;
        block.tiltFineHome = t.parameters[tiltFine].homeValue;
    }
    block.panHome = t.parameters[pan].homeValue;
    block.tiltHome = t.parameters[tilt].homeValue;
    block.panUniverse = device.universe;
    block.tiltUniverse = device.universe;
    block.panAddress = device.addresses[pan];
    block.tiltAddress = device.addresses[tilt];
    return MoveBlockResult::Ok;
}

void MovePadRaster::Clear()
{
    m_pixels.fill(kBlack);
}

void MovePadRaster::DrawBackground(uint8_t homeX, uint8_t homeY)
{
    Clear();
    // The grid runs to 256 inclusive, one past the last pad position; that closing line falls in
    // the margin, at raster column and row 264.
    for (int g = 0; g <= 256; g += 8) {
        for (int i = 0; i <= 256; ++i) {
            Set(g, i, kGrid);
            Set(i, g, kGrid);
        }
    }
    // Set after the grid, which would otherwise overwrite a home pixel lying on a grid line.
    Set(homeX, homeY, kHome);
}

void MovePadRaster::Set(int padX, int padY, uint32_t colour)
{
    // The margin makes pad coordinates -8..263 valid. Anything beyond is dropped silently, so the
    // plotting code can run past the edge without clipping for itself.
    const int x = padX + kMargin, y = padY + kMargin;
    if (x >= 0 && x < kSize && y >= 0 && y < kSize) {
        m_pixels[static_cast<size_t>(y) * kSize + x] = colour;
    }
}

uint32_t MovePadRaster::Get(int padX, int padY) const
{
    const int x = padX + kMargin, y = padY + kMargin;
    if (x >= 0 && x < kSize && y >= 0 && y < kSize) {
        return m_pixels[static_cast<size_t>(y) * kSize + x];
    }
    return kBlack;
}

void ResetMove(MoveTableRecord& move, const MoveDeviceBlock& block)
{
    // Also zeroes pointCount, which makes the move empty.
    std::memset(&move, 0, sizeof move);
    move.channel = block.channel;
    move.flags = static_cast<uint32_t>(block.flags);
    move.panUniverse = block.panUniverse;
    move.panAddress = block.panAddress;
    move.tiltUniverse = block.tiltUniverse;
    move.tiltAddress = block.tiltAddress;
}

// Array indices and loop ends for the move's points come from here rather than from pointCount
// itself, so a bad count cannot lead outside pan[] and tilt[].
int32_t BoundedPointCount(const MoveTableRecord& move)
{
    return std::clamp<int32_t>(move.pointCount, 0, MOVE_TABLE_MAX_POINTS);
}

bool AddRecordedPoint(MoveTableRecord& move, MovePadRaster& raster, int x, int y)
{
    const int32_t n = BoundedPointCount(move);
    if (n >= MOVE_TABLE_MAX_POINTS) {
        // Writes the bounded count back, so a count above the limit is repaired even though no
        // point is added.
        move.pointCount = n;
        return false;
    }
    // A point off the pad is pulled to the edge, unlike in the shapes, which leave it out: x = 300
    // becomes 255 and is stored as 65280.
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 255);
    move.pan[n] = static_cast<uint16_t>(x << 8);
    move.tilt[n] = static_cast<uint16_t>(y << 8);
    move.pointCount = n + 1;
    raster.Set(x, y, MovePadRaster::kPoint);
    return true;
}

void DrawMovePoints(const MoveTableRecord& move, MovePadRaster& raster)
{
    const int32_t n = BoundedPointCount(move);
    for (int32_t i = 0; i < n; ++i) {
        // The shift drops the low byte, so positions that differ only there land on the same
        // pixel.
        raster.Set(move.pan[i] >> 8, move.tilt[i] >> 8, MovePadRaster::kPoint);
    }
}

void ReverseMovePoints(MoveTableRecord& move)
{
    const int32_t n = BoundedPointCount(move);
    // Both arrays are turned over the same n, which keeps each pan with its tilt.
    std::reverse(move.pan, move.pan + n);
    std::reverse(move.tilt, move.tilt + n);
}

namespace {

// One point of a line or curve: stored when on the pad, drawn in any case; false at the limit.
bool AppendShapePoint(MoveTableRecord& move, MovePadRaster& raster, int x, int y)
{
    const int32_t n = BoundedPointCount(move);
    if (n >= MOVE_TABLE_MAX_POINTS) {
        move.pointCount = n;
        return false;
    }
    // A point off the pad takes no place in the table, but it is still drawn below and may show in
    // the margin.
    if (x >= 0 && x <= 255 && y >= 0 && y <= 255) {
        move.pan[n] = static_cast<uint16_t>(x << 8);
        move.tilt[n] = static_cast<uint16_t>(y << 8);
        move.pointCount = n + 1;
    }
    raster.Set(x, y, MovePadRaster::kPoint);
    return true;
}

int RoundHalfAway(double v)
{
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(v));
}

struct Ellipse {
    double cx, cy, a, b;
};

Ellipse EllipseOf(const PadFigureBox& box)
{
    // Dividing by 2.0 keeps the half pixel of an odd width: left 10 and right 21 give centre 15.5
    // and half-axis 5.5.
    return {(box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, (box.right - box.left) / 2.0,
            (box.bottom - box.top) / 2.0};
}

// The ellipse's angle of a point (screen coordinates: growing angles turn clockwise), 0..2 pi.
double AngleOf(const Ellipse& e, int x, int y)
{
    // Scaling by the half-axes turns the ellipse into a unit circle, so the angle matches the
    // parameter PlotArc uses. Both half-axes must be non-zero. Right is 0, bottom pi/2, left pi
    // and top 3 pi/2.
    double t = std::atan2((y - e.cy) / e.b, (x - e.cx) / e.a);
    if (t < 0) {
        t += 2 * std::numbers::pi;
    }
    return t;
}

// Plots the ellipse from angle t0 over span (clockwise), densely enough to leave no gap.
void PlotArc(MovePadRaster& raster, const Ellipse& e, double t0, double span, uint32_t colour)
{
    // Four steps per pixel of the longer half-axis: a full circle of radius 10 takes ceil(251.3) =
    // 252 steps. The minimum of 8 covers very short spans.
    const int steps = std::max(8, static_cast<int>(std::ceil(span * std::max(e.a, e.b) * 4)));
    for (int i = 0; i <= steps; ++i) {
        const double t = t0 + span * i / steps;
        raster.Set(RoundHalfAway(e.cx + e.a * std::cos(t)), RoundHalfAway(e.cy + e.b * std::sin(t)), colour);
    }
}

// The order is clockwise on screen, and GenerateArc relies on it when it steps with (q + 1) % 4.
enum Quadrant { TopLeft, TopRight, BottomRight, BottomLeft };

bool GenerateArc(MoveTableRecord& move, MovePadRaster& raster, const PadFigureBox& box, int sx, int sy, int ex, int ey)
{
    // An empty box has a zero or negative half-axis, which AngleOf cannot divide by.
    if (box.right <= box.left || box.bottom <= box.top) {
        return false;
    }
    const Ellipse e = EllipseOf(box);
    const double t0 = AngleOf(e, sx, sy);
    double span = AngleOf(e, ex, ey) - t0;
    // Keeps the sweep clockwise across angle 0: from the top (3 pi/2) to the right (0) gives -3
    // pi/2, which becomes pi/2. Equal angles become a full turn.
    if (span <= 0) {
        span += 2 * std::numbers::pi;
    }
    PlotArc(raster, e, t0, span, MovePadRaster::kPoint);

    // The quadrants split at the figure's centre column and row; the split row belongs to the top.
    const int splitX = static_cast<int>(std::floor(e.cx));
    // Floor rather than a cast, so that a negative centre is rounded the same way as a positive
    // one: -1.5 gives -2.
    const int splitY = static_cast<int>(std::floor(e.cy));
    auto quadrantOf = [&](int x, int y) {
        const bool right = x >= splitX, top = y <= splitY;
        return top ? (right ? TopRight : TopLeft) : (right ? BottomRight : BottomLeft);
    };
    // Column ranges in path order.
    auto firstColumn = [&](int q) {
        switch (q) {
        case TopLeft:
            return box.left;
        case TopRight:
            return splitX;
        case BottomRight:
            return box.right;
        default:
            return splitX - 1;
        }
    };
    // Together with firstColumn this puts the centre column in the right-hand quadrants only, so a
    // full pass visits each column once above the split and once below it.
    auto lastColumn = [&](int q) {
        switch (q) {
        case TopLeft:
            return splitX - 1;
        case TopRight:
            return box.right;
        case BottomRight:
            return splitX;
        default:
            return box.left;
        }
    };
    auto direction = [](int q) { return q == TopLeft || q == TopRight ? 1 : -1; };
    // One column: the first pixel of the point colour met, scanned as the quadrant wants.
    auto columnPoint = [&](int q, int x) -> bool {
        // Rows -8 to 263, the raster's full height in pad coordinates.
        const int top = -MovePadRaster::kMargin, bottom = MovePadRaster::kSize - MovePadRaster::kMargin - 1;
        int y = -1;
        // TopLeft scans upward from the split row and TopRight downward from the top edge, so each
        // takes the pixel the clockwise path reaches first in that column. The lower quadrants
        // share a downward scan from just below the split row.
        if (q == TopLeft) {
            for (int r = splitY; r >= top; --r) {
                if (raster.Get(x, r) == MovePadRaster::kPoint) {
                    y = r;
                    break;
                }
            }
        } else if (q == TopRight) {
            for (int r = top; r <= splitY; ++r) {
                if (raster.Get(x, r) == MovePadRaster::kPoint) {
                    y = r;
                    break;
                }
            }
        } else {
            for (int r = splitY + 1; r <= bottom; ++r) {
                if (raster.Get(x, r) == MovePadRaster::kPoint) {
                    y = r;
                    break;
                }
            }
        }
        // A column with no pixel, or with its pixel in the margin, is skipped and the walk goes
        // on; false is kept for the full table.
        if (y < 0 || x < 0 || x > 255 || y > 255) {
            return true;
        }
        const int32_t n = BoundedPointCount(move);
        if (n >= MOVE_TABLE_MAX_POINTS) {
            move.pointCount = n;
            return false;
        }
        move.pan[n] = static_cast<uint16_t>(x << 8);
        move.tilt[n] = static_cast<uint16_t>(y << 8);
        move.pointCount = n + 1;
        return true;
    };
    auto run = [&](int q, int from, int to) {
        const int d = direction(q);
        // A range that is already past its end does nothing and succeeds. A box from 10 to 11 has
        // its split at 10, so TopLeft runs from 10 to 9 and adds no point.
        for (int x = from; d > 0 ? x <= to : x >= to; x += d) {
            if (!columnPoint(q, x)) {
                return false;
            }
        }
        return true;
    };

    const int qs = quadrantOf(sx, sy), qe = quadrantOf(ex, ey);
    const int d = direction(qs);
    // An end ahead of the start in the same quadrant: a short arc within it.
    if (qs == qe && span < std::numbers::pi && (d > 0 ? ex >= sx : ex <= sx)) {
        return run(qs, sx, ex);
    }
    if (!run(qs, sx, lastColumn(qs))) {
        return false;
    }
    // Takes the quadrants between start and end whole. From TopRight to BottomLeft that is just
    // BottomRight. When start and end share a quadrant and the arc goes round, the other three are
    // run, and the last call comes back to the shared one.
    for (int q = (qs + 1) % 4; q != qe; q = (q + 1) % 4) {
        if (!run(q, firstColumn(q), lastColumn(q))) {
            return false;
        }
    }
    return run(qe, firstColumn(qe), ex);
}

}  // namespace

bool GenerateLine(MoveTableRecord& move, MovePadRaster& raster, int x1, int y1, int x2, int y2)
{
    // A vertical line has no slope to divide by, so it steps over rows. Identical end points add
    // nothing and succeed.
    if (x1 == x2) {
        const int d = y2 > y1 ? 1 : -1;
        for (int y = y1; y != y2; y += d) {
            if (!AppendShapePoint(move, raster, x1, y)) {
                return false;
            }
        }
        return true;
    }
    const double slope = static_cast<double>(y2 - y1) / (x2 - x1);
    const double intercept = y1 - x1 * slope;
    const int d = x2 > x1 ? 1 : -1;
    // One point per column, with the end point left out, so a line that continues from there does
    // not store it twice. From (0, 0) to (2, 10) the points are (0, 0) and (1, 5).
    for (int x = x1; x != x2; x += d) {
        if (!AppendShapePoint(move, raster, x, RoundHalfAway(x * slope + intercept))) {
            return false;
        }
    }
    return true;
}

bool GenerateSine(MoveTableRecord& move, MovePadRaster& raster, int xa, int ya, int xb, int yb)
{
    // Equal columns would make the width zero and the step a division by zero.
    if (xa == xb || ya == yb) {
        return true;
    }
    const int width = std::abs(xb - xa);
    const double step = std::numbers::pi / width;
    const int d = xb > xa ? 1 : -1;
    for (int i = 0; i < width; ++i) {
        // Half a sine wave: it leaves ya, reaches yb midway and returns towards ya. From (0, 100)
        // to (4, 60) the rows are 100, 72, 60, 72, and column 4 is left out. Drawn leftwards, the
        // phase runs down from pi, so it still grows with x.
        const double phase = d > 0 ? i * step : std::numbers::pi - i * step;
        const int y = RoundHalfAway(ya + std::sin(phase) * (yb - ya));
        if (!AppendShapePoint(move, raster, xa + d * i, y)) {
            return false;
        }
    }
    return true;
}

PadFigureBox CircleBox(int cx, int cy, int px, int py)
{
    // Centre (100, 100) through (103, 104) gives radius 5 and the box 95..105. A radius that
    // rounds to 0 gives an empty box, which DrawFigure and GenerateArc refuse.
    const int r = RoundHalfAway(std::hypot(px - cx, py - cy));
    return {cx - r, cy - r, cx + r, cy + r};
}

bool DrawFigure(MovePadRaster& raster, const PadFigureBox& box)
{
    if (box.right <= box.left || box.bottom <= box.top) {
        return false;
    }
    PlotArc(raster, EllipseOf(box), 0, 2 * std::numbers::pi, MovePadRaster::kFigure);
    return true;
}

bool OnFigure(const MovePadRaster& raster, int x, int y)
{
    // Compares the exact colour, so a figure pixel that has since been painted over with a point
    // no longer counts as a hit.
    return raster.Get(x, y) == MovePadRaster::kFigure;
}

bool GenerateCircleArc(MoveTableRecord& move, MovePadRaster& raster, const PadFigureBox& box, int sx, int sy, int ex,
                       int ey)
{
    return GenerateArc(move, raster, box, sx, sy, ex, ey);
}

bool GenerateEllipseArc(MoveTableRecord& move, MovePadRaster& raster, const PadFigureBox& box, int sx, int sy, int ex,
                        int ey)
{
    return GenerateArc(move, raster, box, sx, sy, ex, ey);
}
