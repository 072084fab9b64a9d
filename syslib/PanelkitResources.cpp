/*
 * Supplies the library's pictures by drawing them at run time instead of storing pixels. An id is
 * first looked up to find its size class and motif, which gives the picture's side; the drawing
 * functions then scale fractions of that side, so one routine serves four sizes. GetImageInfo
 * tells a caller how large a buffer to bring, and RenderImage repeats that lookup before it draws.
 * Dialog templates come from the generated table, and one constant object without state answers
 * for the whole library.
 */
#include "syslib/PanelkitResources.h"

#include "ui/PixelCanvas.h"
#include "ui/WindowMessages.h"

#include <array>
#include <cmath>

namespace panelkit {

// The signs of one class in the order of a box kind's low part.
const int BoxImageTable[4][8] = {
    {IDB_BOX_PLAIN[0], IDB_BOX_INFO[0], IDB_BOX_WARNING[0], IDB_BOX_ERROR[0], IDB_BOX_QUESTION[0],
     IDB_BOX_QUESTION_INFO[0], IDB_BOX_QUESTION_WARNING[0], IDB_BOX_QUESTION_ERROR[0]},
    {IDB_BOX_PLAIN[1], IDB_BOX_INFO[1], IDB_BOX_WARNING[1], IDB_BOX_ERROR[1], IDB_BOX_QUESTION[1],
     IDB_BOX_QUESTION_INFO[1], IDB_BOX_QUESTION_WARNING[1], IDB_BOX_QUESTION_ERROR[1]},
    {IDB_BOX_PLAIN[2], IDB_BOX_INFO[2], IDB_BOX_WARNING[2], IDB_BOX_ERROR[2], IDB_BOX_QUESTION[2],
     IDB_BOX_QUESTION_INFO[2], IDB_BOX_QUESTION_WARNING[2], IDB_BOX_QUESTION_ERROR[2]},
    {IDB_BOX_PLAIN[3], IDB_BOX_INFO[3], IDB_BOX_WARNING[3], IDB_BOX_ERROR[3], IDB_BOX_QUESTION[3],
     IDB_BOX_QUESTION_INFO[3], IDB_BOX_QUESTION_WARNING[3], IDB_BOX_QUESTION_ERROR[3]},
};

namespace {

// What a sign bitmap shows.
enum class Sign { Black, LetterI, Exclamation, Cross, Question, NoEntry };

struct SignBitmap {
    int sizeClass;
    Sign sign;
    uint32_t colorRef;
};

// Searches the box signs and the warning sign class by class and leaves out untouched when the id
// is unknown. Column 6 of class 2, for example, gives a question mark in the warning colour
// 0x00C0D0.
bool FindSign(int id, SignBitmap& out)
{
    // Both tables run in the column order of BoxImageTable. Columns 5 to 7 repeat the question
    // mark and differ in colour alone, taking those of info, warning and error.
    static constexpr Sign kSigns[8] = {Sign::Black,    Sign::LetterI,  Sign::Exclamation, Sign::Cross,
                                       Sign::Question, Sign::Question, Sign::Question,    Sign::Question};
    static constexpr uint32_t kColours[8] = {0x000000,        kKindColours[0], kKindColours[1], kKindColours[2],
                                             kKindColours[3], kKindColours[0], kKindColours[1], kKindColours[2]};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 8; ++k)
            if (BoxImageTable[c][k] == id) {
                out = {c, kSigns[k], kColours[k]};
                return true;
            }
        if (IDB_WARNING_SIGN[c] == id) {
            out = {c, Sign::NoEntry, 0x909090};
            return true;
        }
    }
    return false;
}

void DrawQuestionMark(ui::PixelCanvas& canvas, double s, ui::Rgba c)
{
    double w = s * 0.11;
    double cx = s * 0.5, cy = s * 0.36, r = s * 0.17;
    // The hook: an arc from the left, over the top, down the right side.
    constexpr double kPi = 3.14159265358979;
    double prevX = cx - r, prevY = cy;
    for (int i = 1; i <= 24; ++i) {
        // The angle runs from 180 to 432 degrees in 24 steps of 10.5. With y growing downwards
        // that passes the top at 270 and ends at 72, below right of the centre, where the stem
        // takes over.
        double a = kPi + kPi * 1.4 * i / 24;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        canvas.Line(prevX, prevY, x, y, w, c);
        prevX = x;
        prevY = y;
    }
    canvas.Line(prevX, prevY, cx, s * 0.64, w, c);
    canvas.Disc(cx, s * 0.80, w * 0.75, c);
}

