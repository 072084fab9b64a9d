/*
 * Draws the program's own pictures in code and fills one shared table of cursors, icons and
 * bitmaps from them and from the caller's pack. Both sources go through the same interface, so the
 * Take helpers load from either into an owning slot. LoadUiImages gathers every result in one flag
 * and carries on after a failure, which can leave the table partly filled. ReleaseUiImages empties
 * the table again.
 */
#include "console/screen/UiImageTable.h"

#include "console/screen/ConsolePicturesIds.h"
#include "screenpack/FacepackIds.h"

#include "ui/PixelCanvas.h"

#include <wx/image.h>

namespace {

class ProgramPictureSource : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int) const override { return nullptr; }
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override
    {
        // Icons are refused here, and RenderImage asks this method first, so it refuses them too.
        if (kind == ui::ImageKind::Icon)
            return false;
        for (const ui::IdTablePicture& p : consolepictures::GeneratedIdTable().bitmaps)
            if (p.byClass[0] == id) {
                info = {p.width, p.height, p.bitsPerPixel};
                return true;
            }
        return false;
    }
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override
    {
        ui::ImageInfo info;
        // Four bytes a pixel: a 32 by 32 picture needs 4096. The cast comes first so that the
        // product is formed in size_t.
        if (!GetImageInfo(kind, id, info) || bytes < std::size_t(info.width) * info.height * 4)
            return false;
        ui::PixelCanvas c(rgba, info.width, info.height);
        switch (id) {
        case consolepictures::IDB_LAYER_STRIP_CURSOR:
            // A clear background, so only the two white strokes of the cross show; they meet
            // around (16, 16), the hot spot that LoadUiImages sets.
            c.Fill({0, 0, 0, 0});
            c.Line(16, 2, 16, 30, 2, {255, 255, 255, 255});
            c.Line(2, 16, 30, 16, 2, {255, 255, 255, 255});
            break;
        // Two strokes that share the point (7, 12) form a tick.
        case consolepictures::IDB_MENU_MARK:
            c.Fill({0, 0, 0, 255});
            c.Line(3, 8, 7, 12, 2, {255, 255, 255, 255});
            c.Line(7, 12, 13, 4, 2, {255, 255, 255, 255});
            break;
        // The remaining pictures share one design and differ by size and disc: an odd id such as
        // 777 gets red, an even one such as 778 blue.
        default:
            c.VerticalGradient({0x30, 0x30, 0x30, 255}, {0, 0, 0, 255});
            c.FrameRect(0, 0, info.width, info.height, 1, {0x80, 0x80, 0x80, 255});
            c.Disc(info.width / 2.0, info.height / 2.0, info.width * 0.25,
                   id % 2 ? ui::Rgba{0xC0, 0, 0, 255} : ui::Rgba{0, 0x80, 0xC0, 255});
        }
        return true;
    }
};

bool Take(ui::OwnedBitmap& slot, const ui::ResourceSource& source, int id)
{
    return slot.Reset(ui::LoadBitmapResource(source, id));
}

bool Take(ui::OwnedIcon& slot, const ui::ResourceSource& source, int id)
{
    return slot.Reset(ui::LoadIconResource(source, id));
}

}  // namespace

UiImageTable& TheUiImageTable()
{
    // Built at the first call and kept until exit, so references to it stay valid across loading
    // and releasing.
    static UiImageTable table;
    return table;
}

const ui::ResourceSource& ProgramPictures()
{
    static const ProgramPictureSource source;
    return source;
}

