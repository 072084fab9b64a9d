// The sheet's rules without windows: the device choice, the palette list, where a palette goes,
// the pairs a selection writes, the records Add and Modify build and the RGB settings of a palette,
// each over palettes as a damaged show may hold them.
#include "console/views/devicepalettes/PaletteSheetEditing.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The record starts zeroed, so the name, entryAux and unused slots are 0. The loop has no bound of
// its own: callers must pass no more entries than the record's arrays hold.
DevicePaletteRecord Palette(int32_t family, int32_t options, std::vector<std::pair<uint8_t, uint8_t>> entries)
{
    DevicePaletteRecord p{};
    p.family = family;
    p.colorOptions = options;
    p.entryCount = static_cast<int32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        p.entryKind[i] = entries[i].first;
        p.entryValue[i] = entries[i].second;
    }
    return p;
}

TEST(PaletteSheetEditing, TheDeviceChoiceListsTheEmptyLineThenEveryChannelWithADevice)
{
    // make_unique zeroes the array, so each channel is 0 and every slot counts as empty until set
    // fills it.
    auto devices = std::make_unique<ShowDeviceRecord[]>(MAX_SHOW_DEVICES);
    ShowObject show;
    InitShowObject(&show);
    show.devices = devices.get();
    show.deviceCount = MAX_SHOW_DEVICES;
    EXPECT_EQ(DeviceChoiceLines(show).size(), 1u);  // a show without devices: Blind only
    // Channels count from 1, so channel 512 lands in slot 511, the last one the list reads.
    const auto set = [&](int channel, const char* manufacturer, const char* model) {
        ShowDeviceRecord& d = devices[channel - 1];
        d.channel = channel;
        // strncpy writes no terminator when the source fills the field, which is how the
        // 32-character manufacturer below becomes an unterminated name.
        std::strncpy(d.deviceTemplate.manufacturer, manufacturer, sizeof d.deviceTemplate.manufacturer);
        std::strncpy(d.deviceTemplate.model, model, sizeof d.deviceTemplate.model);
    };
    set(1, "Acme", "PAR");
    set(512, std::string(32, 'm').c_str(), "Spot");  // a name filling its field
    // The two devices sit at both ends of the channel range, so an off-by-one in the loop would
    // lose one of them or shift its number.
    const std::vector<DeviceChoiceLine> lines = DeviceChoiceLines(show);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[0].itemData, -1);
    EXPECT_EQ(lines[1].text, "[1]Acme < PAR");
    EXPECT_EQ(lines[1].itemData, 0);
    EXPECT_EQ(lines[2].text, "[512]" + std::string(32, 'm') + " < Spot");
    EXPECT_EQ(lines[2].itemData, 511);
}

TEST(PaletteSheetEditing, ThePaletteListHasRecordZeroFirstAndABoundedCount)
{
    std::vector<DevicePaletteRecord> block(MAX_DEVICE_PALETTES);
    ShowObject show;
    InitShowObject(&show);
    show.palettes = block.data();
    std::memset(block[1].paletteName, 'z', sizeof block[1].paletteName);  // unterminated
    // A count of 0 still gives one name, because record 0 is always listed; 2 passes unchanged and
    // 5000 is cut to MAX_DEVICE_PALETTES, the size of the block.
    for (int32_t count : {0, 2, 5000}) {
        SCOPED_TRACE(count);
        show.paletteCount = count;
        const std::vector<std::string> names = PaletteListNames(show);
        ASSERT_EQ(names.size(), static_cast<size_t>(std::clamp(count, 1, MAX_DEVICE_PALETTES)));
        EXPECT_EQ(names[0], "");
        // The pass with count 0 lists record 0 alone, so there is no second name to compare.
        if (names.size() > 1)
            EXPECT_EQ(names[1], std::string(32, 'z'));
    }
}

