#pragma once
// The shapes the user dimmer curve is drawn from: eleven presets computed between a minimum and
// a maximum, and the state of the two range fields each one asks for.
#include <cstdint>

#include "console/records/ShowRecords.h"

enum UserCurvePreset : int {
    USER_CURVE_LINEAR = 0,
    USER_CURVE_SINE_UP = 1,
    USER_CURVE_SINE_DOWN = 2,
    USER_CURVE_EXP = 3,
    USER_CURVE_LOG = 4,
    USER_CURVE_ASINE = 5,
    USER_CURVE_ATAN = 6,
    USER_CURVE_PAR120V = 7,
    USER_CURVE_OLD_FLUO = 8,
    USER_CURVE_SQUARE_LAW = 9,
    USER_CURVE_INV_SQUARE_LAW = 10,
};
inline constexpr int USER_CURVE_PRESETS = 11;

// The preset list's texts, in preset order.
inline constexpr const char* USER_CURVE_PRESET_NAMES[USER_CURVE_PRESETS] = {
    "Linear", "Sine ++", "Sine --", "Exp", "Log", "ASine", "ATan", "PAR120V", "OldFluo", "SquareLaw", "InvSquareLaw"};

// What choosing a preset puts in the Min and Max fields and whether the operator may change them.
struct UserCurveRange {
    int min;
    int max;
    bool minEditable;
    bool maxEditable;
};
UserCurveRange UserCurvePresetRange(int preset);

// The preset's 256 outputs between min and max (each computed in double precision, plus 0.5,
// truncated, its low byte stored). An unknown preset leaves the curve as it was.
void GenerateUserCurve(int preset, int min, int max, DimmerCurveTable& curve);
