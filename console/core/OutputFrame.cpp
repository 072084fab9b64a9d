#include "console/core/OutputFrame.h"

#include "console/core/DeviceOutputRule.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/records/TickPasses.h"

namespace {

// Override block entries, in the store's order.
enum OverrideBlockEntry { MOVER_LEVELS, MOVER_MASK, SECOND_LEVELS, SECOND_MASK };

const LevelSourceSet& ChooseSourceSet(const LiveOutputState& state, bool freeze, int32_t transportState)
{
    if (freeze)
        return state.freezeSet;
    if (transportState == TRANSPORT_MANUAL_XF)
        return state.manualSet;
    return transportState != TRANSPORT_IDLE ? state.fadingSet : state.idleSet;
}

// Highest takes precedence; a later source wins ties, so the flag tells whether a submaster
// gave the level and neither the cue source nor the effect reached it.
uint8_t MergeFromSet(const LevelSourceSet& set, int c, uint8_t& submasterWon)
{
    uint8_t maximum = set.sources[0][c];
    submasterWon = 1;
    for (int s = 1; s < SUBMASTER_STRIPS; ++s) {
        if (set.sources[s][c] >= maximum) {
            maximum = set.sources[s][c];
            submasterWon = 1;
        }
    }
    for (int s = LEVEL_SOURCE_CUE; s <= LEVEL_SOURCE_EFFECT; ++s) {
        if (set.sources[s][c] >= maximum) {
            maximum = set.sources[s][c];
            submasterWon = 0;
        }
    }
    return maximum;
}

// A block of channel levels held as one value, so that a block stays in registers while every
// source is merged into it: 32 levels for the build with AVX2, 16 (the narrowest vector register
// of x86-64) for the other.
using WideLevelBlock = uint8_t __attribute__((vector_size(32)));
using NarrowLevelBlock = uint8_t __attribute__((vector_size(16)));

// The blocks are only ever held in locals and never passed by value, which would tie the
// build without AVX2 to a calling convention for 32-byte vectors.
//
// The highest independent level of every channel, a block of channels at a time.
template <typename Block>
TICK_PASS_BODY void HighestIndependentsIn(const LiveOutputState& state, uint8_t* __restrict highest)
{
    static_assert(CONSOLE_CHANNELS % sizeof(Block) == 0);
    for (int base = 0; base < CONSOLE_CHANNELS; base += static_cast<int>(sizeof(Block))) {
        Block block{};
        for (const uint8_t* source : state.independentSources) {
            Block levels;
            std::memcpy(&levels, source + base, sizeof levels);
            block = levels > block ? levels : block;
        }
        std::memcpy(highest + base, &block, sizeof block);
    }
}

// The merge of all 512 channels, a block of channels at a time with every source in turn. Same
// rule as MergeFromSet: the submasters first, then the cue source and the effect, each winning
// ties, so a submaster gave the level only when it stays strictly above both.
template <typename Block>
TICK_PASS_BODY void MergeAllChannelsIn(const LevelSourceSet& set, uint8_t* __restrict merged,
                                       uint8_t* __restrict submasterWon)
{
    static_assert(CONSOLE_CHANNELS % sizeof(Block) == 0);
    for (int base = 0; base < CONSOLE_CHANNELS; base += static_cast<int>(sizeof(Block))) {
        Block submasters;
        std::memcpy(&submasters, set.sources[0] + base, sizeof submasters);
        for (int s = 1; s < SUBMASTER_STRIPS; ++s) {
            Block levels;
            std::memcpy(&levels, set.sources[s] + base, sizeof levels);
            submasters = levels > submasters ? levels : submasters;
        }
        Block cue, effect;
        std::memcpy(&cue, set.sources[LEVEL_SOURCE_CUE] + base, sizeof cue);
        std::memcpy(&effect, set.sources[LEVEL_SOURCE_EFFECT] + base, sizeof effect);
        // Highest of all: the submasters won where it is not the higher of the other two.
        const Block others = cue > effect ? cue : effect;
        const Block highest = others > submasters ? others : submasters;
        const Block won = (highest != others) & 1;
        std::memcpy(submasterWon + base, &won, sizeof won);
        std::memcpy(merged + base, &highest, sizeof highest);
    }
}

TICK_PASS_AVX2_BUILD void MergeSourcesAvx2(const LiveOutputState& state, const LevelSourceSet& set, uint8_t* merged,
                                           uint8_t* submasterWon, uint8_t* independents)
{
    MergeAllChannelsIn<WideLevelBlock>(set, merged, submasterWon);
    HighestIndependentsIn<WideLevelBlock>(state, independents);
}

TICK_PASS_DEFAULT_BUILD void MergeSourcesDefault(const LiveOutputState& state, const LevelSourceSet& set,
                                                 uint8_t* merged, uint8_t* submasterWon, uint8_t* independents)
{
    MergeAllChannelsIn<NarrowLevelBlock>(set, merged, submasterWon);
    HighestIndependentsIn<NarrowLevelBlock>(state, independents);
}

// The merged level and the submaster flag of every channel from the set, and the highest
// independent level of every channel.
void MergeSources(LiveOutputState& state, const LevelSourceSet& set, uint8_t* merged, uint8_t* submasterWon,
                  uint8_t* independents)
{
    if (TickPassesUseAvx2())
        MergeSourcesAvx2(state, set, merged, submasterWon, independents);
    else
        MergeSourcesDefault(state, set, merged, submasterWon, independents);
    state.activeSet = &set;
    state.mergeFlag = submasterWon[CONSOLE_CHANNELS - 1];
    state.mergeMaximum = merged[CONSOLE_CHANNELS - 1];
}

// Keeps CHF_SUBMASTER_OWNED in step without disturbing the bits the user interface writes.
void UpdateSubmasterOwned(LiveOutputState& state, int c, int32_t flags, bool owned)
{
    if (owned && !(flags & CHF_SUBMASTER_OWNED))
        SetChannelFlagBits(state, c, CHF_SUBMASTER_OWNED);
    else if (!owned && (flags & CHF_SUBMASTER_OWNED))
        ClearChannelFlagBits(state, c, CHF_SUBMASTER_OWNED);
}

// The grand master at one percent: level x percent / 100 + 0.5, truncated. For whole levels and
// percents that is (level x percent + 50) / 100 in integers, exactly, and the sum stays below
// 65,536, so all channels go through it in 16-bit lanes without a table or a double.
inline uint8_t GrandMasterLevel(uint8_t level, uint8_t percent)
{
    return static_cast<uint8_t>(static_cast<uint16_t>(level * percent + 50) / 100);
}

// The channel levels of this tick: park, grand master, independents. Also keeps the grand-master
// layer and CHF_SUBMASTER_OWNED up to date. Only the channel flags are read one channel at a
// time; what a channel's level may come from is merged beforehand.
#if defined(__SSE2__)
WITH_AVX2_BUILD void ScaleByGrandMaster(const uint8_t* __restrict levels, uint8_t percent, uint8_t* __restrict mastered)
{
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        mastered[i] = GrandMasterLevel(levels[i], percent);
}

// Sixteen channels' flag bit as a byte mask, from their flags' low bytes.
inline __m128i FlagBytes(const uint8_t* flagBytes, int32_t bit)
{
    const __m128i mask = _mm_set1_epi8(static_cast<char>(bit));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flagBytes));
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, mask), mask);
}

