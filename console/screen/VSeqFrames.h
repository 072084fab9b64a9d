#pragma once
// What the virtual sequence editor does to a recorded sequence: the frame steps, the deletion of
// the shown frame, the two trims of empty frames, the page steps of its grid and the texts of its
// statics and cells. Pure functions over the record; every one reads the count and the index
// through the clamps, so a damaged record (a count outside 0..2,400, a negative index) never
// reaches a frame outside the table.
#include "console/records/ShowRecords.h"

#include <cstddef>
#include <cstdint>

inline constexpr int VSEQ_FRAME_LEVELS = CONSOLE_CHANNELS;
// The quick-help page of every virtual-sequence window.
inline constexpr int VSEQ_HELP_PAGE = 12;

// The record's frame count held to 0..2,400.
int ClampedFrameCount(const VirtualSeqRecord& record);
// The record's frame index held to 0..2,399 (the frames' table).
int ClampedFrameIndex(const VirtualSeqRecord& record);
// Writes the clamped count and index back (a damaged record opened in the editor).
void ClampFrameFields(VirtualSeqRecord& record);

// True when the frame's 512 levels are all 0.
bool IsEmptyFrame(const uint8_t* levels);

// The frame steps of "|<", "<<", ">>" and ">|".
enum class FrameStep { First, Previous, Next, Last };
void StepFrame(VirtualSeqRecord& record, FrameStep step);

// "Delete": removes the shown frame, the later ones moving down; the index stays. Nothing when the
// index is at or past the count (the frame shown there is not one of the sequence's). True when a
// frame went.
bool DeleteShownFrame(VirtualSeqRecord& record);
// "X >|": the empty frames before the first non-empty one go; the index becomes 0.
void TrimLeadingEmptyFrames(VirtualSeqRecord& record);
// "|< X": the empty frames after the last non-empty one go; the index shows the last frame kept.
void TrimTrailingEmptyFrames(VirtualSeqRecord& record);

// The grid's page steps: 0, 128, 256, 384, wrapping round at either end.
int NextGridPage(int pageStart);
int PreviousGridPage(int pageStart);

// A level as the cell shows it: "%03d" in DMX values, else its percent "%02d" with "FF" for 100;
// no text for a level that is (or rounds to) 0.
void FormatVSeqLevel(uint8_t level, bool dmxValues, char (&text)[8]);
// "%d:%02d.%d" of a frame count in tenths of a second (minutes, seconds, tenths).
void FormatVSeqTime(int frames, char (&text)[24]);
