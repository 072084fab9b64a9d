#include "console/core/OutputFrame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<const OutputFrameSink*> g_outputSink{nullptr};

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

void RaiseTo(uint8_t* __restrict highest, const uint8_t* __restrict levels)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const uint8_t level = levels[c];
        const uint8_t kept = highest[c];
        highest[c] = level > kept ? level : kept;
    }
}

// The highest independent level of every channel, source by source.
void HighestIndependents(const LiveOutputState& state, uint8_t* highest)
{
    std::memset(highest, 0, CONSOLE_CHANNELS);
    for (const uint8_t* source : state.independentSources)
        RaiseTo(highest, source);
}

// Keeps CHF_SUBMASTER_OWNED in step without disturbing the bits the user interface writes.
void UpdateSubmasterOwned(LiveOutputState& state, int c, int32_t flags, bool owned)
{
    if (owned && !(flags & CHF_SUBMASTER_OWNED))
        SetChannelFlagBits(state, c, CHF_SUBMASTER_OWNED);
    else if (!owned && (flags & CHF_SUBMASTER_OWNED))
        ClearChannelFlagBits(state, c, CHF_SUBMASTER_OWNED);
}

// The merge of all 512 channels, source by source so that the compiler can run it over many
// channels at once. Same rule as MergeFromSet: the submasters first, then the cue source and
// the effect, each winning ties, so a submaster gave the level only when it stays strictly
// above both.
void MergeAllChannels(LiveOutputState& state, const LevelSourceSet& set, uint8_t* __restrict merged,
                      uint8_t* __restrict submasterWon)
{
    std::memcpy(merged, set.sources[0], CONSOLE_CHANNELS);
    for (int s = 1; s < SUBMASTER_STRIPS; ++s) {
        const uint8_t* __restrict source = set.sources[s];
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            merged[c] = std::max(merged[c], source[c]);
    }
    const uint8_t* __restrict cue = set.sources[LEVEL_SOURCE_CUE];
    const uint8_t* __restrict effect = set.sources[LEVEL_SOURCE_EFFECT];
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const uint8_t submasters = merged[c];
        submasterWon[c] = cue[c] < submasters && effect[c] < submasters;
        merged[c] = std::max(submasters, std::max(cue[c], effect[c]));
    }
    state.activeSet = &set;
    state.mergeFlag = submasterWon[CONSOLE_CHANNELS - 1];
    state.mergeMaximum = merged[CONSOLE_CHANNELS - 1];
}

// The grand master for every level at one percent: level x percent / 100 + 0.5, truncated.
// Built again only when the percent moves, so a tick spends no division on it.
const uint8_t* GrandMasterTable(uint8_t percent)
{
    thread_local uint8_t table[256];
    thread_local int tablePercent = -1;
    if (tablePercent != percent) {
        for (int level = 0; level < 256; ++level)
            table[level] = static_cast<uint8_t>(static_cast<int>(level * static_cast<double>(percent) / 100.0 + 0.5));
        tablePercent = percent;
    }
    return table;
}

// The channel levels of this tick: park, grand master, independents. Also keeps the grand-master
// layer and CHF_SUBMASTER_OWNED up to date. Only the channel flags are read one by one; what a
// channel's level may come from is merged beforehand for all channels at once.
template <bool GrandMasterScaled>
void ChannelLevelsThroughGrandMaster(LiveOutputState& state, const uint8_t* __restrict merged,
                                     const uint8_t* __restrict submasterWon, const uint8_t* __restrict independents,
                                     uint8_t* __restrict levels)
{
    const bool stageEdited = state.editTarget.load(std::memory_order_relaxed) == EDIT_TARGET_STAGE;
    const uint8_t* __restrict grandMaster =
        GrandMasterTable(state.grandMasterPercent.load(std::memory_order_relaxed));
    uint8_t* __restrict gmSource = state.grandMasterLayer.source;
    uint8_t* __restrict gmOutput = state.grandMasterLayer.output;
    const uint8_t* __restrict parkLevels = state.parkLevels;
    int lastIndependent = -1;
    for (int i = 0; i < CONSOLE_CHANNELS; ++i) {
        const int32_t flags = LoadChannelFlags(state, i);
        const bool parked = (flags & CHF_PARKED) != 0;
        const uint8_t level = parked ? parkLevels[i] : merged[i];
        gmSource[i] = level;
        uint8_t mastered = level;
        if constexpr (GrandMasterScaled) {
            mastered = grandMaster[level];
            gmOutput[i] = mastered;
        }
        // A parked level does not come from a submaster.
        const bool owned = stageEdited & !parked & (submasterWon[i] != 0);
        if (owned != ((flags & CHF_SUBMASTER_OWNED) != 0))
            UpdateSubmasterOwned(state, i, flags, owned);
        const bool independent = (flags & CHF_INDEPENDENT) != 0;
        levels[i] = independent ? independents[i] : mastered;
        lastIndependent = independent ? i : lastIndependent;
    }
    // The last independent channel's level is the one the state shows.
    if (lastIndependent >= 0)
        state.independentMaximum = independents[lastIndependent];
}