WITH_AVX2_BUILD void ChannelLevelsThroughGrandMaster(LiveOutputState& state, const uint8_t* __restrict merged,
                                                     const uint8_t* __restrict submasterWon,
                                                     const uint8_t* __restrict independents, uint8_t* __restrict levels)
{
    // The bits read here all lie in the low byte: a byte per channel, sixteen to a register.
    // Atomic loads go one channel at a time; unrolled, the loop costs little more than the loads.
    static_assert(((CHF_PARKED | CHF_SUBMASTER_OWNED | CHF_INDEPENDENT) & ~0xFF) == 0);
    uint8_t flagBytes[CONSOLE_CHANNELS];
#pragma GCC unroll 8
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        flagBytes[i] = static_cast<uint8_t>(LoadChannelFlags(state, i));
    const __m128i stageEdited =
        _mm_set1_epi8(state.editTarget.load(std::memory_order_relaxed) == EDIT_TARGET_STAGE ? -1 : 0);
    const __m128i zero = _mm_setzero_si128();
    uint8_t* __restrict gmSource = state.grandMasterLayer.source;
    const uint8_t* __restrict parkLevels = state.parkLevels;
    for (int base = 0; base < CONSOLE_CHANNELS; base += 16) {
        const auto load = [&](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + base)); };
        const __m128i parked = FlagBytes(flagBytes + base, CHF_PARKED);
        const __m128i level =
            _mm_or_si128(_mm_and_si128(parked, load(parkLevels)), _mm_andnot_si128(parked, load(merged)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gmSource + base), level);
        // A parked level does not come from a submaster.
        const __m128i won = _mm_andnot_si128(_mm_cmpeq_epi8(load(submasterWon), zero), stageEdited);
        const __m128i owned = _mm_andnot_si128(parked, won);
        unsigned changed = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_xor_si128(owned, FlagBytes(flagBytes + base, CHF_SUBMASTER_OWNED))));
        while (changed) {
            const int i = base + __builtin_ctz(changed);
            changed &= changed - 1;
            UpdateSubmasterOwned(state, i, flagBytes[i], !(flagBytes[i] & CHF_SUBMASTER_OWNED));
        }
    }
    const LevelLayer& gm = state.grandMasterLayer;
    const uint8_t* mastered = gm.source;
    if (gm.scaled != 0) {
        ScaleByGrandMaster(gmSource, state.grandMasterPercent.load(std::memory_order_relaxed),
                           state.grandMasterLayer.output);
        mastered = state.grandMasterLayer.output;
    }
    int lastIndependent = -1;
    for (int base = 0; base < CONSOLE_CHANNELS; base += 16) {
        const __m128i independent = FlagBytes(flagBytes + base, CHF_INDEPENDENT);
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(independents + base));
        const __m128i master = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mastered + base));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + base),
                         _mm_or_si128(_mm_and_si128(independent, from), _mm_andnot_si128(independent, master)));
        const unsigned marked = static_cast<unsigned>(_mm_movemask_epi8(independent));
        if (marked)
            lastIndependent = base + 31 - __builtin_clz(marked);
    }
    // The last independent channel's level is the one the state shows.
    if (lastIndependent >= 0)
        state.independentMaximum = independents[lastIndependent];
}
#else
void ChannelLevelsThroughGrandMaster(LiveOutputState& state, const uint8_t* __restrict merged,
                                     const uint8_t* __restrict submasterWon, const uint8_t* __restrict independents,
                                     uint8_t* __restrict levels)
{
    const bool stageEdited = state.editTarget.load(std::memory_order_relaxed) == EDIT_TARGET_STAGE;
    const bool gmScaled = state.grandMasterLayer.scaled != 0;
    const uint8_t percent = state.grandMasterPercent.load(std::memory_order_relaxed);
    int lastIndependent = -1;
    for (int i = 0; i < CONSOLE_CHANNELS; ++i) {
        const int32_t flags = LoadChannelFlags(state, i);
        const bool parked = (flags & CHF_PARKED) != 0;
        const uint8_t level = parked ? state.parkLevels[i] : merged[i];
        const uint8_t mastered = gmScaled ? GrandMasterLevel(level, percent) : level;
        state.grandMasterLayer.source[i] = level;
        if (gmScaled)
            state.grandMasterLayer.output[i] = mastered;
        // A parked level does not come from a submaster.
        UpdateSubmasterOwned(state, i, flags, stageEdited && !parked && submasterWon[i]);
        const bool independent = (flags & CHF_INDEPENDENT) != 0;
        levels[i] = independent ? independents[i] : mastered;
        lastIndependent = independent ? i : lastIndependent;
    }
    // The last independent channel's level is the one the state shows.
    if (lastIndependent >= 0)
        state.independentMaximum = independents[lastIndependent];
}
#endif

