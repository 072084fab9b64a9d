#pragma once
// What the device palettes sheet decides without windows: the lines of its device choice, the names
// of its palette list, the page that shows a palette, the record that Add and Modify build from a
// page's working record, the pairs a palette selection clears and applies on the Live device, and
// the RGB picker's settings taken from an RGB-form palette. Every palette read here comes from a
// show and is bounded where read: 64 entries at most, kinds outside the kind table skipped, an RGB
// mode past 8 ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "console/devices/DevicePalettes.h"

// The page buttons of the sheet, by family.
inline constexpr int PALETTE_PAGE_NONE = 0;
inline constexpr int PALETTE_PAGE_INTENSITY = 1079;
inline constexpr int PALETTE_PAGE_COLOR = 1080;
inline constexpr int PALETTE_PAGE_FOCUS = 1081;
inline constexpr int PALETTE_PAGE_FRAME = 1082;
inline constexpr int PALETTE_PAGE_MOVE = 1083;
inline constexpr int PALETTE_PAGE_EFFECT = 1084;
inline constexpr int PALETTE_PAGE_CONTROL = 1085;
inline constexpr int PALETTE_PAGE_EXTRA = 1086;
inline constexpr int PALETTE_PAGE_GOBOS = 1087;
inline constexpr int PALETTE_PAGE_ALL = 1088;

// The family of a page button's palettes; 0 for anything else.
int PaletteFamilyOfPage(int pageCommand);
// The page button of a family; PALETTE_PAGE_NONE for anything else.
int PalettePageOfFamily(int32_t family);

// One line of the device choice: its text (Windows-1252) and item data (channel - 1, -1 the empty line).
struct DeviceChoiceLine {
    std::string text;
    int itemData;
};
// The empty line, then "[%d]%s" of every console channel 1 to 512 that holds a device, the text
// "%s < %s" of its two names (each cut inside its field).
std::vector<DeviceChoiceLine> DeviceChoiceLines(const ShowObject& show);
// The names of records 0 to count - 1, each cut inside its field.
std::vector<std::string> PaletteListNames(const ShowObject& show);

// Where a selected palette goes.
enum class PaletteView {
    None,      // record 0, no selection, or a family or form no page shows: no page changes
    ListPage,  // the list page of page
    RgbPage,   // the RGB picker (page is PALETTE_PAGE_COLOR)
};
struct PaletteDestination {
    PaletteView view = PaletteView::None;
    int page = PALETTE_PAGE_NONE;
};
PaletteDestination PaletteDestinationOf(const DevicePaletteRecord& palette);

// The (kind, value) pairs of a palette a preview writes, in entry order: bounded, kinds outside
// 1..135 left out. With values false each value is 0 (the clear of what a page showed).
struct PalettePair {
    uint8_t kind;
    uint8_t value;
};
std::vector<PalettePair> PalettePairs(const DevicePaletteRecord& palette, bool values = true);
// Whether a page's previews open the intensity first: every page but the Intensity page.
bool PageOpensIntensity(int pageCommand);

// Add and Modify from a list page: the working record with the page's family (and the list form
// 0x80 for the Color page) and the name, cut to the name field. False (out untouched) for the
// empty page or a page that is none of the ten.
bool BuildListPagePalette(int pageCommand, const DevicePaletteRecord& working, const char* name,
                          DevicePaletteRecord& out);

// The RGB picker's settings of an RGB-form palette.
struct RgbPaletteSettings {
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t white = 0;  // entry 3 when its kind is White (10) or Amber (12), else 0
    int preset = 0;     // byte 1 of colorOptions
    int mode = -1;      // byte 2 of colorOptions; -1 when past 8 (the picker keeps its own)
    uint8_t hue = 0;    // entryAux 0
};
RgbPaletteSettings RgbSettingsOf(const DevicePaletteRecord& palette);
