/*
 * Maps the link's priority values to nice values in two steps, class to base and then base to
 * thread, and applies a result to a thread; unknown values give nothing rather than a default.
 */
#include "engines/common/EnginePriority.h"

#include <algorithm>
#include <sys/resource.h>

namespace {
constexpr int NICE_HIGHEST = -20;
constexpr int NICE_LOWEST = 19;
}  // namespace

std::optional<int> NiceForPriorityClass(int32_t priorityClass)
{
    switch (priorityClass) {
    case PRIORITY_CLASS_IDLE:
        return NICE_LOWEST;
    case PRIORITY_CLASS_BELOW_NORMAL:
        return 5;
    case PRIORITY_CLASS_NORMAL:
        return 0;
    case PRIORITY_CLASS_ABOVE_NORMAL:
        return -5;
    case PRIORITY_CLASS_HIGH:
        return -10;
    case PRIORITY_CLASS_REALTIME:
        return -15;
    default:
        return std::nullopt;
    }
}

std::optional<int> NiceForThreadPriority(int baseNice, int32_t threadPriority)
{
    switch (threadPriority) {
    // Idle and time critical ignore the base and go straight to the ends of the range.
    case THREAD_PRIORITY_IDLE:
        return NICE_LOWEST;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return NICE_HIGHEST;
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
        // Two nice steps per level keep the levels apart the way the scheduler weighs them.
        return std::clamp(baseNice - 2 * threadPriority, NICE_HIGHEST, NICE_LOWEST);
    default:
        return std::nullopt;
    }
}

bool SetThreadNice(pid_t tid, int nice)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}
