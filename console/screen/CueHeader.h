#pragma once
// The line above the cue list: the column titles, the XF cell coloured by the transport state, and
// in the first column three indicators (manual crossfade, AutoRun, macro running). It paints on
// the user-interface thread when it is invalidated; the refresh after a tick invalidates it when
// the transport asked for it (TransportViews::headerRedraws) or the transport state changed.
#include "console/screen/CueListOwner.h"
#include "console/screen/CueListRules.h"
#include "console/screen/IconSet.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"

#include <wx/bitmap.h>
#include <wx/brush.h>

#include <array>
#include <cstdint>

class CQZNXCueHeader : public CQZNX_View {
public:
    CQZNXCueHeader();
    ~CQZNXCueHeader() override;

    // Lays the header over the dialog's placeholder; the owner outlives the header.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueListOwner& owner);

    void Draw(wxDC& dc) override;
    // The refresh's step: invalidates the header when the transport asked for a redraw or its state
    // changed since the last paint. True when it did.
    bool RedrawIfAsked();

    // Places (client coordinates, right and bottom exclusive).
    const CellRect& Column(int column) const { return m_columns[column]; }
    const CellRect& IndicatorSlot(int slot) const { return m_slots[slot]; }
    int CharWidth() const { return m_charWidth; }
    // The indicator indexes drawn last: manual crossfade, AutoRun, macro.
    std::array<int32_t, 3> ShownIndicators() const { return m_shownIndicators; }

private:
    void MakeIndicatorPictures();
    void PaintTitles(wxDC& dc);
    void PaintXfCell(wxDC& dc);
    void PaintIndicators(wxDC& dc);

    CueListOwner* m_owner = nullptr;
    ui::OwnedFont m_font;
    int m_charWidth = 0;
    int m_charHeight = 0;
    CellRect m_columns[CUE_LIST_COLUMNS] = {};
    CellRect m_slots[3] = {};
    wxBrush m_fills[CUE_FILL_COUNT];
    wxBrush m_hatches[2][CUE_FILL_COUNT];  // paused GO, paused BACK over each fill
    int32_t m_xfFill = CUE_FILL_ACTIVE;    // a state without its own fill keeps the last one
    // The three sets (manual crossfade 3, AutoRun 3, macro 2) and their icons scaled once to the
    // slots' size, so a paint only copies them.
    IconSet m_sets[3];
    std::array<std::array<wxBitmap, 3>, 3> m_pictures;
    std::array<int32_t, 3> m_shownIndicators{};
    uint32_t m_seenRedraws = 0;
    int32_t m_seenState = -1;
};
