// The pictures of the packs, drawn in code: status lamps, the splash, grids for the one-bit masks,
// and a framed gradient with a lamp for the others. Nothing is copied from any picture file.
#include "screenpack/FacepackCatalog.h"

#include "ui/PixelCanvas.h"

namespace facepack {

namespace {

constexpr double kSizeFactor[4] = {1.0, 1.125, 1.25, 1.375};
constexpr ui::Rgba START_BANNER_GROUND{0x10, 0x18, 0x40, 255};
constexpr ui::Rgba START_BANNER_BEAM{0xE0, 0xB0, 0x20, 255};

const ui::IdTablePicture* FindEntry(bool icon, int id)
{
    for (const ui::IdTablePicture& p : icon ? Table().icons : Table().bitmaps)
        if (p.byClass[0] == id)
            return &p;
    return nullptr;
}

// A colour per picture, so that neighbouring pictures are told apart at a glance.
ui::Rgba HueOf(int id)
{
    static constexpr ui::Rgba kHues[] = {{0x40, 0x90, 0xFF, 255}, {0x30, 0xC0, 0x60, 255}, {0xE0, 0x40, 0x30, 255},
                                         {0xE0, 0xC0, 0x20, 255}, {0xB0, 0x50, 0xD0, 255}, {0x30, 0xC0, 0xC0, 255}};
    return kHues[unsigned(id) % std::size(kHues)];
}

void DrawLamp(ui::PixelCanvas& c, ui::Rgba colour)
{
    double s = std::min(c.Width(), c.Height());
    c.Fill({0, 0, 0, 255});
    c.Disc(c.Width() / 2.0, c.Height() / 2.0, s * 0.38, colour);
    c.Ring(c.Width() / 2.0, c.Height() / 2.0, s * 0.46, s * 0.06, {0x80, 0x80, 0x80, 255});
}

void DrawMaskGrid(ui::PixelCanvas& c)
{
    c.Fill({0, 0, 0, 255});
    int step = std::max(4, std::min(c.Width(), c.Height()) / 16);
    for (int x = 0; x < c.Width(); x += step)
        c.FillRect(x, 0, 1, c.Height(), {255, 255, 255, 255});
    for (int y = 0; y < c.Height(); y += step)
        c.FillRect(0, y, c.Width(), 1, {255, 255, 255, 255});
}

void DrawSplash(ui::PixelCanvas& c)
{
    c.VerticalGradient({0x10, 0x18, 0x40, 255}, {0, 0, 0, 255});
    int w = c.Width(), h = c.Height();
    for (int i = 0; i < 8; ++i) {
        // Eight faders of a desk, at different levels.
        int level = h / 2 - (i * 37 % 5) * h / 14;
        c.FillRect(w / 10 + i * w / 11, level, w / 24, h * 3 / 4 - level, {0xA0, 0xA0, 0xA0, 255});
    }
    c.FrameRect(0, 0, w, h, 2, {0xC0, 0x00, 0x00, 255});
}

// The start dialog's banner: a stage edge under one beam. The picture control shows the middle of
// it where the bitmap is wider than the control, so the beam sits in the middle and the ground is
// plain around it.
void DrawStartBanner(ui::PixelCanvas& c)
{
    const int w = c.Width(), h = c.Height();
    c.Fill(START_BANNER_GROUND);
    c.FillRect(0, h * 3 / 4, w, std::max(1, h / 40), {0x60, 0x60, 0x60, 255});
    c.FillRect(w * 3 / 8, h * 2 / 5, w / 4, h / 5, START_BANNER_BEAM);
    c.FrameRect(0, 0, w, h, 2, {0xC0, 0x00, 0x00, 255});
}

// The calculator's logo: a ramp of eight level bars from dark to full on a black ground, the
// percent-to-DMX scale it converts along.
void DrawCalculatorLogo(ui::PixelCanvas& c)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, 0, 255});
    constexpr int kBars = 8;
    const int step = std::max(1, (w - 4) / kBars);
    for (int i = 0; i < kBars; ++i) {
        const int barHeight = (h - 8) * (i + 1) / kBars;
        const uint8_t level = uint8_t(0x40 + i * 0x1B);
        c.FillRect(2 + i * step + 1, h - 4 - barHeight, std::max(1, step - 2), barHeight,
                   {level, uint8_t(level / 2), 0, 255});
    }
    c.FrameRect(0, 0, w, h, 1, {0x90, 0x90, 0x90, 255});
}

void DrawGeneric(ui::PixelCanvas& c, int id)
{
    ui::Rgba hue = HueOf(id);
    c.VerticalGradient({uint8_t(hue.r / 2), uint8_t(hue.g / 2), uint8_t(hue.b / 2), 255}, {0, 0, 0, 255});
    double s = std::min(c.Width(), c.Height());
    c.Disc(c.Width() / 2.0, c.Height() / 2.0, s * 0.3, hue);
    c.FrameRect(0, 0, c.Width(), c.Height(), 1, {0x60, 0x60, 0x60, 255});
}

void DrawIcon(ui::PixelCanvas& c, int id, int bitsPerPixel)
{
    c.Fill({0, 0, 0, uint8_t(bitsPerPixel == 32 ? 0 : 255)});
    double s = std::min(c.Width(), c.Height());
    c.Disc(c.Width() / 2.0, c.Height() / 2.0, s * 0.42, HueOf(id));
}

}  // namespace

bool FindPicture(int sizeClass, bool icon, int id, ui::ImageInfo& info)
{
    const ui::IdTablePicture* p = FindEntry(icon, id);
    if (!p || sizeClass < 0 || sizeClass > 3)
        return false;
    if (icon) {
        info = {p->width, p->height, p->bitsPerPixel};
        return true;
    }
    double f = kSizeFactor[sizeClass];
    info = {int(p->width * f + 0.5), int(p->height * f + 0.5), p->bitsPerPixel};
    return true;
}

bool RenderPicture(int sizeClass, bool icon, int id, uint8_t* rgba, std::size_t bytes)
{
    ui::ImageInfo info;
    if (!rgba || !FindPicture(sizeClass, icon, id, info) || bytes < std::size_t(info.width) * info.height * 4)
        return false;
    ui::PixelCanvas c(rgba, info.width, info.height);
    if (icon) {
        DrawIcon(c, id, info.bitsPerPixel);
        return true;
    }
    switch (id) {
    case IDB_DMX_OK:
        DrawLamp(c, {0x20, 0xD0, 0x40, 255});
        break;
    case IDB_DMX_ERROR:
        DrawLamp(c, {0xE0, 0x20, 0x20, 255});
        break;
    case IDB_DMX_OFF:
        DrawLamp(c, {0x50, 0x50, 0x50, 255});
        break;
    case IDB_DMX_BUSY:
        DrawLamp(c, {0xE0, 0xB0, 0x20, 255});
        break;
    case IDB_SPLASH:
        DrawSplash(c);
        break;
    case IDB_ENTRY5:
        DrawStartBanner(c);
        break;
    case IDB_EXTRA1:
        DrawCalculatorLogo(c);
        break;
    default:
        if (info.bitsPerPixel == 1)
            DrawMaskGrid(c);
        else
            DrawGeneric(c, id);
    }
    return true;
}

}  // namespace facepack
