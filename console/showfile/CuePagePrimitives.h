#pragma once
// The primitives that put cues and submaster pages into the current show: the record-cue command
// inserts its cues here, the page commands store and replace pages, and the ASCII import uses all
// five. Each one that changes the show marks it modified and tells its notify window.
// User-interface thread only; the playback tick reads the cue list meanwhile.
#include <string_view>

#include "console/records/ShowObject.h"

// Inserts a copy of cue behind every cue whose number is not greater than its own. Returns the
// index of the first cue with that number (the new cue only when none had it), -1 when 4096 cues
// exist (nothing changed). The current and next cue indexes are left as they are.
int InsertCue(ShowObject& show, const CueRecord& cue);

// Each cue takes the default fade-out time and out-delay of the cue after it; the last keeps its
// own. A cue-text file gives a fade-out on the cue that runs, the console on the cue faded out.
void ShiftCueOutTimesBack(ShowObject& show);

// Index of the first page whose name equals name exactly (case-sensitive), -1 when none does.
int FindSubMasterPageByName(const ShowObject& show, std::string_view name);

// Appends a copy of page; 0 when 512 pages exist (nothing changed), else 1. Stored slots keep
// bits 0x8 and 0x10 of their state clear, whatever the page held (also for ReplaceSubMasterPage).
int AddSubMasterPage(ShowObject& show, const SubMasterPage& page);

// Copies page over page index; 0 when the index is outside the page count (nothing changed).
int ReplaceSubMasterPage(ShowObject& show, int index, const SubMasterPage& page);
