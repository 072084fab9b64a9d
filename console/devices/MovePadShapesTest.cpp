// The pad's shapes on its raster: lines, half sines, circle and ellipse arcs, the point limit,
// damaged point counts and the device block.
#include "console/devices/MovePadShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A fresh table and raster for each test. ResetMove gives the table its device words from a
// 16-bit, single-pass block, and the background puts home at (128, 100).
struct Pad {
    std::unique_ptr<MoveTableRecord> move = std::make_unique<MoveTableRecord>();
    MovePadRaster raster;
    Pad()
    {
        MoveDeviceBlock block;
        block.channel = 2;
        block.flags = MOVE_MODE_SINGLE | MOVE_FLAG_16BIT;
        block.panAddress = 10;
        block.tiltAddress = 12;
        ResetMove(*move, block);
        raster.DrawBackground(128, 100);
    }
    // A stored word carries the pad coordinate in its high byte, so column 60 is kept as 60 * 256
    // = 15360 and shifted back down here.
    int X(int i) const { return move->pan[i] >> 8; }
    int Y(int i) const { return move->tilt[i] >> 8; }
};

TEST(MovePadShapes, LinesAddOnePointPerColumnOrRowWithTheEndLeftOut)
{
    // lastX and lastY describe the last stored point, one step short of the line's end. They are
    // ignored where count is 0.
    struct Case {
        int x1, y1, x2, y2;
        int count;
        int lastX, lastY;
    } cases[] = {
        {0, 0, 255, 255, 255, 254, 254}, {10, 10, 10, 10, 0, 0, 0},
        {20, 5, 20, 9, 4, 20, 8},      // vertical: one point per row
        {50, 40, 40, 45, 10, 41, 45},  // leftwards, y rounded half away from zero
        {250, 0, 300, 0, 6, 255, 0},   // off the pad: drawn, not stored
    };
    // Each case gets its own Pad because GenerateLine appends to the table. The count is asserted
    // first, since it becomes the index of the last point.
    for (const Case& c : cases) {
        Pad p;
        EXPECT_TRUE(GenerateLine(*p.move, p.raster, c.x1, c.y1, c.x2, c.y2));
        ASSERT_EQ(p.move->pointCount, c.count) << c.x1 << "," << c.y1;
        if (c.count > 0) {
            EXPECT_EQ(p.X(c.count - 1), c.lastX);
            EXPECT_EQ(p.Y(c.count - 1), c.lastY);
        }
    }
    // The diagonal is checked at full word width: the low byte stays 0, and each stored point is
    // also marked on the raster.
    Pad p;
    GenerateLine(*p.move, p.raster, 0, 0, 255, 255);
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(p.move->pan[i], i * 256);
        ASSERT_EQ(p.move->tilt[i], i * 256);
        ASSERT_EQ(p.raster.Get(i, i), MovePadRaster::kPoint);
    }
}

// Over 100 columns the height follows half a sine. At index 50 the sine is 1, so y goes from 100
// to 50. At index 99 it is about 0.03, which puts y near 98.
TEST(MovePadShapes, SineRunsHalfAPeriodFromAToBsHeightAndBack)
{
    Pad p;
    EXPECT_TRUE(GenerateSine(*p.move, p.raster, 10, 100, 110, 50));
    ASSERT_EQ(p.move->pointCount, 100);
    EXPECT_EQ(p.X(0), 10);
    EXPECT_EQ(p.Y(0), 100);
    EXPECT_EQ(p.X(50), 60);
    EXPECT_EQ(p.Y(50), 50);
    EXPECT_EQ(p.X(99), 109);
    EXPECT_GT(p.Y(99), 95);
    // Neither equal heights nor a width of zero yields points. Both calls share one table, so a
    // point from either would show in the count.
    Pad flat;
    GenerateSine(*flat.move, flat.raster, 10, 100, 110, 100);
    GenerateSine(*flat.move, flat.raster, 10, 100, 10, 50);
    EXPECT_EQ(flat.move->pointCount, 0);
    // Drawn leftwards, the curve starts at column 110 and reaches the same peak at index 50, which
    // is column 60.
    Pad back;
    GenerateSine(*back.move, back.raster, 110, 100, 10, 50);
    ASSERT_EQ(back.move->pointCount, 100);
    EXPECT_EQ(back.X(0), 110);
    EXPECT_EQ(back.Y(50), 50);
}

