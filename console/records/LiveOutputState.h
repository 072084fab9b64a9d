#pragma once
// The level side of the console: everything the playback tick needs to turn cues, faders and
// operator edits into one 512-channel output frame. One block, built at start-up, shared without
// locks by the user-interface thread, the playback clock thread and the display refresh thread.
// Words that one thread writes while another reads them are atomics; level arrays are plain
// bytes, and a reader may see one half-updated, which the console accepts.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/records/ShowRecords.h"

// A level buffer with its own fader percent.
struct LevelLayer {
    int32_t scaled;                    // 1: output = source scaled by percent; 0: read the source
    uint8_t output[CONSOLE_CHANNELS];  // maintained only while scaled
    uint8_t source[CONSOLE_CHANNELS];
    double percent;  // 0..100
    int32_t rescalePosition;
    int32_t sparePosition;
    int32_t stepPosition;                   // channel-list index while an effect step is written
    uint8_t savedOutput[CONSOLE_CHANNELS];  // kept by the submaster solo
    uint8_t savedSource[CONSOLE_CHANNELS];
    double savedPercent;
};
static_assert(sizeof(LevelLayer) == 2088 && offsetof(LevelLayer, output) == 4 && offsetof(LevelLayer, source) == 516 &&
              offsetof(LevelLayer, percent) == 1032 && offsetof(LevelLayer, rescalePosition) == 1040 &&
              offsetof(LevelLayer, stepPosition) == 1048 && offsetof(LevelLayer, savedOutput) == 1052 &&
              offsetof(LevelLayer, savedPercent) == 2080);

// Level sources of the highest-takes-precedence merge, read in this order.
inline constexpr int LEVEL_SOURCES = 18;
inline constexpr int LEVEL_SOURCE_CUE = 16;     // current cue, fade output, manual result or freeze
inline constexpr int LEVEL_SOURCE_EFFECT = 17;  // the effect layer's source levels
struct LevelSourceSet {
    const uint8_t* sources[LEVEL_SOURCES];
};
static_assert(sizeof(LevelSourceSet) == 144);

// Per console channel flags.
enum ChannelFlags : int32_t {
    CHF_SELECTED = 0x1,
    CHF_SUBMASTER_OWNED = 0x2,
    CHF_PARKED = 0x4,
    CHF_OWN_TIME = 0x8,
    CHF_OWN_DELAY = 0x10,
    CHF_INDEPENDENT = 0x40,
    CHF_TOUCHED = 0x100,
    CHF_DEVICE = 0x1000,
    CHF_SNAP_MARK = 0x2000,
    CHF_MOVE_IN_BLACK = 0x4000,
};

// The layer that the channel grid edits.
enum EditTarget : uint8_t {
    EDIT_TARGET_NONE = 0,
    EDIT_TARGET_SUBMASTER_FIRST = 1,  // 1..16 submaster layer n
    EDIT_TARGET_SUBMASTER_LAST = 16,
    EDIT_TARGET_STAGE = 17,  // the current-cue layer; drives CHF_SUBMASTER_OWNED
    EDIT_TARGET_BLIND = 18,  // the same layer, edited blind
    EDIT_TARGET_CAPTURE = 19,
    EDIT_TARGET_INDEPENDENT_FIRST = 20,  // 20..27 independent layer code - 19
    EDIT_TARGET_INDEPENDENT_LAST = 27,
};

// State of the cue transport.
enum TransportState : int32_t {
    TRANSPORT_IDLE = 0,
    TRANSPORT_GO = 1,
    TRANSPORT_PAUSED = 2,  // added to GO or BACK
    TRANSPORT_BACK = 4,
    TRANSPORT_MANUAL_XF = 8,  // every transport command is refused while set
};

inline constexpr int INDEPENDENT_LAYERS = 8;

