/*
 * Shapes are rasterised straight into a caller's buffer of width x height x 4 bytes, which the
 * canvas borrows and must not outlive. Every drawing method ends in Put, which clips to the canvas
 * and overwrites all four channels, so nothing is blended and a later shape replaces an earlier
 * one. Round shapes and strokes test each pixel's centre, which gives hard edges and costs a pass
 * over the whole canvas per call.
 */
#pragma once
// A small RGBA raster for the pictures the resource libraries draw in code (message-box signs,
// status lamps, icons). No toolkit: the screen packs use it without linking any window code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui {

struct Rgba {
    uint8_t r, g, b, a;
};

// Red sits in the lowest byte and the top byte is ignored: 0x00FF8000 gives r 0, g 128, b 255.
constexpr Rgba RgbaFromColorRef(uint32_t colorRef, uint8_t alpha = 255)
{
    return Rgba{uint8_t(colorRef & 0xFF), uint8_t((colorRef >> 8) & 0xFF), uint8_t((colorRef >> 16) & 0xFF), alpha};
}

class PixelCanvas {
public:
    PixelCanvas(uint8_t* rgba, int width, int height) : m_px(rgba), m_w(width), m_h(height) {}

    int Width() const { return m_w; }
    int Height() const { return m_h; }

    void Put(int x, int y, Rgba c)
    {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return;
        uint8_t* p = m_px + (std::size_t(y) * m_w + x) * 4;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    void Fill(Rgba c) { FillRect(0, 0, m_w, m_h, c); }
    void FillRect(int x, int y, int w, int h, Rgba c)
    {
        for (int yy = std::max(0, y); yy < std::min(m_h, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(m_w, x + w); ++xx)
                Put(xx, yy, c);
    }
    void FrameRect(int x, int y, int w, int h, int thickness, Rgba c)
    {
        FillRect(x, y, w, thickness, c);
        FillRect(x, y + h - thickness, w, thickness, c);
        FillRect(x, y, thickness, h, c);
        FillRect(x + w - thickness, y, thickness, h, c);
    }
    // A filled disc of radius r around (cx, cy), in pixel-centre coordinates.
    void Disc(double cx, double cy, double r, Rgba c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                // The half moves to the pixel's centre: a disc at (2, 2) with r 1 covers the four
                // pixels with x and y of 1 or 2.
                double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= r * r)
                    Put(x, y, c);
            }
    }
    void Ring(double cx, double cy, double r, double thickness, Rgba c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // The band grows inwards from r, so a thickness of r or more fills the disc.
                if (d <= r && d >= r - thickness)
                    Put(x, y, c);
            }
    }
    // A stroke of the given width between two points.
    void Line(double x0, double y0, double x1, double y1, double width, Rgba c)
    {
        double len2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                double px = x + 0.5, py = y + 0.5;
                // Position of the nearest point along the segment, 0 to 1 after the clamp, which
                // rounds the ends; a zero-length line becomes a dot.
                double t = len2 > 0 ? ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                double qx = x0 + t * (x1 - x0), qy = y0 + t * (y1 - y0);
                if ((px - qx) * (px - qx) + (py - qy) * (py - qy) <= width * width / 4)
                    Put(x, y, c);
            }
    }
    void VerticalGradient(Rgba top, Rgba bottom)
    {
        for (int y = 0; y < m_h; ++y) {
            // The last row reaches exactly the bottom colour, and a single row takes the top one
            // without dividing by zero.
            double t = m_h > 1 ? double(y) / (m_h - 1) : 0;
            Rgba c{uint8_t(top.r + (bottom.r - top.r) * t), uint8_t(top.g + (bottom.g - top.g) * t),
                   uint8_t(top.b + (bottom.b - top.b) * t), 255};
            FillRect(0, y, m_w, 1, c);
        }
    }

private:
    uint8_t* m_px;
    int m_w, m_h;
};

}  // namespace ui