TEST(MovePadShapes, CircleArcFollowsTheFigureClockwiseOnePointPerColumn)
{
    Pad p;
    // The first pair is the centre and the second a point on the rim: radius 50 around column 128
    // gives 78 to 178.
    const PadFigureBox box = CircleBox(128, 128, 178, 128);
    EXPECT_EQ(box.left, 78);
    EXPECT_EQ(box.right, 178);
    ASSERT_TRUE(DrawFigure(p.raster, box));
    ASSERT_TRUE(OnFigure(p.raster, 128, 78));
    ASSERT_TRUE(OnFigure(p.raster, 178, 128));
    EXPECT_FALSE(OnFigure(p.raster, 128, 128));
    ASSERT_TRUE(GenerateCircleArc(*p.move, p.raster, box, 128, 78, 178, 128));
    // A quarter from the top to the right-hand point covers columns 128 to 178. Unlike a line, the
    // arc keeps its end point, hence 51 and not 50.
    ASSERT_EQ(p.move->pointCount, 51);
    for (int i = 0; i < 51; ++i) {
        EXPECT_EQ(p.X(i), 128 + i);
        EXPECT_NEAR(std::hypot(p.X(i) - 128.0, p.Y(i) - 128.0), 50.0, 1.0) << i;
        // Rows count downwards, so a y that never falls while x rises means the arc runs clockwise
        // from the top.
        if (i > 0) {
            EXPECT_GE(p.Y(i), p.Y(i - 1));
        }
    }
}

TEST(MovePadShapes, ArcsGoRoundThroughEveryQuadrantInPathOrder)
{
    // From the right-hand point to the top: three quarters and more, clockwise (down first).
    Pad p;
    // The box is given as left, top, right, bottom, so the half axes are 60 and 30.
    const PadFigureBox box{60, 80, 180, 140};  // an ellipse, centre (120, 110)
    ASSERT_TRUE(DrawFigure(p.raster, box));
    ASSERT_TRUE(GenerateEllipseArc(*p.move, p.raster, box, 180, 110, 120, 80));
    const int n = p.move->pointCount;
    ASSERT_EQ(n, 1 + 61 + 60 + 60 + 1);  // the split row is the top quadrants': 180 starts top-right
    // Then bottom-right (right to left, below the centre), bottom-left, top-left and top-right.
    EXPECT_EQ(p.X(0), 180);
    // The second point already lies below the centre row. An arc taking the short way to the top
    // would go above it.
    EXPECT_GT(p.Y(1), 110);
    EXPECT_LE(p.Y(n - 1), 81);
    EXPECT_EQ(p.X(n - 1), 120);
    for (int i = 0; i < n; ++i) {
        // Dividing by the half axes turns the ellipse into a unit circle: the top point (120, 80)
        // becomes (0, -1), at distance 1. The 0.08 leaves room for rounding to whole pixels.
        const double dx = (p.X(i) - 120.0) / 60.0, dy = (p.Y(i) - 110.0) / 30.0;
        EXPECT_NEAR(std::hypot(dx, dy), 1.0, 0.08) << i;
    }
    // An empty box is refused.
    Pad q;
    // This box is 30 rows high but has no width, which is enough for both calls to refuse it.
    EXPECT_FALSE(DrawFigure(q.raster, PadFigureBox{10, 10, 10, 40}));
    EXPECT_FALSE(GenerateEllipseArc(*q.move, q.raster, PadFigureBox{10, 10, 10, 40}, 10, 10, 10, 40));
}

TEST(MovePadShapes, TheLimitStopsAtTwoThousandFortyEightAndDamagedCountsReadBounded)
{
    Pad p;
    // 2048 points fill rows 0 to 7 of the pad, so each of them lies on the pad and is stored.
    for (int i = 0; i < 2048; ++i) {
        ASSERT_TRUE(AddRecordedPoint(*p.move, p.raster, i % 256, i / 256));
    }
    EXPECT_FALSE(AddRecordedPoint(*p.move, p.raster, 1, 1));
    EXPECT_FALSE(GenerateLine(*p.move, p.raster, 0, 0, 10, 0));
    EXPECT_EQ(p.move->pointCount, 2048);

    // With 2040 points present there is room for eight more. The line stores those eight and then
    // reports false, so a false result does not mean the table is unchanged.
    Pad partial;
    partial.move->pointCount = 2040;
    EXPECT_FALSE(GenerateLine(*partial.move, partial.raster, 0, 0, 100, 0));
    EXPECT_EQ(partial.move->pointCount, 2048);

    // Counts above the capacity read as 2048 and negative ones as 0. Drawing and reversing have to
    // cope with the raw value, and after the add the stored count is itself back in range: 1 for a
    // negative count, 2048 for the others.
    for (int32_t damaged : {5000, -1, INT32_MIN, INT32_MAX}) {
        Pad d;
        d.move->pointCount = damaged;
        EXPECT_EQ(BoundedPointCount(*d.move), damaged < 0 ? 0 : 2048);
        DrawMovePoints(*d.move, d.raster);
        ReverseMovePoints(*d.move);
        const bool added = AddRecordedPoint(*d.move, d.raster, 3, 4);
        EXPECT_EQ(added, damaged < 0);
        EXPECT_EQ(d.move->pointCount, damaged < 0 ? 1 : 2048);
    }
}

