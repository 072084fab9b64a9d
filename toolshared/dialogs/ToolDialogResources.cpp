/*
 * Supplies the shared dialogs' templates, draws their sign pictures in code and writes the
 * test-mode report. A picture id leads through one table to a shape, a colour and a side; the size
 * query and the rendering share that lookup, so a buffer sized from the first fits the second.
 */
#include "toolshared/dialogs/ToolDialogResources.h"

#include "ui/IdTable.h"
#include "ui/PixelCanvas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tooldialogs {

namespace {

enum class Sign { Info, Warning, Error };

struct Picture {
    int id;
    Sign sign;
    uint32_t colorRef;  // the sign's colour: the text colour of its box kind
    int side;
};

// Colours hold red in the low byte: 0x00C0D0 is RGB(208, 192, 0) and 0x0000E8 is RGB(232, 0, 0).
constexpr Picture kPictures[] = {
    {IDB_ZORQ_INFO, Sign::Info, 0xC0C0C0, 24},          {IDB_ZORQ_WARNING, Sign::Warning, 0x00C0D0, 24},
    {IDB_ZORQ_ERROR, Sign::Error, 0x0000E8, 24},        {IDB_TOOLMSG_INFO, Sign::Info, 0xC0C0C0, 32},
    {IDB_TOOLMSG_WARNING, Sign::Warning, 0x00C0D0, 32}, {IDB_TOOLMSG_ERROR, Sign::Error, 0x0000E8, 32},
};

const Picture* FindPicture(int id)
{
    for (const Picture& p : kPictures)
        if (p.id == id)
            return &p;
    return nullptr;
}

void DrawSign(ui::PixelCanvas& canvas, const Picture& picture)
{
    // Shapes are fractions of the side, so one drawing serves both sizes. At 24 the bar of the
    // information sign starts at (10, 9) and is 4 wide and 11 high.
    const double s = canvas.Width();
    const ui::Rgba c = ui::RgbaFromColorRef(picture.colorRef);
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    switch (picture.sign) {
    case Sign::Info:
        canvas.Disc(s * 0.5, s * 0.22, s * 0.09, c);
        canvas.FillRect(int(s * 0.42), int(s * 0.38), int(s * 0.16 + 0.5), int(s * 0.48), c);
        break;
    case Sign::Warning:
        canvas.Line(s * 0.5, s * 0.12, s * 0.5, s * 0.62, s * 0.15, c);
        canvas.Disc(s * 0.5, s * 0.82, s * 0.09, c);
        break;
    case Sign::Error:
        canvas.Line(s * 0.2, s * 0.2, s * 0.8, s * 0.8, s * 0.14, c);
        canvas.Line(s * 0.8, s * 0.2, s * 0.2, s * 0.8, s * 0.14, c);
        break;
    }
}

}  // namespace

const ui::DialogTemplate* ToolDialogResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool ToolDialogResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    const Picture* p = kind == ui::ImageKind::Bitmap ? FindPicture(id) : nullptr;
    if (!p)
        return false;
    info = {p->side, p->side, 24};
    return true;
}

bool ToolDialogResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    const Picture* p = kind == ui::ImageKind::Bitmap ? FindPicture(id) : nullptr;
    // Four bytes a pixel: 2304 for a side of 24, 4096 for 32. A smaller buffer is refused before
    // anything is drawn.
    if (!p || bytes < std::size_t(p->side) * p->side * 4)
        return false;
    ui::PixelCanvas canvas(rgba, p->side, p->side);
    DrawSign(canvas, *p);
    return true;
}

const ToolDialogResources& Resources()
{
    static const ToolDialogResources resources;
    return resources;
}

bool ToolTestMode()
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    return mode && std::strcmp(mode, "1") == 0;
}

void ReportToolLine(const char* prefix, const char* kind, const std::string& utf8)
{
    if (!ToolTestMode())
        return;
    // Escaping the breaks keeps a message of several lines on one output line, which a reader can
    // then split off whole.
    std::string line;
    for (char c : utf8) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    std::fprintf(stderr, "%s:%s:%s\n", prefix, kind, line.c_str());
    std::fflush(stderr);
}

}  // namespace tooldialogs
