#pragma once
// The cue-table operations of the objects editor, free of any window so that other editors and
// the cue-text import can use them too: a cue's number text, removing a cue or a device cue, the
// device-cue frame the editor shows, the level rule of the bulk level operation, the row marks
// of the cue list and the usage marks of every kind of show object.
// User-interface thread only. The playback tick reads the cue tables meanwhile: a caller that
// changes a table the tick reads holds the transport's guard (TransportAccess) around the call.
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/CueTimeText.h"
#include "console/records/ShowObject.h"

// The "%.1f" text of cue index's number, for 1 <= index < cue count, written into one buffer that
// each call overwrites; "" for a number outside 0 < x < 10000 and for any other index (cue 0).
const char* FormatCueNumberAt(const ShowObject& show, int index);
// The same text of any number ("" outside 0 < x < 10000).
const char* FormatCueNumberText(float number);

// Removes cue index from the sorted table: the cue before it takes the removed cue's out time and
// out delay, the records behind it move down, the freed slot is zeroed, the show is marked
// modified. 0 (nothing changed) when the table is empty or the index outside it, else 1.
int DeleteCueAt(ShowObject& show, int index);
// The same on the device-cue table.
int DeleteDeviceCueAt(ShowObject& show, int index);
// The first cue whose number equals number exactly, -1 when none does (cue 0 never matches).
int FindEditableCueByNumber(const ShowObject& show, float number);

// The store's device-cue frame (spareBlock, which the tick never reads): zeroed, then the cue's
// 1024 output levels copied in. A null cue does nothing.
void LoadDeviceCueFrame(ConsoleStore& store, const DeviceCueRecord* cue);
// The output in that frame of the device on console channel 0..511: 0 for an unpatched dimmer
// (negative address) or a channel out of range; the byte at universe * 512 + address, OR-ed with
// the next byte when the device has a fine dimmer.
int DeviceChannelCueOutput(const ConsoleStore& store, int channel);

// The level rule of the bulk level operation; v the operand and c the current level, both 0-255.
enum LevelCondition : int {
    LEVEL_IF_ALWAYS = 0,
    LEVEL_IF_ABOVE_ZERO = 1,
    LEVEL_IF_ZERO = 2,
    LEVEL_IF_LOWER = 3,   // c < v
    LEVEL_IF_HIGHER = 4,  // c > v
};
enum LevelOperation : int {
    LEVEL_OP_SET = 0,
    LEVEL_OP_ADD = 1,       // capped at 255
    LEVEL_OP_SUBTRACT = 2,  // floored at 0
};
int ApplyLevelRule(int v, int c, int condition, int operation);
// The rule applied to every channel of levels whose mark has bit 0x01 (selected) and not bit 0x80
// (a device channel), the marks as the editor's grid keeps them.
void ApplyLevelRuleToLevels(uint8_t (&levels)[CONSOLE_CHANNELS], const uint8_t* marks, int v, int condition,
                            int operation);
// Writes level (clamped to 0-255) into channel 0..511 of cue index and marks the show modified;
// 0 (nothing changed) for a cue or channel out of range.
int SetCueChannelLevel(ShowObject& show, int index, int channel, int level);

// Reads the level field's text as an unsigned decimal number that saturates at UINT32_MAX instead
// of wrapping; text that is not a number reads 0. Leading blanks are skipped.
uint32_t ReadLevelFieldValue(const char* text);

// The text of a time cell (FormatCueTimeCell).
char* TimeCellText(uint16_t tenths, char (&text)[CUE_TIME_TEXT_SIZE]);
// "A" when the cue has a submaster action, a MIDI or a network message, else " ".
const char* CueActionsMark(const CueRecord& cue);
// Channel-time mark: "I" when an entry has an in time or in delay; "O" when another entry (one
// with neither) has an out time or out delay; "IO" for both; "" otherwise. Entries beyond 128
// (a damaged show) are not read.
const char* CueChannelTimeMark(const CueRecord& cue);

// Usage of the 512 channels, one bit per kind of user.
enum ChannelUsageBits : uint8_t {
    USAGE_CUE = 0x01,
    USAGE_GROUP = 0x02,
    USAGE_SUBMASTER = 0x04,
    USAGE_INDEPENDENT = 0x08,
    USAGE_EFFECT = 0x10,
    USAGE_SEQUENCE = 0x20,
    USAGE_DEVICE = 0x40,
};
// The entries of the usage dialog's combo, in its order.
enum UsageEntry : int {
    USAGE_ENTRY_ALL = 0,
    USAGE_ENTRY_CUES,
    USAGE_ENTRY_GROUPS,
    USAGE_ENTRY_SUBMASTERS,
    USAGE_ENTRY_INDEPENDENTS,
    USAGE_ENTRY_EFFECTS,
    USAGE_ENTRY_SEQUENCES,
    USAGE_ENTRY_DEVICES,
    USAGE_ENTRY_COUNT,
};
// The combo's texts, in entry order.
extern const char* const USAGE_ENTRY_NAMES[USAGE_ENTRY_COUNT];
// Clears marks, then sets the bits of the kinds the entry covers (All: every kind; Cues: cues and
// device cues; Devices: devices and device cues; the others their own kind). Counts and indexes
// of a damaged show are clamped (group, page and cue counts to the table sizes, effect steps and
// channels to 32, frames to 2400) and channels above 511 skipped. Device cues go through the
// store's device-cue frame (LoadDeviceCueFrame). Returns the number of used channels.
int ComputeUsageMarks(const ShowObject& show, ConsoleStore& store, int entry, uint8_t (&marks)[CONSOLE_CHANNELS]);
