/*
 * Turns palette and device records of a show into plain values a sheet can use, and builds a new
 * record from a page's working copy. One family and page table serves both lookups, which in turn
 * decide where a palette is shown and which family a built record gets. The functions keep no
 * state; counts and name lengths are limited before any array is read, so a damaged record gives a
 * shorter result and not a read past its end.
 */
#include "console/views/devicepalettes/PaletteSheetEditing.h"

#include <cstdio>
#include <cstring>

namespace {

// The table is searched in both directions and the first match wins, so a family or page entered
// twice would break the round trip.
struct FamilyPage {
    int32_t family;
    int page;
};
constexpr FamilyPage FAMILY_PAGES[] = {
    {FAMILY_INTENSITY, PALETTE_PAGE_INTENSITY}, {FAMILY_COLOR, PALETTE_PAGE_COLOR},
    {FAMILY_GOBOS, PALETTE_PAGE_GOBOS},         {FAMILY_FOCUS, PALETTE_PAGE_FOCUS},
    {FAMILY_FRAME, PALETTE_PAGE_FRAME},         {FAMILY_MOVE, PALETTE_PAGE_MOVE},
    {FAMILY_CONTROL, PALETTE_PAGE_CONTROL},     {FAMILY_EFFECT, PALETTE_PAGE_EFFECT},
    {FAMILY_EXTRA, PALETTE_PAGE_EXTRA},         {PALETTE_ALL_FAMILIES, PALETTE_PAGE_ALL},
};

// The array length N caps the scan, so a name that fills its field with no terminator still gives
// exactly N characters.
template <std::size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

}  // namespace

int PaletteFamilyOfPage(int pageCommand)
{
    for (const FamilyPage& f : FAMILY_PAGES)
        if (f.page == pageCommand)
            return f.family;
    // BuildListPagePalette takes 0 as "no such page", so no row may use family 0.
    return 0;
}

int PalettePageOfFamily(int32_t family)
{
    for (const FamilyPage& f : FAMILY_PAGES)
        if (f.family == family)
            return f.page;
    return PALETTE_PAGE_NONE;
}

std::vector<DeviceChoiceLine> DeviceChoiceLines(const ShowObject& show)
{
    std::vector<DeviceChoiceLine> lines{{"", -1}};
    if (!show.devices)
        return lines;
    const int count = std::min(show.deviceCount, MAX_SHOW_DEVICES);
    // The index gives both numbers of a line: slot 511 reads "[512]" and carries item data 511.
    for (int i = 0; i < count && i < CONSOLE_CHANNELS; ++i) {
        const ShowDeviceRecord& device = show.devices[i];
        if (device.channel == 0)
            continue;
        const std::string names =
            FieldText(device.deviceTemplate.manufacturer) + " < " + FieldText(device.deviceTemplate.model);
        lines.push_back({"[" + std::to_string(i + 1) + "]" + names, i});
    }
    return lines;
}

std::vector<std::string> PaletteListNames(const ShowObject& show)
{
    std::vector<std::string> names;
    const int count = BoundedPaletteCount(show);
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(FieldText(show.palettes[i].paletteName));
    return names;
}

PaletteDestination PaletteDestinationOf(const DevicePaletteRecord& palette)
{
    const int page = PalettePageOfFamily(palette.family);
    if (page == PALETTE_PAGE_NONE)
        return {};
    if (palette.family != FAMILY_COLOR)
        return {PaletteView::ListPage, page};
    // Only the low byte picks the form; the RGB settings sit in the bytes above. Options 0x30481
    // are therefore judged by 0x81 alone.
    switch (palette.colorOptions & 0xFF) {
    case PALETTE_COLOR_LIST_FORM:
        return {PaletteView::ListPage, page};
    case PALETTE_COLOR_RGB_FORM:
        return {PaletteView::RgbPage, page};
    default:
        return {};
    }
}

std::vector<PalettePair> PalettePairs(const DevicePaletteRecord& palette, bool values)
{
    std::vector<PalettePair> pairs;
    const int count = BoundedPaletteEntryCount(palette);
    for (int i = 0; i < count; ++i)
        if (IsPaletteKind(palette.entryKind[i]))
            pairs.push_back({palette.entryKind[i], values ? palette.entryValue[i] : uint8_t{0}});
    return pairs;
}

bool PageOpensIntensity(int pageCommand)
{
    return pageCommand != PALETTE_PAGE_INTENSITY;
}

bool BuildListPagePalette(int pageCommand, const DevicePaletteRecord& working, const char* name,
                          DevicePaletteRecord& out)
{
    const int family = PaletteFamilyOfPage(pageCommand);
    if (family == 0)
        return false;
    // Building in a local record leaves out untouched on the early return and lets out be the same
    // object as working.
    DevicePaletteRecord record;
    std::memcpy(&record, &working, sizeof record);
    record.family = family;
    if (family == FAMILY_COLOR)
        record.colorOptions = PALETTE_COLOR_LIST_FORM;
    // Clearing the whole field first removes the tail of a longer old name and supplies the
    // terminator, as at most size - 1 characters are copied. A null name leaves it empty.
    std::memset(record.paletteName, 0, sizeof record.paletteName);
    if (name)
        std::memcpy(record.paletteName, name, strnlen(name, sizeof record.paletteName - 1));
    std::memcpy(&out, &record, sizeof out);
    return true;
}

RgbPaletteSettings RgbSettingsOf(const DevicePaletteRecord& palette)
{
    RgbPaletteSettings s;
    const int count = BoundedPaletteEntryCount(palette);
    // Colours are taken by position, not by kind, and a slot at or past the count reads as 0.
    const auto value = [&](int i) { return i < count ? palette.entryValue[i] : uint8_t{0}; };
    s.red = value(0);
    s.green = value(1);
    s.blue = value(2);
    if (count > 3 && (palette.entryKind[3] == 10 || palette.entryKind[3] == 12))
        s.white = palette.entryValue[3];
    s.preset = (palette.colorOptions >> 8) & 0xFF;
    // With options 0x20481 the preset is 4 and the mode 2.
    const int mode = (palette.colorOptions >> 16) & 0xFF;
    s.mode = mode <= PALETTE_RGB_MAX_MODE ? mode : -1;
    s.hue = count > 0 ? palette.entryAux[0] : uint8_t{0};
    return s;
}
