#include "screenpack/Facepack.h"

#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

struct ExpectedPicture {
    int32_t id;
    int width, height, bitsPerPixel;
};

// The identifiers every pack hands out, entry by entry.
constexpr int32_t kExpectedDialogs[129] = {
    475, 469, 684, 682, 109, 591, 215, 208, 207, 649, 17000, 107,
    405, 642, 193, 152, 194, 318, 302, 394, 320, 317, 366, 637,
    367, 418, 594, 323, 324, 129, 531, 732, 467, 624, 151, 321,
    669, 587, 196, 968, 327, 236, 659, 632, 140, 216, 440, 195,
    260, 130, 104, 608, 611, 610, 618, 606, 660, 609, 603, 226,
    227, 305, 244, 726, 680, 727, 636, 692, 17019, 154, 697, 575,
    553, 556, 646, 582, 581, 577, 578, 710, 713, 712, 716, 711,
    714, 715, 690, 721, 970, 969, 720, 568, 132, 17001, 17003, 17004,
    133, 106, 108, 17014, 110, 17012, 17005, 17006, 17007, 17008, 17017, 17009,
    17010, 17011, 17013, 17015, 17016, 17018, 112, 124, 144, 146, 148, 150,
    153, 161, 166, 168, 170, 172, 231, 237, 245,
};

// Identifier, then width x height at bits per pixel in the low-resolution pack.
constexpr ExpectedPicture kExpectedBitmaps[56] = {
    {544, 64, 64, 24}, {545, 64, 64, 24}, {546, 64, 64, 24}, {101, 64, 64, 24},
    {102, 64, 64, 24}, {496, 576, 120, 24}, {495, 736, 120, 24}, {576, 64, 64, 24},
    {656, 561, 270, 24}, {439, 128, 128, 24}, {442, 128, 128, 24}, {443, 128, 128, 24},
    {441, 128, 128, 24}, {296, 32, 32, 24}, {407, 32, 32, 24}, {297, 32, 32, 24},
    {298, 32, 32, 24}, {295, 32, 32, 24}, {401, 707, 64, 24}, {108, 64, 128, 24},
    {651, 32, 32, 24}, {399, 64, 320, 24}, {304, 48, 48, 24}, {419, 96, 96, 24},
    {592, 48, 48, 24}, {396, 16, 16, 24}, {397, 16, 16, 24}, {395, 16, 16, 24},
    {734, 16, 16, 24}, {398, 96, 96, 24}, {548, 256, 256, 1}, {549, 16, 256, 1},
    {662, 48, 48, 24}, {663, 48, 48, 24}, {708, 48, 48, 24}, {709, 48, 48, 24},
    {607, 600, 48, 24}, {303, 96, 96, 24}, {698, 96, 96, 24}, {588, 96, 96, 24},
    {589, 96, 96, 24}, {590, 96, 96, 24}, {307, 96, 96, 24}, {306, 96, 96, 24},
    {912, 32, 32, 24}, {242, 480, 320, 24}, {728, 732, 188, 24}, {204, 128, 128, 24},
    {703, 48, 48, 24}, {704, 48, 48, 24}, {705, 48, 48, 24}, {706, 48, 48, 24},
    {377, 256, 256, 24}, {111, 256, 256, 24}, {142, 256, 256, 1}, {143, 512, 512, 1},
};