void ComputeChannelLevels(LiveOutputState& state, uint8_t* __restrict levels)
{
    const bool freeze = state.freezeOn.load(std::memory_order_relaxed) != 0;
    const int32_t transport = state.transportState.load(std::memory_order_relaxed);
    uint8_t merged[CONSOLE_CHANNELS];
    uint8_t submasterWon[CONSOLE_CHANNELS];
    uint8_t independents[CONSOLE_CHANNELS];
    MergeAllChannels(state, ChooseSourceSet(state, freeze, transport), merged, submasterWon);
    HighestIndependents(state, independents);
    if (state.grandMasterLayer.scaled != 0)
        ChannelLevelsThroughGrandMaster<true>(state, merged, submasterWon, independents, levels);
    else
        ChannelLevelsThroughGrandMaster<false>(state, merged, submasterWon, independents, levels);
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
    const DimmerCurveTable* __restrict curves = state.curveTable.load(std::memory_order_relaxed);
    for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i) {
        kept[i] = levels[i];
        const PatchEntry entry = patch[i];
        const unsigned c = static_cast<unsigned>(entry.channel - 1);
        const bool patched = c < CONSOLE_CHANNELS;
        const uint8_t level = kept[patched ? c : 0];
        const int curve = entry.curve < DIMMER_CURVE_COUNT ? entry.curve : 0;
        const uint8_t curved = curves ? curves[curve].levels[level] : level;
        const uint8_t limited = std::min(curved, entry.maxLevel);
        frame[i] = patched & (level != 0) ? limited : 0;
    }
}

void ComputeChannelsAndOutputs(LiveOutputState& state, const PatchEntry* patch, uint8_t* frame)
{
    uint8_t levels[CONSOLE_CHANNELS];
    ComputeChannelLevels(state, levels);
    ComputeOutputs(state, patch, levels, frame);
}

// Each layer replaces the output where it holds something, written as selects so that the
// compiler can run it over many outputs at once.
void OverlayLayer(uint8_t* __restrict frame, const uint8_t* __restrict levels, const uint8_t* __restrict mask)
{
    for (int j = 0; j < DMX_FRAME_OUTPUTS; ++j) {
        const uint8_t take = static_cast<uint8_t>(-static_cast<int>(mask[j] != 0));  // 0xFF or 0
        frame[j] = static_cast<uint8_t>((levels[j] & take) | (frame[j] & ~take));
    }
}

void OverlayDeviceLayers(uint8_t* frame, const uint8_t* deviceFrame, uint8_t* const* overrideBlock)
{
    if (deviceFrame)
        OverlayLayer(frame, deviceFrame, deviceFrame);  // only a non-zero device level counts
    if (overrideBlock) {
        OverlayLayer(frame, overrideBlock[MOVER_LEVELS], overrideBlock[MOVER_MASK]);
        OverlayLayer(frame, overrideBlock[SECOND_LEVELS], overrideBlock[SECOND_MASK]);
    }
}

void HandToSink(const uint8_t* frame)
{
    const OutputFrameSink* sink = g_outputSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    if (sink->destination)
        std::memcpy(sink->destination, frame, DMX_FRAME_OUTPUTS);
    if (sink->frameReady)
        sink->frameReady(sink->context);
}

}  // namespace

void AttachOutputFrameSink(const OutputFrameSink* sink)
{
    g_outputSink.store(sink, std::memory_order_release);
}

const OutputFrameSink* AttachedOutputFrameSink()
{
    return g_outputSink.load(std::memory_order_acquire);
}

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

int ComputeOutputFrame(LiveOutputState& state, const uint8_t* deviceFrame, uint8_t* const* overrideBlock)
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
    HandToSink(frame);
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
