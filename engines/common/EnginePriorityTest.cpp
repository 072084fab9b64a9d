/*
 * Checks both mapping steps with tables of inputs and expected nice values; SetThreadNice is not
 * called, so no thread's priority changes and no special rights are needed.
 */
#include "engines/common/EnginePriority.h"

#include <gtest/gtest.h>

TEST(EnginePriority, EveryPriorityClassOfTheLinkHasANiceValue)
{
    struct Row {
        const char* name;
        int32_t cls;
        int nice;
    };
    const Row rows[] = {
        {"idle", PRIORITY_CLASS_IDLE, 19},    {"below normal", PRIORITY_CLASS_BELOW_NORMAL, 5},
        {"normal", PRIORITY_CLASS_NORMAL, 0}, {"above normal", PRIORITY_CLASS_ABOVE_NORMAL, -5},
        {"high", PRIORITY_CLASS_HIGH, -10},   {"realtime", PRIORITY_CLASS_REALTIME, -15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NiceForPriorityClass(row.cls), row.nice);
    }
}

TEST(EnginePriority, AValueThatIsNoPriorityClassIsRefused)
{
    EXPECT_FALSE(NiceForPriorityClass(0).has_value());
    // This is PRIORITY_CLASS_NORMAL (0x20) with one more bit set: classes are matched as whole
    // values, not as flags.
    EXPECT_FALSE(NiceForPriorityClass(0x21).has_value());
}

TEST(EnginePriority, ThreadPrioritiesMoveAwayFromTheBaseAndStayInRange)
{
    struct Row {
        const char* name;
        int base;
        int32_t priority;
        std::optional<int> nice;
    };
    // The clamped rows would otherwise leave the nice range: -19 - 4 = -23 and 19 + 4 = 23. The
    // time critical and idle rows use a base other than 0 to show that it has no influence, and 7
    // lies between HIGHEST (2) and TIME_CRITICAL (15), where no level is defined.
    const Row rows[] = {
        {"normal keeps the base", 5, THREAD_PRIORITY_NORMAL, 5},
        {"above normal raises", 0, THREAD_PRIORITY_ABOVE_NORMAL, -2},
        {"highest raises more", 0, THREAD_PRIORITY_HIGHEST, -4},
        {"below normal lowers", 0, THREAD_PRIORITY_BELOW_NORMAL, 2},
        {"clamped at the top", -19, THREAD_PRIORITY_HIGHEST, -20},
        {"clamped at the bottom", 19, THREAD_PRIORITY_LOWEST, 19},
        {"time critical", 5, THREAD_PRIORITY_TIME_CRITICAL, -20},
        {"idle", -5, THREAD_PRIORITY_IDLE, 19},
        {"unknown", 0, 7, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NiceForThreadPriority(row.base, row.priority), row.nice);
    }
}
