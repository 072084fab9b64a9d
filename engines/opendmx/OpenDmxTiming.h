#pragma once
// The clock and the arithmetic of the Open DMX frame: the interface is passive, so the engine
// itself holds the line in BREAK and MARK AFTER BREAK for the times the console asks for, counted
// on the monotonic clock, and must leave a frame the time it takes on the wire before the next
// BREAK.
#include <cstddef>
#include <cstdint>
#include <sched.h>

namespace opendmx {

// The frame counter is the monotonic clock in nanoseconds.
inline constexpr int64_t FRAME_COUNTER_FREQUENCY = 1'000'000'000;
int64_t ReadFrameCounter();

// ticks = microseconds x 0.000001 x frequency + 0.5, truncated; 0 or less means no wait.
int64_t MicrosToCounterTicks(int64_t microseconds, int64_t frequency);

// A frame: start code and 512 levels, at 250 kbaud (4 us a bit), each slot a start bit, 8 data
// bits and 2 stop bits.
inline constexpr std::size_t OPEN_DMX_FRAME_SIZE = 513;
inline constexpr uint64_t DMX_BIT_NS = 4'000;
inline constexpr int OPEN_DMX_STOP_BITS = 2;
constexpr uint64_t FrameWireTimeNs(std::size_t slots, int stopBits)
{
    return slots * (1 + 8 + static_cast<uint64_t>(stopBits)) * DMX_BIT_NS;
}
// About 22.6 ms: the time a whole frame takes to leave the chip.
inline constexpr uint64_t OPEN_DMX_FRAME_WIRE_NS = FrameWireTimeNs(OPEN_DMX_FRAME_SIZE, OPEN_DMX_STOP_BITS);

// The processor the frame thread is pinned to: the highest-numbered one among 1 to 30 that
// allowed holds, else processor 0.
int PickFrameProcessor(const cpu_set_t& allowed);

// Busy-waits until ticks have passed since start on the frame counter.
inline void SpinUntilElapsed(int64_t start, int64_t ticks)
{
    while (ReadFrameCounter() - start < ticks) {
    }
}

}  // namespace opendmx
