#pragma once
// The one scheduling request of the threads that put output on time: the console's playback
// clock thread and every engine's output thread. Each wakes for microseconds per frame and must
// not be held up by threads that run long stretches.
//
// The request, for the calling thread: a short time slice (100 us), so that the scheduler
// wakes it ahead of busy threads of the same policy; then real-time (SCHED_FIFO) priority where
// the system grants it. Without that right the thread keeps the short slice and its timing is
// best effort; nothing fails.
//
// The priority sits below DrivexO's frame thread (80), whose BREAK is timed by busy-waiting
// and must not be stretched by an output thread on the same processor.
namespace platform {

inline constexpr int TIMELY_FIFO_PRIORITY = 40;
inline constexpr unsigned long long TIMELY_SLICE_NS = 100'000;

struct TimelyScheduling {
    bool shortSlice = false;  // the kernel took the 100 us slice
    bool realTime = false;    // SCHED_FIFO was granted
};

// Applies the request to the calling thread and says what was granted.
TimelyScheduling RequestTimelyScheduling();

}  // namespace platform
