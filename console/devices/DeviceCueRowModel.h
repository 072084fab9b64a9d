#pragma once
// What the six rows of the device-cue list show, taken in one snapshot: the device cue before the
// active one, the active one, the next one and the three after it, each with its number, name,
// move-in-black mark, link and five times, and the colours the device-cue transport's state
// gives the active and next rows. During a fade the next row shows the running crossfade's
// countdowns instead of its own times.
//
// Threads. The playback tick writes the countdowns and the transport state, and moves the rows at
// the end of a fade. BuildDeviceCueRowModel is called between two ticks (the caller holds the
// transport's guard) on the user-interface thread, which alone edits the device cues; the model
// it fills is then painted without reading the show again. It allocates nothing.
#include <cstdint>

#include "console/devices/DeviceCueTransport.h"
#include "console/records/ConsoleStore.h"
#include "console/records/CueTimeText.h"
#include "console/records/ShowObject.h"

// The text of one time cell of the device-cue list (tenths of a second): the cue lists' own
// time-cell routine, FormatCueTimeCell.
char* FormatDeviceCueTime(uint32_t tenths, char (&text)[CUE_TIME_TEXT_SIZE]);

// The fill of a row, by the device-cue transport's state.
enum class DeviceCueRowFill : uint8_t {
    None,        // rows 0, 3, 4, 5
    ActiveIdle,  // RGB(48,64,80)
    NextIdle,    // RGB(24,32,40)
    Go,          // solid RGB(128,48,24)
    Back,        // solid RGB(48,48,128)
    GoPaused,    // RGB(128,48,24) hatched, back diagonal
    BackPaused,  // RGB(64,64,144) hatched, forward diagonal
};
// The colour of a row's texts.
enum class DeviceCueRowInk : uint8_t {
    Ordinary,     // RGB(136,136,168)
    ActiveIdle,   // RGB(200,200,232)
    NextIdle,     // RGB(176,176,208)
    Running,      // RGB(224,224,224): active and next rows during GO and BACK
    MoveInBlack,  // RGB(255,192,0): next row while the move-in-black fade runs
};

struct DeviceCueRowStyle {
    DeviceCueRowFill fill = DeviceCueRowFill::None;
    DeviceCueRowInk ink = DeviceCueRowInk::Ordinary;
    bool live = false;  // the row shows the running crossfade's countdowns
};
// The style of row 0..5 in transport state (DeviceCueTransportState).
DeviceCueRowStyle DeviceCueRowStyleOf(int row, int32_t state);

inline constexpr int DEVICE_CUE_COLUMNS = 9;
inline constexpr int DEVICE_CUE_TIME_COLUMNS = 5;  // Twait, Tdin, Tin, Tdout, Tout
inline constexpr int DEVICE_CUE_NAME_SIZE = 27;    // the record's 26 bytes and a terminator
inline constexpr int DEVICE_CUE_LINK_SIZE = 9;

// One row's texts; the name stays Windows-1252 as in the record.
struct DeviceCueRowText {
    bool shown = false;  // false: the row is empty (no device cue, or device cue 0)
    DeviceCueRowStyle style;
    char number[12] = "";
    char name[DEVICE_CUE_NAME_SIZE] = "";
    char moveInBlack[2] = "";
    char link[DEVICE_CUE_LINK_SIZE] = "";
    char times[DEVICE_CUE_TIME_COLUMNS][CUE_TIME_TEXT_SIZE] = {};
};

struct DeviceCueRowModel {
    bool showOpen = false;
    int32_t state = 0;  // the device-cue transport state the styles come from
    int32_t count = 0;  // the device-cue count the row indexes were checked against
    int32_t indexes[DEVICE_CUE_ROWS] = {};
    DeviceCueRowText rows[DEVICE_CUE_ROWS];
};

// The console's link formatter (0 empty, cue numbers, "M%d", "D%.1f", "V"), written into a
// 256-byte buffer and returned. The views pass theirs, so that one routine writes every link.
using CueLinkFormatter = char* (*)(float link, char* out256);

// Fills model from the store, the show (null: none open) and the rows. Every row index is checked
// against the device-cue count read in this snapshot: outside it, the row is empty.
void BuildDeviceCueRowModel(const ConsoleStore& store, const ShowObject* show, const DeviceCueRows& rows,
                            CueLinkFormatter formatLink, DeviceCueRowModel& model);
