#pragma once
// What the cue list and its header show, worked out without a window: the ten columns both lay
// out from the width of a "0", the header's XF cell by the transport state, and the six rows of
// the list taken from one snapshot of the transport. The views only paint what these give.
#include "console/records/CueTimeText.h"
#include "console/records/ShowRecords.h"

#include <cstdint>

inline constexpr int CUE_LIST_ROWS = 6;
inline constexpr int CUE_LIST_COLUMNS = 10;

// The columns left to right: label, Seq, Cue, Name, A, Link, Twait, Tin, Tout, XF.
enum CueListColumn : int {
    CUE_COL_LABEL,
    CUE_COL_SEQ,
    CUE_COL_CUE,
    CUE_COL_NAME,
    CUE_COL_ACTIONS,
    CUE_COL_LINK,
    CUE_COL_WAIT,
    CUE_COL_IN,
    CUE_COL_OUT,
    CUE_COL_XF,
};
// Each column's width in "0"s.
inline constexpr int CueColumnWidths[CUE_LIST_COLUMNS] = {4, 4, 6, 20, 3, 7, 5, 5, 5, 5};
// The header's titles (column 1 carries the indicator icons instead).
inline constexpr const char* CueHeaderTitles[CUE_LIST_COLUMNS] = {
    "", "Seq_", "Cue___", "Name________________", "A", "Link___", "Twait", "Tin__", "Tout_", "XF"};

// Lays the ten columns over a band from left to right (right exclusive), top to bottom: the first
// starts at the left edge, the last ends at the right edge, and the nine gaps between are equal,
// (XF's left - 54 "0"s - the label's right) / 9 in integers. The header and the list share it, so
// that their columns line up.
void LayOutCueColumns(int left, int top, int right, int bottom, int charWidth, CellRect (&columns)[CUE_LIST_COLUMNS]);

// The three indicator slots inside the label column: side by side from its left edge, each as
// large as the icons are but never so large that the three leave the column (a small list font
// gives a narrow column), centred on the height. Right and bottom exclusive.
void LayOutCueIndicators(const CellRect& labelColumn, int clientHeight, int iconWidth, int iconHeight,
                         CellRect (&slots)[3]);

// The fills the views paint with.
enum CueFill : int32_t {
    CUE_FILL_NONE,         // the black background
    CUE_FILL_ACTIVE,       // 0x800000 (the header's XF idle fill too)
    CUE_FILL_NEXT,         // 0x400000
    CUE_FILL_GO,           // list 0x0000C0, header 0x0000A0
    CUE_FILL_BACK,         // list 0x006060, header 0x600060
    CUE_FILL_PAUSED_GO,    // hatched 0x0000D0
    CUE_FILL_PAUSED_BACK,  // hatched 0xA00090
    CUE_FILL_DELAY,        // 0x004050
    CUE_FILL_WAIT,         // 0x000050
    CUE_FILL_COUNT,
};

// The header's XF cell: its fill by the transport state (0 idle, 1 and 8 GO, 4 BACK, any other keeps
// the previous), over which a paused state lays its hatch.
struct CueHeaderXf {
    int32_t fill = CUE_FILL_ACTIVE;
    int32_t hatch = CUE_FILL_NONE;
};
CueHeaderXf CueHeaderXfFor(int32_t transportState, int32_t previousFill);

// What the list reads of the transport for one refresh, copied at one moment (between two ticks).
struct CueListSnapshot {
    int32_t transportState = 0;
    uint16_t inTime = 0, outTime = 0, inDelay = 0, outDelay = 0, wait = 0;  // the loaded crossfade, tenths
    uint8_t manualInPercent = 0, manualOutPercent = 0;
    int32_t rows[CUE_LIST_ROWS] = {};
    int32_t cueCount = 0;
    const CueRecord* cues = nullptr;  // cueCount records; null: no show
    bool rowsEnabled = true;
};

// One row as painted: its fill and text colour, and every cell's text (empty: nothing drawn).
struct CueRowPicture {
    int32_t fill = CUE_FILL_NONE;
    uint32_t textColour = 0xA0A0A0;  // COLORREF
    char label[3] = "";
    char seq[12] = "";
    char number[16] = "";
    char name[28] = "";
    char actions[2] = "";
    char link[16] = "";
    char wait[CUE_TIME_TEXT_SIZE] = "";
    char in[CUE_TIME_TEXT_SIZE] = "";
    char out[CUE_TIME_TEXT_SIZE] = "";
    int32_t xfFill = CUE_FILL_NONE;  // under the XF text only
    uint32_t xfColour = 0;
    char xf[CUE_TIME_TEXT_SIZE] = "";
};

struct CueListPicture {
    bool rowsShown = false;  // false: the black background alone
    CueRowPicture rows[CUE_LIST_ROWS];
};

// The six rows from a snapshot. A row whose index is outside 0..cueCount - 1 shows no cue; cue 0
// is never shown. Allocates nothing.
void ComposeCueList(const CueListSnapshot& snapshot, CueListPicture& picture);
// One cue's cells (Seq, Cue, times, link, A, name); previous is the cue before it (null: none).
void ComposeCueCells(int index, const CueRecord& cue, const CueRecord* previous, CueRowPicture& row);