constexpr ExpectedPicture kExpectedIcons[61] = {
    {926, 32, 32, 24}, {923, 16, 16, 24}, {555, 16, 16, 24}, {241, 16, 16, 24},
    {579, 48, 48, 32}, {580, 48, 48, 32}, {158, 16, 16, 24}, {159, 16, 16, 24},
    {160, 16, 16, 24}, {175, 8, 16, 24}, {174, 8, 16, 24}, {177, 8, 16, 24},
    {176, 8, 16, 24}, {178, 96, 96, 24}, {179, 48, 48, 24}, {185, 16, 16, 24},
    {181, 16, 16, 24}, {180, 16, 16, 24}, {182, 16, 16, 24}, {183, 16, 16, 24},
    {184, 16, 16, 24}, {186, 16, 16, 24}, {187, 16, 16, 24}, {188, 16, 16, 24},
    {189, 16, 16, 24}, {190, 16, 16, 24}, {191, 16, 16, 24}, {192, 16, 16, 24},
    {193, 16, 16, 24}, {194, 16, 16, 24}, {195, 16, 16, 24}, {196, 16, 16, 24},
    {197, 16, 16, 24}, {198, 16, 16, 24}, {199, 16, 16, 24}, {200, 16, 16, 24},
    {201, 16, 16, 24}, {202, 16, 16, 24}, {203, 16, 16, 24}, {204, 16, 16, 24},
    {205, 16, 16, 24}, {206, 16, 16, 24}, {207, 16, 16, 24}, {208, 16, 16, 24},
    {209, 16, 16, 24}, {210, 16, 16, 24}, {211, 16, 16, 24}, {212, 16, 16, 24},
    {213, 16, 16, 24}, {214, 16, 16, 24}, {215, 16, 16, 24}, {216, 16, 16, 24},
    {217, 16, 16, 24}, {218, 16, 16, 24}, {219, 16, 16, 24}, {220, 16, 16, 24},
    {221, 16, 16, 24}, {222, 16, 16, 24}, {223, 16, 16, 24}, {224, 16, 16, 24},
    {225, 16, 16, 24},
};

struct PackCase {
    const char* suffix;
    int sizeClass;
};

void PrintTo(const PackCase& c, std::ostream* os)
{
    *os << c.suffix << " (size class " << c.sizeClass << ")";
}

constexpr PackCase kPacks[] = {{"LO", 0}, {"ML", 1}, {"MH", 2}, {"HI", 3}};

std::string PackPath(const char* suffix)
{
    return ui::testing::LibraryDir() + "/libFacepack120" + suffix + ".so";
}

using GetResourceIdsFn = int (*)(int32_t*, int32_t*, int32_t*);

class FacepackTest : public ::testing::TestWithParam<PackCase> {
protected:
    void SetUp() override { ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error(); }

    ui::ResourceModule pack;
};

TEST_P(FacepackTest, FillsItsTablesAndLeavesTheEntriesPastThemUntouched)
{
    auto fill = reinterpret_cast<GetResourceIdsFn>(pack.Symbol("FACEPACK_GetResourceIDs"));
    ASSERT_NE(fill, nullptr);
    constexpr int32_t kUntouched = -7;
    std::vector<int32_t> dialogs(kDialogIdTableSize, kUntouched), bitmaps(kBitmapIdTableSize, kUntouched),
        icons(kIconIdTableSize, kUntouched);
    EXPECT_EQ(fill(dialogs.data(), bitmaps.data(), icons.data()), 1);
    for (int e = 0; e < kFacepackDialogEntries; ++e)
        EXPECT_EQ(dialogs[e], kExpectedDialogs[e]) << "dialog entry " << e;
    for (int e = kFacepackDialogEntries; e < kDialogIdTableSize; ++e)
        EXPECT_EQ(dialogs[e], kUntouched) << "dialog entry " << e;
    for (int e = 0; e < kFacepackBitmapEntries; ++e)
        EXPECT_EQ(bitmaps[e], kExpectedBitmaps[e].id) << "bitmap entry " << e;
    for (int e = 0; e < kFacepackIconEntries; ++e)
        EXPECT_EQ(icons[e], kExpectedIcons[e].id) << "icon entry " << e;
    for (int e = kFacepackIconEntries; e < kIconIdTableSize; ++e)
        EXPECT_EQ(icons[e], kUntouched) << "icon entry " << e;
}

