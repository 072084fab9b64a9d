#pragma once
// The console's shared look: the colour schemes of its dialogs by control type, the palette of the
// owner-drawn buttons and check boxes, and the fixed-pitch list font. Made once at start-up, read by
// every window directly, released at exit.
#include "ui/DrawingObjects.h"
#include "ui/WindowMessages.h"

#include <array>
#include <cstdint>
#include <string>

class wxFont;

// Control-type order inside a scheme, which is also the order of the colour-helper flag bits.
enum SchemeEntry : int {
    SCHEME_BUTTON = 0,
    SCHEME_DIALOG = 1,
    SCHEME_EDIT = 2,
    SCHEME_LISTBOX = 3,
    SCHEME_MSGBOX = 4,
    SCHEME_SCROLLBAR = 5,
    SCHEME_STATIC = 6,
};

struct ColorBrush {
    uint32_t back = 0;  // 0x00BBGGRR
    uint32_t text = 0;
    ui::OwnedBrush brush;
};

class ColorBrushTable {
public:
    static constexpr int kSchemes = 5;
    static constexpr int kEntriesPerScheme = 7;

    ColorBrushTable() = default;
    ~ColorBrushTable() { Release(); }
    ColorBrushTable(const ColorBrushTable&) = delete;
    ColorBrushTable& operator=(const ColorBrushTable&) = delete;

    ColorBrush& At(int scheme, int entry) { return m_entries[scheme * kEntriesPerScheme + entry]; }
    const ColorBrush& At(int scheme, int entry) const { return m_entries[scheme * kEntriesPerScheme + entry]; }
    // Entry i of the 35 in table order (scheme x 7 + control type).
    const ColorBrush& Entry(int i) const { return m_entries[i]; }
    ColorBrush& Prompt(int entry) { return m_prompt[entry]; }
    const ColorBrush& Prompt(int entry) const { return m_prompt[entry]; }
    // Deletes every brush and zeroes every entry; harmless on an empty table.
    void Release();

private:
    std::array<ColorBrush, kSchemes * kEntriesPerScheme> m_entries;
    std::array<ColorBrush, kEntriesPerScheme> m_prompt;  // the DMX setup prompt's look
};

// The console's one table.
ColorBrushTable& TheColorBrushTable();
// Releases the table, fills every entry and brush; 1 when every brush exists, else releases again and 0.
int CreateColorBrushes();

// The palette of CXOwnerDrawButton and CXOwnerDrawCheck: colour index 0..6 (grey, red, green, blue,
// yellow, magenta, cyan) by shade.
enum GridShade : int { SHADE_NORMAL = 0, SHADE_HIGHLIGHTED = 1, SHADE_PRESSED = 2 };

struct GridPaintTable {
    uint32_t disabledFill = 0;
    ui::OwnedBrush disabledBrush;
    uint32_t disabledText = 0;
    std::array<uint32_t, 3> shadeText{};
    std::array<std::array<uint32_t, 7>, 3> fill{};
    std::array<std::array<ui::OwnedBrush, 7>, 3> fillBrush;
    uint32_t frameNormal = 0;
    uint32_t frameHighlighted = 0;
    std::array<ui::OwnedPen, 4> widePens;  // 2 pixels: 0x909090, 0xC0C0C0, 0xE0E0E0, 0xF0F0F0
    std::array<ui::OwnedPen, 4> thinPens;  // 1 pixel: 0xA0A0A0, 0x606060, 0x909090, 0xE0E0E0

    ~GridPaintTable() { Release(); }
    void Release();
};

GridPaintTable& TheGridPaintTable();
// Releases the table, sets the colours, makes the brushes and pens; 1 when every object exists, else 0
// (what was made stays until the next release).
int CreateGridPaintObjects();

// The console's fixed-pitch list font by screen-size class.
struct ListFontSpec {
    const char* face;
    int pointSize;
};
// The look the run's screen-size class and the view classes' registration set.
struct LookTables {
    // Null until the screen pack of a class has been loaded (and when the font cannot be made).
    const ListFontSpec* ListFont = nullptr;
    // The desktop frame's class name, set when the classes are registered.
    std::string DesktopFrameClass;
};
LookTables& TheLookTables();
void SetListFontForClass(int sizeClass);
// A font made from ListFont, or the stock fixed font when ListFont is null.
wxFont MakeListFont();
