#pragma once
// The go-to popup of the "Goto" and "Next" buttons: the operator types a cue number and picks
// how the cue is reached ("Tgoto", "TdefXF", "Tcut"); the popup checks that the cue exists and
// hands back the number, the way and the fade time that goes with it.
#include "console/screen/DialogLook.h"

#include <wx/gdicmn.h>

#include <cstdint>

struct ShowObject;
class CXPOPUPEditTextCtrl;

enum GoToWay : uint8_t { GOTO_WAY_GOTO = 0, GOTO_WAY_DEFAULT_XFADE = 1, GOTO_WAY_CUT = 2 };

class CGoToDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // placement: the button's rectangle on screen; the popup opens at its left edge, a quarter of
    // its height above its bottom.
    CGoToDialog(ShowObject& show, const wxRect& placement);
    ~CGoToDialog() override;

    // Results, valid after IDOK.
    float CueNumber = 0.0f;
    uint8_t Way = GOTO_WAY_GOTO;
    uint16_t Time = 0;

    CXPOPUPEditTextCtrl* Edit() const;
    // Where the popup places itself for a placement rectangle.
    static wxPoint PlaceFor(const wxRect& placement);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void GiveKeysBack();
    void TellListPlaces() const;

    ShowObject& m_show;
    wxRect m_placement;
    bool m_keysTaken = false;
};
