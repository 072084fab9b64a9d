/*
 * Checks the fixed dimmer curves at their ends, middles and thresholds, and checks that filling a
 * show's curve area leaves the user curve at zero.
 */
#include "console/records/DimmerCurves.h"

#include <gtest/gtest.h>

TEST(DimmerCurvesTest, FixedCurvesGiveTheirLevelsAtTheEdges)
{
    // The fluorescent and relay rows stand on either side of their jumps, where a wrong comparison
    // would show first. Fluorescent 128 is (17340 + 23936 + 127) / 255 = 162.
    const struct {
        const char* name;
        int curve;
        int level;
        int expected;
    } rows[] = {
        {"linear bottom", 0, 0, 0},
        {"linear middle", 0, 128, 128},
        {"linear top", 0, 255, 255},
        {"fluorescent off", 1, 0, 0},
        {"fluorescent below strike", 1, 1, 0},
        {"fluorescent strike", 1, 2, 69},
        {"fluorescent middle", 1, 128, 162},
        {"fluorescent top", 1, 255, 255},
        {"relay open", 2, 25, 0},
        {"relay closed", 2, 26, 255},
        {"linear light first step", 3, 1, 6},
        {"linear light middle", 3, 128, 171},
        {"linear light top", 3, 255, 255},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FixedDimmerCurve(row.curve).levels[row.level], row.expected);
    }
}

TEST(DimmerCurvesTest, BuildingAShowsCurvesLeavesTheUserCurveEmpty)
{
    DimmerCurveTable curves[DIMMER_CURVE_COUNT];
    // Filling with a non-zero byte first proves that the zeros found later were written by the
    // call.
    for (auto& curve : curves)
        for (auto& level : curve.levels)
            level = 0xAA;
    BuildFixedDimmerCurves(curves);
    for (int level = 0; level < 256; ++level) {
        ASSERT_EQ(curves[0].levels[level], level);
        ASSERT_EQ(curves[USER_DIMMER_CURVE].levels[level], 0);
    }
}
