/*
 * Reads the monotonic clock in nanoseconds, converts microseconds to ticks and picks a processor
 * from a mask, with no shared state.
 */
#include "engines/opendmx/OpenDmxTiming.h"

#include <time.h>

namespace opendmx {

int64_t ReadFrameCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t MicrosToCounterTicks(int64_t microseconds, int64_t frequency)
{
    return static_cast<int64_t>(static_cast<double>(microseconds) * 0.000001 * static_cast<double>(frequency) + 0.5);
}

int PickFrameProcessor(const cpu_set_t& allowed)
{
    // Counting down makes the first hit the highest.
    for (int cpu = 30; cpu >= 1; --cpu)
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    return 0;
}

}  // namespace opendmx
