#pragma once
// Dates and times in the user's LC_TIME as the console writes them into its texts: the locale's
// short date form (D_FMT) and its time form (T_FMT) made 24-hour, in Windows-1252. One routine for
// every text that shows the clock the user's way (the cue-text private header, the template
// library's status line).
#include <ctime>
#include <locale.h>
#include <string>

namespace platform {

// The user's LC_TIME, as the environment names it; freed with the object. Get() is null when the
// environment names a locale this system lacks.
class UserTimeLocale {
public:
    UserTimeLocale();
    ~UserTimeLocale();
    UserTimeLocale(const UserTimeLocale&) = delete;
    UserTimeLocale& operator=(const UserTimeLocale&) = delete;
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

// A time form in 24 hours: %r, %T and %R spelled out, 12-hour fields made 24-hour, the AM/PM field
// dropped; without keepSeconds the seconds go with the separator before them.
std::string TwentyFourHourTimeFormat(std::string format, bool keepSeconds);

// tm in the user's short date form; "%Y-%m-%d" when the locale gives nothing.
std::string UserDateText(const std::tm& tm);
// tm as the user's long date: the weekday, the day of the month unpadded, the month and the year in
// the user's LC_TIME ("Saturday 5 December 2026"); the same in English when the locale gives nothing.
std::string UserLongDateText(const std::tm& tm);
// tm in the user's time form made 24-hour; "%H:%M:%S" (or "%H:%M") when the locale gives nothing.
std::string UserTimeText(const std::tm& tm, bool keepSeconds);

}  // namespace platform
