/*
 * Answers lookups by id for dialog templates and bitmaps, and finds the help page on disk. The
 * logo is drawn in code at each request, while status bitmaps are translated to the shared
 * dialogs' ids and passed on to their source. GetImageInfo and RenderImage choose between the two
 * in the same order, so a new bitmap needs a branch in both.
 */
#include "configurators/Nodeward/NodewardResources.h"

#include "platform/Process.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

#include <unistd.h>

namespace nodeward {

namespace {

// The status sign of a Nodeward bitmap: the configurators' box sign of the same meaning.
int SignOf(int id)
{
    switch (id) {
    case IDB_NODEWARD_INFO:
        return tooldialogs::IDB_ZORQ_INFO;
    case IDB_NODEWARD_WARNING:
        return tooldialogs::IDB_ZORQ_WARNING;
    case IDB_NODEWARD_ERROR:
        return tooldialogs::IDB_ZORQ_ERROR;
    default:
        // 0 marks an id that is no status sign; callers test it before asking the shared source,
        // so an unknown id yields false.
        return 0;
    }
}

constexpr int kLogoWidth = 48, kLogoHeight = 24;

// Three lit faders on one rail: the node between the console and the stage.
void DrawLogo(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    const ui::Rgba rail = ui::RgbaFromColorRef(0xA0A0A0);
    const ui::Rgba lit = ui::RgbaFromColorRef(0x00A000);
    canvas.FillRect(2, 18, 44, 2, rail);
    for (int i = 0; i < 3; ++i) {
        // Left edges fall at x = 6, 20 and 34, so the last fader ends at 42, inside the 48-pixel
        // width; each stem joins its fader's bottom (4 + 12 = 16) to the rail at 18.
        canvas.FillRect(6 + i * 14, 4, 8, 12, lit);
        canvas.Line(10 + i * 14, 16, 10 + i * 14, 18, 1.5, rail);
    }
}

}  // namespace

const ui::DialogTemplate* NodewardResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool NodewardResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (kind != ui::ImageKind::Bitmap)
        return false;
    if (id == IDB_NODEWARD_LOGO) {
        info = {kLogoWidth, kLogoHeight, 24};
        return true;
    }
    const int sign = SignOf(id);
    return sign && tooldialogs::Resources().GetImageInfo(kind, sign, info);
}

bool NodewardResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    if (kind != ui::ImageKind::Bitmap)
        return false;
    if (id == IDB_NODEWARD_LOGO) {
        // The canvas is given no buffer length, so this check must come first: 48 * 24 * 4 = 4608
        // bytes at least.
        if (bytes < std::size_t(kLogoWidth) * kLogoHeight * 4)
            return false;
        ui::PixelCanvas canvas(rgba, kLogoWidth, kLogoHeight);
        DrawLogo(canvas);
        return true;
    }
    const int sign = SignOf(id);
    return sign && tooldialogs::Resources().RenderImage(kind, sign, rgba, bytes);
}

const NodewardResources& Resources()
{
    static const NodewardResources resources;
    return resources;
}

std::string HelpPagePath()
{
    const std::string folder = platform::ExecutableFolder();
    // The first readable candidate wins, so an installed page hides the build's.
    for (const std::string& candidate :
         {folder + "/help/Nodeward/MainHeader.html", folder + "/../share/brevantor/help/Nodeward/MainHeader.html"})
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    return {};
}

}  // namespace nodeward