struct LiveOutputState {
    std::atomic<PatchEntry*> patchTable;        // the show's 1024 entries, null when none
    std::atomic<DimmerCurveTable*> curveTable;  // the show's five curves, consecutive
    uint8_t channelLevels[CONSOLE_CHANNELS];    // after merge, grand master, park, independents
    uint8_t outputFrame[DMX_FRAME_OUTPUTS];     // outputs 1..512 of the last tick
    double fadeCurrent[CONSOLE_CHANNELS];
    double fadeTarget[CONSOLE_CHANNELS];
    double fadeStep[CONSOLE_CHANNELS];
    int16_t fadeDirection[CONSOLE_CHANNELS];  // of every step: 1 rising, -1 falling, 0 at rest; written with fadeStep
    std::atomic<int32_t> channelFlags[CONSOLE_CHANNELS];  // ChannelFlags
    uint16_t inTimes[CONSOLE_CHANNELS];                   // ticks, counted down while fading
    uint16_t outTimes[CONSOLE_CHANNELS];
    uint16_t inDelays[CONSOLE_CHANNELS];
    uint16_t outDelays[CONSOLE_CHANNELS];
    LevelLayer grandMasterLayer;  // source merged levels, output after the grand master
    LevelLayer currentCueLayer;   // the outgoing cue; edited as the stage
    LevelLayer nextCueLayer;
    LevelLayer subMasterLayers[SUBMASTER_STRIPS];
    LevelLayer captureLayer;
    LevelLayer fadeOutputLayer;
    LevelLayer effectLayer;
    LevelLayer independentLayers[INDEPENDENT_LAYERS];
    LevelLayer freezeLayer;
    uint8_t manualOutLevels[CONSOLE_CHANNELS];
    uint8_t manualInLevels[CONSOLE_CHANNELS];
    uint8_t manualResult[CONSOLE_CHANNELS];
    uint8_t manualSpare[CONSOLE_CHANNELS];
    int32_t manualSpareWord;
    double manualDeltas[CONSOLE_CHANNELS];  // in level minus out level
    double manualStarts[CONSOLE_CHANNELS];  // out level
    double manualOutPercent;
    double manualInPercent;
    int64_t fadeTableSize;               // 4096, the byte size of each manual table
    std::atomic<int32_t> manualArmBits;  // bit 1 out fader caught, bit 2 in fader caught
    uint8_t parkLevels[CONSOLE_CHANNELS];
    std::atomic<uint8_t> editTarget;     // EditTarget
    std::atomic<LevelLayer*> editLayer;  // null when nothing is edited
    // IndependentHeldFlags: 1 while the independent's flash or toggle holds its layer at full, so
    // that its fader does not rescale it.
    std::atomic<uint8_t> independentHeldFlags[INDEPENDENT_LAYERS];
    uint8_t reserved1[12];
    std::atomic<int32_t> outputOverrideOn;
    uint8_t outputOverrideLevels[DMX_FRAME_OUTPUTS];
    std::atomic<int32_t> blackoutOn;
    std::atomic<int32_t> xoutBlackoutOn;
    uint8_t xoutBlackoutSnapshot[DMX_FRAME_OUTPUTS];
    std::atomic<int32_t> freezeOn;
    std::atomic<uint8_t> grandMasterPercent;  // 0..100
    std::atomic<int32_t> transportState;      // TransportState
    uint8_t ownTimeMarks[CONSOLE_CHANNELS];   // bit 1 own time, bit 2 own delay
    std::atomic<int32_t> soloActive;
    uint8_t soloMarks[SUBMASTER_STRIPS];
    // The open show's "Solo on Xout" (non-zero: a held solo blanks the stage, cue and effect
    // outputs too); the submaster strips read it on the playback thread.
    std::atomic<int32_t> soloOnXout;
    uint8_t reserved2[4];
    uint8_t savedEditLevels[CONSOLE_CHANNELS];
    int32_t savedChannelFlags[CONSOLE_CHANNELS];
    uint8_t selectionLevels[2 * CONSOLE_CHANNELS];
    int32_t highestSelected;  // -1 none
    int32_t lowestSelected;   // -1 none
    std::atomic<int32_t> fadeTick;
    std::atomic<int32_t> fadeLength;
    LevelSourceSet idleSet;
    LevelSourceSet fadingSet;
    LevelSourceSet manualSet;
    LevelSourceSet freezeSet;
    const LevelSourceSet* activeSet;
    uint8_t mergeFlag;  // 1 when the last winner was a submaster
    uint8_t mergeMaximum;
    const uint8_t* independentSources[INDEPENDENT_LAYERS];
    uint8_t independentMaximum;
    std::atomic<const CueRecord*> outgoingCue;
    uint16_t inTimeLeft;
    uint16_t outTimeLeft;
    uint16_t inDelayLeft;
    uint16_t outDelayLeft;
    uint16_t waitLeft;

    // Zeroes every layer and array; fade table size 4096, edit target 0, pointers null.
    LiveOutputState();
    LiveOutputState(const LiveOutputState&) = delete;
    LiveOutputState& operator=(const LiveOutputState&) = delete;
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && sizeof(std::atomic<uint8_t>) == 1 &&
              sizeof(std::atomic<void*>) == sizeof(void*));
static_assert(sizeof(LiveOutputState) == 101920);

// Start-up, once, right after construction. Returns 1.
int InitLiveOutputState(LiveOutputState& state);
// New or opened show, and exit: levels, flags and layers cleared, edit target 0.
void ResetLiveOutputState(LiveOutputState& state);
// Every new, opened or received show.
void ResetLiveStateForShow(LiveOutputState& state);
// Before the block is freed at exit.
void FreeLiveOutputState(LiveOutputState& state);

// Rescales a scaled layer to the low byte of value as percent (clamped to 0..100); an
// unscaled layer is left as it is.
void ScaleLevelLayer(LevelLayer& layer, int32_t value);
// source x percent / 100 + 0.5, truncated; 0 stays 0.
uint8_t ScaleLevel(uint8_t source, double percent);

// Points the edit layer at the layer of code (null for codes outside 1..27).
void SelectLiveEditTarget(LiveOutputState& state, int code, int copy);
// The layer that an edit target code edits, or null.
LevelLayer* EditTargetLayer(LiveOutputState& state, int code);

// Channel flags shared between the user-interface and playback threads.
inline int32_t LoadChannelFlags(const LiveOutputState& state, int channelIndex)
{
    return state.channelFlags[channelIndex].load(std::memory_order_relaxed);
}
inline void SetChannelFlagBits(LiveOutputState& state, int channelIndex, int32_t bits)
{
    state.channelFlags[channelIndex].fetch_or(bits, std::memory_order_relaxed);
}
inline void ClearChannelFlagBits(LiveOutputState& state, int channelIndex, int32_t bits)
{
    state.channelFlags[channelIndex].fetch_and(~bits, std::memory_order_relaxed);
}
