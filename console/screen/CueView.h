#pragma once
// The cue list of the main console window: six rows around the playing cues (the cue before the
// active one, the active cue "Xo", the next cue "Xi" and three more) with their sequence position,
// number, name, action mark, link, wait, in and out times, and the loaded crossfade's times (or the
// manual faders' percents) in the XF column. A double click on a field opens a small modal entry
// over it and writes the value into the cue and its device cue; on the number or the A it asks the
// owner for the cue step editor.
//
// Threads. The display refresh calls DrawRows or DrawIdlePicture: they copy what the rows show
// (rows, transport state, the five crossfade words, the cues' cells) inside the transport's guard,
// between two ticks, into a picture made once with the view, and post one coalesced frame; the
// user-interface thread paints it. The double click, the editors and the reload run on the
// user-interface thread; every write to a cue the tick reads goes through the transport's guard.
#include "console/records/DeviceRecords.h"
#include "console/records/ShowRecords.h"
#include "console/screen/CueListOwner.h"
#include "console/screen/CueListRules.h"
#include "console/screen/IconSet.h"

#include "ui/DrawingObjects.h"
#include "ui/FrameView.h"

#include <wx/brush.h>
#include <wx/colour.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// The eight hit areas of a row, tested in this order.
enum CueHitArea : int {
    CUE_HIT_NUMBER,   // Seq and Cue
    CUE_HIT_BORDER,   // between Tin and Tout: the crossfade time
    CUE_HIT_IN,       // Tin (Ctrl: in delay)
    CUE_HIT_OUT,      // Tout (Ctrl: out delay of the cue above)
    CUE_HIT_WAIT,     // Twait
    CUE_HIT_LINK,     // Link
    CUE_HIT_ACTIONS,  // A
    CUE_HIT_NAME,     // Name
    CUE_HIT_AREAS,
};

class CQZNXCueView : public ui::CoalescingView {
public:
    CQZNXCueView();
    ~CQZNXCueView() override;

    // Lays the list over the dialog's placeholder. The owner outlives the view.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueListOwner& owner);

    // The display refresh: the rows (nothing but black without a show or while rows are off), or
    // the placeholder icon while a show changes.
    void DrawRows();
    void DrawIdlePicture();
    // The six rows from the show's indexes: active - 1, active, next, next + 1 to + 3.
    void UpdateRowIndexes();
    // The L key: the crossfade time of the cue after the active one, then the reload.
    void EditNextCueCrossfade();
    // The reload after a double click or a popup: the cue and device-cue crossfade pairs and both
    // lists' rows.
    void RefreshPlayback();

    void SetRowsEnabled(int on) { m_rowsEnabled.store(on, std::memory_order_relaxed); }
    int RowsEnabled() const { return m_rowsEnabled.load(std::memory_order_relaxed); }

    // Places (client coordinates, right and bottom exclusive).
    const CellRect& Column(int column) const { return m_columns[column]; }
    const CellRect& Cell(int row, int column) const { return m_cells[row][column]; }
    const CellRect& HitArea(int row, int area) const { return m_hits[row][area]; }
    int CharWidth() const { return m_charWidth; }
    // The anchor for the cue step editor (screen coordinates), written before 4224 and 4225.
    wxRect AnchorRect() const { return m_anchor; }
    // What the last refresh composed (tests, benchmarks).
    const CueListPicture& ShownPicture() const { return m_shown; }
    // Reloads run so far (a double click that hits no cue runs none).
    uint64_t Reloads() const { return m_reloads; }

    // The double click at a client point; ctrl as with the Ctrl key held.
    void DoubleClickAt(const wxPoint& at, bool ctrl);

protected:
    void OnFrameReady() override;
    void DrawFrame(wxDC& dc) override;

private:
    void MakeDrawingObjects();
    void LayoutCells();
    void Publish();
    CueListSnapshot TakeSnapshot() const;
    void PaintRow(wxDC& dc, int r, const CueRowPicture& row);
    void PaintText(wxDC& dc, const CellRect& cell, const char* text, int align);
    void PaintName(wxDC& dc, const CellRect& cell, const char* name);
    void OnLeftDoubleClick(wxMouseEvent& event);

    // The field editors: the field's rectangle (client coordinates); i the clicked cue.
    void EditCrossfadeTime(const CellRect& field, bool nextCue);
    void EditInTime(const CellRect& field);
    void EditInDelay(const CellRect& field);
    void EditOutTime(const CellRect& field);
    void EditOutDelay(const CellRect& field);
    void EditWaitTime(const CellRect& field);
    void EditLink(const CellRect& field);
    void EditName(const CellRect& field);
    // A time popup over the field showing initial; true with value on OK.
    bool AskTime(const CellRect& field, int32_t initial, int32_t& value, const char* what);
    void EditTimeOfCue(const CellRect& field, int i, uint16_t CueRecord::*cueField,
                       uint16_t DeviceCueRecord::*deviceField, const char* what);
    // A time written to a cue field and its device-cue field by index, inside the guard.
    void StoreTime(int cueIndex, uint16_t CueRecord::*cueField, uint16_t DeviceCueRecord::*deviceField, uint16_t value);
    void Modified();
    int ClickedIndex() const;
    int GlobalCharWidth() const;

    CueListOwner* m_owner = nullptr;
    ui::OwnedFont m_font;
    int m_charWidth = 1;
    int m_charHeight = 0;
    wxRect m_client;
    CellRect m_rows[CUE_LIST_ROWS] = {};
    CellRect m_columns[CUE_LIST_COLUMNS] = {};
    CellRect m_cells[CUE_LIST_ROWS][CUE_LIST_COLUMNS] = {};
    CellRect m_hits[CUE_LIST_ROWS][CUE_HIT_AREAS] = {};
    // The next row's Tin and Tout, narrowed by the global "0" (Tin at its right, Tout at its left).
    CellRect m_nextIn = {};
    CellRect m_nextOut = {};
    wxBrush m_fills[CUE_FILL_COUNT];
    wxBrush m_black;
    wxColour m_textColours[8];
    IconSet m_placeholder;
    wxPoint m_placeholderAt;
    wxRect m_anchor;
    std::atomic<int32_t> m_rowsEnabled{1};
    uint64_t m_reloads = 0;

    // The refresh's picture (under the lock) and the one painted.
    mutable std::mutex m_pictureLock;
    CueListPicture m_picture;
    bool m_pictureIdle = false;
    CueListPicture m_shown;
    bool m_shownIdle = false;
};
