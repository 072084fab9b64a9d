// The user's date and 24-hour time: the time forms of the locales as they come made 24-hour, with
// or without seconds, and the texts under the C locale and a locale this system lacks.
#include "platform/LocalTimeText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// One row: a locale's time form, whether the seconds stay, and the 24-hour form that must come
// out.
struct FormCase {
    const char* form;
    bool keepSeconds;
    const char* expected;
};

class TwentyFourHourForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(TwentyFourHourForms, TwelveHourFieldsAndMarksGo)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(platform::TwentyFourHourTimeFormat(c.form, c.keepSeconds), c.expected) << c.form;
}

// In the row "%l.%M.%S %P", %l becomes %k and %P goes, which leaves "%k.%M.%S "; dropping the
// seconds takes the dot before them too, and the trailing space is trimmed, giving "%k.%M".
INSTANTIATE_TEST_SUITE_P(Forms, TwentyFourHourForms,
                         ::testing::Values(FormCase{"%T", true, "%H:%M:%S"}, FormCase{"%T", false, "%H:%M"},
                                           FormCase{"%r", true, "%H:%M:%S"}, FormCase{"%r", false, "%H:%M"},
                                           FormCase{"%I:%M:%S %p", true, "%H:%M:%S"},
                                           FormCase{"%l.%M.%S %P", false, "%k.%M"},
                                           FormCase{"%H.%M.%S", true, "%H.%M.%S"}, FormCase{"%R", true, "%H:%M"}));

// Runs under LC_ALL=locale, the environment restored after.
class UserTimeTexts : public ::testing::Test {
protected:
    // LC_ALL outranks LC_TIME and LANG, so it decides which locale UserTimeLocale gets from the
    // environment.
    void Under(const char* locale)
    {
        const char* old = std::getenv("LC_ALL");
        had = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (had)
            saved = old;
        setenv("LC_ALL", locale, 1);
    }
    void TearDown() override
    {
        if (had)
            setenv("LC_ALL", saved.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    bool had = false;
    std::string saved;
};

TEST_F(UserTimeTexts, CLocaleAndAMissingOne)
{
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 19;
    tm.tm_hour = 21;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_wday = 6;
    // Replaces the 19 above: a one-digit day shows that the long date does not pad it.
    tm.tm_mday = 5;
    Under("C");
    EXPECT_EQ(platform::UserLongDateText(tm), "Saturday 5 December 2026");
    // Two weeks later is again a Saturday, so tm_wday still fits; strftime prints the weekday from
    // that field and does not work it out from the date.
    tm.tm_mday = 19;
    EXPECT_EQ(platform::UserDateText(tm), "12/19/26");
    EXPECT_EQ(platform::UserTimeText(tm, true), "21:05:07");
    EXPECT_EQ(platform::UserTimeText(tm, false), "21:05");
    // newlocale fails for this name, so the texts below come from the fallback forms.
    Under("no-such-locale");
    EXPECT_EQ(platform::UserDateText(tm), "2026-12-19");
    EXPECT_EQ(platform::UserLongDateText(tm), "Saturday 19 December 2026");
    EXPECT_EQ(platform::UserTimeText(tm, true), "21:05:07");
}

}  // namespace