void ComputeChannelLevels(LiveOutputState& state, uint8_t* __restrict levels)
{
    const bool freeze = state.freezeOn.load(std::memory_order_relaxed) != 0;
    const int32_t transport = state.transportState.load(std::memory_order_relaxed);
    uint8_t merged[CONSOLE_CHANNELS];
    uint8_t submasterWon[CONSOLE_CHANNELS];
    uint8_t independents[CONSOLE_CHANNELS];
    MergeSources(state, ChooseSourceSet(state, freeze, transport), merged, submasterWon, independents);
    ChannelLevelsThroughGrandMaster(state, merged, submasterWon, independents, levels);
}

// Per output: its channel's index into the new levels followed by the kept ones (a later
// channel is read from the kept ones), its curve's offset and its maximum, 0 when unpatched.
WITH_AVX2_BUILD void ReadPatch(const PatchEntry* __restrict patch, unsigned curveStride, uint16_t* __restrict levelAt,
                               uint16_t* __restrict curveAt, uint8_t* __restrict limits)
{
    // The output numbers as a table: compared with the channels, they run over many outputs at once.
    static constexpr auto OUTPUT_INDEX = [] {
        std::array<uint16_t, DMX_FRAME_OUTPUTS> index{};
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
            index[i] = static_cast<uint16_t>(i);
        return index;
    }();
    // Each entry read as one little-endian word, so that its fields come out by shifts.
    static_assert(offsetof(PatchEntry, channel) == 0 && sizeof(PatchEntry) == sizeof(uint64_t));
    const auto* __restrict words = reinterpret_cast<const unsigned char*>(patch);
    for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i) {
        uint64_t word;
        std::memcpy(&word, words + i * sizeof(PatchEntry), sizeof word);
        const unsigned c = static_cast<unsigned>(static_cast<int16_t>(word & 0xFFFF) - 1);
        const unsigned maxLevel = static_cast<unsigned>(word >> 16) & 0xFF;
        const unsigned curve = static_cast<unsigned>(word >> 24) & 0xFF;
        const unsigned patched = c < CONSOLE_CHANNELS;
        const unsigned later = c > OUTPUT_INDEX[i];
        levelAt[i] = static_cast<uint16_t>(patched * (c + later * CONSOLE_CHANNELS));
        curveAt[i] = static_cast<uint16_t>(unsigned{curve < DIMMER_CURVE_COUNT} * curve * curveStride);
        limits[i] = static_cast<uint8_t>(patched * maxLevel);
    }
}

