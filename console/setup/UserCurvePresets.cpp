/*
 * Fills a 256-entry dimmer curve from a preset number and a range. GenerateUserCurve rejects
 * unknown presets, hands the inverse square law and the logarithmic shape to their own helpers,
 * and computes the others point by point with Formula, rounded by LowByte.
 */
#include "console/setup/UserCurvePresets.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double PI = std::numbers::pi;

// Adding 0.5 before truncating rounds values from 0 up to the nearest integer. Results past a byte
// wrap instead of saturating: 256.2 is stored as 0.
uint8_t LowByte(double value)
{
    return static_cast<uint8_t>(static_cast<int64_t>(value + 0.5) & 0xFF);
}

// The angle starts where the sine is -1, so input 0 gives min. It stops just short of a full rise:
// for 0 to 255, input 255 gives 253.4, stored as 253.
double SineDown(double min, double d, int i)
{
    return min + d * (1.0 + std::sin(3.0 * PI / 2.0 + i * PI / 512.0));
}

double Exp4(double min, double d, int i)
{
    const double x = i / 256.0;
    return min + d * x * x * x * x;
}

double Formula(int preset, double min, double max, int i)
{
    const double d = max - min;
    switch (preset) {
    case USER_CURVE_LINEAR:
        return min + i * d / 255.0;
    case USER_CURVE_SINE_UP:
        return min + d * std::sin(i * PI / 512.0);
    case USER_CURVE_SINE_DOWN:
    case USER_CURVE_OLD_FLUO:
        return SineDown(min, d, i);
    case USER_CURVE_EXP:
        return Exp4(min, d, i);
    case USER_CURVE_ASINE:
        // The arcsine's argument ends at 127/128, so the sum divided by PI reaches only about
        // 0.960. Times 266 that is 255.4, stored as 255; a factor of 255 would end at 245.
        return min + (d / 255.0) * (std::asin(-1.0 + i / 128.0) + PI / 2.0) * 266.0 / PI;
    case USER_CURVE_ATAN:
        return min +
               (d / 255.0) * (std::atan(-10.0 + i * 0.078125) + std::atan(10.0)) * 255.0 / (2.0 * std::atan(10.0));
    case USER_CURVE_PAR120V:
        return i * 127.0 / 255.0;
    case USER_CURVE_SQUARE_LAW: {
        const double root = min + i / 16.0;
        return root * root;
    }
    default:
        return 0;
    }
}

// s(i) = [(i / 16)^2 + 0.5], s(255) = 255; output(i) = 255 - s(255 - i).
void InverseSquareLaw(DimmerCurveTable& curve)
{
    // Without the special case square(255) would be 254, and input 0 would come out as 1 instead
    // of 0.
    auto square = [](int i) {
        if (i == 255)
            return 255;
        const double root = i / 16.0;
        return static_cast<int>(root * root + 0.5);
    };
    for (int i = 0; i < 256; ++i)
        curve.levels[i] = static_cast<uint8_t>((255 - square(255 - i)) & 0xFF);
}

// Stored backwards: index 255 - i takes max + min - [exp(i) + 0.5], in 8-bit arithmetic.
void Log(int min, int max, DimmerCurveTable& curve)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t rising = LowByte(Exp4(min, max - min, i));
        curve.levels[255 - i] = static_cast<uint8_t>(max + min - rising);
    }
}

}  // namespace

UserCurveRange UserCurvePresetRange(int preset)
{
    // Formula uses neither field for this preset: its outputs run from 0 to 127.
    if (preset == USER_CURVE_PAR120V)
        return {0, 128, false, false};
    if (preset == USER_CURVE_OLD_FLUO)
        return {69, 255, true, false};
    if (preset == USER_CURVE_SQUARE_LAW || preset == USER_CURVE_INV_SQUARE_LAW)
        return {0, 255, false, false};
    return {0, 255, true, true};
}

void GenerateUserCurve(int preset, int min, int max, DimmerCurveTable& curve)
{
    if (preset < 0 || preset >= USER_CURVE_PRESETS)
        return;
    if (preset == USER_CURVE_INV_SQUARE_LAW)
        return InverseSquareLaw(curve);
    if (preset == USER_CURVE_LOG)
        return Log(min, max, curve);
    if (preset == USER_CURVE_OLD_FLUO)
        max = 255;
    for (int i = 0; i < 256; ++i)
        curve.levels[i] = LowByte(Formula(preset, min, max, i));
    // The formula alone gives 15.9375 squared, about 254.004, which would be stored as 254.
    if (preset == USER_CURVE_SQUARE_LAW)
        curve.levels[255] = 255;
}
