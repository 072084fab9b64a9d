#pragma once
// The objects editor's channel grid: 128 cells at a time (a page of 128 console channels, or the
// cells of the show's user layer) showing the levels stored in one cue, with a selection of the
// grid's own, a trend arrow telling whether the next cue raises or lowers each channel, and "V" on a
// device channel that has output in the device cue of the same index.
//
// The grid runs on the user-interface thread only: it paints into its back buffer at once when
// something changes and tells its owner of every pick synchronously. It reads the channel flags
// (atomics) of the live state; it never writes show data.
#include "console/records/ShowRecords.h"
#include "console/screen/IconSet.h"
#include "console/screen/QZNXView.h"
#include "console/views/objectseditor/ObjectsEditorGridOwner.h"

#include "ui/DrawingObjects.h"
#include "ui/FrameView.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/pen.h>

#include <cstdint>

class wxMouseEvent;
struct LiveOutputState;

// Bits of the grid's channel marks.
inline constexpr uint8_t EDITOR_MARK_SELECTED = 0x01;
inline constexpr uint8_t EDITOR_MARK_SECOND = 0x40;
inline constexpr uint8_t EDITOR_MARK_DEVICE = 0x80;

// Trends of the next cue.
inline constexpr uint8_t EDITOR_TREND_NONE = 0;
inline constexpr uint8_t EDITOR_TREND_HIGHER = 1;
inline constexpr uint8_t EDITOR_TREND_LOWER = 2;

// Display modes.
inline constexpr int EDITOR_GRID_PAGES = 0;
inline constexpr int EDITOR_GRID_LAYER = 1;

// The cue kind whose cues show no trend arrows.
inline constexpr int32_t EDITOR_NO_TREND_CUE_KIND = 4;

// The cell states, in the order they are chosen (the first that applies).
enum class EditorCellState : int { Selected, Second, Device, Normal };

// A cell state's colours, RGB.
struct EditorCellColours {
    uint32_t brush;   // fill and frame
    uint32_t number;  // the channel label
    uint32_t level;   // the level text
};
const EditorCellColours& EditorCellColoursOf(EditorCellState state);
EditorCellState EditorCellStateOf(uint8_t marks);

// The level text of a cell: "V" or "" for a device channel (its device value), else the percent
// rule: "" for 0 %, "FF" for 100 %, "%02d" otherwise. text holds at least 4 bytes.
void EditorLevelText(uint8_t level, bool device, uint8_t deviceValue, char (&text)[4]);
// The percent of a DMX level: (int)(level x 100 / 255 + 0.5).
int EditorLevelPercent(uint8_t level);

// The editor's paging over the four pages of 128 channels, wrapping.
int EditorNextPageStart(int first);
int EditorPreviousPageStart(int first);

class CQZNXEditorChannelView : public ui::CoalescingView {
public:
    // live may be null (no device channels, nothing parked).
    CQZNXEditorChannelView(IObjectsEditorGridOwner& owner, const LiveOutputState* live);
    ~CQZNXEditorChannelView() override;

    // Creation over the editor's placeholder: the cell geometry, labels, brushes, arrow icons, the
    // cleared arrays with the device marks taken from the channel flags.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId);

    // The displayed cue (-1 none) and its levels; nextLevels (null: none) sets the trends. A null
    // levels reads as all 0. Redraws in the current mode.
    void SetCueLevels(int cueIndex, const uint8_t* levels, const uint8_t* nextLevels);

    // Painting into the back buffer and onto the screen.
    void DrawPage();
    void DrawLayer();
    // The one of the two that matches the display mode.
    void Redraw();