// The patch and the curves as the look-ups read them, built from copies of the show's entries
// and curves and kept for as long as those stay the same: they change seldom, the look-ups run
// every tick. In the kept curves level 0 is dark in every curve, so that a channel at 0 leaves
// its outputs dark whatever the curve without a test per output. One per thread, so that
// consoles ticking on different threads never share it; zero (not built) until a thread's
// first frame.
constexpr size_t CURVE_BYTES = DIMMER_CURVE_COUNT * sizeof(DimmerCurveTable);

struct PatchLookups {
    PatchEntry entries[DMX_FRAME_OUTPUTS];
    uint8_t shownCurves[CURVE_BYTES];
    bool withCurves;
    bool built;
    uint16_t levelAt[DMX_FRAME_OUTPUTS];
    uint16_t curveAt[DMX_FRAME_OUTPUTS];
    uint8_t limits[DMX_FRAME_OUTPUTS];
    uint8_t darkCurves[CURVE_BYTES];
};
thread_local PatchLookups t_patchLookups;

const PatchLookups& LookupsFor(const PatchEntry* patch, const DimmerCurveTable* shown)
{
    // Without curves every curve is the straight line.
    static constexpr DimmerCurveTable STRAIGHT = [] {
        DimmerCurveTable table{};
        for (int level = 0; level < 256; ++level)
            table.levels[level] = static_cast<uint8_t>(level);
        return table;
    }();
    // The show's curves lie one after another; without them every output reads the one line.
    const bool withCurves = shown != nullptr;
    const uint8_t* curves = withCurves ? shown->levels : STRAIGHT.levels;
    const size_t curveBytes = withCurves ? CURVE_BYTES : sizeof STRAIGHT;
    PatchLookups& lookups = t_patchLookups;
    if (lookups.built && lookups.withCurves == withCurves &&
        std::memcmp(lookups.entries, patch, sizeof lookups.entries) == 0 &&
        std::memcmp(lookups.shownCurves, curves, curveBytes) == 0)
        return lookups;
    std::memcpy(lookups.entries, patch, sizeof lookups.entries);
    std::memcpy(lookups.shownCurves, curves, curveBytes);
    lookups.withCurves = withCurves;
    ReadPatch(lookups.entries, withCurves ? sizeof(DimmerCurveTable) : 0, lookups.levelAt, lookups.curveAt,
              lookups.limits);
    std::memcpy(lookups.darkCurves, lookups.shownCurves, curveBytes);
    for (size_t start = 0; start < curveBytes; start += sizeof(DimmerCurveTable))
        lookups.darkCurves[start] = 0;
    lookups.built = true;
    return lookups;
}

