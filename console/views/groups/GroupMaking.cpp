/*
 * Finds out from the live channel flags whether a device is selected, and builds a group record
 * from the other selected channels and one layer's levels.
 */
#include "console/views/groups/GroupMaking.h"

#include <cstring>

namespace {

constexpr int32_t DEVICE_SELECTED = CHF_SELECTED | CHF_DEVICE;

bool IsSelectedDevice(int32_t flags)
{
    // Comparing with the whole mask asks for both bits; a non-zero test would accept either one.
    return (flags & DEVICE_SELECTED) == DEVICE_SELECTED;
}

}  // namespace

bool SelectionHoldsDevice(const LiveOutputState& live)
{
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        if (IsSelectedDevice(LoadChannelFlags(live, channel)))
            return true;
    return false;
}

void GroupFromSelection(const LiveOutputState& live, const LevelLayer* layer, const char* name, GroupRecord& group)
{
    // Every channel the loop skips stays 0 through this, as does the name's unused tail.
    std::memset(&group, 0, sizeof group);
    if (name != nullptr)
        std::strncpy(group.name, name, GROUP_NAME_CHARACTERS);
    const uint8_t* levels = nullptr;
    if (layer != nullptr)
        levels = layer->scaled != 0 ? layer->output : layer->source;
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel) {
        const int32_t flags = LoadChannelFlags(live, channel);
        if ((flags & CHF_SELECTED) == 0 || (flags & CHF_DEVICE) != 0)
            continue;
        group.members[channel] = 1;
        group.levels[channel] = levels != nullptr ? levels[channel] : 0;
    }
}
