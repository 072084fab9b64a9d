/*
 * Looks dialog templates up in the generated table and draws the icon in code, into pixels the
 * caller owns. GetImageInfo gives the size from which that buffer is worked out.
 */
#include "maintenance/Tonepeg/TonepegResources.h"

#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

namespace tonepeg {

namespace {

constexpr int kIconSize = 32;

// Three white keys with two black ones between them, on black.
void DrawIcon(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba white = ui::RgbaFromColorRef(0xC0C0C0);
    const ui::Rgba dark = ui::RgbaFromColorRef(0x404040);
    // The keys cover x 3-10, 12-19 and 21-28, leaving one black column between neighbours.
    for (int key = 0; key < 3; ++key)
        canvas.FillRect(3 + key * 9, 4, 8, 24, white);
    // Drawn after the white keys, because x 9-12 and 18-21 overlap them.
    for (int key = 0; key < 2; ++key)
        canvas.FillRect(9 + key * 9, 4, 4, 14, dark);
}

}  // namespace

const ui::DialogTemplate* TonepegResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool TonepegResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (kind != ui::ImageKind::Icon || id != IDI_TONEPEG)
        return false;
    info = {kIconSize, kIconSize, 24};
    return true;
}

bool TonepegResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    // Four bytes a pixel: a buffer under 4096 bytes is refused before anything is drawn.
    if (kind != ui::ImageKind::Icon || id != IDI_TONEPEG || bytes < std::size_t(kIconSize) * kIconSize * 4)
        return false;
    ui::PixelCanvas canvas(rgba, kIconSize, kIconSize);
    DrawIcon(canvas);
    return true;
}

const TonepegResources& Resources()
{
    static const TonepegResources resources;
    return resources;
}

}  // namespace tonepeg
