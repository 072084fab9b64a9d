// The 16 submaster strips' share of a playback tick, all of them busy: 8 effects (Soft chases of
// 32 steps over 32 channels), 4 virtual sequences (a frame of 512 levels each tick) and 4 AutoStart
// fades (the layer rescaled each tick). Beside them, interleaved in one run, a plain loop doing the
// same writes into the same layers without the strips: the rows of the effects, the frames of the
// sequences and the rescales of the fades. The strips' figure over the loop's is their overhead.
// Heap allocations during the timed strip ticks are counted with a replaced operator new; there
// must be none.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/Figures.h"
#include "console/core/HeadlessConsole.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "platform/testsupport/CountedAllocations.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARMUP_TICKS = 500;
constexpr int TIMED_TICKS = 20000;
constexpr int EFFECT_STRIPS = 8;
constexpr int SEQUENCE_STRIPS = 4;
constexpr int SEQUENCE_FRAMES = 240;

EffectRecord Chase(int seed)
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
        effect.stepTimes[s] = 5 + static_cast<uint32_t>((s + seed) % 16);
    }
    effect.mode = static_cast<uint8_t>((seed % 4) | EFFECT_MODE_SOFT);
    effect.speed = 100;
    return effect;
}

// The same writes without the strips: one row of 32 levels into each effect layer, one frame
// into each sequence layer, one rescale of each fading layer.
struct PlainWrites {
    LiveOutputState* live = nullptr;
    const ShowObject* show = nullptr;
    int tick = 0;
    double percent = 0.0;

    void Run()
    {
        uint8_t row[EFFECT_MAX_CHANNELS];
        for (int s = 0; s < EFFECT_STRIPS; ++s) {
            const EffectRecord& effect = show->effects[s];
            for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c)
                row[c] = effect.stepLevels[(tick / 8) % EFFECT_MAX_STEPS][c];
            WriteEffectStepToLayer(live->subMasterLayers[s], effect.channels, row, EFFECT_MAX_CHANNELS);
        }
        for (int s = 0; s < SEQUENCE_STRIPS; ++s)
            WriteSubMasterLevels(show->virtualSeqs[s].frames[tick % SEQUENCE_FRAMES],
                                 live->subMasterLayers[EFFECT_STRIPS + s]);
        percent = percent >= 99.0 ? 1.0 : percent + 0.01;
        for (int s = EFFECT_STRIPS + SEQUENCE_STRIPS; s < SUBMASTER_STRIPS; ++s)
            ScaleLevelLayer(live->subMasterLayers[s], static_cast<int>(percent + 0.5));
        ++tick;
    }
};

void Sample(std::vector<double>& into, Clock::time_point start)
{
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
}

}  // namespace

int main()
{
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_strips_tick: the console could not be built\n");
        return 1;
    }
    ShowObject& show = console.Show();
    for (int e = 0; e < EFFECT_STRIPS; ++e)
        show.effects[e] = Chase(e);
    show.effectCount.store(EFFECT_STRIPS);
    for (int q = 0; q < SEQUENCE_STRIPS; ++q) {
        VirtualSeqRecord& seq = show.virtualSeqs[q];
        seq.mode = 1;
        seq.frameCount = SEQUENCE_FRAMES;
        for (int f = 0; f < SEQUENCE_FRAMES; ++f)
            for (int c = 0; c < CONSOLE_CHANNELS; ++c)
                seq.frames[f][c] = static_cast<uint8_t>((f * 3 + c * 7 + q) & 0xFF);
    }
    show.virtualSeqCount.store(SEQUENCE_STRIPS);

    auto bank = std::make_unique<SubMasterBank>(console.Transport());
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        SubMasterSlot slot{};
        slot.presetLevel = 100;
        if (i < EFFECT_STRIPS) {
            slot.state = SUBSTATE_EFFECT;
            slot.contentNumber = static_cast<uint16_t>(i);
        } else if (i < EFFECT_STRIPS + SEQUENCE_STRIPS) {
            slot.state = SUBSTATE_VSEQ;
            slot.contentNumber = static_cast<uint16_t>(i - EFFECT_STRIPS);
        } else {
            slot.state = SUBSTATE_AUTOSTART;
            slot.fadeInTicks = 0xFFFF;  // still fading at the end of the run
            for (int c = 0; c < CONSOLE_CHANNELS; ++c)
                slot.levels[c] = static_cast<uint8_t>(c & 0xFF);
        }
        SubMasterStrip& strip = bank->Strip(i);
        strip.LoadSlot(slot);
        strip.ApplyFaderPosition(i < EFFECT_STRIPS + SEQUENCE_STRIPS ? 0 : 100);
        strip.OnButtonLatched();
    }

    PlainWrites plain;
    plain.live = &console.Live();
    plain.show = &show;
    for (int i = 0; i < WARMUP_TICKS; ++i) {
        bank->OnPlaybackTick();
        plain.Run();
    }
    std::vector<double> stripUs;
    std::vector<double> plainUs;
    stripUs.reserve(TIMED_TICKS);
    plainUs.reserve(TIMED_TICKS);
    uint64_t allocations = 0;
    for (int i = 0; i < TIMED_TICKS; ++i) {
        auto start = Clock::now();
        plain.Run();
        Sample(plainUs, start);

        const uint64_t before = platform::testing::allocationsCounted.load();
        platform::testing::countingAllocations = true;
        start = Clock::now();
        bank->OnPlaybackTick();
        Sample(stripUs, start);
        platform::testing::countingAllocations = false;
        allocations += platform::testing::allocationsCounted.load() - before;
        bank->TakeRedrawMarks();
    }
    SubMasterStripView view{};
    bool busy = true;
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        bank->Strip(i).ReadView(view);
        busy = busy && (i < EFFECT_STRIPS                     ? view.effectRunning == 1
                        : i < EFFECT_STRIPS + SEQUENCE_STRIPS ? view.sequenceRunning == 1
                                                              : view.fadeState == SUBFADE_IN);
    }
    bank->ClearAll();

    const double plainP50 = std::max(bench::Percentile(plainUs, 0.5), 0.001);
    const double plainP99 = std::max(bench::Percentile(plainUs, 0.99), 0.001);
    const double stripP50 = bench::Percentile(stripUs, 0.5);
    const double stripP99 = bench::Percentile(stripUs, 0.99);
    std::printf("BENCH strips_tick_p50 %.2f us ratio=%.2f target=2\n", stripP50, stripP50 / plainP50);
    std::printf("BENCH strips_tick_p99 %.2f us ratio=%.2f target=3\n", stripP99, stripP99 / plainP99);
    std::printf("BENCH strips_tick_plain_p50 %.2f us ratio=1.00 target=1\n", plainP50);
    std::printf("BENCH strips_tick_heap_allocations %.3f per_tick ratio=%llu target=0\n",
                static_cast<double>(allocations) / TIMED_TICKS, static_cast<unsigned long long>(allocations));
    if (!busy)
        std::fprintf(stderr, "bench_strips_tick: not every strip was busy to the end\n");
    return allocations == 0 && busy ? 0 : 1;
}
