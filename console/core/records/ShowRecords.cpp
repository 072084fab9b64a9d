/*
 * Builds the set-up record of a show with its default levels and times, the times counted in
 * tenths.
 */
#include "console/core/records/ShowRecords.h"

#include <cstring>

namespace {

// On a scale of 255, 179 comes to 70.2 % and the step of 13 to 5.1 %.
constexpr uint8_t DEFAULT_LEVEL = 179;      // 70 %
constexpr uint8_t DEFAULT_LEVEL_STEP = 13;  // 5 %
constexpr int16_t DEFAULT_CROSSFADE_TENTHS = 30;
constexpr int16_t DEFAULT_BACK_TENTHS = 20;
constexpr int16_t DEFAULT_GOTO_TENTHS = 50;
constexpr int16_t DEFAULT_MIB_DELAY_TENTHS = 5;
constexpr int16_t DEFAULT_MIB_TIME_TENTHS = 70;

}  // namespace

SetupShow DefaultSetupShow()
{
    SetupShow setup;
    // Fields not set below stay zero.
    std::memset(&setup, 0, sizeof setup);
    setup.defaultLevel = DEFAULT_LEVEL;
    setup.defaultLevelStep = DEFAULT_LEVEL_STEP;
    setup.defaultCrossfadeTime = DEFAULT_CROSSFADE_TENTHS;
    setup.defaultBackTime = DEFAULT_BACK_TENTHS;
    setup.gotoType = 0;
    setup.gotoTime = DEFAULT_GOTO_TENTHS;
    setup.moveInBlackDelay = DEFAULT_MIB_DELAY_TENTHS;
    setup.moveInBlackTime = DEFAULT_MIB_TIME_TENTHS;
    return setup;
}