TEST_P(FacepackTest, IdentifiersAreUniqueWithinEachTable)
{
    std::set<int32_t> dialogs(std::begin(kExpectedDialogs), std::end(kExpectedDialogs));
    std::set<int32_t> bitmaps, icons;
    for (const auto& b : kExpectedBitmaps)
        bitmaps.insert(b.id);
    for (const auto& i : kExpectedIcons)
        icons.insert(i.id);
    EXPECT_EQ(dialogs.size(), 129u);
    EXPECT_EQ(bitmaps.size(), 56u);
    EXPECT_EQ(icons.size(), 61u);
}

TEST_P(FacepackTest, EveryTemplateItNamesLoadsInTheFontOfItsClass)
{
    for (int e = 0; e < kFacepackDialogEntries; ++e) {
        SCOPED_TRACE(e);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(kExpectedDialogs[e]);
        ASSERT_NE(tmpl, nullptr);
        EXPECT_EQ(tmpl->id, kExpectedDialogs[e]);
        EXPECT_EQ(tmpl->pointSize, 8 + GetParam().sizeClass);
        EXPECT_STREQ(tmpl->fontFace, e == 119 ? "MS Shell Dlg" : "Microsoft Sans Serif");
    }
    const ui::DialogTemplate* cells = pack.FindTemplate(109);
    ASSERT_NE(cells, nullptr);
    EXPECT_STREQ(cells->caption, "CellRectTemplate");
    ASSERT_EQ(cells->controlCount, 3);
    EXPECT_EQ(cells->controls[0].id, 1016);
    EXPECT_EQ(cells->controls[0].cx, 366);
    EXPECT_EQ(cells->controls[0].cy, 182);
    EXPECT_EQ(cells->controls[1].cy, 122);
    EXPECT_EQ(cells->controls[2].cy, 242);
    EXPECT_EQ(pack.FindTemplate(12345), nullptr);
}

struct NamedControls {
    int32_t templateId;
    std::vector<int> ids;
};

TEST_P(FacepackTest, TemplatesHoldTheControlsTheirDialogsName)
{
    const NamedControls rows[] = {
        {109, {1016, 1017, 1018}},
        {129, {1028, 1010, 1029, 1012, 1524, 1046, 2113, 1241, 1212, 1008, 1009, 1038, 1007, 1052, 1039, 1047, 1245,
               1248, 1291, 1292, 1521, 1522, 1044, 1050, 1249, 1033, 1925, 1369}},
        {394, {1209, 1701}},
        {469, {1714, 1716, 1719, 1720, 1717, 1718, 2197, 1763, 1764, 1765, 1662, 1766, 1715}},
        {726, {1626, 1294, 2241, 1, 2}},
        {575, {2075, 1865, 1866}},
        {440, {1674, 1675, 1, 2}},
        {244, {1470, 1474, 2}},
        {302, {1497, 1498, 1499, 1500, 1501}},
        {366, {2042, 2043, 2044, 2045, 2046, 2047, 2048, 2049}},
        {637, {2035, 2034, 2040, 2041}},
        {367, {1591}},
        {603, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}},
        {659, {2076, 2077, 2078, 2079, 2081}},
        {632, {1996}},
        {231, {1260, 1261, 1262, 1263, 1264, 1265, 1266, 1267, 1268}},
        {236, {1381, 1382, 1859, 1383, 1384, 1385, 1331, 1034, 1388, 1387, 1390, 1389, 1332, 1335, 1333, 1334, 1386,
               1211, 1598, 1391, 1392, 1832, 1831}},
        {697, {2142, 2149, 2144, 2143, 2152, 2150, 2145, 2154, 2153, 2151, 2146, 2147, 2155, 2148}},
        {132, {1003}},
        {17001, {1003}},
        {17015, {1121}},
        {17016, {1122}},
        {17018, {1128}},
        {237, {1276}},
        {124, {1146, 1145, 1, 2}},
        {154, {1264, 1266, 1751}},
        {172, {1253, 1254}},
        {594, {1910, 1912, 1923, 1911, 1918, 1913, 1914, 1}},
        {467, {1697, 2089}},
        {17000, {1638, 1639, 1643, 1636, 1637, 1772, 1773, 1774, 17000, 17001, 17002, 17006, 17007, 17008, 1999,
                 2000, 2001, 17009, 17010, 17011, 17012, 17013, 17014, 1769, 1770, 1771, 17003, 17004, 17005, 1644,
                 1, 2}},
        {107, {1004, 1006, 1, 2}},
        {405, {1645, 1, 2}},
        {642, {2055}},
    };
    for (const NamedControls& row : rows) {
        SCOPED_TRACE(row.templateId);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(row.templateId);
        ASSERT_NE(tmpl, nullptr);
        std::set<int> present;
        for (uint16_t i = 0; i < tmpl->controlCount; ++i) {
            int id = tmpl->controls[i].id;
            if (id != -1)
                EXPECT_TRUE(present.insert(id).second) << "control " << id << " twice";
        }
        for (int id : row.ids)
            EXPECT_EQ(present.count(id), 1u) << "control " << id;
    }
}

