#pragma once
// The channel grid of the main console window: one page of 128 of the 512 channels, or the show's
// user layer of up to 128 freely placed cells. Each cell shows the channel number on a tab coloured
// by the channel's state and its level below; the grid also owns the channel selection (the
// selected bit of ChannelFlags).
//
// Threads. The display refresh worker calls DrawChannelPage, DrawLayerPage or DrawIdlePicture after
// each playback tick: they never touch the window. They take what the 128 cells show into a picture
// made once with the view, under the picture's lock, and post one coalesced frame; the
// user-interface thread copies the picture and paints it into the view's back buffer. Everything
// else (mouse, selection operations, menu) runs on the user-interface thread.
#include "console/screen/ChannelGridOwner.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/IconSet.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"
#include "ui/FrameView.h"
#include "ui/GlyphStrip.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CueTransport;

// What the refresh hands the painter: a background, the cells, or the idle icon.
struct GridPicture {
    enum Kind : int32_t { Background, Cells, Idle };
    int32_t kind = Background;
    int32_t count = 0;
    int32_t stage = 0;  // trend icons are drawn (EditTarget 17)
    GridCellPicture cells[GRID_CELLS] = {};
};

class CQZNXChannelView : public ui::CoalescingView {
public:
    CQZNXChannelView();
    ~CQZNXChannelView() override;

    // Lays the grid over the dialog's placeholder. The owner outlives the view.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, ChannelGridOwner& owner);

    // The display refresh (any thread; never touches the window).
    void DrawChannelPage();
    void DrawLayerPage();
    void DrawIdlePicture();
    // The refresh's choice: the user layer in layer mode, the page in any other (a damaged show's
    // unknown mode included).
    void DrawPage();

    // Selection operations (user-interface thread).
    void SelectGroup(const GroupRecord* group, int add);
    void LoadGroupLevels(const GroupRecord* group, int add);
    void ClearSelectionAndLevels();
    void SelectChannelsByMask(const uint8_t* mask);
    void ShowLastSelected();
    void SelectChannelRange(uint16_t channel);
    void SelectChannelsWithLevel();
    void SetLayerMode(int mode);

    // The channel menu at a point of the grid (Shift + right button).
    void ShowChannelMenu(const wxPoint& at);
    // What a menu command does for the hit channel (reg its output register).
    void RunChannelMenuCommand(int command, int channel, int reg);

    int PageStart() const { return m_pageStart.load(); }
    void SetPageStart(int start);
    int CursorChannel() const { return m_cursor; }
    void SetCursorChannel(int channel) { m_cursor = channel; }
    int CheckMode() const { return m_checkMode.load(); }
    void SetCheckMode(int on) { m_checkMode.store(on); }
    int BalMode() const { return m_balMode; }
    void SetBalMode(int on) { m_balMode = on; }
    void SetPaintingEnabled(int on) { m_paintingEnabled.store(on); }
    int LayerMode() const { return m_layerMode.load(); }
    int LayerCellCount() const { return m_layerCellCount.load(); }
    // The channel under a point of the client area (page or layer cells), -1 none.
    int HitTest(int x, int y) const;
    // The rectangles of a channel's cell in page mode.
    const CellRect& NumberLine(int channel) const { return m_numberLines[channel]; }
    const CellRect& LevelLine(int channel) const { return m_levelLines[channel]; }
    const CellRect& CellFrame(int channel) const { return m_frames[channel]; }
    const IconSet& TrendIcons() const { return m_trendIcons; }

protected:
    void OnFrameReady() override;
    void DrawFrame(wxDC& dc) override;

private:
    LiveOutputState& Live() const;
    bool ShowOpen() const;
    void MakeDrawingObjects();
    void CopyCellLayouts();
    void ComposeCells(bool layer);
    void Publish();
    void RedrawOwnChange();
    void PaintCell(wxDC& dc, const GridCellPicture& cell, bool stage);
    void MakeGlyphStrips();
    static void DrawCentred(wxDC& dc, ui::GlyphStrip& strip, const wxRect& rect, const char* text);

    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnMiddleButton(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void ShiftClick(int x, int y);
    void CtrlClick(int x, int y);
    void PlainClick(int x, int y);
    void CheckClick(int hit);
    void OpenEditorOnCursor();
    void TellSelection(const char* action) const;
    void PostShowEditor();
    bool IsDevice(int channel) const;
    bool SameDeviceKind(int a, int b) const;
    void SelectIfSelectable(int channel);
    void SelectWithLevels(const GroupRecord* group, int add, bool loadLevels);
    void MoveCursor(int channel) { m_cursor = channel; }
    void ShowPageOf(int channel);

    // Cell geometry: the 128 template cells copied four times, entry i for channel i.
    CellRect m_numberLines[CONSOLE_CHANNELS] = {};
    CellRect m_levelLines[CONSOLE_CHANNELS] = {};
    CellRect m_frames[CONSOLE_CHANNELS] = {};
    // Drawing objects, made at creation.
    ui::OwnedBrush m_brushes[15];
    wxColour m_numberColours[GRID_ROW_COUNT];
    wxColour m_levelColours[GRID_ROW_COUNT];
    wxBrush m_tabBrushes[GRID_ROW_COUNT];
    wxPen m_framePens[GRID_ROW_COUNT];
    ui::OwnedFont m_font;
    // The texts come from glyph strips made once per colour pair: numbers on each tab colour, levels
    // on black and on the touched fill. Copying their pixels costs far less than laying text out.
    ui::GlyphStrip m_numberStrips[GRID_ROW_COUNT];
    ui::GlyphStrip m_levelStrips[GRID_ROW_COUNT][2];
    ui::OwnedBrush m_blackBrush;
    wxRect m_client;
    wxPoint m_idlePosition;
    IconSet m_trendIcons;
    IconSet m_idleIcon;
    char m_levelText[4] = {};
    char m_labels[CONSOLE_CHANNELS][4] = {};
    // State.
    std::atomic<int32_t> m_pageStart{0};
    int32_t m_cursor = -1;
    std::atomic<int32_t> m_checkMode{0};
    int32_t m_balMode = 0;
    std::atomic<int32_t> m_paintingEnabled{1};
    std::atomic<int32_t> m_layerMode{0};
    std::atomic<bool> m_redrawWanted{false};
    LayerCell* m_layerCells;
    int32_t m_layerCellsCopied = 0;
    std::atomic<int32_t> m_layerCellCount{0};
    LayerCell m_layerCellBuffer[GRID_CELLS] = {};

    ChannelGridOwner* m_owner = nullptr;
    CueTransport* m_transport = nullptr;
    // The refresh's picture (under the lock, with the layer cells it reads) and the one painted.
    mutable std::mutex m_pictureLock;
    GridPicture m_picture;
    GridPicture m_shown;
};