// The curved levels under their maxima.
WITH_AVX2_BUILD void LimitOutputs(const uint8_t* __restrict curved, const uint8_t* __restrict limits,
                                  uint8_t* __restrict frame)
{
    for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
        frame[i] = std::min(curved[i], limits[i]);
}

// Every output through its patch entry. Channels and outputs run as one loop in the console's
// design, so an output patched to a later channel still sees that channel's level of the
// previous tick: the kept levels take the new level of each channel as the loop reaches its
// number, and every output reads the kept levels. A channel outside 1..512 counts as unpatched
// and a curve above the show's five as curve 0: both come from show files.
void ComputeOutputs(LiveOutputState& state, const PatchEntry* __restrict patch, const uint8_t* __restrict levels,
                    uint8_t* __restrict frame)
{
    uint8_t* __restrict kept = state.channelLevels;
    if (state.outputOverrideOn.load(std::memory_order_relaxed)) {
        std::memcpy(frame, state.outputOverrideLevels, DMX_FRAME_OUTPUTS);
        std::memcpy(kept, levels, CONSOLE_CHANNELS);
        return;
    }
    static_assert(DMX_FRAME_OUTPUTS == CONSOLE_CHANNELS);
    // Output i sees the new level of channels 1..i+1 and the kept level of the later ones: both
    // sets side by side, and each output's index into them. The kept levels take the new ones
    // once all outputs are done. The passes over the patch entries alone and over the results
    // run over many outputs at once; only the two look-ups go one output at a time.
    uint8_t channelLevels[2 * CONSOLE_CHANNELS];
    std::memcpy(channelLevels, levels, CONSOLE_CHANNELS);
    std::memcpy(channelLevels + CONSOLE_CHANNELS, kept, CONSOLE_CHANNELS);
    const PatchLookups& lookups = LookupsFor(patch, state.curveTable.load(std::memory_order_relaxed));
    const uint16_t* __restrict levelAt = lookups.levelAt;
    const uint16_t* __restrict curveAt = lookups.curveAt;
    const uint8_t* __restrict curves = lookups.darkCurves;
    uint8_t curved[DMX_FRAME_OUTPUTS];
#pragma GCC unroll 4
    for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
        curved[i] = curves[curveAt[i] + channelLevels[levelAt[i]]];
    LimitOutputs(curved, lookups.limits, frame);
    std::memcpy(kept, levels, CONSOLE_CHANNELS);
}

