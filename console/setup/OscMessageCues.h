#pragma once
// The cues' network actions kept on the OSC messages they name while the message table changes: a
// cue entry of kind 512 names a message by its index in the show's table, so removing a message
// removes the entries naming it and lowers by one those naming a message above it. Other entries
// (kind 0, set by older shows) and the macros' SENDNETCMD numbers are left as they stand.
#include "console/records/ShowRecords.h"

#include <cstdint>

// After message `removed` left the table: in each of the count cues, entries of kind 512 naming it
// go (the entries behind move up, the freed slot is zeroed, the cue's count drops) and those naming a
// higher index name one lower. A cue count outside 0..4 is left alone. Returns the number of cues
// changed.
int RemoveOscMessageFromCues(CueRecord* cues, int cueCount, int removed);

// After the whole table was cleared: every entry of kind 512 goes. Returns the number of cues changed.
int RemoveAllOscMessagesFromCues(CueRecord* cues, int cueCount);
