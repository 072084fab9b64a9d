/*
 * Fills the shared tables of colours, brushes, pens and the list font that the console's windows
 * paint from. Each table is one static object reached through its accessor, and its create
 * function releases the old contents before it makes new ones. The two create functions differ on
 * failure: the colour schemes are released as a whole, while the grid table keeps what was made.
 * SetListFontForClass must run before MakeListFont for the class's font to be used; otherwise the
 * stock fixed font results.
 */
#include "console/screen/ColorBrushTable.h"

#include <wx/font.h>
#include <wx/fontenum.h>

namespace {

// Rows are schemes and columns follow SchemeEntry. Scheme 2's list box is entry 2 x 7 + 3 = 17,
// with back 0x580000 and the scheme's one text colour, 0xB8B8B8.
constexpr uint32_t kSchemeBack[ColorBrushTable::kSchemes][ColorBrushTable::kEntriesPerScheme] = {
    {0x808080, 0x000000, 0x400000, 0x400000, 0x000000, 0x000000, 0x000000},
    {0x909090, 0x101010, 0x480000, 0x480000, 0x101010, 0x101010, 0x101010},
    {0xA0A0A0, 0x202020, 0x580000, 0x580000, 0x202020, 0x202020, 0x202020},
    {0xB0B0B0, 0x303030, 0x600000, 0x600000, 0x303030, 0x303030, 0x303030},
    {0xB0B0B0, 0x404040, 0x700000, 0x700000, 0x404040, 0x404040, 0x404040},
};
constexpr uint32_t kSchemeText[ColorBrushTable::kSchemes] = {0xA0A0A0, 0xA8A8A8, 0xB8B8B8, 0xC0C0C0, 0xC0C0C0};

constexpr uint32_t kPromptBack[ColorBrushTable::kEntriesPerScheme] = {0x000000, 0x000000, 0x500000, 0x500000,
                                                                      0x000000, 0x000000, 0x000000};
constexpr uint32_t kPromptText = 0x00C0D0;

// Stores the colours beside a brush made from the same back value, so the two agree; the result
// tells whether the brush was made.
bool Fill(ColorBrush& entry, uint32_t back, uint32_t text)
{
    entry.back = back;
    entry.text = text;
    return entry.brush.Reset(wxBrush(ui::FromColorRef(back)));
}

const ListFontSpec kListFonts[4] = {
    {"Droid Sans Mono", 8}, {"Droid Sans Mono", 9}, {"Droid Sans Mono", 10}, {"Droid Sans Mono", 11}};

}  // namespace

void ColorBrushTable::Release()
{
    for (ColorBrush& e : m_entries)
        e = ColorBrush{};
    for (ColorBrush& e : m_prompt)
        e = ColorBrush{};
}

ColorBrushTable& TheColorBrushTable()
{
    static ColorBrushTable table;
    return table;
}

int CreateColorBrushes()
{
    ColorBrushTable& table = TheColorBrushTable();
    table.Release();
    bool ok = true;
    // The &= does not short-circuit, so every entry is still attempted after one has failed, and
    // the decision is taken once at the end.
    for (int s = 0; s < ColorBrushTable::kSchemes; ++s)
        for (int e = 0; e < ColorBrushTable::kEntriesPerScheme; ++e)
            ok &= Fill(table.At(s, e), kSchemeBack[s][e], kSchemeText[s]);
    for (int e = 0; e < ColorBrushTable::kEntriesPerScheme; ++e)
        ok &= Fill(table.Prompt(e), kPromptBack[e], kPromptText);
    if (!ok) {
        table.Release();
        return 0;
    }
    return 1;
}

// Drops only the brushes and pens; the plain colour values stay until the next create overwrites
// them.
void GridPaintTable::Release()
{
    disabledBrush.Reset();
    for (auto& shade : fillBrush)
        for (auto& brush : shade)
            brush.Reset();
    for (auto& pen : widePens)
        pen.Reset();
    for (auto& pen : thinPens)
        pen.Reset();
}

GridPaintTable& TheGridPaintTable()
{
    static GridPaintTable table;
    return table;
}

int CreateGridPaintObjects()
{
    GridPaintTable& t = TheGridPaintTable();
    t.Release();
    t.disabledFill = 0x606060;
    t.disabledText = 0x909090;
    t.shadeText = {0xC0C0C0, 0xE0E0E0, 0xF0F0F0};
    t.fill = {{
        {0x000000, 0x000050, 0x004000, 0x500000, 0x004040, 0x400040, 0x404000},
        {0x202020, 0x000070, 0x006000, 0x700000, 0x006060, 0x600060, 0x606000},
        {0x101010, 0x000060, 0x005000, 0x600000, 0x005050, 0x500050, 0x505000},
    }};
    t.frameNormal = 0x505050;
    t.frameHighlighted = 0xD0D0D0;
    bool ok = t.disabledBrush.Reset(wxBrush(ui::FromColorRef(t.disabledFill)));
    // The brushes are made from t.fill, so the colours must be assigned before this loop.
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 7; ++c)
            ok &= t.fillBrush[s][c].Reset(wxBrush(ui::FromColorRef(t.fill[s][c])));
    constexpr uint32_t kWide[4] = {0x909090, 0xC0C0C0, 0xE0E0E0, 0xF0F0F0};
    constexpr uint32_t kThin[4] = {0xA0A0A0, 0x606060, 0x909090, 0xE0E0E0};
    for (int i = 0; i < 4; ++i) {
        ok &= t.widePens[i].Reset(wxPen(ui::FromColorRef(kWide[i]), 2));
        ok &= t.thinPens[i].Reset(wxPen(ui::FromColorRef(kThin[i]), 1));
    }
    return ok ? 1 : 0;
}

LookTables& TheLookTables()
{
    static LookTables tables;
    return tables;
}

void SetListFontForClass(int sizeClass)
{
    // The pointer goes into a static array and so stays valid for the whole run. Class 2 gives 10
    // points; a class outside 0 to 3 gives null.
    TheLookTables().ListFont = (sizeClass >= 0 && sizeClass <= 3) ? &kListFonts[sizeClass] : nullptr;
}

wxFont MakeListFont()
{
    const ListFontSpec* font = TheLookTables().ListFont;
    if (!font)
        return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE));
    wxFontInfo info(font->pointSize);
    // The family is set whether or not the face is found, so a missing face still yields a
    // fixed-pitch font.
    info.Family(wxFONTFAMILY_TELETYPE);
    // The console's own face is loaded privately at start-up; until then any fixed-pitch face serves.
    if (wxFontEnumerator::IsValidFacename(font->face))
        info.FaceName(font->face);
    return wxFont(info);
}
