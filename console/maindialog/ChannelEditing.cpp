/*
 * Works out which channels are selected and shown, and puts levels aside for the check and balance
 * modes. Each save fills a LevelSave plus byte arrays in the live state, and the matching restore
 * must get the same two objects. ContributedLevels picks the array that counts, so saving,
 * restoring and clearing agree on scaled and unscaled layers.
 */
#include "console/maindialog/ChannelEditing.h"

#include "console/screen/ChannelGridRules.h"

#include <cstring>

int PageStartShowing(int channel, int pageStart)
{
    constexpr int PAGE = 128;
    if (channel >= pageStart && channel < pageStart + PAGE)
        return pageStart;
    // Integer division drops the remainder: channel 300 gives 2 * 128 = 256.
    return channel / PAGE * PAGE;
}

void ClearChannelSelection(LiveOutputState& live)
{
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        ClearChannelFlagBits(live, channel, CHF_SELECTED);
}

bool SelectChannelIfEligible(LiveOutputState& live, int channel)
{
    // The range test comes first, so the eligibility rule never sees an index outside the channel
    // table.
    if (channel < 0 || channel >= CONSOLE_CHANNELS || !IsChannelSelectable(live, channel))
        return false;
    SetChannelFlagBits(live, channel, CHF_SELECTED | CHF_TOUCHED);
    return true;
}

const uint8_t* ContributedLevels(const LevelLayer& layer)
{
    return layer.scaled != 0 ? layer.output : layer.source;
}

uint8_t* ContributedLevels(LevelLayer& layer)
{
    return layer.scaled != 0 ? layer.output : layer.source;
}

void ClearLevelLayer(LevelLayer& layer)
{
    // Whether the layer is scaled and the effect step's place are how it is played, not levels.
    const int32_t scaled = layer.scaled;
    const int32_t step = layer.stepPosition;
    // The memset also wipes the two values kept above, so they are written back after it.
    std::memset(&layer, 0, sizeof layer);
    layer.scaled = scaled;
    layer.stepPosition = step;
}

namespace {

// The edit layer's levels into the level save area, and the whole layer beside them.
void SaveEditLayer(LiveOutputState& live, LevelSave& save)
{
    // The pointer is read once and kept, so the restore reaches this layer even if the edit target
    // has changed meanwhile. With no edit layer, the save area keeps its old bytes.
    save.layer = live.editLayer.load();
    if (save.layer == nullptr)
        return;
    save.copy = *save.layer;
    std::memcpy(live.savedEditLevels, ContributedLevels(*save.layer), CONSOLE_CHANNELS);
}

void RestoreEditLayer(LiveOutputState& live, LevelSave& save)
{
    if (save.layer == nullptr)
        return;
    *save.layer = save.copy;
    // This must follow the whole-layer copy, because the restored scaled flag decides which array
    // receives the levels.
    std::memcpy(ContributedLevels(*save.layer), live.savedEditLevels, CONSOLE_CHANNELS);
    // A second restore without a new save then does nothing.
    save.layer = nullptr;
}

void SetEditLevel(LiveOutputState& live, int channel, int16_t level)
{
    // Edit levels take two bytes per channel in a byte array, hence the copy instead of a typed
    // store.
    std::memcpy(live.selectionLevels + 2 * channel, &level, sizeof level);
}

}  // namespace

void SaveForCheckMode(LiveOutputState& live, LevelSave& save)
{
    SaveEditLayer(live, save);
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        live.savedChannelFlags[channel] = LoadChannelFlags(live, channel);
    // Flags are stored before this, so the old selection is part of what comes back.
    ClearChannelSelection(live);
    ClearLevelLayer(live.effectLayer);
}

void RestoreFromCheckMode(LiveOutputState& live, LevelSave& save)
{
    ClearLevelLayer(live.effectLayer);
    RestoreEditLayer(live, save);
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        live.channelFlags[channel].store(live.savedChannelFlags[channel], std::memory_order_relaxed);
}

void SaveForBalMode(LiveOutputState& live, LevelSave& save)
{
    SaveEditLayer(live, save);
    // Null when there is no edit layer; the loop then still zeroes the edit levels.
    LevelLayer* layer = save.layer;
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel) {
        if ((LoadChannelFlags(live, channel) & (CHF_SELECTED | CHF_DEVICE)) != 0)
            continue;
        SetEditLevel(live, channel, 0);
        if (layer == nullptr)
            continue;
        // The source goes to zero even on a scaled layer, or the next rescale would bring the
        // level back.
        layer->source[channel] = 0;
        if (layer->scaled != 0)
            layer->output[channel] = ScaleLevel(0, layer->percent);
    }
}

void RestoreFromBalMode(LiveOutputState& live, LevelSave& save)
{
    // Flags need no restoring, since the save only reads them.
    RestoreEditLayer(live, save);
}

void GroupFromLayer(const LevelLayer& layer, GroupRecord& group)
{
    std::memset(&group, 0, sizeof group);
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel) {
        // Source rather than output, so a strip's scaling doesn't shrink the group's levels.
        group.levels[channel] = layer.source[channel];
        group.members[channel] = layer.source[channel] != 0 ? 1 : 0;
    }
}

int FirstLevelIndex(const LevelLayer& layer)
{
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        if (layer.source[channel] != 0)
            return channel;
    // One past the last channel, so callers must test it before indexing.
    return CONSOLE_CHANNELS;
}