// Coordinates are fractions of the width, so the canvas must be square. At side 48 the stem of the
// letter starts at x 20, y 18 and is 7 wide and 22 high; the added 0.5 rounds the thin measure
// instead of cutting it.
void DrawSign(ui::PixelCanvas& canvas, const SignBitmap& sign)
{
    double s = canvas.Width();
    ui::Rgba c = ui::RgbaFromColorRef(sign.colorRef);
    // The ground is opaque black, so the Black sign needs no drawing of its own.
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    switch (sign.sign) {
    case Sign::Black:
        break;
    case Sign::LetterI:
        canvas.Disc(s * 0.5, s * 0.24, s * 0.08, c);
        canvas.FillRect(int(s * 0.43), int(s * 0.38), int(s * 0.14 + 0.5), int(s * 0.46), c);
        break;
    case Sign::Exclamation:
        canvas.Line(s * 0.5, s * 0.14, s * 0.5, s * 0.62, s * 0.14, c);
        canvas.Disc(s * 0.5, s * 0.80, s * 0.08, c);
        break;
    case Sign::Cross:
        canvas.Line(s * 0.22, s * 0.22, s * 0.78, s * 0.78, s * 0.13, c);
        canvas.Line(s * 0.78, s * 0.22, s * 0.22, s * 0.78, s * 0.13, c);
        break;
    case Sign::Question:
        DrawQuestionMark(canvas, s, c);
        break;
    case Sign::NoEntry:
        canvas.Disc(s * 0.5, s * 0.5, s * 0.44, c);
        canvas.FillRect(int(s * 0.2), int(s * 0.43), int(s * 0.6 + 0.5), int(s * 0.14 + 0.5),
                        ui::Rgba{255, 255, 255, 255});
        break;
    }
}

// The network picture of the adapter information dialog: three consoles on one cable.
int NetworkPictureClass(int id)
{
    for (int c = 0; c < 4; ++c)
        if (IDB_NETWORK_INFO[c] == id)
            return c;
    return -1;
}

void DrawNetworkPicture(ui::PixelCanvas& canvas)
{
    const double s = canvas.Width();
    const ui::Rgba cable = ui::RgbaFromColorRef(0xA0A0A0);
    const ui::Rgba screen = ui::RgbaFromColorRef(0xFF9080);
    canvas.Fill(ui::Rgba{0, 0, 0, 255});
    canvas.Line(s * 0.12, s * 0.78, s * 0.88, s * 0.78, s * 0.04, cable);
    // Each screen is a filled rectangle with a smaller black one inside, which leaves a coloured
    // rim; a line then drops from it to the cable at 0.78.
    for (double x : {0.2, 0.5, 0.8}) {
        canvas.FillRect(int(s * (x - 0.12)), int(s * 0.24), int(s * 0.24), int(s * 0.18), screen);
        canvas.FillRect(int(s * (x - 0.09)), int(s * 0.27), int(s * 0.18), int(s * 0.12), ui::Rgba{0, 0, 0, 255});
        canvas.Line(s * x, s * 0.42, s * x, s * 0.78, s * 0.03, cable);
    }
}

// Fixed pixel positions fit the 16 by 16 size that GetImageInfo reports for the icon. The ground
// is transparent, unlike that of the signs.
void DrawClassIcon(ui::PixelCanvas& canvas)
{
    canvas.Fill(ui::Rgba{0, 0, 0, 0});
    ui::Rgba blue = ui::RgbaFromColorRef(0xFF9080);
    canvas.Ring(8, 8, 7.5, 1.5, blue);
    canvas.FillRect(7, 3, 2, 2, blue);
    canvas.FillRect(7, 6, 2, 7, blue);
}

}  // namespace

// The id alone does not tell the size class, so the classes are tried in turn and the first match
// wins; null means no class has it.
const ui::DialogTemplate* PanelkitResources::FindTemplate(int id) const
{
    for (int c = 0; c < ui::kSizeClasses; ++c)
        if (const ui::DialogTemplate* t = ui::FindTableTemplate(GeneratedIdTable(), c, id))
            return t;
    return nullptr;
}

// The last number is the colour depth: 32 for the icon, which has transparency, 24 for the opaque
// pictures. An unknown id leaves info unchanged.
bool PanelkitResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    if (kind == ui::ImageKind::Icon) {
        if (id != IDI_CLASS)
            return false;
        info = {16, 16, 32};
        return true;
    }
    if (const int c = NetworkPictureClass(id); c >= 0) {
        info = {NetworkPictureSize(c), NetworkPictureSize(c), 24};
        return true;
    }
    SignBitmap sign;
    if (!FindSign(id, sign))
        return false;
    int side = BoxSignSize(sign.sizeClass);
    info = {side, side, 24};
    return true;
}

bool PanelkitResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    ui::ImageInfo info;
    // The buffer takes four bytes a pixel whatever depth is reported, so a sign of side 48 needs
    // 48 * 48 * 4 = 9216 bytes. The cast makes the product a size_t. rgba must not be null here;
    // the export tests it.
    if (!GetImageInfo(kind, id, info) || bytes < std::size_t(info.width) * info.height * 4)
        return false;
    ui::PixelCanvas canvas(rgba, info.width, info.height);
    if (kind == ui::ImageKind::Icon) {
        DrawClassIcon(canvas);
        return true;
    }
    if (NetworkPictureClass(id) >= 0) {
        DrawNetworkPicture(canvas);
        return true;
    }
    SignBitmap sign;
    // The result can be ignored: GetImageInfo has already accepted this id, and icon and network
    // picture were dealt with above.
    FindSign(id, sign);
    DrawSign(canvas, sign);
    return true;
}

const PanelkitResources& Resources()
{
    static const PanelkitResources resources;
    return resources;
}

}  // namespace panelkit