TEST(PaletteSheetEditing, EachFamilyAndFormGoesToItsPage)
{
    struct Row {
        int32_t family, options;
        PaletteView view;
        int page;
    };
    // The Color family appears three times because its form matters too: low byte 0x80 gives the
    // list page, 0x81 the RGB picker even with preset and mode bits above it, and 0 no page.
    // Families 10 and -1 lie outside the table and also give none.
    const Row rows[] = {
        {0, 0, PaletteView::None, 0},           {1, 0, PaletteView::ListPage, 1079},
        {2, 0x80, PaletteView::ListPage, 1080}, {2, 0x481 | (3 << 16), PaletteView::RgbPage, 1080},
        {2, 0, PaletteView::None, 0},           {3, 0, PaletteView::ListPage, 1087},
        {4, 0, PaletteView::ListPage, 1081},    {5, 0, PaletteView::ListPage, 1082},
        {6, 0, PaletteView::ListPage, 1083},    {7, 0, PaletteView::ListPage, 1085},
        {8, 0, PaletteView::ListPage, 1084},    {9, 0, PaletteView::ListPage, 1086},
        {255, 0, PaletteView::ListPage, 1088},  {10, 0, PaletteView::None, 0},
        {-1, 0, PaletteView::None, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        const PaletteDestination d = PaletteDestinationOf(Palette(row.family, row.options, {}));
        EXPECT_EQ(d.view, row.view);
        EXPECT_EQ(d.page, row.page);
        // Checks the way back from page to family. Rows without a page are left out, since page 0
        // gives family 0 whatever the row's family was.
        if (row.page != 0)
            EXPECT_EQ(PaletteFamilyOfPage(row.page), row.family);
    }
    EXPECT_FALSE(PageOpensIntensity(1079));
    EXPECT_TRUE(PageOpensIntensity(1080));
}

TEST(PaletteSheetEditing, ASelectionsPairsAreBoundedAndSkipKindsOutsideTheTable)
{
    // Kinds 0 and 200 fall outside 1 to 135, so slots 1 and 2 drop out and the second pair comes
    // from slot 3, with kind 4 and value 8.
    DevicePaletteRecord p = Palette(3, 0, {{23, 40}, {0, 9}, {200, 7}, {4, 8}});
    std::vector<PalettePair> pairs = PalettePairs(p);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].kind, 23);
    EXPECT_EQ(pairs[0].value, 40);
    EXPECT_EQ(pairs[1].kind, 4);
    // The clearing form keeps the same kinds in the same order and only zeroes the values.
    EXPECT_EQ(PalettePairs(p, false)[1].value, 0);
    // Every slot gets a valid kind, so the size checked below depends on the count limit alone:
    // 200 is cut to 64 and -3 becomes 0.
    for (int i = 0; i < 64; ++i)
        p.entryKind[i] = 4;
    for (int32_t count : {200, -3}) {
        p.entryCount = count;
        EXPECT_EQ(PalettePairs(p).size(), count > 0 ? 64u : 0u);
    }
}

TEST(PaletteSheetEditing, AddTakesThePagesFamilyTheListFormAndTheName)
{
    // The working record starts with family 0 and RGB-form options, so the checks can tell what
    // the build replaces from what it carries over.
    DevicePaletteRecord working = Palette(0, 0x481, {{4, 200}});
    DevicePaletteRecord out{};
    ASSERT_TRUE(BuildListPagePalette(1080, working, "Red", out));
    EXPECT_EQ(out.family, 2);
    EXPECT_EQ(out.colorOptions, 0x80);
    EXPECT_STREQ(out.paletteName, "Red");
    EXPECT_EQ(out.entryValue[0], 200);
    // The 40 characters are cut to 31, which leaves the last byte of the field as the terminator.
    // The earlier "Red" in out must not show through.
    ASSERT_TRUE(BuildListPagePalette(1087, working, std::string(40, 'n').c_str(), out));
    EXPECT_EQ(out.family, 3);
    EXPECT_EQ(out.colorOptions, 0x481);  // kept as the page holds it
    EXPECT_EQ(std::string(out.paletteName), std::string(31, 'n'));
    // 77 is a marker: it survives only if both refused calls leave out alone. Page 0 is the empty
    // page and 1089 is one past the last page button.
    out.family = 77;
    EXPECT_FALSE(BuildListPagePalette(0, working, "x", out));
    EXPECT_FALSE(BuildListPagePalette(1089, working, "x", out));
    EXPECT_EQ(out.family, 77);
}

TEST(PaletteSheetEditing, RgbSettingsComeFromTheEntriesAndTheOptionsBytes)
{
    // The options come to 0x20481, read from the low byte up as form 0x81, preset 4 and mode 2.
    // Kind 12 in the fourth entry lets its value 40 count as white.
    DevicePaletteRecord p = Palette(2, 0x481 | (2 << 16), {{4, 10}, {6, 20}, {8, 30}, {12, 40}});
    p.entryAux[0] = 99;
    RgbPaletteSettings s = RgbSettingsOf(p);
    EXPECT_EQ(s.red, 10);
    EXPECT_EQ(s.green, 20);
    EXPECT_EQ(s.blue, 30);
    EXPECT_EQ(s.white, 40);
    EXPECT_EQ(s.preset, 4);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.hue, 99);
    p.entryKind[3] = 14;                 // Cyan: no white level
    // The mode byte is now 9, one past the highest mode accepted, so the result is -1 and not a
    // clamped 8.
    p.colorOptions = 0x181 | (9 << 16);  // a mode past 8
    s = RgbSettingsOf(p);
    EXPECT_EQ(s.white, 0);
    EXPECT_EQ(s.mode, -1);
    // The third slot still holds 30, so a blue of 0 shows that the count was respected.
    p.entryCount = 2;  // the blue past the count is not read
    EXPECT_EQ(RgbSettingsOf(p).blue, 0);
}

}  // namespace
