/*
 * Sets up, resets and releases the live output state, scales its level layers and switches the
 * layer being edited. A layer has source levels and, when marked as scaled, output levels derived
 * from them by a percent. Init marks the scaled layers first and then binds the merge's source
 * pointers according to those marks. The resets empty the layers in place and keep the marks, so
 * the bound pointers stay right without a new binding. The constructor only gives defined values;
 * init must follow before levels are merged.
 */
#include "console/records/LiveOutputState.h"

#include <algorithm>
#include <cstring>

#include "console/records/RecordZero.h"

namespace {

// One double for each of the 512 channels, which is 4096 bytes with 8-byte doubles.
constexpr int64_t MANUAL_FADE_TABLE_BYTES = sizeof(double) * CONSOLE_CHANNELS;
constexpr double FULL_PERCENT = 100.0;

// The scaled mark has to survive, because the merge's pointers were chosen by it. Without it
// ScaleLevelLayer would skip the layer, and a merge bound to its output would go on reading zeros.
// The percent does go to 0.
void ClearLayer(LevelLayer& layer)
{
    const int32_t scaled = layer.scaled;
    ZeroRecord(layer);
    layer.scaled = scaled;
}

// Unlike ClearLayer this drops the scaled mark too, so SetLayerScaling has to put it back where it
// is wanted.
void ZeroLayer(LevelLayer& layer)
{
    ZeroRecord(layer);
}

// Init, the resets and the release reach the layers through this list; a layer missing from it
// would keep its old levels.
template <class F> void ForEachLayer(LiveOutputState& state, F&& f)
{
    f(state.grandMasterLayer);
    f(state.currentCueLayer);
    f(state.nextCueLayer);
    for (auto& layer : state.subMasterLayers)
        f(layer);
    f(state.captureLayer);
    f(state.fadeOutputLayer);
    f(state.effectLayer);
    for (auto& layer : state.independentLayers)
        f(layer);
    f(state.freezeLayer);
}

// Zeroes the result in place, so the manual set's cue pointer to it stays valid.
void ClearManualCrossfade(LiveOutputState& state)
{
    ZeroRecord(state.manualOutLevels);
    ZeroRecord(state.manualInLevels);
    ZeroRecord(state.manualResult);
    ZeroRecord(state.manualSpare);
    state.manualSpareWord = 0;
    ZeroRecord(state.manualDeltas);
    ZeroRecord(state.manualStarts);
    state.manualOutPercent = 0.0;
    state.manualInPercent = 0.0;
}

void ClearLeftCounters(LiveOutputState& state)
{
    state.inTimeLeft = 0;
    state.outTimeLeft = 0;
    state.inDelayLeft = 0;
    state.outDelayLeft = 0;
    state.waitLeft = 0;
}

void ClearChannelArrays(LiveOutputState& state)
{
    ZeroRecord(state.channelLevels);
    ZeroRecord(state.outputFrame);
    ZeroRecord(state.fadeCurrent);
    ZeroRecord(state.fadeTarget);
    ZeroRecord(state.fadeStep);
    ZeroRecord(state.fadeDirection);
    StoreAll(state.channelFlags, 0);
}

// A layer is read through its output levels while scaled, through its sources otherwise. The
// binding is taken once: later changes of the scaled flag do not move the merge's pointers.
const uint8_t* BoundLevels(const LevelLayer& layer)
{
    return layer.scaled ? layer.output : layer.source;
}

// The sets share their submaster and effect entries and differ only in where the cue levels come
// from. The effect layer is read from its source whatever its scaled mark says.
void BindSourceSet(LiveOutputState& state, LevelSourceSet& set, const uint8_t* cueSource)
{
    for (int i = 0; i < SUBMASTER_STRIPS; ++i)
        set.sources[i] = BoundLevels(state.subMasterLayers[i]);
    set.sources[LEVEL_SOURCE_CUE] = cueSource;
    set.sources[LEVEL_SOURCE_EFFECT] = state.effectLayer.source;
}

// Runs after SetLayerScaling, which decides between output and source. The pointers lead into the
// state itself, so the state must stay at its address afterwards.
void BindLevelSources(LiveOutputState& state)
{
    BindSourceSet(state, state.idleSet, BoundLevels(state.currentCueLayer));
    BindSourceSet(state, state.fadingSet, BoundLevels(state.fadeOutputLayer));
    BindSourceSet(state, state.manualSet, state.manualResult);
    BindSourceSet(state, state.freezeSet, BoundLevels(state.freezeLayer));
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        state.independentSources[i] = BoundLevels(state.independentLayers[i]);
    // No set is chosen yet; this only prepares the four.
    state.activeSet = nullptr;
    state.mergeFlag = 0;
    state.mergeMaximum = 0;
    state.independentMaximum = 0;
}

// Zeroing comes first because it wipes the marks set below. Layers left unmarked are read straight
// from their source, and the marked ones start at 0 percent.
void SetLayerScaling(LiveOutputState& state)
{
    ForEachLayer(state, ZeroLayer);
    state.grandMasterLayer.scaled = 1;
    for (auto& layer : state.subMasterLayers)
        layer.scaled = 1;
    for (auto& layer : state.independentLayers)
        layer.scaled = 1;
}

// False for codes outside the range as well, so choosing no target leaves the selection alone.
bool DeselectsDeviceChannels(int code)
{
    return code >= EDIT_TARGET_SUBMASTER_FIRST && code <= EDIT_TARGET_INDEPENDENT_LAST && code != EDIT_TARGET_STAGE &&
           code != EDIT_TARGET_BLIND;
}

// Channels without a device keep their selection, and a device channel loses only its selected
// bit.
void DeselectDeviceChannels(LiveOutputState& state)
{
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const int32_t flags = LoadChannelFlags(state, ch);
        if ((flags & CHF_DEVICE) && (flags & CHF_SELECTED))
            ClearChannelFlagBits(state, ch, CHF_SELECTED);
    }
}

}  // namespace

