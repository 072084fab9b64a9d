// One full playback tick under load: 512 channels with all 18 level sources active and a cue
// fade running, 1,024 device outputs in a device crossfade, 16 movers running, and the output
// frame handed to a sink. Beside it, in the same run, the floor: one plain pass that reads the
// 18 x 512 source bytes and writes 512. Heap allocations during the timed ticks are counted
// with a replaced operator new; there must be none.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "console/records/ConsoleStore.h"
#include "console/core/CueCrossfade.h"
#include "console/records/LiveOutputState.h"
#include "console/core/OutputFrame.h"
#include "console/devices/testsupport/TestDevices.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/MoverRuntime.h"
#include "platform/testsupport/CountedAllocations.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARMUP_TICKS = 500;
// With 20,000 samples about 200 lie above the 99th percentile, so a few stray interruptions do not
// decide it.
constexpr int TIMED_TICKS = 20000;
// One plain pass is short beside the cost of reading the clock, so 64 are timed together and the
// time is divided. The batch number also serves as an index into the 512 output levels, so it must
// not exceed them.
constexpr int FLOOR_BATCH = 64;
constexpr int16_t LONG_TIME = 30000;  // no fade ends during the run

// Owns everything a tick reads or writes, apart from the code under test. The state holds raw
// pointers to patch and to curves, and curves lies inside this object, so a Bench must not be
// moved or copied once it is built.
struct Bench {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    // Must keep its size: patchTable holds the address of its first element, which a reallocation
    // would leave dangling.
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    DimmerCurveTable curves[DIMMER_CURVE_COUNT];
    std::unique_ptr<CueRecord> from = std::make_unique<CueRecord>();
    std::unique_ptr<CueRecord> to = std::make_unique<CueRecord>();
    std::unique_ptr<DeviceCueRecord> deviceFrom = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<DeviceCueRecord> deviceTo = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<MoveTableRecord> move = std::make_unique<MoveTableRecord>();
    uint8_t engineLevels[DMX_FRAME_OUTPUTS] = {};
    // A sink without an engine: the frame goes into engineLevels and the callback does nothing, so
    // the time of another process does not enter the tick.
    OutputFrameSink sink{engineLevels, [](void*) {}, nullptr};
    FrameHandoff handoff;
    SetupShow setup{};

    // The two Init calls come first because the set-up steps write into what they initialise. The
    // sink is attached once everything is ready.
    Bench()
    {
        InitLiveOutputState(*state);
        InitConsoleStore(*store);
        SetUpLevels();
        SetUpDevices();
        SetUpMovers();
        handoff.Attach(&sink);
    }