TEST_P(FacepackTest, EveryBitmapAndIconItNamesRenders)
{
    // The larger classes carry larger bitmaps, by the screen-size factor of their class.
    constexpr double kFactor[4] = {1.0, 1.125, 1.25, 1.375};
    double f = kFactor[GetParam().sizeClass];
    for (const auto& b : kExpectedBitmaps) {
        SCOPED_TRACE(b.id);
        ui::ImageInfo info{};
        auto pixels = ui::RenderImagePixels(pack, ui::ImageKind::Bitmap, b.id, info);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(info.width, int(b.width * f + 0.5));
        EXPECT_EQ(info.height, int(b.height * f + 0.5));
        EXPECT_EQ(info.bitsPerPixel, b.bitsPerPixel);
    }
    for (int32_t extra : {228, 243, 917, 918, 963, 966}) {
        ui::ImageInfo info{};
        EXPECT_FALSE(ui::RenderImagePixels(pack, ui::ImageKind::Bitmap, extra, info).empty()) << extra;
    }
    for (const auto& i : kExpectedIcons) {
        SCOPED_TRACE(i.id);
        ui::ImageInfo info{};
        auto pixels = ui::RenderImagePixels(pack, ui::ImageKind::Icon, i.id, info);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(info.width, i.width);
        EXPECT_EQ(info.height, i.height);
        EXPECT_EQ(info.bitsPerPixel, i.bitsPerPixel);
    }
}

TEST_P(FacepackTest, SecondPackInOneProcessIsRefusedWhileTheFirstIsLoaded)
{
    for (const PackCase& other : kPacks) {
        SCOPED_TRACE(other.suffix);
        ui::ResourceModule second;
        EXPECT_FALSE(second.Load(PackPath(other.suffix)));
    }
    pack.Unload();
    ui::ResourceModule again;
    EXPECT_TRUE(again.Load(PackPath(GetParam().suffix))) << again.Error();
}

TEST_P(FacepackTest, VersionBlockNamesThePackAndItsProduct)
{
    using VersionFn = const char* (*)(const char*);
    auto version = reinterpret_cast<VersionFn>(pack.Symbol("FACEPACK_GetVersionValue"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version("CompanyName"), "Kelmarin");
    EXPECT_STREQ(version("FileDescription"), "Brevantor Main Screen Resources Library");
    EXPECT_STREQ(version("FileVersion"), "4.3.5.1");
    EXPECT_STREQ(version("ProductName"), "Brevantor");
    EXPECT_EQ(std::string(version("InternalName")), std::string("Facepack120") + GetParam().suffix);
    EXPECT_EQ(version("Comments"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Packs, FacepackTest, ::testing::ValuesIn(kPacks),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
