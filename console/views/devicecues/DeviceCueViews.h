#pragma once
// The device-cue list of the device control window: a one-line header of captions and six rows
// (the device cue before the active one, the active one, the next one and the three after it),
// coloured by the device-cue transport's state; during a fade the next row counts the running
// crossfade down.
//
// Threads. Nothing here runs on a worker. The display refresh reaches DrawRows on the
// user-interface thread after a tick; DrawRows copies what the tick writes (the countdowns, the
// state, the rows) into its row model between two ticks, under the transport's guard, and paints
// the model into the back buffer. A refresh allocates nothing: the texts are copied from a glyph
// atlas made with the view, into pixels kept with it.
#include "console/devices/DeviceCueRowModel.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"
#include "ui/FrameView.h"

#include <array>
#include <cstdint>
#include <vector>

class CueTransport;

// The nine columns in widths of the list font's "0", left to right, and their captions.
enum class ColumnAlign : uint8_t { Left, Centre, Right };
struct DeviceCueColumn {
    const char* caption;
    int width;  // in "0" widths
    int gapBefore;
    ColumnAlign align;
};
inline constexpr std::array<DeviceCueColumn, DEVICE_CUE_COLUMNS> kDeviceCueColumns = {{
    {"Cue___", 7, 0, ColumnAlign::Right},
    {"Name____________________", 26, 2, ColumnAlign::Left},
    {"MiB", 3, 0, ColumnAlign::Centre},
    {"Link__", 8, 0, ColumnAlign::Right},
    {"Twait", 7, 0, ColumnAlign::Right},
    {"Tdin_", 7, 0, ColumnAlign::Right},
    {"Tin__", 7, 0, ColumnAlign::Right},
    {"Tdout", 7, 0, ColumnAlign::Right},
    {"Tout_", 7, 0, ColumnAlign::Right},
}};

// The columns' left and right edges (right exclusive) for a "0" of charWidth pixels: they start
// half a "0" in from the left edge. The header and the rows use the same edges.
struct DeviceCueColumnEdges {
    int left[DEVICE_CUE_COLUMNS];
    int right[DEVICE_CUE_COLUMNS];
};
DeviceCueColumnEdges ComputeDeviceCueColumns(int charWidth);

// Where a text of length characters starts in a column, by its alignment.
int AlignedTextLeft(const DeviceCueColumnEdges& edges, int column, int length, int charWidth);

// The six rows' top edges and height for a client height and a "0" of charHeight: the height less
// half a character at top and bottom, split in six.
struct DeviceCueRowEdges {
    int top[DEVICE_CUE_ROWS];
    int height;
};
DeviceCueRowEdges ComputeDeviceCueRows(int clientHeight, int charHeight);

// The colours the rows are painted with, as 0xRRGGBB.
uint32_t DeviceCueFillColour(DeviceCueRowFill fill);
uint32_t DeviceCueInkColour(DeviceCueRowInk ink);
// True where a hatched fill has a line at pixel (x, y) of the view.
bool DeviceCueHatchAt(DeviceCueRowFill fill, int x, int y);

inline constexpr uint32_t DEVICE_CUE_HEADER_TEXT = 0xE0E0E0;

class CQZNXDEVCueHeader : public CQZNX_View {
public:
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    void Draw(wxDC& dc) override;

    int CharWidth() const { return m_charWidth; }
    const DeviceCueColumnEdges& Columns() const { return m_columns; }

private:
    ui::OwnedFont m_font;
    ui::OwnedBrush m_black;
    wxColour m_text{0xE0, 0xE0, 0xE0};
    int m_charWidth = 8;
    int m_charHeight = 16;
    DeviceCueColumnEdges m_columns{};
};

class CQZNXDEVCueView : public ui::CoalescingView {
public:
    // The transport outlives the view: its store, show, rows and guard are what the rows show.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueTransport& transport);

    // Sets the six row indexes from the show's active and next device cues; nothing without a show.
    void UpdateRowIndexes();
    // The display refresh: the rows' snapshot between two ticks, then the six rows painted.
    void DrawRows();
    // Paints one row of the model into the view's pixels.
    void DrawRow(const DeviceCueRowText& row, int rowNumber);

    const DeviceCueRowModel& Model() const { return m_model; }
    int CharWidth() const { return m_charWidth; }
    int CharHeight() const { return m_charHeight; }
    const DeviceCueColumnEdges& Columns() const { return m_columns; }
    const DeviceCueRowEdges& Rows() const { return m_rows; }
    // Where row r's texts start vertically.
    int TextTop(int row) const { return m_rows.top[row] + (m_rows.height - m_charHeight) / 2; }
    uint64_t RefreshCount() const { return m_refreshes; }

protected:
    void PaintBackBuffer(wxBitmap& back) override;

private:
    void MakeGlyphAtlas();
    void Resize(int width, int height);
    void FillRow(int rowNumber, DeviceCueRowFill fill);
    void DrawText(int column, int top, const char* text, const uint8_t ink[3]);
    void DrawGlyph(int x, int top, int right, unsigned char c, const uint8_t ink[3]);

    CueTransport* m_transport = nullptr;
    ui::OwnedFont m_font;
    int m_charWidth = 8;
    int m_charHeight = 16;
    DeviceCueColumnEdges m_columns{};
    DeviceCueRowEdges m_rows{};
    bool m_drawing = false;  // set once the view is made
    DeviceCueRowModel m_model;
    // The pixels (0 or 255) of every Windows-1252 character from 0x20, each m_charWidth x m_charHeight.
    std::vector<uint8_t> m_glyphs;
    // The frame as RGB rows, kept with the view and copied into the back buffer.
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    uint64_t m_refreshes = 0;
};
