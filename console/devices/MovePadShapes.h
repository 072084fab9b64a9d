#pragma once
// The pan/tilt pad's drawing model, free of any toolkit: a 272 x 272 raster of our own (the pad's
// 256 x 256 image with an 8-pixel margin), the device a move is drawn for, and the shapes that
// append points to a working move. Pad coordinates run 0..255, x pan and y tilt (y grows down);
// a point is stored as (x << 8, y << 8). The window (the move editor's pad) shows the raster and
// feeds clicks here; hit tests and the hover indicator read the raster, so what is shown is
// what is tested.
#include "console/records/DeviceRecords.h"

#include <array>
#include <cstdint>

// The device a move is drawn for, as the channel editor hands it to the move editor.
struct MoveDeviceBlock {
    int32_t channel = 0;               // console channel 1..512
    int32_t flags = MOVE_MODE_SINGLE;  // MOVE_MODE_SINGLE, with MOVE_FLAG_16BIT when pan and tilt have fine channels
    uint8_t panHome = 0;
    uint8_t panFineHome = 0;
    uint8_t tiltHome = 0;
    uint8_t tiltFineHome = 0;
    uint16_t panUniverse = 0;
    uint16_t panAddress = 0;
    uint16_t tiltUniverse = 0;
    uint16_t tiltAddress = 0;
};

enum class MoveBlockResult {
    Ok,
    NoPanTilt,  // not exactly one Pan and one Tilt: "\nPan - Tilt introuvables sur ce Device."
};

// Fills block from the device on a channel: exactly one Pan (48) and one Tilt (50) are needed;
// the 16-bit flag when there is exactly one Pan Fine (49) and one Tilt Fine (51). A damaged record
// (parameter count above 64, universe above 1, address above 511) reads as far as it is sound and
// gives NoPanTilt when Pan or Tilt lies outside it.
MoveBlockResult MakeMoveDeviceBlock(const ShowDeviceRecord& device, MoveDeviceBlock& block);

// The pad's picture: pixel (x, y) of the raster is pad point (x - 8, y - 8).
class MovePadRaster {
public:
    static constexpr int kSize = 272;
    static constexpr int kMargin = 8;
    // 0xRRGGBB
    static constexpr uint32_t kBlack = 0x000000;
    static constexpr uint32_t kGrid = 0x202020;
    static constexpr uint32_t kHome = 0xFFFFFF;
    static constexpr uint32_t kPoint = 0x00FF50;
    static constexpr uint32_t kFigure = 0x808000;

    MovePadRaster() { Clear(); }
    // Black, then the grid every 8 pad pixels (0..256) and the home pixel.
    void Clear();
    void DrawBackground(uint8_t homeX, uint8_t homeY);
    // Pad coordinates; off the raster nothing is drawn or read (Get gives kBlack).
    void Set(int padX, int padY, uint32_t colour);
    uint32_t Get(int padX, int padY) const;
    const uint32_t* Pixels() const { return m_pixels.data(); }

private:
    std::array<uint32_t, kSize * kSize> m_pixels{};
};

// Zeroes move and takes the block's channel, flags and universe/address words.
void ResetMove(MoveTableRecord& move, const MoveDeviceBlock& block);
// pointCount read bounded: a damaged count (below 0, above 2,048) reads as 0 or 2,048.
int32_t BoundedPointCount(const MoveTableRecord& move);
// Appends (x, y) (pad coordinates 0..255) and draws it: false when the move holds 2,048 points.
bool AddRecordedPoint(MoveTableRecord& move, MovePadRaster& raster, int x, int y);
// Draws every point of move in the point colour.
void DrawMovePoints(const MoveTableRecord& move, MovePadRaster& raster);
// Puts the first pointCount points in reverse order.
void ReverseMovePoints(MoveTableRecord& move);

// The shapes: each appends its points (those within 0..255; all are drawn), and returns false
// when the 2,048-point limit stopped it (what was added stays).
bool GenerateLine(MoveTableRecord& move, MovePadRaster& raster, int x1, int y1, int x2, int y2);
bool GenerateSine(MoveTableRecord& move, MovePadRaster& raster, int xa, int ya, int xb, int yb);

// The figure of a circle or an ellipse: the box (pad coordinates, inclusive) whose ellipse is
// drawn in the figure colour. A circle of centre c through p has radius |p - c| rounded.
struct PadFigureBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
PadFigureBox CircleBox(int cx, int cy, int px, int py);
// False when the box is empty (right <= left or bottom <= top): nothing is drawn.
bool DrawFigure(MovePadRaster& raster, const PadFigureBox& box);
// Whether pad point (x, y) holds the figure colour.
bool OnFigure(const MovePadRaster& raster, int x, int y);
// The clockwise arc of the box's figure from the start click to the end click (both on the
// figure): drawn in the point colour, then collected from the raster one pixel per column within
// each quadrant (split at the figure's centre column and row), in path order. False when the arc
// cannot be drawn or the limit stopped it.
bool GenerateCircleArc(MoveTableRecord& move, MovePadRaster& raster, const PadFigureBox& box, int sx, int sy, int ex,
                       int ey);
bool GenerateEllipseArc(MoveTableRecord& move, MovePadRaster& raster, const PadFigureBox& box, int sx, int sy, int ex,
                        int ey);
