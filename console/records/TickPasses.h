#pragma once
// What the passes of the playback tick share: how they are built for the processor at hand,
// and the per-element arithmetic of a running fade (the cue crossfade's channels and the device
// crossfade's outputs count down and move by the same rules).
//
// The passes are plain loops over all channels or outputs, written without branches so that
// the compiler runs them over many elements at once. On x86-64 they are built twice, once for
// processors with AVX2; the build that fits is chosen when the program runs. Both builds do
// the same double sums, comparisons and truncations, so they give the same levels.
#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TICK_PASSES_TWO_BUILDS 1
// Simple byte passes: the compiler makes the two builds and picks one when the program loads.
// That choice runs before ThreadSanitizer is ready, so a sanitizer build keeps one build.
#if defined(__SANITIZE_THREAD__)
#define WITH_AVX2_BUILD
#else
#define WITH_AVX2_BUILD [[gnu::target_clones("avx2", "default")]]
#endif
// Fade passes: one body inlined into the two builds below. They are compiled with
// -fno-trapping-math (see the folders' CMakeLists): a comparison or conversion that may not
// raise a floating-point exception is what lets the compiler evaluate both sides of a select;
// nothing in the console reads those exception flags.
#define TICK_PASS_BODY [[gnu::always_inline]] inline
#define TICK_PASS_AVX2_BUILD [[gnu::target("avx2")]]
#define TICK_PASS_DEFAULT_BUILD
#else
#define TICK_PASSES_TWO_BUILDS 0
#define WITH_AVX2_BUILD
#define TICK_PASS_BODY inline
#define TICK_PASS_AVX2_BUILD
#define TICK_PASS_DEFAULT_BUILD
#endif

// Whether the AVX2 builds of the fade passes may run; the tests turn it off to play the other
// builds on a processor that has AVX2.
inline std::atomic<bool> g_tickPassesAvx2Allowed{true};

// Whether the AVX2 builds of the fade passes run on this processor.
inline bool TickPassesUseAvx2()
{
#if TICK_PASSES_TWO_BUILDS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_tickPassesAvx2Allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Direction of a fade step: 1 rising, -1 falling, 0 at rest. Read from the step as a float,
// which has the same sign and is 0 exactly when the step is: no step lies nearer 0 than a
// float can tell (a difference of at least one level over at most 65,535 ticks), an infinite
// one stays infinite. Eight floats fit where four doubles do, which halves the pass.
TICK_PASS_BODY int16_t FadeDirection(double step)
{
    const float direction = static_cast<float>(step);
    return static_cast<int16_t>(int{direction > 0} - int{direction < 0});
}

// One tick of an element's delays and times. An element at rest counts down both sides, a
// fading one the side it fades on, its delay first; holdTime (0 or 1) keeps the times as they
// are. Returns 1 when the element moves this tick (fading and its delay is over), else 0.
// Written in 0/1 integers rather than bools so that it runs over many elements at once.
TICK_PASS_BODY int CountDownFadeSides(int16_t direction, uint16_t& inDelay, uint16_t& outDelay, uint16_t& inTime,
                                      uint16_t& outTime, int holdTime)
{
    const int rising = direction > 0;
    const int resting = direction == 0;
    const int countIn = rising | resting;
    const int countOut = 1 - rising;
    const int inWaits = inDelay > 0;
    const int outWaits = outDelay > 0;
    const int moving = (1 - resting) & ((rising & (1 - inWaits)) | (countOut & (1 - outWaits)));
    const int countTime = 1 - (moving & holdTime);
    inTime = static_cast<uint16_t>(inTime - (countIn & (1 - inWaits) & (inTime > 0) & countTime));
    outTime = static_cast<uint16_t>(outTime - (countOut & (1 - outWaits) & (outTime > 0) & countTime));
    inDelay = static_cast<uint16_t>(inDelay - (countIn & inWaits));
    outDelay = static_cast<uint16_t>(outDelay - (countOut & outWaits));
    return moving;
}

// Where a fading element stands once its running value has moved by step: taken half up while
// the target is still ahead, the target itself once it is reached or passed. The value is held
// at the target (a whole number) before it is rounded: the target rounds to itself, a value
// still ahead rounds to no further than the target, and an infinite step (a time of 0) is never
// converted. Held by a minimum or a maximum, the pass needs no mask between its double and
// integer halves.
TICK_PASS_BODY int FadeValue(double value, double step, double target)
{
    const double held = step > 0 ? std::min(value, target) : std::max(value, target);
    return static_cast<int>(held + 0.5);
}

// The same for an 8-bit level.
TICK_PASS_BODY uint8_t FadeLevel(double value, double step, double target)
{
    return static_cast<uint8_t>(FadeValue(value, step, target));
}