    // What the editor writes, then redraws.
    uint8_t* DeviceValues() { return m_deviceValues; }
    void SetDisplayMode(int mode) { m_displayMode = mode == EDITOR_GRID_LAYER ? EDITOR_GRID_LAYER : EDITOR_GRID_PAGES; }
    int DisplayMode() const { return m_displayMode; }
    // 0, 128, 256 or 384; anything else is taken to the page that holds it (clamped to 0..511).
    void SetFirstChannelOfPage(int first);
    int FirstChannelOfPage() const { return m_firstChannelOfPage; }
    // Copies count cells (at most 128) of a layer table; a cell whose channel is not a console
    // channel is kept but never drawn nor picked.
    void SetLayerCells(const LayerCell* cells, int count);
    int LayerCellCount() const { return m_layerCellCount; }
    int ShownCellCount() const { return m_shownCellCount; }
    const LayerCell& LayerCellAt(int index) const { return m_layerCells[index]; }

    // What the editor reads (and its channel-time popup sets through the editor).
    uint8_t* ChannelMarks() { return m_channelMarks; }
    const uint8_t* ChannelMarks() const { return m_channelMarks; }
    const uint8_t* CueLevels() const { return m_cueLevels; }
    const uint8_t* NextCueTrend() const { return m_nextCueTrend; }
    // Sets the selected and second marks of every channel from marks (device marks stay as they
    // are; a device channel is never selected) and redraws.
    void SelectChannels(const uint8_t* marks);
    int Anchor() const { return m_anchor; }
    int CueIndex() const { return m_cueIndex; }

    // Geometry (client pixels, right and bottom exclusive) of channel n's cell in page mode.
    const CellRect& FillRect(int channel) const { return m_fill[channel]; }
    const CellRect& LevelRect(int channel) const { return m_levelText[channel]; }
    const CellRect& FrameRect(int channel) const { return m_frame[channel]; }
    const IconSet& ArrowIcons() const { return m_arrowIcons; }

    // The channel under a client point in the current mode, -1 none (device channels included).
    int ChannelAt(wxPoint point) const;

protected:
    void DrawFrame(wxDC& dc) override;

private:
    void OnCreate();
    void MakeDrawingObjects();
    void PaintCell(wxDC& dc, int channel, const CellRect& fill, const CellRect& level, const CellRect& frame,
                   const char* label, bool arrows);
    bool ArrowsShown() const;
    int PickedChannel(wxPoint point) const;
    int LevelOf(int channel) const;
    void ClearMark(uint8_t bit);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonDblClk(wxMouseEvent& event);
    void OnRButtonDown(wxMouseEvent& event);

    IObjectsEditorGridOwner& m_owner;
    const LiveOutputState* m_live;

    // Cell geometry: four copies of the channel layout, channel n on layout cell n mod 128.
    CellRect m_fill[CONSOLE_CHANNELS] = {};
    CellRect m_levelText[CONSOLE_CHANNELS] = {};
    CellRect m_frame[CONSOLE_CHANNELS] = {};
    // Drawing objects, per state.
    wxBrush m_stateBrushes[4];
    wxPen m_statePens[4];
    wxColour m_numberColours[4];
    wxColour m_levelColours[4];
    ui::OwnedFont m_font;
    wxBrush m_blackBrush;
    wxRect m_client;
    IconSet m_arrowIcons;
    char m_channelLabels[CONSOLE_CHANNELS][4] = {};

    int32_t m_firstChannelOfPage = 0;
    int32_t m_anchor = -1;
    int32_t m_cueIndex = -1;
    int32_t m_cueKind = 0;
    uint8_t m_channelMarks[CONSOLE_CHANNELS] = {};
    uint8_t m_cueLevels[CONSOLE_CHANNELS] = {};
    uint8_t m_deviceValues[CONSOLE_CHANNELS] = {};
    uint8_t m_nextCueTrend[CONSOLE_CHANNELS] = {};
    int32_t m_displayMode = EDITOR_GRID_PAGES;
    LayerCell m_layerCells[MAX_LAYER_CELLS] = {};
    int32_t m_layerCellCount = 0;
    int32_t m_shownCellCount = 0;
    bool m_created = false;
};
