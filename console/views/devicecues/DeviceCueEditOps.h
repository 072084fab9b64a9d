#pragma once
// What the device-cue editor and the mover link dialog change in the show, without their windows:
// the editor's columns and cell texts, the name and link rules, the cue list's names and times
// copied into the device cues, and the mover link block of one device cue (its copy, the checks
// of Set, the row texts and the write-back).
//
// None of these take the transport's guard: the playback tick reads the device cues (the loaded
// pair and its mover links), so the windows call the writers inside a TransportAccess.
#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"

#include <cstdint>
#include <string>

// The editor's list columns.
enum DeviceCuesEditorColumn : int {
    DCE_COL_MARK = 0,
    DCE_COL_CUE,
    DCE_COL_NAME,
    DCE_COL_MIB,
    DCE_COL_LINK,
    DCE_COL_WAIT,
    DCE_COL_IN_DELAY,
    DCE_COL_IN_TIME,
    DCE_COL_OUT_DELAY,
    DCE_COL_OUT_TIME,
    DCE_COLUMN_COUNT
};
// Base widths (class 0 pixels) and captions of the columns.
extern const int DEVICE_CUES_EDITOR_COLUMN_WIDTHS[DCE_COLUMN_COUNT];
extern const char* const DEVICE_CUES_EDITOR_COLUMN_TITLES[DCE_COLUMN_COUNT];
// The scale of dialog columns in screen-size class 0..3 (1, 1.125, 1.25, 1.375; classes outside
// take the nearest), and a column's width in that class, halves away from zero.
double ScreenSizeScale(int screenSizeClass);
int DeviceCuesEditorColumnWidth(int column, int screenSizeClass);

// The device cues the show holds (0 without a table).
int DeviceCueCount(const ShowObject& show);
// Row i's cell text (Windows-1252) of column; row 0 and rows outside the table are empty.
std::string DeviceCueCellText(const ShowObject& show, int row, int column);

// The name of device cue index (1..count - 1): at most 25 characters kept. False outside.
bool StoreDeviceCueName(ShowObject& show, int index, const std::string& cp1252);
// The link a device cue keeps for an entered value: 0 on a device cue without mover links.
float DeviceCueLinkToStore(const DeviceCueRecord& cue, float entered);
// The link of device cue index stored as it is (the paste); false outside.
bool StoreDeviceCueLink(ShowObject& show, int index, float link);
// Whether a link value typed in the Link cell leads anywhere: the mover links (CUE_LINK_V), or a
// number 0 <= g < 10000 that is 0 or a device cue's.
bool DeviceCueLinkEntryAccepted(const ShowObject& show, float entered);

// For i from 1 to min(cue count, device-cue count) - 1: device cue i takes cue i's name, wait,
// in-delay and in-time, device cue i - 1 cue i - 1's out-delay and out-time. Returns the last
// index changed (0: none). Marks nothing: the caller reloads the pair and marks the show.
int SetPrimaryFieldsToAllCues(ShowObject& show);
// The names of the same device cues emptied; times, links and marks stay.
int ClearFieldsToAllCues(ShowObject& show);

// The mover link block of one device cue as the link dialog edits it.
struct MoverLinkBlock {
    uint16_t count = 0;  // used links
    DeviceCueMoverLink links[DEVICE_CUE_MOVER_LINKS]{};
};
// The links whose channel is not 0.
uint16_t CountUsedLinks(const MoverLinkBlock& block);
// The block of device cue index; an empty block (false) for an index outside the table.
bool ReadMoverLinks(const ShowObject& show, int index, MoverLinkBlock& block);
// The block into device cue index (count and links; the two bytes between stay). False, and
// nothing stored, for an index outside the table.
bool WriteMoverLinks(ShowObject& show, int index, const MoverLinkBlock& block);

// Why Set refuses a link. The texts are the dialog's boxes, exactly.
enum class MoverLinkRefusal {
    None,
    NotADevice,
    NoPanTilt,
    AlreadyLinked,
    NoPanTiltDimmer,
    MoveTimeTooLong,  // a warning box; the time field flashes
    NoMove,           // no move selected: Set does nothing
};
const char* MoverLinkRefusalText(MoverLinkRefusal refusal);

// What Set reads from the dialog.
struct MoverLinkChoice {
    int row = -1;        // 0..15
    int channel = 0;     // 1..512
    int moveIndex = -1;  // the move list's selection
    int moveTime = 0;    // tenths, 0: the move's own (or the show's default crossfade time)
    uint32_t flags = 0;  // MOVERLINK_*
};
// Set's steps 2 to 7 over block: the refusal, or None with block's row filled and its count
// updated.
MoverLinkRefusal SetMoverLink(const ShowObject& show, const ConsoleStore& store, MoverLinkBlock& block,
                              const MoverLinkChoice& choice);
// The time shown for a move: its time word, or the show's default crossfade time with no move
// (or an index outside the table).
uint16_t MoveTimeShown(const ShowObject& show, int moveIndex);
// Row (0..15) of the link list: "%02d." for an empty link, "%02d.  [%d] %s" for a used one, the
// name empty when its move index lies outside the show's moves.
std::string MoverLinkRowText(const ShowObject& show, const MoverLinkBlock& block, int row);
// The number shown for device cue index, -1.0 outside the table.
float MoverLinkCueNumber(const ShowObject& show, int index);