void ComputeChannelsAndOutputs(LiveOutputState& state, const PatchEntry* patch, uint8_t* frame)
{
    uint8_t levels[CONSOLE_CHANNELS];
    ComputeChannelLevels(state, levels);
    ComputeOutputs(state, patch, levels, frame);
}

// The device layers over every output by the one per-output rule; a missing layer holds nothing.
WITH_AVX2_BUILD void OverlayDeviceLayers(uint8_t* __restrict frame, const uint8_t* deviceFrame,
                                         uint8_t* const* overrideBlock)
{
    static const uint8_t kNothing[DMX_FRAME_OUTPUTS] = {};
    const uint8_t* __restrict device = deviceFrame ? deviceFrame : kNothing;
    const uint8_t* __restrict moverLevels = overrideBlock ? overrideBlock[MOVER_LEVELS] : kNothing;
    const uint8_t* __restrict moverMask = overrideBlock ? overrideBlock[MOVER_MASK] : kNothing;
    const uint8_t* __restrict secondLevels = overrideBlock ? overrideBlock[SECOND_LEVELS] : kNothing;
    const uint8_t* __restrict secondMask = overrideBlock ? overrideBlock[SECOND_MASK] : kNothing;
    for (int j = 0; j < DMX_FRAME_OUTPUTS; ++j)
        frame[j] = DeviceOutputLevel(frame[j], device[j], moverLevels[j], moverMask[j], secondLevels[j], secondMask[j]);
}

}  // namespace

uint8_t MergeChannelLevels(LiveOutputState& state, int channelIndex, bool freeze, int32_t transportState,
                           uint8_t* submasterWon)
{
    const LevelSourceSet& set = ChooseSourceSet(state, freeze, transportState);
    uint8_t flag = 0;
    const uint8_t maximum = MergeFromSet(set, channelIndex, flag);
    state.activeSet = &set;
    state.mergeFlag = flag;
    state.mergeMaximum = maximum;
    if (submasterWon)
        *submasterWon = flag;
    return maximum;
}

int ComputeOutputFrame(LiveOutputState& state, const uint8_t* deviceFrame, uint8_t* const* overrideBlock,
                       const FrameHandoff& handoff)
{
    const PatchEntry* patch = state.patchTable.load(std::memory_order_acquire);
    if (!patch)
        return 1;

    // Built aside and copied whole, so that a reader of the state never sees a frame that
    // blackout or XoutBO is about to replace.
    uint8_t frame[DMX_FRAME_OUTPUTS];
    ComputeChannelsAndOutputs(state, patch, frame);
    OverlayDeviceLayers(frame, deviceFrame, overrideBlock);
    if (state.xoutBlackoutOn.load(std::memory_order_relaxed))
        std::memcpy(frame, state.xoutBlackoutSnapshot, sizeof frame);
    if (state.blackoutOn.load(std::memory_order_relaxed)) {
        if (deviceFrame)
            std::memcpy(frame, deviceFrame, sizeof frame);
        else
            std::memset(frame, 0, sizeof frame);
    }
    std::memcpy(state.outputFrame, frame, sizeof frame);
    handoff.Hand(frame);
    return 1;
}

uint8_t MergeStageAndSubmasters(const LiveOutputState& state, int channelIndex, uint16_t excludedSubmasters)
{
    const LevelSourceSet& set = state.idleSet;
    uint8_t maximum = set.sources[LEVEL_SOURCE_CUE][channelIndex];
    for (int s = 0; s < SUBMASTER_STRIPS; ++s) {
        if (!(excludedSubmasters & (1u << s)))
            maximum = std::max(maximum, set.sources[s][channelIndex]);
    }
    return maximum;
}
