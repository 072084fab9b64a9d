#pragma once
// What the views reach of the main screen's channel grid: the live selection replaced by a mask,
// and the current cue pair's levels taken again after a view changed the show's cues. The main
// dialog fills the entries while it exists and empties them when it goes, on the user-interface
// thread; an empty entry does nothing.
#include <cstdint>
#include <functional>

struct ChannelSelectionHooks {
    // The grid selects the channels whose byte of the 512-byte mask is non-zero, and only them
    // (an all-zero mask empties the selection).
    std::function<void(const uint8_t* mask)> selectChannelsFromMask;
    // The crossfade pair of the active and the next cue reloaded, when the transport is idle on
    // them, and the show marked changed.
    std::function<void()> reloadCurrentCueLevels;
};
