/*
 * Answers lookups by id: templates come from the generated table, while pictures are painted into
 * the caller's RGBA buffer or passed on to the message dialog's resources. GetImageInfo and
 * RenderImage sort ids in the same order, so a picture added to one needs the same branch in the
 * other. Nothing painted here is kept between calls.
 */
#include "configurators/Streamward/StreamwardResources.h"

#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

namespace streamward {

namespace {

// The message dialog's picture of the same meaning.
int BoxPictureOf(int id)
{
    switch (id) {
    case IDB_STREAMWARD_INFO:
        return tooldialogs::IDB_TOOLMSG_INFO;
    case IDB_STREAMWARD_WARNING:
        return tooldialogs::IDB_TOOLMSG_WARNING;
    case IDB_STREAMWARD_ERROR:
        return tooldialogs::IDB_TOOLMSG_ERROR;
    // 0 means no box picture; both callers test it before forwarding, so an unknown id ends as
    // false.
    default:
        return 0;
    }
}

constexpr int kEnableSize = 16, kIconSize = 32;

// A round lamp on black: grey while sACN is off, green once it is on.
void DrawLamp(ui::PixelCanvas& canvas, uint32_t colour)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    // 7.5 is the middle of pixels 0 to 15, which keeps the lamp centred.
    canvas.Disc(7.5, 7.5, 6, ui::RgbaFromColorRef(colour));
}

// Three waves leaving a point: a stream on the network.
void DrawIcon(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba green = ui::RgbaFromColorRef(0x00A000);
    canvas.Disc(7, 16, 3, green);
    // The bars start at x 13, 19 and 25 with heights 16, 20 and 24; their tops at 8, 6 and 4 keep
    // them all centred on row 16, level with the disc.
    for (int i = 0; i < 3; ++i)
        canvas.FillRect(13 + i * 6, 8 - i * 2, 3, 16 + i * 4, green);
}

}  // namespace

const ui::DialogTemplate* StreamwardResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool StreamwardResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (kind == ui::ImageKind::Icon) {
        if (id != IDI_STREAMWARD)
            return false;
        info = {kIconSize, kIconSize, 24};
        return true;
    }
    if (id == IDB_STREAMWARD_ENABLE_OFF || id == IDB_STREAMWARD_ENABLE_ON) {
        info = {kEnableSize, kEnableSize, 24};
        return true;
    }
    const int picture = BoxPictureOf(id);
    return picture && tooldialogs::Resources().GetImageInfo(kind, picture, info);
}

bool StreamwardResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    if (kind == ui::ImageKind::Icon) {
        // The buffer takes four bytes a pixel, 32 * 32 * 4 = 4096 here, although GetImageInfo
        // reports a depth of 24.
        if (id != IDI_STREAMWARD || bytes < std::size_t(kIconSize) * kIconSize * 4)
            return false;
        ui::PixelCanvas canvas(rgba, kIconSize, kIconSize);
        DrawIcon(canvas);
        return true;
    }
    if (id == IDB_STREAMWARD_ENABLE_OFF || id == IDB_STREAMWARD_ENABLE_ON) {
        if (bytes < std::size_t(kEnableSize) * kEnableSize * 4)
            return false;
        ui::PixelCanvas canvas(rgba, kEnableSize, kEnableSize);
        DrawLamp(canvas, id == IDB_STREAMWARD_ENABLE_ON ? ENABLE_ON_COLOUR : ENABLE_OFF_COLOUR);
        return true;
    }
    const int picture = BoxPictureOf(id);
    return picture && tooldialogs::Resources().RenderImage(kind, picture, rgba, bytes);
}

const StreamwardResources& Resources()
{
    static const StreamwardResources resources;
    return resources;
}

}  // namespace streamward
