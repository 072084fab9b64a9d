#pragma once
// The layer editor's strip: a 128-cell picture of the show's user layer laid over the editor's
// placeholder. Every placed channel shows its number; a click selects a placed cell (told to the
// editor with CONSOLE_CMD_LAYER_SELECT) and a drag to a free cell moves it there. The strip holds
// its own copy of the layer, indexed by cell; StoreLayerToShow writes it back packed.
#include "console/records/ShowRecords.h"
#include "console/screen/QZNXView.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>

#include <cstdint>
#include <functional>

class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxWindowDestroyEvent;
struct ShowObject;
struct LiveOutputState;

// WM_CONSOLE_COMMAND sub-code from the strip to the editor: lParam the channel index 0..511 of the
// selected cell, -1 none.
inline constexpr uint32_t CONSOLE_CMD_LAYER_SELECT = 2112;

// Cell flags.
inline constexpr uint8_t LAYER_CELL_OCCUPIED = 0x80;
inline constexpr uint8_t LAYER_CELL_SELECTED = 0x01;

inline constexpr char LAYER_INVALID_WARNING[] = "\nNum\xe9ro(s) de circuit(s) invalide(s).";
inline constexpr char LAYER_FULL_WARNING[] = "\nTrop de circuits (max. 128).";
inline constexpr char LAYER_PLACED_WARNING[] = "\nCircuit d\xe9j\xe0 utilis\xe9.";
inline constexpr char LAYER_DELETE_ERROR[] = "Erreur.\nNum\xe9ro de circuits.";

class CQZNXLayerChannelView : public CQZNX_NCView {
public:
    // warn shows a warning text (Windows-1252); show and live are read at creation and by
    // FillFromShow (live may be null: no device is counted).
    using Warning = std::function<void(const char* text)>;
    CQZNXLayerChannelView(ShowObject* show, const LiveOutputState* live, Warning warn);

    // Creation over the placeholder (OnCreate): the cell rectangles and the show's stored layer.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    // The painting (OnPaint).
    void Draw(wxDC& dc) override;

    // Every channel the show uses, in ascending order from cell 0; 0 (nothing changed) past 128.
    int FillFromShow();
    // Places channel number n (1..512) in the first free cell and selects it; 0 after a warning.
    int InsertChannel(int n);
    // Empties the cell of channel number n; a channel not placed changes nothing.
    void DeleteChannel(int n);
    // Every cell emptied.
    void Clear();

    int Count() const { return m_count; }
    const LayerCell& Cell(int index) const { return m_cells[index]; }
    uint8_t Flags(int index) const { return m_flags[index]; }
    // The first cell whose frame holds a client point, -1 none.
    int CellAt(wxPoint point) const;
    wxRect CellFrame(int index) const;
    bool Dragging() const { return m_dragging != 0; }
    ShowObject* Show() const { return m_show; }

private:
    friend int StoreLayerToShow(CQZNXLayerChannelView& strip);

    void OnCreate();
    void OnDestroy(wxWindowDestroyEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();
    void FillCell(int index, int channel);
    void DeselectAll();
    void PostToParent(int64_t lParam);
    void Redraw();
    void SetViewCursor(bool drag);

    ShowObject* m_show;
    const LiveOutputState* m_live;
    Warning m_warn;
    // Drawing: list font, background, the four cell brushes and the text colour.
    wxFont m_font;
    wxBrush m_blackBrush;
    wxColour m_emptyFrame;
    wxColour m_placedFill;
    wxColour m_placedFrame;
    wxColour m_selectedFrame;
    wxColour m_textColour;
    // The channel grid's three cell rectangle tables, copied at creation.
    CellRectArray m_chanCellText{};
    CellRectArray m_chanCellBottomText{};
    CellRectArray m_chanCellRect{};
    LayerCell m_cells[MAX_LAYER_CELLS] = {};
    uint8_t m_flags[MAX_LAYER_CELLS] = {};
    int32_t m_count = 0;
    char m_countText[32] = {};
    int32_t m_dragging = 0;
    int32_t m_dragSource = -1;
    int32_t m_dropCell = -1;
    wxWindow* m_parent = nullptr;
};

// Writes the strip's layer into its show, packed in ascending cell index with the rectangles of
// each cell's place; marks the show modified. 1 (0 without a show).
int StoreLayerToShow(CQZNXLayerChannelView& strip);