TEST(MovePadShapes, ReverseAndResetKeepTheDeviceWords)
{
    Pad p;
    // The end is left out, so this stores columns 0, 1 and 2. Reversing swaps those three and
    // leaves pan[3], past the count, at 0.
    GenerateLine(*p.move, p.raster, 0, 5, 3, 5);
    ReverseMovePoints(*p.move);
    EXPECT_EQ(p.X(0), 2);
    EXPECT_EQ(p.X(2), 0);
    EXPECT_EQ(p.move->pan[3], 0);
    EXPECT_EQ(p.move->channel, 2);
    EXPECT_EQ(p.move->flags, 0x101u);
    EXPECT_EQ(p.move->panAddress, 10);
    EXPECT_EQ(p.move->tiltAddress, 12);
}

TEST(MovePadShapes, RasterHoldsGridHomeAndMargin)
{
    MovePadRaster r;
    r.DrawBackground(128, 100);
    EXPECT_EQ(r.Get(128, 100), MovePadRaster::kHome);
    EXPECT_EQ(r.Get(8, 3), MovePadRaster::kGrid);
    // Row 256 is below the last pad row, 255, yet still holds grid. The far coordinates further
    // down read as black.
    EXPECT_EQ(r.Get(3, 256), MovePadRaster::kGrid);
    EXPECT_EQ(r.Get(3, 5), MovePadRaster::kBlack);
    EXPECT_EQ(r.Get(-9, 0), MovePadRaster::kBlack);
    EXPECT_EQ(r.Get(0, 300), MovePadRaster::kBlack);
}

// Builds a zeroed device whose parameter k has the given kind, with home value and address both 10
// + k. The caller owns the result, and the list must fit the parameter array, as no bound is
// checked.
ShowDeviceRecord* MakeDevice(std::initializer_list<uint8_t> kinds)
{
    auto* d = new ShowDeviceRecord{};
    d->channel = 2;
    int k = 0;
    for (uint8_t kind : kinds) {
        d->deviceTemplate.parameters[k].kind = kind;
        d->deviceTemplate.parameters[k].homeValue = static_cast<uint8_t>(10 + k);
        d->addresses[k] = static_cast<uint16_t>(10 + k);
        ++k;
    }
    d->deviceTemplate.parameterCount = static_cast<uint8_t>(k);
    return d;
}

// The 16-bit flag needs a fine channel for both axes: pan fine without tilt fine still gives 0x1.
// A second pan or a second tilt is refused just like a missing one.
TEST(MovePadShapes, DeviceBlockNeedsOnePanAndOneTilt)
{
    struct Case {
        std::initializer_list<uint8_t> kinds;
        MoveBlockResult result;
        int32_t flags;
    } cases[] = {
        {{PARAM_KIND_PAN, PARAM_KIND_PAN_FINE, PARAM_KIND_TILT, PARAM_KIND_TILT_FINE, 30, 2},
         MoveBlockResult::Ok,
         0x101},
        {{PARAM_KIND_PAN, PARAM_KIND_TILT}, MoveBlockResult::Ok, 0x1},
        {{PARAM_KIND_PAN, PARAM_KIND_PAN_FINE, PARAM_KIND_TILT}, MoveBlockResult::Ok, 0x1},
        {{PARAM_KIND_PAN, PARAM_KIND_PAN}, MoveBlockResult::NoPanTilt, 0},
        {{2, 4, 5, 6}, MoveBlockResult::NoPanTilt, 0},
        {{PARAM_KIND_PAN, PARAM_KIND_TILT, PARAM_KIND_TILT}, MoveBlockResult::NoPanTilt, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ShowDeviceRecord> d(MakeDevice(c.kinds));
        MoveDeviceBlock b;
        ASSERT_EQ(MakeMoveDeviceBlock(*d, b), c.result);
        // The block's fields are compared for accepted devices alone. Pan comes first in each of
        // those lists, so its address and home are both 10.
        if (c.result == MoveBlockResult::Ok) {
            EXPECT_EQ(b.flags, c.flags);
            EXPECT_EQ(b.channel, 2);
            EXPECT_EQ(b.panAddress, 10);
            EXPECT_EQ(b.panHome, 10);
        }
    }
    // Damaged: a count of 200, universe 7, address 900.
    std::unique_ptr<ShowDeviceRecord> d(MakeDevice({PARAM_KIND_PAN, PARAM_KIND_TILT}));
    d->deviceTemplate.parameterCount = 200;
    MoveDeviceBlock b;
    EXPECT_EQ(MakeMoveDeviceBlock(*d, b), MoveBlockResult::Ok);
    d->universe = 7;
    EXPECT_EQ(MakeMoveDeviceBlock(*d, b), MoveBlockResult::NoPanTilt);
    // The universe is put back first, so that the next refusal can come from the tilt address
    // alone.
    d->universe = 0;
    d->addresses[1] = 900;
    EXPECT_EQ(MakeMoveDeviceBlock(*d, b), MoveBlockResult::NoPanTilt);
}

}  // namespace
