/*
 * Supplies the program's dialog template from a generated table and draws its one picture, used
 * both as icon and as bitmap, instead of loading it. A caller asks GetImageInfo for the size and
 * passes a buffer of at least that size to RenderImage; both refuse ids that IsOurs does not know.
 */
#include "maintenance/Kitbench/KitbenchResources.h"

#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

namespace kitbench {

namespace {

constexpr int PICTURE_SIZE = 32;

// A workbench: its top and two legs in grey, a lamp above it lit in the program's amber.
void DrawWorkbench(ui::PixelCanvas& canvas)
{
    // Opaque black covers the whole buffer first, so nothing of its earlier content shows through.
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba grey = ui::RgbaFromColorRef(0xC0C0C0);
    canvas.FillRect(3, 19, 26, 4, grey);
    canvas.FillRect(5, 23, 3, 7, grey);
    canvas.FillRect(24, 23, 3, 7, grey);
    canvas.Disc(15.5, 10.5, 6, ui::RgbaFromColorRef(PROGRAM_LAMP_COLOUR));
}

// Icons and bitmaps have one accepted id each; any kind other than Icon is held against the
// bitmap's id.
bool IsOurs(ui::ImageKind kind, int id)
{
    return kind == ui::ImageKind::Icon ? id == IDI_KITBENCH : id == IDB_KITBENCH_PROGRAM;
}

}  // namespace

const ui::DialogTemplate* KitbenchResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool KitbenchResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (!IsOurs(kind, id))
        return false;
    info = {PICTURE_SIZE, PICTURE_SIZE, 24};
    return true;
}

bool KitbenchResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    // Four bytes a pixel: 32 x 32 x 4 = 4096. A buffer of 4095 bytes is refused before anything is
    // drawn.
    if (!IsOurs(kind, id) || bytes < std::size_t(PICTURE_SIZE) * PICTURE_SIZE * 4)
        return false;
    ui::PixelCanvas canvas(rgba, PICTURE_SIZE, PICTURE_SIZE);
    DrawWorkbench(canvas);
    return true;
}

const KitbenchResources& Resources()
{
    // Built at the first call and shared by all callers afterwards.
    static const KitbenchResources resources;
    return resources;
}

}  // namespace kitbench
