/*
 * Checks the arithmetic of the DMX frame against worked values: microseconds to ticks, the wire
 * time of a frame and the choice of processor. No test reads the clock, so the results do not
 * depend on the machine's speed.
 */
#include "engines/opendmx/OpenDmxTiming.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace opendmx {
namespace {

TEST(OpenDmxTiming, MicrosecondsBecomeCounterTicksRoundedToTheNearest)
{
    struct Case {
        const char* name;
        int64_t microseconds;
        int64_t frequency;
        int64_t ticks;
    } cases[] = {
        {"176 us at 10 MHz", 176, 10'000'000, 1760},
        {"no break gives no wait", 0, 10'000'000, 0},
        {"176 us on the nanosecond clock", 176, FRAME_COUNTER_FREQUENCY, 176'000},
        {"half a tick rounds up", 100, 3'579'545, 358},
        {"before any OPEN the frequency is 0", 176, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 100 us at 3,579,545 Hz is 357.95 ticks, 358.45 with the 0.5 added and 358 once
        // truncated. At frequency 0 only the 0.5 is left, which truncates to 0.
        EXPECT_EQ(MicrosToCounterTicks(c.microseconds, c.frequency), c.ticks);
    }
}

TEST(OpenDmxTiming, AFrameTakesAbout23MillisecondsOnTheWire)
{
    // A slot is 11 bits of 4 us, so 513 slots take 22,572,000 ns.
    EXPECT_EQ(OPEN_DMX_FRAME_WIRE_NS, 513u * 11u * 4'000u);
    EXPECT_GT(OPEN_DMX_FRAME_WIRE_NS, 22'000'000u);
    EXPECT_LT(OPEN_DMX_FRAME_WIRE_NS, 23'000'000u);
}

cpu_set_t Processors(std::initializer_list<int> cpus)
{
    cpu_set_t set;
    // A local set starts with indeterminate bits, so it is emptied before processors are added.
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

TEST(OpenDmxTiming, TheFrameThreadTakesTheHighestAllowedProcessorUpTo30)
{
    struct Case {
        const char* name;
        cpu_set_t allowed;
        int processor;
    } cases[] = {
        {"four processors", Processors({0, 1, 2, 3}), 3},
        {"a gap in the mask", Processors({1, 5, 9}), 9},
        {"only processor 0", Processors({0}), 0},
        {"only processor 1", Processors({1}), 1},
        {"beyond 30 is never taken", Processors({2, 30, 31, 40}), 30},
        {"nothing from 1 to 30 falls back to 0", Processors({31, 63}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PickFrameProcessor(c.allowed), c.processor);
    }
}

}  // namespace
}  // namespace opendmx
