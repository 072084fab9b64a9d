// What the benchmarks that time an operation to the first output frame carrying it share on a
// headless console: the console's messages pumped while a state is awaited, and a frame sink that
// stamps the first frame whose output 2 holds an awaited value.
#pragma once

#include <atomic>
#include <cstdint>

#include "console/core/HeadlessConsole.h"
#include "console/records/LiveOutputState.h"
#include "platform/Timer.h"

namespace bench {

// Pumps the console's messages (each pump waiting up to pumpMs) until done, or false after ms.
template <class Done> bool WaitPumping(HeadlessConsole& console, Done done, int ms, int pumpMs = 1)
{
    const uint64_t deadline = platform::MonotonicNanos() + uint64_t(ms) * 1'000'000;
    while (!done()) {
        if (platform::MonotonicNanos() > deadline)
            return false;
        console.PumpMessages(pumpMs);
    }
    return true;
}

// The first frame whose output 2 holds awaited (-1: none awaited) is stamped in seenAt.
struct OutputTwoWatch {
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    std::atomic<int> awaited{-1};
    std::atomic<uint64_t> seenAt{0};
    static void FrameReady(void* context)
    {
        auto* watch = static_cast<OutputTwoWatch*>(context);
        const int want = watch->awaited.load(std::memory_order_acquire);
        if (want >= 0 && watch->frame[1] == want && watch->seenAt.load() == 0)
            watch->seenAt.store(platform::MonotonicNanos(), std::memory_order_release);
    }
};

}  // namespace bench