// Both id tables are indexed without a check, so they must reach the highest entry used here; for
// the icons that is index 60, from ViewIconIndexes. Returns 1 when everything loaded, else 0.
int LoadUiImages(const ui::ResourceSource& pack, const int32_t* bitmaps, const int32_t* icons)
{
    using namespace consolepictures;
    UiImageTable& t = TheUiImageTable();
    const ui::ResourceSource& program = ProgramPictures();
    bool ok = true;
    t.arrowCursor = wxCursor(wxCURSOR_ARROW);
    ui::ImageInfo info;
    // These pixels only prove that the picture can be rendered; the cursor itself is made from a
    // second load as a bitmap.
    auto cursorPixels = ui::RenderImagePixels(program, ui::ImageKind::Bitmap, IDB_LAYER_STRIP_CURSOR, info);
    if (!cursorPixels.empty()) {
        wxImage image = ui::LoadBitmapResource(program, IDB_LAYER_STRIP_CURSOR).ConvertToImage();
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 16);
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 16);
        t.layerStripCursor = wxCursor(image);
    }
    // A cursor skipped above is still invalid on a first load and fails the whole result here.
    ok &= t.arrowCursor.IsOk() && t.layerStripCursor.IsOk();
    // Entry 0 of the icon table is passed over: slot 0 takes entry 1, slot 7 entry 8.
    for (int i = 0; i < 8; ++i)
        ok &= Take(t.dialogIcons[i], pack, icons[1 + i]);
    // Listed one by one because the entries do not follow each other in slot order.
    const int dmx[4] = {facepack::IDB_DMX_OFF_ENTRY, facepack::IDB_DMX_OK_ENTRY, facepack::IDB_DMX_BUSY_ENTRY,
                        facepack::IDB_DMX_ERROR_ENTRY};
    for (int i = 0; i < 4; ++i)
        ok &= Take(t.dmxStatus[i], pack, bitmaps[dmx[i]]);
    // A single & evaluates both sides, so the second picture is loaded even when the first fails;
    // && would skip it.
    ok &= Take(t.saveShow[0], pack, bitmaps[facepack::IDB_SAVE_SHOW1_ENTRY]) &
          Take(t.saveShow[1], pack, bitmaps[facepack::IDB_SAVE_SHOW2_ENTRY]);
    ok &= Take(t.showLists[0], pack, bitmaps[facepack::IDB_SHOW_LIST1_ENTRY]) &
          Take(t.showLists[1], pack, bitmaps[facepack::IDB_SHOW_LIST2_ENTRY]);
    t.asciiBuffer.assign(64000, 0);
    // Counts up from the first entry, so this needs the four entries to be consecutive in the
    // pack's table.
    for (int i = 0; i < 4; ++i)
        ok &= Take(t.setupPages[i], pack, bitmaps[facepack::IDB_SETUP_SMALL1_ENTRY + i]);
    for (int i = 0; i < 3; ++i)
        ok &= Take(t.quit[i], pack, bitmaps[facepack::IDB_QUIT1_ENTRY + i]);
    ok &= Take(t.desktopFrame[0], program, IDB_DESKTOP_FRAME1) & Take(t.desktopFrame[1], program, IDB_DESKTOP_FRAME2);
    ok &= Take(t.menuMark, program, IDB_MENU_MARK);
    ok &= Take(t.setupPage44, pack, bitmaps[facepack::IDB_SETUP_PAGE6_ENTRY]);
    for (int i = 0; i < 5; ++i)
        ok &= Take(t.setupPages5[i], pack, bitmaps[facepack::IDB_SETUP_PAGE1_ENTRY + i]);
    for (int i = 0; i < 4; ++i)
        ok &= Take(t.setupPages32[i], pack, bitmaps[facepack::IDB_SETUP_SIDE1_ENTRY + i]);
    const int tap[4] = {facepack::IDB_TAPTEMPO1_ENTRY, facepack::IDB_TAPTEMPO2_ENTRY, facepack::IDB_TAPTEMPO3_ENTRY,
                        facepack::IDB_TAPTEMPO4_ENTRY};
    for (int i = 0; i < 4; ++i)
        ok &= Take(t.tapTempo[i], pack, bitmaps[tap[i]]);
    ok &= Take(t.panelMenus[0], program, IDB_PANEL_MENU1) & Take(t.panelMenus[1], program, IDB_PANEL_MENU2);
    // Several views name index 44; each still gets a handle of its own, so they can be reset one
    // by one.
    for (int i = 0; i < 59; ++i)
        ok &= Take(t.viewIcons[i], pack, icons[ViewIconIndexes[i]]);
    return ok && t.asciiBuffer.size() == 64000 ? 1 : 0;
}

void FreeUiImages()
{
    for (auto& icon : TheUiImageTable().viewIcons)
        icon.Reset();
}

void ReleaseUiImages()
{
    FreeUiImages();
    // Assigning an empty table drops the remaining handles, the cursors and the buffer, while the
    // table object itself stays in place.
    TheUiImageTable() = UiImageTable{};
}
