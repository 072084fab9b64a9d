/*
 * Builds the settings block a new show starts with and converts between the clock and the date
 * form kept in show files. LocalSystemTimeNow turns the current time into a SystemTime stamp;
 * SystemTimeToTm checks a stored stamp and turns it into a tm. No state is kept between calls.
 */
#include "console/records/ShowRecords.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// Levels run 0..255: 70 % is 178.5, rounded up to 179, and 5 % is 12.75, rounded up to 13.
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
    // The block is stored raw, so the reserved bytes must be zero as well as the fields not
    // assigned below.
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
    // tm_sec can be 60 in a leap second, and SystemTimeToTm refuses a second above 59.
    time.second = static_cast<uint16_t>(std::min(local.tm_sec, 59));
    time.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return time;
}

bool SystemTimeToTm(const SystemTime& time, std::tm& tm)
{
    static constexpr uint16_t DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes DAYS, so month 0 or 13 never reads outside the table.
    // 29 February passes here and is settled by the leap-year test.
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DAYS[time.month - 1] || time.hour > 23 || time.minute > 59 || time.second > 59 ||
        time.milliseconds > 999)
        return false;
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    if (time.month == 2 && time.day == 29 && !leap)
        return false;
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    // The fields are a real date, so timegm changes none of them and only adds the weekday and the
    // day of the year (its -1 is also a real second, 1969-12-31 23:59:59).
    std::tm normalised = fields;
    timegm(&normalised);
    if (normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon ||
        normalised.tm_mday != fields.tm_mday)
        return false;
    fields.tm_wday = normalised.tm_wday;
    fields.tm_yday = normalised.tm_yday;
    // The stamp carries no daylight-saving flag, so this stays unknown; the value timegm leaves in
    // normalised is not copied.
    fields.tm_isdst = -1;
    tm = fields;
    return true;
}
