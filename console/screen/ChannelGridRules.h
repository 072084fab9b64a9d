#pragma once
// What the channel grid decides without a window: which channels may be selected, which cell a
// point hits, the colour row and the texts of a cell, which register drives a channel, and the
// selection operations on the live output state. The grid view (ChannelGrid.h) and the main
// dialog's selection handlers both call these; the tests run them without a display.
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/records/ShowRecords.h"

#include <array>
#include <cstdint>

// ChannelFlags bits the grid reads that the core's list leaves unnamed.
inline constexpr int32_t CHF_EFFECT_CHANNEL = 0x20;  // a channel of the effect being edited
inline constexpr int32_t CHF_COLOUR_MARK = 0x80;     // only coloured

inline constexpr int GRID_CELLS = 128;      // one page, and the most layer cells shown
inline constexpr int GRID_PAGE_LAST = 384;  // page starts 0, 128, 256, 384

// The colour rows of a cell, in the order they are tried (first match wins).
enum GridColourRow : uint8_t {
    GRID_ROW_SELECTED,
    GRID_ROW_INDEPENDENT_UNUSED,  // independent channel without a level in the edited independent
    GRID_ROW_INDEPENDENT,
    GRID_ROW_PARKED,
    GRID_ROW_SNAP_MARK,
    GRID_ROW_SUBMASTER_OWNED,
    GRID_ROW_EFFECT,
    GRID_ROW_COLOUR_MARK,
    GRID_ROW_MOVE_IN_BLACK,
    GRID_ROW_DEVICE,
    GRID_ROW_OWN_DELAY,  // stage edited, the channel has its own in-delay in the cue played
    GRID_ROW_OWN_TIME,   // stage edited, its own in-time
    GRID_ROW_PLAIN,
    GRID_ROW_COUNT
};

// Colours (0x00BBGGRR) of one row: the number tab's fill, the cell frame, the number, the level.
struct GridRowColours {
    uint32_t tab;
    uint32_t frame;
    uint32_t number;
    uint32_t level;
};
inline constexpr std::array<GridRowColours, GRID_ROW_COUNT> GridRowColourTable = {{
    {0x0000C0, 0x0000C0, 0x00FFFF, 0x0000C0},
    {0x800038, 0x800038, 0x000000, 0x800038},
    {0xFF0070, 0xFF0070, 0x000000, 0xFF0070},
    {0x004040, 0x004040, 0x008080, 0x005050},
    {0x7A5050, 0x7A5050, 0x000000, 0x7A5050},
    {0x00C0C0, 0x00C0C0, 0x000000, 0x00C0C0},
    {0x008000, 0x008000, 0x000000, 0x008000},
    {0xD0A0A0, 0xD0A0A0, 0x000000, 0xD0A0A0},
    {0xD08888, 0xD08888, 0x00E0E0, 0x00E0E0},
    {0xD08888, 0xD08888, 0x000000, 0xD08888},
    {0x808080, 0x808080, 0x000000, 0x808080},
    {0xA0A0A0, 0xA0A0A0, 0x000000, 0xA0A0A0},
    {0x800000, 0x705050, 0xA0A0A0, 0xA0A0A0},
}};
// A touched channel's level line is filled with this before its level is written.
inline constexpr uint32_t GRID_TOUCHED_FILL = 0x181818;

// The effective level of a layer: its output while it is scaled, its source otherwise.
inline uint8_t EffectiveLevel(const LevelLayer& layer, int channel)
{
    return layer.scaled ? layer.output[channel] : layer.source[channel];
}

// May the channel with these flags be selected while target is edited?
bool IsChannelSelectable(int32_t flags, int editTarget);
bool IsChannelSelectable(const LiveOutputState& state, int channel);

GridColourRow ChannelColourRow(const LiveOutputState& state, int channel);

// The level a cell shows: at the stage the independents' or the output layer's, else the edited
// layer's source (0 when nothing is edited).
uint8_t ShownChannelLevel(const LiveOutputState& state, int channel);
// The edited layer's source level of a channel (0 when nothing is edited).
uint8_t EditLevel(const LiveOutputState& state, int channel);

// Level 0..255 as the grid writes it: "" for 0 %, "FF" for 100 %, else two digits.
void FormatLevelText(uint8_t level, char (&text)[4]);
void FormatPercentText(int percent, char (&text)[4]);
// A device channel's text: its intensity in percent, or "#" when it has none and any output is on.
void FormatDeviceLevelText(const ConsoleStore& store, int channel, char (&text)[4]);

// +1 the level rises at the next GO, -1 it falls, 0 neither or not shown (stage only; never for an
// independent or parked channel).
int ChannelTrend(const LiveOutputState& state, int channel);

// The register that drives a channel at the stage: submaster 1..16, 18 the stage, 20..27
// independents 1..8, 255 none (or another edit target).
uint8_t FindOutputRegister(const LiveOutputState& state, int channel);
uint8_t FindIndependentRegister(const LiveOutputState& state, int channel);

// Rectangles hold a point as the layouts store them: right and bottom exclusive.
inline bool CellContains(const CellRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}
// The first channel of the page whose frame holds the point, -1 none.
int HitTestPage(const CellRect (&frames)[CONSOLE_CHANNELS], int pageStart, int x, int y);
// The channel of the first layer cell whose frame holds the point, -1 none. A cell whose channel is
// not a console channel is never hit.
int HitTestLayer(const LayerCell* cells, int count, int x, int y);

// Copies the show's layer table into cells and returns how many cells to show: 0 without cells,
// never more than the table holds; each label ends within its four bytes.
int CopyLayerCells(const ShowObject& show, LayerCell (&cells)[GRID_CELLS]);

// The selection (all on the user-interface thread).
void SelectChannel(LiveOutputState& state, int channel);
void DeselectChannel(LiveOutputState& state, int channel);
void DeselectAllChannels(LiveOutputState& state);
void FindSelectionLevelExtremes(LiveOutputState& state);
// The selection level copy of a channel (int16 entries).
int16_t SelectionLevel(const LiveOutputState& state, int channel);
// Zeroes the edited layer and rescales the output layer with the grand master.
void ClearEditLevels(LiveOutputState& state);
// 1: the selected channels are parked at their current level; 0: they are released. Returns 0 and
// changes nothing while a device channel is selected.
int SetSelectedChannelsCapture(LiveOutputState& state, int mode);
// Zeroes every level array, the percent and the counter of a layer.
void ZeroLevelLayer(LevelLayer& layer);

// What one cell shows, taken by the display refresh for the user-interface thread to paint.
struct GridCellPicture {
    CellRect numberRect;
    CellRect levelRect;
    CellRect frameRect;
    uint16_t channel;
    uint8_t row;      // GridColourRow
    uint8_t touched;  // level line filled with GRID_TOUCHED_FILL first
    int8_t trend;     // ChannelTrend
    char label[4];
    char text[4];
};
// The row, texts and trend of a channel (the rectangles and label are the caller's).
void FillCellPicture(const LiveOutputState& state, const ConsoleStore& store, int channel, GridCellPicture& cell);

// The texts of the channel menu's first items for channel d (0-based).
struct ChannelMenuTexts {
    char channel[32];
    char dmxLevel[32];
    char outputRegister[40];
    char patchedTo[32];
    uint8_t reg;  // FindOutputRegister
};
void MakeChannelMenuTexts(const LiveOutputState& state, const PatchEntry* patch, int channel, ChannelMenuTexts& texts);
