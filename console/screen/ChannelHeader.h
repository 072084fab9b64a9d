#pragma once
// The strip above the channel grid: the edited layer and its cue, the output state (blackout,
// XoutBO, freeze or the grand master), the effect, "Chk" and "Bal" cells, and the two page buttons.
// Clicks switch the edit target or ask the owner to toggle a mode; the owner (the main dialog)
// writes the mode flags and the edit-target code it shows.
#include "console/screen/ChannelGridOwner.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"

#include <wx/bitmap.h>

#include <cstdint>

namespace ui {
class OwnerDrawButton;
}
class CQZNXChannelView;

// The page buttons' child ids.
inline constexpr int IDC_HEADER_PAGE_NEXT = 1015;      // ">>"
inline constexpr int IDC_HEADER_PAGE_PREVIOUS = 1016;  // "<<"

// "Cue : %.1f" of a cue number at least 0.1 with a final ".0" dropped, else "Cue : ".
void FormatHeaderCueText(const float* number, char (&text)[16]);
// The label of an edit-target code: "[Cancel]", "Sub n", "Stage", "Xo", "Blind", "Indp n".
void FormatEditTargetLabel(int code, char (&text)[16]);

class CQZNXChannelHeader : public CQZNX_View {
public:
    CQZNXChannelHeader();
    ~CQZNXChannelHeader() override;

    // The grid is the one the page buttons move; the owner outlives the header.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, ChannelGridOwner& owner,
                               CQZNXChannelView& grid);

    void ShowCueText(const float* number, int which);
    void ClearCueText(int which);
    // Redraws the state cell (the grand-master commands call it after a change).
    void DrawModeCell();
    void OnPageNext();
    void OnPagePrevious();

    void Draw(wxDC& dc) override;

    // The main dialog's own values, which it writes here.
    void SetEditTargetCode(int code);
    int EditTargetCode() const { return m_editTarget; }
    void SetHeaderState(int32_t word);
    void SetEffectFlag(int on);
    void SetCheckFlag(int on);
    void SetBalFlag(int on);
    int CheckFlag() const { return m_checkFlag; }
    int BalFlag() const { return m_balFlag; }
    const char* ShownCueText() const { return m_shownCue; }
    const char* StageCueText() const { return m_stageCue; }
    const char* BlindCueText() const { return m_blindCue; }

    // The cells' places (client coordinates).
    wxRect EditTargetCell() const { return m_targetCell; }
    wxRect StateFrame() const { return m_stateFrame; }
    wxRect CheckFrame() const { return m_checkFrame; }
    wxRect BalFrame() const { return m_balFrame; }
    wxRect CueCell() const { return m_cueCell; }
    wxRect EffectFrame() const { return m_effectFrame; }
    ui::OwnerDrawButton* NextButton() const { return m_next; }
    ui::OwnerDrawButton* PreviousButton() const { return m_previous; }

private:
    void Layout(int cw, int ch);
    void MakeButtons(int cw);
    void PaintCueCell(wxDC& dc);
    void PaintTargetCell(wxDC& dc);
    void PaintModeCell(wxDC& dc);
    void PaintEffectCell(wxDC& dc);
    void PaintSwitchCell(wxDC& dc, const wxRect& cell, const wxRect& frame, int on, const char* text);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void Redraw(const wxRect& rect);
    bool InLayerMode() const;
    void TellTarget() const;
    void TellCue() const;

    ui::OwnerDrawButton* m_previous = nullptr;  // "<<"
    ui::OwnerDrawButton* m_next = nullptr;      // ">>"
    ui::OwnedFont m_font;
    wxRect m_cueCell;
    wxRect m_targetCell, m_targetFrame;
    wxRect m_stateCell, m_stateFrame;
    wxRect m_effectCell, m_effectFrame;
    wxRect m_checkCell, m_checkFrame;
    wxRect m_balCell, m_balFrame;
    uint8_t m_editTarget = 17;
    char m_shownCue[16] = "Cue : ";
    char m_stageCue[16] = "Cue : ";
    char m_blindCue[16] = "Cue : ";
    int32_t m_state = 0;
    int32_t m_effectFlag = 0;
    int32_t m_checkFlag = 0;
    int32_t m_balFlag = 0;
    wxBitmap m_stateBitmap;

    ChannelGridOwner* m_owner = nullptr;
    CQZNXChannelView* m_grid = nullptr;
};
