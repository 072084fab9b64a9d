#pragma once
// What the layer editor reads without a window: the channel numbers typed in its entry field
// ("1-12/20/33-40") and the set of channels a show uses, each a pure function.
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/records/ShowRecords.h"

struct ShowObject;
struct LiveOutputState;

// Any number typed above the console's channels reads as this one (invalid whatever its digits).
inline constexpr int LAYER_NUMBER_PAST = CONSOLE_CHANNELS + 1;
// The entry field holds at most this many characters.
inline constexpr int LAYER_ENTRY_TEXT_LIMIT = 510;

// One part of the list: every number from first to last inclusive (none when last < first).
struct LayerNumberRun {
    int first;
    int last;
    bool operator==(const LayerNumberRun&) const = default;
};

// Reads text as parts cut at '/', each part cut at '-': the first number a, and when a second b
// follows, the run a..b (a third number is ignored), else a alone. A part without any number keeps
// the previous a (0 at the start). Numbers are read bounded at LAYER_NUMBER_PAST. False, with runs
// empty, when a character other than "0123456789/-" appears.
bool ReadLayerNumberList(std::string_view text, std::vector<LayerNumberRun>& runs);

using ChannelSet = std::bitset<CONSOLE_CHANNELS>;

// The channels the show uses: devices (live may be null: no device is counted), non-zero levels of
// any cue past cue 0, group members, non-zero levels of submaster slots that hold neither a
// sequence nor an effect, non-zero levels of the independents, the channels of the first 256
// effects and non-zero levels in any recorded frame of a virtual sequence. Counts and channel
// numbers of a damaged show are bounded by the tables' capacities; a channel past 511 is skipped.
ChannelSet UsedShowChannels(const ShowObject& show, const LiveOutputState* live);