// Leaves the layers unscaled, the source pointers null and no edit target.
LiveOutputState::LiveOutputState()
{
    patchTable.store(nullptr);
    curveTable.store(nullptr);
    ClearChannelArrays(*this);
    ZeroRecord(inTimes);
    ZeroRecord(outTimes);
    ZeroRecord(inDelays);
    ZeroRecord(outDelays);
    ForEachLayer(*this, ZeroLayer);
    ClearManualCrossfade(*this);
    // Init and the resets leave this size as it is.
    fadeTableSize = MANUAL_FADE_TABLE_BYTES;
    manualArmBits.store(0);
    ZeroRecord(parkLevels);
    editTarget.store(EDIT_TARGET_NONE);
    editLayer.store(nullptr);
    for (auto& held : independentHeldFlags)
        held.store(0);
    ZeroRecord(reserved1);
    outputOverrideOn.store(0);
    ZeroRecord(outputOverrideLevels);
    blackoutOn.store(0);
    xoutBlackoutOn.store(0);
    ZeroRecord(xoutBlackoutSnapshot);
    freezeOn.store(0);
    grandMasterPercent.store(0);
    transportState.store(TRANSPORT_IDLE);
    ZeroRecord(ownTimeMarks);
    soloActive.store(0);
    ZeroRecord(soloMarks);
    soloOnXout.store(0);
    ZeroRecord(reserved2);
    ZeroRecord(savedEditLevels);
    ZeroRecord(savedChannelFlags);
    ZeroRecord(selectionLevels);
    highestSelected = 0;
    lowestSelected = 0;
    fadeTick.store(0);
    fadeLength.store(0);
    ZeroRecord(idleSet);
    ZeroRecord(fadingSet);
    ZeroRecord(manualSet);
    ZeroRecord(freezeSet);
    activeSet = nullptr;
    mergeFlag = 0;
    mergeMaximum = 0;
    ZeroRecord(independentSources);
    independentMaximum = 0;
    outgoingCue.store(nullptr);
    ClearLeftCounters(*this);
}

// Rounds half up: 255 at 50 percent is 127.5 and gives 128. The percent must not pass 100, since
// 255 at 101 percent would be 258 and wrap to 2.
uint8_t ScaleLevel(uint8_t source, double percent)
{
    if (source == 0)
        return 0;
    return static_cast<uint8_t>(static_cast<int>(source * percent / 100.0 + 0.5));
}

void ScaleLevelLayer(LevelLayer& layer, int32_t value)
{
    // An unscaled layer ignores the call and keeps its percent as well.
    if (!layer.scaled)
        return;
    // Senders (MIDI, network, macros) may pass more than 100; a percent above it would push the
    // output past 255 and wrap it to a low level, so it stops at full.
    const int lowByte = value & 0xFF;
    // Only the low byte counts: 300 becomes 44 percent, while -1 becomes 255 and is held at 100.
    const double percent = static_cast<double>(std::min(lowByte, 100));
    layer.percent = percent;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        layer.output[ch] = ScaleLevel(layer.source[ch], percent);
    // The loop has done the whole layer, so the position goes past the last channel.
    layer.rescalePosition = CONSOLE_CHANNELS;
}

// Stage and blind share the current cue layer. A code with no layer gives null, so callers have to
// check the result.
LevelLayer* EditTargetLayer(LiveOutputState& state, int code)
{
    if (code >= EDIT_TARGET_SUBMASTER_FIRST && code <= EDIT_TARGET_SUBMASTER_LAST)
        return &state.subMasterLayers[code - EDIT_TARGET_SUBMASTER_FIRST];
    if (code == EDIT_TARGET_STAGE || code == EDIT_TARGET_BLIND)
        return &state.currentCueLayer;
    if (code == EDIT_TARGET_CAPTURE)
        return &state.captureLayer;
    if (code >= EDIT_TARGET_INDEPENDENT_FIRST && code <= EDIT_TARGET_INDEPENDENT_LAST)
        return &state.independentLayers[code - EDIT_TARGET_INDEPENDENT_FIRST];
    return nullptr;
}

