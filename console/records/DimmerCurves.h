#pragma once
// The dimmer curves every show carries: 0 "Linear", 1 "Fluorescent", 2 "Static Relay",
// 3 "Linear Light" are fixed; 4 "User Defined" is the show's own.
#include "console/records/ShowRecords.h"

inline constexpr int FIXED_DIMMER_CURVES = 4;

// Names as the patch editor's curve list shows them, by curve number.
inline constexpr const char* DIMMER_CURVE_NAMES[DIMMER_CURVE_COUNT] = {"Linear", "Fluorescent", "Static Relay",
                                                                       "Linear Light", "User Defined"};

// The fixed curve n (0..3).
const DimmerCurveTable& FixedDimmerCurve(int n);

// Fills a show's five-curve area: zeroes all five, then writes curves 0 to 3. The user curve
// stays zero until the show's own is read into it.
void BuildFixedDimmerCurves(DimmerCurveTable* fiveCurves);
