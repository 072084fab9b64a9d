#pragma once
// The text of one time cell of the cue lists: the cue list's Tin, Tout, Twait and crossfade cells
// and the device-cue list's times are all written by this one routine.
#include <cstdint>

inline constexpr int CUE_TIME_TEXT_SIZE = 8;  // five characters and the terminator, with room

// Writes the text of a time of t tenths of a second into text and returns text: 0 gives five
// blanks; below a minute "%3d.%d" (seconds, tenths); from a minute "%2d:%02d" (minutes, seconds,
// the tenths dropped).
char* FormatCueTimeCell(uint16_t tenths, char (&text)[CUE_TIME_TEXT_SIZE]);