    void SetUpLevels()
    {
        // Channels count from 1. The factor 7 shares no divisor with 512, so 512 entries in a row
        // reach each channel once, but scattered: entries 0, 1 and 2 go to channels 1, 8 and 15.
        // The curves are spread over the entries in the same way.
        for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
            patch[i] = PatchEntry{static_cast<int16_t>((i * 7) % CONSOLE_CHANNELS + 1), 240,
                                  static_cast<uint8_t>(i % DIMMER_CURVE_COUNT), 0};
        // The multiplication and the division by n + 1 cancel exactly, so each curve gives back
        // its input: level 100 becomes 255 - 155 = 100. The lookup still takes place, in a
        // different table for each n.
        for (int n = 0; n < DIMMER_CURVE_COUNT; ++n)
            for (int l = 0; l < 256; ++l)
                curves[n].levels[l] = static_cast<uint8_t>(255 - ((255 - l) * (n + 1)) / (n + 1));
        state->patchTable.store(patch.data());
        state->curveTable.store(curves);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            for (int s = 0; s < SUBMASTER_STRIPS; ++s)
                state->subMasterLayers[s].source[c] = static_cast<uint8_t>((c * 13 + s * 29) & 0xFF);
            state->effectLayer.source[c] = static_cast<uint8_t>((c * 3) & 0xFF);
            from->levels[c] = static_cast<uint8_t>(c & 0xFF);
            to->levels[c] = static_cast<uint8_t>(255 - (c & 0xFF));
            // The channels are dealt out to the independent layers in turn, so that each layer's
            // source holds some levels above zero, which UnderFullLoad asks for.
            state->independentLayers[c % INDEPENDENT_LAYERS].source[c] = 200;
            if (c % 64 == 0)
                state->channelFlags[c].store(CHF_INDEPENDENT);
            // Applies to channels 0, 97, 194, 291, 388 and 485. The store replaces the flags and
            // does not add to them, so channel 0, marked independent just above, ends up as parked
            // only.
            if (c % 97 == 0)
                state->channelFlags[c].store(CHF_PARKED), state->parkLevels[c] = 150;
        }
        // The layers are scaled after the loop above has filled their sources.
        for (auto& layer : state->subMasterLayers)
            ScaleLevelLayer(layer, 80);
        for (auto& layer : state->independentLayers)
            ScaleLevelLayer(layer, 100);
        // The percentage and the scaled layer of the grand master are set separately and have to
        // agree, here at 90.
        state->grandMasterPercent.store(90);
        ScaleLevelLayer(state->grandMasterLayer, 90);
        // The times are written into the cues before LoadCueCrossfade gets them. The outgoing cue
        // gives the out time and the incoming one the in time.
        from->defaultOutTime = LONG_TIME;
        to->defaultInTime = LONG_TIME;
        LoadCueCrossfade(*state, from.get(), to.get(), setup);
        StartCueFade(*state);
        state->transportState.store(TRANSPORT_GO);
        state->editTarget.store(EDIT_TARGET_STAGE);
    }

    // 64 devices of 16 parameters cover both universes: a 16-bit pan and tilt, a snap
    // parameter and twelve 8-bit ones each.
    void SetUpDevices()
    {
        // Devices 0 to 31 go to universe 0 and 32 to 63 to universe 1, each 16 addresses after the
        // one before. Device 63 starts at 31 * 16 = 496 and ends at 511, so 64 * 16 = 1,024
        // outputs are covered without a gap.
        for (int d = 0; d < 64; ++d)
            LayOutMovingLight(store->devices[d], d + 1, static_cast<uint16_t>(d / 32), (d % 32) * 16, 16, DEVPARAM_FADE,
                              10);
        // The two cues hold complementary bytes, which can never be equal, so each output has a
        // way to go: output 10 fades from 10 to 245, and even output 127 goes from 127 to 128.
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            deviceFrom->levels[k] = static_cast<uint8_t>(k & 0xFF);
            deviceTo->levels[k] = static_cast<uint8_t>(~k & 0xFF);
        }
        deviceFrom->outTime = LONG_TIME;
        deviceTo->inTime = LONG_TIME;
        deviceTo->inDelays[4] = 100;  // the snap parameter of the first device (output 4) waits, then jumps
        LoadDeviceCrossfadeOwnTimes(*store, deviceFrom.get(), deviceTo.get(), setup);
        PrepareDeviceCrossfade(*store);
        store->transportState.store(DEVCUE_GO);
    }

    void SetUpMovers()
    {
        move->flags = MOVE_MODE_FRLOOP | MOVE_FLAG_16BIT;
        move->pointCount = MOVE_TABLE_MAX_POINTS;
        // Pan rises by 32 from point to point while tilt falls by 32, so neighbouring points
        // differ on both axes.
        for (int i = 0; i < MOVE_TABLE_MAX_POINTS; ++i) {
            move->pan[i] = static_cast<uint16_t>(i * 32);
            move->tilt[i] = static_cast<uint16_t>(65535 - i * 32);
        }
        // Eight movers go to each universe, 64 addresses apart, with tilt two bytes after pan
        // because pan takes 16 bits. Slot 9 gets universe 1, pan 64 and tilt 66, which is where
        // device 36 of SetUpDevices begins.
        for (int i = 0; i < MOVER_SLOTS; ++i) {
            DeviceCueMoverLink link{};
            link.channel = i + 1;
            link.moveTime = 300;
            link.universe = static_cast<uint16_t>(i / 8);
            link.panAddress = static_cast<uint16_t>((i % 8) * 64);
            link.tiltAddress = static_cast<uint16_t>((i % 8) * 64 + 2);
            LoadMover(store->moverSlots[i], i, link, *move, 0, 0);
            StartMover(store->moverSlots[i]);
        }
        // One bit for each of the 16 slots, all set. UnderFullLoad compares the run mask with the
        // same value at the end.
        store->moverLoadedMask.store(0xFFFF);
        store->moverRunMask.store(0xFFFF);
    }

    // Whether both fades were still running at every tick.
    bool fadesRan = true;

    // The fades and the movers are stepped before the frame is computed, so that the frame is made
    // after all of this tick's movement. Nothing here may allocate, as main counts allocations
    // around it.
    void Tick()
    {
        const int cueFading = StepCueFade(*state);
        const int devicesFading = StepDeviceCrossfade(*store);
        // The value can only go from true to false, so one tick in which either fade has ended is
        // remembered to the end of the run.
        fadesRan &= (cueFading & devicesFading) != 0;
        RunMoveInBlackTick(*store);
        StepMoversInTick(*store, MOVER_PAD_IDLE);
        ComputeOutputFrame(*state, store->currentLevels.levels, store->overrideBlock, handoff);
    }

    // The load the run claims: 18 sources that all hold levels, every device output and every
    // mover moving.
    bool UnderFullLoad() const
    {
        const LevelSourceSet& set = state->fadingSet;
        // The pointer is tested before the levels are read. One level above zero among the 512
        // channels is enough for a source to count as active.
        for (const uint8_t* source : set.sources) {
            if (!source || std::all_of(source, source + CONSOLE_CHANNELS, [](uint8_t level) { return level == 0; }))
                return false;
        }
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            // An output with a fade step of 0 is let through only when it is flagged as the coarse
            // byte of a 16-bit pair; any other one counts as at rest.
            if (store->deviceFadeStep[k] == 0 && !(store->deviceOutputFlags[k] & DEVPARAM_16BIT_COARSE))
                return false;
        }
        return fadesRan && state->transportState.load() == TRANSPORT_GO && store->moverRunMask.load() == 0xFFFF;
    }

    // The floor: the 18 sources of every channel read once, the highest written. A function of
    // its own on a 64-byte boundary: inlined, its speed moved by a third with wherever the
    // compiler happened to place main's code.
    [[gnu::noinline, gnu::aligned(64)]] void PlainPass(uint8_t* __restrict out) const
    {
        const LevelSourceSet& set = state->fadingSet;
        // Starting from a copy of the first source saves clearing the output. Together with
        // __restrict, which promises that out overlaps no source, the simple inner loop can be
        // turned into vector instructions.
        std::copy(set.sources[0], set.sources[0] + CONSOLE_CHANNELS, out);
        for (int s = 1; s < LEVEL_SOURCES; ++s) {
            const uint8_t* __restrict source = set.sources[s];
            for (int c = 0; c < CONSOLE_CHANNELS; ++c)
                out[c] = std::max(out[c], source[c]);
        }
    }

    // The same reads channel by channel, 18 sources each, as the merge is laid out.
    [[gnu::noinline]] void ChannelByChannelPass(uint8_t* out) const
    {
        // Gives the same result as PlainPass, but jumps between the 18 source arrays for each
        // channel, which makes it a slower and closer yardstick for a merge that works this way.
        const LevelSourceSet& set = state->fadingSet;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            uint8_t highest = 0;
            for (const uint8_t* source : set.sources)
                highest = std::max(highest, source[c]);
            out[c] = highest;
        }
    }

    // Each step alone, to see where a tick goes.
    void Parts(double* seconds)
    {
        // Each time point ends one step and begins the next. The times are added to the caller's
        // sums, which must start at zero. The calls really advance the show, so main makes them
        // only after the timed ticks.
        auto t0 = Clock::now();
        StepCueFade(*state);
        auto t1 = Clock::now();
        StepDeviceCrossfade(*store);
        auto t2 = Clock::now();
        StepMoversInTick(*store, MOVER_PAD_IDLE);
        auto t3 = Clock::now();
        ComputeOutputFrame(*state, store->currentLevels.levels, store->overrideBlock, handoff);
        auto t4 = Clock::now();
        seconds[0] += std::chrono::duration<double>(t1 - t0).count();
        seconds[1] += std::chrono::duration<double>(t2 - t1).count();
        seconds[2] += std::chrono::duration<double>(t3 - t2).count();
        seconds[3] += std::chrono::duration<double>(t4 - t3).count();
    }
};

