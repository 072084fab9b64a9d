/*
 * Works out the four fixed dimmer curves at compile time and serves them from one constant array.
 * A curve is a table indexed by the control level, so applying it is a single lookup. Callers
 * either borrow one table by number or have the four copied into a show's own curve area.
 */
#include "console/records/DimmerCurves.h"

#include <array>
#include <cstring>

namespace {

// A lamp's light output against a linear control level: fast at the bottom, flat at the top.
constexpr uint8_t LINEAR_LIGHT[256] = {
    0,   6,   12,  19,  26,  33,  36,  39,  42,  44,  46,  49,  51,  53,  55,  57,  58,  60,  62,  64,  65,  67,
    68,  70,  72,  73,  74,  76,  77,  79,  80,  81,  83,  84,  85,  87,  88,  89,  90,  91,  93,  94,  95,  96,
    97,  98,  99,  101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
    120, 121, 122, 123, 124, 125, 126, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 135, 136, 137, 138, 139,
    140, 140, 141, 142, 143, 144, 145, 146, 146, 147, 148, 149, 149, 150, 151, 152, 153, 154, 154, 155, 156, 157,
    157, 158, 159, 160, 161, 161, 162, 163, 163, 164, 165, 166, 167, 167, 168, 169, 169, 170, 171, 172, 173, 173,
    174, 175, 175, 176, 177, 178, 178, 179, 180, 180, 181, 182, 183, 183, 184, 185, 185, 186, 187, 188, 188, 189,
    189, 190, 191, 192, 193, 193, 194, 194, 195, 196, 197, 197, 198, 198, 199, 200, 201, 201, 202, 202, 203, 204,
    205, 206, 206, 207, 207, 208, 209, 210, 210, 211, 211, 212, 213, 214, 214, 215, 215, 216, 216, 217, 218, 218,
    219, 220, 221, 221, 222, 222, 223, 224, 225, 225, 226, 226, 227, 228, 229, 229, 230, 230, 231, 231, 232, 233,
    233, 234, 235, 236, 236, 237, 237, 238, 239, 240, 240, 240, 241, 242, 243, 243, 244, 244, 245, 246, 246, 247,
    248, 248, 249, 249, 250, 251, 251, 252, 253, 253, 254, 254, 255, 255,
};

// Fluorescent tubes strike at a minimum: anything above off starts near a quarter level.
constexpr uint8_t FluorescentLevel(int level)
{
    // Levels 0 and 1 stay dark. Level 2 gives (17340 + 374 + 127) / 255 = 69 in whole numbers, so
    // the curve jumps from 0 to 69 in one step.
    if (level < 2)
        return 0;
    // Nearest integer to 68 + level * 187 / 255; no level falls on a half.
    return static_cast<uint8_t>((68 * 255 + level * 187 + 127) / 255);
}

// A relay closes once the level passes its threshold.
constexpr uint8_t RelayLevel(int level)
{
    return level <= 25 ? 0 : 255;
}

constexpr std::array<DimmerCurveTable, FIXED_DIMMER_CURVES> BuildCurves()
{
    std::array<DimmerCurveTable, FIXED_DIMMER_CURVES> curves{};
    // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) {
        curves[0].levels[i] = static_cast<uint8_t>(i);
        curves[1].levels[i] = FluorescentLevel(i);
        curves[2].levels[i] = RelayLevel(i);
        curves[3].levels[i] = LINEAR_LIGHT[i];
    }
    return curves;
}

constexpr std::array<DimmerCurveTable, FIXED_DIMMER_CURVES> FIXED_CURVES = BuildCurves();

// These stop the build if a changed formula moves the strike point, the top level or the relay
// threshold.
static_assert(FIXED_CURVES[1].levels[2] == 69 && FIXED_CURVES[1].levels[255] == 255);
static_assert(FIXED_CURVES[2].levels[25] == 0 && FIXED_CURVES[2].levels[26] == 255);

}  // namespace

const DimmerCurveTable& FixedDimmerCurve(int n)
{
    // The reference stays valid for the whole program. A number of 4 or more throws
    // std::out_of_range, and so does a negative one, which turns into a huge size_t.
    return FIXED_CURVES.at(static_cast<size_t>(n));
}

void BuildFixedDimmerCurves(DimmerCurveTable* fiveCurves)
{
    // The area must hold five tables. A user curve already in it is wiped, so the show's own has
    // to be read in afterwards.
    std::memset(fiveCurves, 0, sizeof(DimmerCurveTable) * DIMMER_CURVE_COUNT);
    std::memcpy(fiveCurves, FIXED_CURVES.data(), sizeof(DimmerCurveTable) * FIXED_DIMMER_CURVES);
}
