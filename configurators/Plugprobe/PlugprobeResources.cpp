/*
 * Answers two kinds of resource request: dialog templates by lookup in the generated id table, and
 * one icon that is painted in code each time it is asked for. GetImageInfo gives the icon's size,
 * from which a caller sizes the buffer it hands to RenderImage. Both methods refuse the same other
 * kinds and ids, so their checks must change together.
 */
#include "configurators/Plugprobe/PlugprobeResources.h"

#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

namespace plugprobe {

namespace {

constexpr int kIconSide = 32;

// A USB plug: the grey shell with its two contacts, the cable below.
void DrawIcon(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba shell = ui::RgbaFromColorRef(0xC0C0C0);
    const ui::Rgba contact = ui::RgbaFromColorRef(0x202020);
    const ui::Rgba cable = ui::RgbaFromColorRef(0x00A000);
    canvas.FillRect(9, 3, 14, 12, shell);
    canvas.FillRect(12, 6, 3, 3, contact);
    canvas.FillRect(17, 6, 3, 3, contact);
    canvas.FillRect(7, 15, 18, 7, shell);
    // The cable starts at row 22, where the lower shell ends (15 + 7).
    canvas.Line(16, 22, 16, 30, 3.0, cable);
}

}  // namespace

const ui::DialogTemplate* PlugprobeResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool PlugprobeResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (kind != ui::ImageKind::Icon || id != IDI_PLUGPROBE)
        return false;
    info = {kIconSide, kIconSide, 24};
    return true;
}

bool PlugprobeResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    // Four bytes a pixel: 32 * 32 * 4 = 4096 bytes at least, checked before the canvas touches the
    // buffer.
    if (kind != ui::ImageKind::Icon || id != IDI_PLUGPROBE || bytes < std::size_t(kIconSide) * kIconSide * 4)
        return false;
    ui::PixelCanvas canvas(rgba, kIconSide, kIconSide);
    DrawIcon(canvas);
    return true;
}

const PlugprobeResources& Resources()
{
    static const PlugprobeResources resources;
    return resources;
}

}  // namespace plugprobe
