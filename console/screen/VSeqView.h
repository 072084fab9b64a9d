#pragma once
// The frame grid of the virtual sequence editor: one frame of a recorded sequence drawn as the
// channel grid draws a page (128 of the 512 channels, cell number on its tab, level below), or as
// the show's user layer when the editor opens in layer mode. It keeps its own copies of what it
// shows: the cell rectangles (the 128-cell channel layout four times), the channel flags taken when
// it is created (device channels are drawn in their own colours) and the user layer. Everything
// runs on the user-interface thread; each change paints the back buffer, and a paint only copies it.
#include "console/records/ShowRecords.h"
#include "console/screen/QZNXView.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>

#include <cstdint>

class CQZNXVSeqView : public CQZNX_View {
public:
    // COLORREFs of the cells: tab and frame, number and level colours, ordinary and device channel.
    static constexpr uint32_t CELL_COLOUR = 0x404040;
    static constexpr uint32_t DEVICE_CELL_COLOUR = 0x404000;
    static constexpr uint32_t NUMBER_COLOUR = 0xA0A0A0;
    static constexpr uint32_t DEVICE_NUMBER_COLOUR = 0xA0A000;
    static constexpr uint32_t LEVEL_COLOUR = 0x808080;
    static constexpr uint32_t DEVICE_LEVEL_COLOUR = 0xA0A000;

    CQZNXVSeqView();
    ~CQZNXVSeqView() override;

    // The flags the cells are drawn by, copied once (before the view is created); null: no device.
    void TakeChannelFlags(const int32_t* flags);
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;

    // The levels of the shown frame (512, kept by the caller), null for none: nothing is painted.
    void ShowFrame(const uint8_t* levels);
    // Layer mode: the cells of the show's user layer (count entries, clamped to 0..128; null or a
    // count out of range gives an empty layer) instead of the page.
    void SetLayer(int layerMode, const LayerCell* cells, int count);
    void SetPageStart(int pageStart);
    int PageStart() const { return m_pageStart; }
    void SetDmxValues(bool on);
    bool DmxValues() const { return m_values != 0; }
    int LayerMode() const { return m_layerMode; }
    int LayerCount() const { return m_layerCount; }

    // The rectangles of channel ch's cell in grid mode (client coordinates).
    wxRect NumberRect(int ch) const;
    wxRect LevelRect(int ch) const;
    wxRect FrameRect(int ch) const;
    bool IsDeviceChannel(int ch) const;

    const wxBitmap& BackBuffer() const { return m_back; }
    // Paints the back buffer from what the view holds now.
    void Render();
    void Draw(wxDC& dc) override;

private:
    struct DrawnCell {
        const CellRect* number;
        const CellRect* level;
        const CellRect* frame;
        const char* label;
        int channel;
    };
    void PaintCell(wxDC& dc, const DrawnCell& cell);

    wxRect m_client;
    CellRect m_numberRects[CONSOLE_CHANNELS] = {};
    CellRect m_levelRects[CONSOLE_CHANNELS] = {};
    CellRect m_frameRects[CONSOLE_CHANNELS] = {};
    char m_labels[CONSOLE_CHANNELS][4] = {};
    int32_t m_flags[CONSOLE_CHANNELS] = {};
    wxFont m_font;
    wxBitmap m_back;
    wxBrush m_cellBrushes[2];
    wxColour m_numberColours[2];
    wxColour m_levelColours[2];
    int m_pageStart = 0;
    const uint8_t* m_levels = nullptr;
    int m_layerMode = 0;
    LayerCell m_layer[MAX_LAYER_CELLS] = {};
    int m_layerCount = 0;
    int m_values = 0;
};