void SelectLiveEditTarget(LiveOutputState& state, int code, int copy)
{
    if (code == EDIT_TARGET_CAPTURE && copy == 1) {
        // The copy reads the layer being left, so it must come before editLayer changes. If
        // capture is already being edited, source and target would be the same memory and nothing
        // is copied.
        const LevelLayer* edited = state.editLayer.load();
        if (edited && edited != &state.captureLayer)
            std::memcpy(state.captureLayer.source, edited->source, CONSOLE_CHANNELS);
    }
    state.editTarget.store(static_cast<uint8_t>(code));
    state.editLayer.store(EditTargetLayer(state, code));
    if (DeselectsDeviceChannels(code))
        DeselectDeviceChannels(state);
}

// The order matters: layers are marked before the grand master is scaled and before the merge is
// bound. There is no failing path, so the result is 1.
int InitLiveOutputState(LiveOutputState& state)
{
    state.patchTable.store(nullptr);
    state.curveTable.store(nullptr);
    ClearChannelArrays(state);
    SetLayerScaling(state);
    ZeroRecord(state.parkLevels);
    ClearManualCrossfade(state);
    state.manualArmBits.store(0);
    SelectLiveEditTarget(state, EDIT_TARGET_STAGE, 0);
    state.outputOverrideOn.store(0);
    ZeroRecord(state.outputOverrideLevels);
    state.blackoutOn.store(0);
    state.xoutBlackoutOn.store(0);
    ZeroRecord(state.xoutBlackoutSnapshot);
    state.freezeOn.store(0);
    state.grandMasterPercent.store(100);
    // Needs the mark from SetLayerScaling, or the call would return at once and leave the layer at
    // 0 percent.
    ScaleLevelLayer(state.grandMasterLayer, 100);
    state.transportState.store(TRANSPORT_IDLE);
    ZeroRecord(state.soloMarks);
    state.soloOnXout.store(0);
    ZeroRecord(state.reserved2);
    ClearLeftCounters(state);
    ZeroRecord(state.savedEditLevels);
    ZeroRecord(state.selectionLevels);
    // Channel indexes start at 0, so -1 cannot be taken for a channel.
    state.highestSelected = -1;
    state.lowestSelected = -1;
    state.soloActive.store(0);
    state.outgoingCue.store(nullptr);
    state.fadeTick.store(0);
    state.fadeLength.store(0);
    BindLevelSources(state);
    return 1;
}

// Leaves the bound source sets, the grand master percent and the blackout and freeze switches as
// they are. No layer is open for editing afterwards.
void ResetLiveOutputState(LiveOutputState& state)
{
    state.patchTable.store(nullptr);
    state.curveTable.store(nullptr);
    ClearChannelArrays(state);
    ZeroRecord(state.xoutBlackoutSnapshot);
    ForEachLayer(state, ClearLayer);
    ZeroRecord(state.parkLevels);
    state.outgoingCue.store(nullptr);
    SelectLiveEditTarget(state, EDIT_TARGET_NONE, 0);
}

void ResetLiveStateForShow(LiveOutputState& state)
{
    ResetLiveOutputState(state);
    // The reset above ended with no edit target, so the stage has to be selected again.
    SelectLiveEditTarget(state, EDIT_TARGET_STAGE, 0);
    state.transportState.store(TRANSPORT_IDLE);
    ZeroRecord(state.soloMarks);
    ZeroRecord(state.reserved2);
    ClearLeftCounters(state);
    ZeroRecord(state.savedEditLevels);
    ZeroRecord(state.savedChannelFlags);
    // The reset put the layer's percent to 0 but kept the master's own setting. Scaling again
    // brings them together, so a master at 60 is back at 60.
    ScaleLevelLayer(state.grandMasterLayer, state.grandMasterPercent.load());
    state.manualArmBits.store(0);
    state.outgoingCue.store(nullptr);
    state.fadeTick.store(0);
    state.fadeLength.store(0);
}

// The edit pointer goes before the layers are emptied. Nothing is deallocated, but the layers lose
// their scaled marks, so init must run before the state is used again.
void FreeLiveOutputState(LiveOutputState& state)
{
    state.editTarget.store(EDIT_TARGET_NONE);
    state.editLayer.store(nullptr);
    state.outgoingCue.store(nullptr);
    ClearManualCrossfade(state);
    ForEachLayer(state, ZeroLayer);
}
