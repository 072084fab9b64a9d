#include "console/records/ShowRecords.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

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

SystemTime LocalSystemTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SystemTime time{};
    time.year = static_cast<uint16_t>(local.tm_year + 1900);
    time.month = static_cast<uint16_t>(local.tm_mon + 1);
    time.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time.day = static_cast<uint16_t>(local.tm_mday);
    time.hour = static_cast<uint16_t>(local.tm_hour);
    time.minute = static_cast<uint16_t>(local.tm_min);
    time.second = static_cast<uint16_t>(std::min(local.tm_sec, 59));
    time.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return time;
}
