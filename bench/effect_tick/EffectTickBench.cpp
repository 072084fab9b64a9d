// The playback tick with effects playing: the effect editor's test run and sixteen effect
// players (one per submaster layer, as the strips run them) against the same console's ticks
// without them, interleaved in one run so that both meet the same machine. The effects are Soft
// chases of 32 steps over 32 channels with short step times, so that many ticks rebuild a fade
// table. Beside them, the two hooks alone (the sixteen players and the test run without the
// tick): the rest of the difference is the tick's own work on levels that change. Heap allocations during the timed
// ticks with effects are counted with a replaced operator new; there must be none.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console/core/EffectPlayer.h"
#include "console/core/EffectTestRun.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "platform/testsupport/CountedAllocations.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARMUP_TICKS = 500;
constexpr int TIMED_TICKS = 20000;

EffectRecord Chase(int seed, uint8_t order)
{
    EffectRecord effect{};
    std::snprintf(effect.name, sizeof effect.name, "Fx%d", seed);
    effect.stepCount = EFFECT_MAX_STEPS;
    effect.channelCount = EFFECT_MAX_CHANNELS;
    for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c)
        effect.channels[c] = static_cast<uint16_t>((seed * 32 + c) % CONSOLE_CHANNELS);
    for (int s = 0; s < EFFECT_MAX_STEPS; ++s) {
        for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c)
            effect.stepLevels[s][c] = static_cast<uint8_t>((s * 37 + c * 11 + seed * 5) & 0xFF);
        effect.stepTimes[s] = 5 + static_cast<uint32_t>((s + seed) % 16);  // 0.5 to 2 s
    }
    effect.mode = static_cast<uint8_t>(order | EFFECT_MODE_SOFT);
    effect.speed = 100;
    return effect;
}

struct Effects {
    LiveOutputState* live = nullptr;
    EffectTestRun testRun;
    std::unique_ptr<EffectPlayer> players[SUBMASTER_STRIPS];
    EffectRecord records[SUBMASTER_STRIPS];
    uint64_t stepChanges = 0;

    static void Strips(void* context)
    {
        auto* self = static_cast<Effects*>(context);
        for (int s = 0; s < SUBMASTER_STRIPS; ++s)
            self->stepChanges +=
                StepEffectPlayerByTime(*self->players[s], self->records[s], self->live->subMasterLayers[s]);
    }
    static void TestRun(void* context) { static_cast<Effects*>(context)->testRun.Tick(); }
};

double Percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(p * (samples.size() - 1) + 0.5));
    return samples[index];
}

}  // namespace

int main()
{
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_effect_tick: the console could not be built\n");
        return 1;
    }
    PlaybackClock& clock = console.Clock();
    LiveOutputState& live = console.Live();
    auto effects = std::make_unique<Effects>();
    effects->live = &live;
    const uint8_t orders[] = {EFFECT_ORDER_NORMAL, EFFECT_ORDER_INVERTED, EFFECT_ORDER_UP_DOWN, EFFECT_ORDER_RANDOM};
    for (int s = 0; s < SUBMASTER_STRIPS; ++s) {
        effects->players[s] = std::make_unique<EffectPlayer>();
        effects->records[s] = Chase(s, orders[s % 4]);
        LoadEffectPlayer(*effects->players[s], effects->records[s]);
        live.subMasterLayers[s].scaled = 1;
        live.subMasterLayers[s].percent = 80.0;
    }
    effects->testRun.Attach(&clock, &live);
    if (!effects->testRun.Start(Chase(99, EFFECT_ORDER_NORMAL), {EFFECT_ORDER_RANDOM, 1, EFFECT_MAX_STEPS, 100})) {
        std::fprintf(stderr, "bench_effect_tick: the test run did not start\n");
        return 1;
    }
    clock.hooks.context = effects.get();

    auto withEffects = [&](bool on) {
        clock.hooks.submasterStrips = on ? &Effects::Strips : nullptr;
        clock.hooks.effectTestRun = on ? &Effects::TestRun : nullptr;
    };
    for (int i = 0; i < WARMUP_TICKS; ++i) {
        withEffects(i % 2 == 0);
        clock.RunPlaybackTick();
    }

    std::vector<double> plainUs;
    std::vector<double> effectUs;
    plainUs.reserve(TIMED_TICKS);
    effectUs.reserve(TIMED_TICKS);
    uint64_t allocations = 0;
    for (int i = 0; i < TIMED_TICKS; ++i) {
        withEffects(false);
        auto start = Clock::now();
        clock.RunPlaybackTick();
        auto end = Clock::now();
        plainUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());

        withEffects(true);
        const uint64_t before = platform::testing::allocationsCounted.load();
        platform::testing::countingAllocations = true;
        start = Clock::now();
        clock.RunPlaybackTick();
        end = Clock::now();
        platform::testing::countingAllocations = false;
        allocations += platform::testing::allocationsCounted.load() - before;
        effectUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    withEffects(false);
    // The effects' own share: the two hooks alone, as many times again.
    std::vector<double> hookUs;
    hookUs.reserve(TIMED_TICKS);
    for (int i = 0; i < TIMED_TICKS; ++i) {
        const auto start = Clock::now();
        Effects::Strips(effects.get());
        effects->testRun.Tick();
        hookUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const bool playing = effects->testRun.Running() && effects->stepChanges > 0;
    effects->testRun.Stop();
    clock.hooks = {};
    console.PumpMessages(0);

    const double plainP99 = std::max(Percentile(plainUs, 0.99), 0.001);
    const double effectP99 = Percentile(effectUs, 0.99);
    std::printf("BENCH effect_tick_p99 %.2f us ratio=%.2f target=1.5\n", effectP99, effectP99 / plainP99);
    std::printf("BENCH effect_tick_plain_p99 %.2f us ratio=1.00 target=1\n", plainP99);
    const double hookP99 = Percentile(hookUs, 0.99);
    std::printf("BENCH effect_tick_hooks_p99 %.2f us ratio=%.2f target=0.5\n", hookP99, hookP99 / plainP99);
    std::printf("BENCH effect_tick_heap_allocations %.3f per_tick ratio=%llu target=0\n",
                static_cast<double>(allocations) / TIMED_TICKS, static_cast<unsigned long long>(allocations));
    if (!playing)
        std::fprintf(stderr, "bench_effect_tick: the effects were not playing\n");
    return allocations == 0 && playing ? 0 : 1;
}
