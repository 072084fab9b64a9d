#pragma once
// The main dialog's channel editing without windows: which channels an edit target may select,
// the page a selected channel brings into view, and the levels the "Chk" and "Bal" modes put
// aside and give back.
#include "console/records/LiveOutputState.h"

#include <cstdint>

// The selection kinds of ApplyChannelSelection.
enum ChannelSelectionKind : int {
    SELECT_ONLY = 1,
    SELECT_RANGE = 2,
    SELECT_ADD = 3,
    SELECT_REMOVE = 4,
    SELECT_WITH_LEVEL = 5,
    SELECT_NONE = 6,
};

// Which channels an edit target may select is the grid's rule (IsChannelSelectable).
// The page start that shows channel: unchanged when the page already shows it, else the channel
// rounded down to a page of 128.
int PageStartShowing(int channel, int pageStart);
// Bit 0x1 of every channel cleared.
void ClearChannelSelection(LiveOutputState& live);
// Sets 0x101 on the channel when eligible for the live edit target; whether it did.
bool SelectChannelIfEligible(LiveOutputState& live, int channel);
// The level a layer gives the merge: its output when scaled, its source otherwise.
const uint8_t* ContributedLevels(const LevelLayer& layer);
uint8_t* ContributedLevels(LevelLayer& layer);

// What "Chk" or "Bal" put aside: the edit layer's contributed levels and the channel flags in the
// live state's save areas, and the whole layer here, so that a scaled layer's source levels and
// percent (which a later rescale reads) come back too.
struct LevelSave {
    LevelLayer* layer = nullptr;
    LevelLayer copy{};
};
// Check mode on: levels and flags put aside, the selection cleared; the caller then empties the
// edit levels (the grid's ClearEditLevels), and the effect layer is emptied whole.
void SaveForCheckMode(LiveOutputState& live, LevelSave& save);
// Check mode off: the effect layer emptied, the layer, its levels and the flags back.
void RestoreFromCheckMode(LiveOutputState& live, LevelSave& save);
// Bal on: levels put aside, then every channel neither selected nor a device is taken out of the
// edit layer (its edit level, its source and, when scaled, its output).
void SaveForBalMode(LiveOutputState& live, LevelSave& save);
// Bal off: the layer and its levels back.
void RestoreFromBalMode(LiveOutputState& live, LevelSave& save);
// A layer emptied whole: levels, the solo's arrays, percent and positions.
void ClearLevelLayer(LevelLayer& layer);

// The group a submaster strip's selection commands pass on: the layer's source levels, each
// channel with a level a member.
void GroupFromLayer(const LevelLayer& layer, GroupRecord& group);
// The first channel of a layer with a source level (CONSOLE_CHANNELS when none).
int FirstLevelIndex(const LevelLayer& layer);
