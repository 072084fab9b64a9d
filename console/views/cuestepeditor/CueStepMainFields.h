#pragma once
// The values the cue step editor's Main page edits, as one step of the cue list holds them: the
// in time, in delay, wait, link and text of cue k, and the out time and out delay of cue k-1 (the
// cue the step leaves). The same values go into the device cues at the same list indexes.
// Window-free; the caller holds the transport's guard around WriteCueStepMain, since the tick reads
// cues k and k-1 at a fade's end.
#include <cstdint>

struct ShowObject;

inline constexpr int CUE_STEP_TEXT_CHARS = 20;

struct CueStepMainValues {
    uint16_t inTime = 0;
    uint16_t outTime = 0;
    uint16_t inDelay = 0;
    uint16_t outDelay = 0;
    uint16_t wait = 0;
    float link = 0.0f;
    char text[25] = {};
};

// The step's values from the show: each record read only when its index lies inside the cue list
// (fields of a missing record stay as they were).
void LoadCueStepMain(const ShowObject& show, int cueIndex, CueStepMainValues& values);

// Writes the step into cue k and k-1, device cue k and k-1 (each only when its index lies inside
// its list; the device cue's link only when 0 <= link < 10000), marks the show modified and tells
// its notify window. The records are looked up now, not at the panel's opening. False when cue k
// does not exist (nothing written).
bool WriteCueStepMain(ShowObject& show, int cueIndex, const CueStepMainValues& values);
