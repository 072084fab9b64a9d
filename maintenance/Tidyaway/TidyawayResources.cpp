/*
 * Supplies the uninstaller's dialog templates and paints its pictures in code, with no image
 * files. A caller asks GetImageInfo for the size, provides an RGBA buffer and passes it to
 * RenderImage, which repeats the same lookup before it draws. Step lamps, banner and icon are
 * drawn here, while the message box pictures are passed on to the tool dialogs' resources. The one
 * shared object keeps no state between calls.
 */
#include "maintenance/Tidyaway/TidyawayResources.h"

#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

namespace tidyaway {

namespace {

constexpr int kStepSize = 24, kIconSize = 32, kBannerWidth = 240, kBannerHeight = 36;

// The message dialog's picture of the same meaning.
int BoxPictureOf(int id)
{
    // 0 marks an id that is no box picture, and both callers test for it.
    switch (id) {
    case IDB_TIDYAWAY_BOX_INFO:
        return tooldialogs::IDB_TOOLMSG_INFO;
    case IDB_TIDYAWAY_BOX_WARNING:
        return tooldialogs::IDB_TOOLMSG_WARNING;
    case IDB_TIDYAWAY_BOX_ERROR:
        return tooldialogs::IDB_TOOLMSG_ERROR;
    default:
        return 0;
    }
}

// The lamp colour of a step picture; 0 for another id.
bool StepColourOf(int id, uint32_t& colour)
{
    switch (id) {
    case IDB_TIDYAWAY_IDLE:
        colour = STEP_IDLE_COLOUR;
        return true;
    case IDB_TIDYAWAY_DONE:
        colour = STEP_DONE_COLOUR;
        return true;
    case IDB_TIDYAWAY_FAILED:
        colour = STEP_FAILED_COLOUR;
        return true;
    case IDB_TIDYAWAY_RUNNING:
        colour = STEP_RUNNING_COLOUR;
        return true;
    // The colour is left untouched; only the false result tells the caller.
    default:
        return false;
    }
}

void DrawStep(ui::PixelCanvas& canvas, uint32_t colour)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    // 11.5 is the middle of pixels 0 to 23, and a radius of 10 leaves a margin of 1.5.
    canvas.Disc(11.5, 11.5, 10, ui::RgbaFromColorRef(colour));
}

// A broom's head sweeping three bars away: the console's files going.
void DrawIcon(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba grey = ui::RgbaFromColorRef(0xC0C0C0);
    // The bars start at x 4, 8 and 12 with widths 24, 16 and 8, so they end at 28, 24 and 20,
    // where the square begins.
    for (int bar = 0; bar < 3; ++bar)
        canvas.FillRect(4 + bar * 4, 6 + bar * 7, 24 - bar * 8, 4, grey);
    canvas.FillRect(20, 20, 8, 8, ui::RgbaFromColorRef(STEP_FAILED_COLOUR));
}

void DrawBanner(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    canvas.FrameRect(0, 0, kBannerWidth, kBannerHeight, 2, ui::RgbaFromColorRef(0xC0C0C0));
    // Centres at x 30, 90, 150 and 210; only the last lamp has the failed colour.
    for (int lamp = 0; lamp < 4; ++lamp)
        canvas.Disc(30.0 + lamp * 60, 17.5, 9, ui::RgbaFromColorRef(lamp == 3 ? STEP_FAILED_COLOUR : 0x404040));
}

}  // namespace

const ui::DialogTemplate* TidyawayResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool TidyawayResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    uint32_t colour = 0;
    if (kind == ui::ImageKind::Icon) {
        if (id != IDI_TIDYAWAY)
            return false;
        info = {kIconSize, kIconSize, 24};
        return true;
    }
    if (StepColourOf(id, colour)) {
        info = {kStepSize, kStepSize, 24};
        return true;
    }
    if (id == IDB_TIDYAWAY_BANNER) {
        info = {kBannerWidth, kBannerHeight, 24};
        return true;
    }
    const int picture = BoxPictureOf(id);
    // An unknown id stops at the 0 and gives false.
    return picture && tooldialogs::Resources().GetImageInfo(kind, picture, info);
}

bool TidyawayResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    ui::ImageInfo info{};
    if (!GetImageInfo(kind, id, info))
        return false;
    const int picture = BoxPictureOf(id);
    if (picture)
        return tooldialogs::Resources().RenderImage(kind, picture, rgba, bytes);
    // Four bytes a pixel although the info says 24 bits: the banner needs 240 * 36 * 4 = 34560.
    if (bytes < std::size_t(info.width) * info.height * 4)
        return false;
    ui::PixelCanvas canvas(rgba, info.width, info.height);
    uint32_t colour = 0;
    // The last branch relies on GetImageInfo having refused other ids; a picture added there needs
    // its own branch here.
    if (kind == ui::ImageKind::Icon)
        DrawIcon(canvas);
    else if (StepColourOf(id, colour))
        DrawStep(canvas, colour);
    else
        DrawBanner(canvas);
    return true;
}

const TidyawayResources& Resources()
{
    // Built on the first call and kept until the program ends.
    static const TidyawayResources resources;
    return resources;
}

}  // namespace tidyaway