// Takes the samples by value, so the caller's order is kept. The rank is rounded to the nearest:
// for 20,000 samples, 0.99 * 19,999 + 0.5 gives index 19,799. The list must not be empty, as
// size() - 1 would wrap around.
double Percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(p * (samples.size() - 1) + 0.5));
    return samples[index];
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main()
{
    Bench bench;
    // Ticks alone, for a profiler: BENCH_TICK_ONLY=<ticks> runs that many and prints nothing.
    if (const char* only = std::getenv("BENCH_TICK_ONLY")) {
        const int ticks = std::atoi(only);
        for (int i = 0; i < ticks; ++i)
            bench.Tick();
        return bench.UnderFullLoad() ? 0 : 1;
    }
    std::vector<double> tickSeconds;
    std::vector<double> floorSeconds;
    std::vector<double> channelFloorSeconds;
    // The room is reserved before counting starts; otherwise a growing sample vector would show up
    // as heap allocations of the ticks.
    tickSeconds.reserve(TIMED_TICKS);
    floorSeconds.reserve(TIMED_TICKS);
    channelFloorSeconds.reserve(TIMED_TICKS);
    static uint8_t floorOut[CONSOLE_CHANNELS];
    // Results of the plain passes are added into this volatile value so that the compiler cannot
    // drop the passes as unused work.
    volatile uint8_t keep = 0;

    // Brings code and data into the caches before anything is timed or counted.
    for (int i = 0; i < WARMUP_TICKS; ++i) {
        bench.Tick();
        bench.PlainPass(floorOut);
    }
    platform::testing::countingAllocations = true;
    const uint64_t allocationsBefore = platform::testing::allocationsCounted.load();
    for (int i = 0; i < TIMED_TICKS; ++i) {
        const auto start = Clock::now();
        bench.Tick();
        // Serves as the end of the tick and the start of the first batch, and floored below does
        // the same for the second, so the three stretches follow each other directly.
        const auto ticked = Clock::now();
        for (int b = 0; b < FLOOR_BATCH; ++b) {
            bench.PlainPass(floorOut);
            keep = keep + floorOut[b];
        }
        const auto floored = Clock::now();
        for (int b = 0; b < FLOOR_BATCH; ++b) {
            bench.ChannelByChannelPass(floorOut);
            keep = keep + floorOut[b];
        }
        const auto channelFloored = Clock::now();
        tickSeconds.push_back(Seconds(ticked - start));
        floorSeconds.push_back(Seconds(floored - ticked) / FLOOR_BATCH);
        channelFloorSeconds.push_back(Seconds(channelFloored - floored) / FLOOR_BATCH);
    }
    // Read before the percentiles are computed, because each of those calls copies its vector and
    // so allocates.
    const uint64_t allocations = platform::testing::allocationsCounted.load() - allocationsBefore;
    if (std::getenv("BENCH_TICK_PARTS")) {
        double parts[4] = {};
        for (int i = 0; i < 2000; ++i)
            bench.Parts(parts);
        // The sums are seconds over 2,000 rounds, and dividing by 2 and multiplying by 1e3 gives
        // microseconds per round: 0.01 s in total is 5 us.
        std::fprintf(stderr, "cue %.2f device %.2f movers %.2f frame %.2f us\n", parts[0] / 2 * 1e3, parts[1] / 2 * 1e3,
                     parts[2] / 2 * 1e3, parts[3] / 2 * 1e3);
    }
    // Asked after the last step of the run, so a fade or mover that stopped on the way is noticed.
    const bool running = bench.UnderFullLoad();

    const double tickMedian = Percentile(tickSeconds, 0.5) * 1e6;
    const double tickP99 = Percentile(tickSeconds, 0.99) * 1e6;
    const double floorMedian = Percentile(floorSeconds, 0.5) * 1e6;
    const double floorP99 = Percentile(floorSeconds, 0.99) * 1e6;
    const double channelFloorMedian = Percentile(channelFloorSeconds, 0.5) * 1e6;
    std::printf("BENCH tick_median %.2f us ratio=%.2f target=10\n", tickMedian, tickMedian / floorMedian);
    std::printf("BENCH tick_p99 %.2f us ratio=%.2f target=10\n", tickP99, tickP99 / floorP99);
    std::printf("BENCH tick_floor_median %.3f us ratio=1.00 target=1\n", floorMedian);
    std::printf("BENCH tick_median_vs_channel_pass %.2f us ratio=%.2f target=10\n", tickMedian,
                tickMedian / channelFloorMedian);
    // The ratio field carries the total count. A single allocation in 20,000 ticks would print as
    // 0.000 per tick, but as 1.000 there.
    std::printf("BENCH tick_heap_allocations %.3f per_tick ratio=%.3f target=0\n",
                static_cast<double>(allocations) / TIMED_TICKS, static_cast<double>(allocations));
    if (!running)
        std::fprintf(stderr, "bench_tick: the run was not under full load (a source empty, an output at rest, "
                             "or the fades or the movers stopped)\n");
    return allocations == 0 && running ? 0 : 1;
}
