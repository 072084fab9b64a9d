/*
 * Fills a submaster strip's popup from public fields its caller sets beforehand, and writes the
 * edited values back to those same fields when it ends with OK. Double clicks in the lists, the
 * Set button and the load menu all end in Finish, which stores the action and then runs OnOK. OnOK
 * checks the text fields first: a bad one flashes and the popup stays open, so even a load command
 * or a double click waits for valid fields. The popup never touches the strip; the caller reads
 * the action and fields afterwards.
 */
#include "console/views/submasters/PopupSubDialog.h"

#include "console/records/ShowRecords.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/PopupColors.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/StockEditFields.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace facepack;

const int CPopupSubDialog::TEMPLATE_ID = IDD_SUB16;
// Counts open menus over all popups, so another thread can ask without holding a pointer to a
// popup that may go away.
std::atomic<int> CPopupSubDialog::s_menusOpen{0};

namespace {

// Eight characters and their terminator exactly fill the nine-byte name member.
constexpr int kNameLimit = 8;
constexpr int kFirstLoadItem = wxID_HIGHEST + 1;

// The fields' descriptions: the name as a page name of 8 characters, the times and the level as
// the stock ones.
EditFieldSpec NameSpec()
{
    // Works on a copy, so the shorter limit does not reach other users of the stock page name
    // entry.
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_PAGE_NAME];
    spec.textLimit = kNameLimit;
    return spec;
}

// Zeroing all nine bytes and copying at most eight keeps the result terminated; a null source
// gives an empty name. The source must not be the target itself, as it is wiped before it is read.
void CopyName(char (&to)[9], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from != nullptr)
        std::memcpy(to, from, strnlen(from, sizeof to - 1));
}

}  // namespace

// A switch rather than arithmetic, because the action values do not follow the command order: Load
// VSeq is 9, while Clear, two commands later, is 5.
SubPopupAction SubPopupActionOfCommand(int command)
{
    switch (command) {
    case ID_SUBPOPUP_LOAD_VIEW:
        return SUBPOPUP_LOAD_VIEW;
    case ID_SUBPOPUP_LOAD_CUE:
        return SUBPOPUP_LOAD_CUE;
    case ID_SUBPOPUP_LOAD_EFFECT:
        return SUBPOPUP_LOAD_EFFECT;
    case ID_SUBPOPUP_LOAD_VSEQ:
        return SUBPOPUP_LOAD_VSEQ;
    case ID_SUBPOPUP_LOAD_CONTENT:
        return SUBPOPUP_LOAD_CONTENT;
    case ID_SUBPOPUP_CLEAR:
        return SUBPOPUP_CLEAR;
    default:
        return SUBPOPUP_NONE;
    }
}

// With a 20 pixel high header at (100, 500), an 8 by 13 character and a popup height of 200, the
// top is 500 - 13 - 200 = 287 and the left 92. The left is not clamped: a header at 0 gives -8.
wxPoint SubPopupPlacement(const wxRect& header, const wxSize& character, int popupHeight, int desktopTop)
{
    int top = header.GetTop() - character.y - popupHeight;
    // Touching the desktop's top already counts as too high. GetBottom is the last row inside the
    // header, hence the 1: a header at 213 would give top 0, so the popup goes to 232 + 1 + 13 =
    // 246.
    if (top <= desktopTop)
        top = header.GetBottom() + 1 + character.y;
    return wxPoint(header.GetLeft() - character.x, top);
}

CPopupSubDialog::CPopupSubDialog() : CKeysOffDialog(2, 12)
{
    // Set before the controls are made, since the four field accessors below ask for this class.
    for (int id : {IDC_SUB_POPUP_NAME, IDC_SUB_POPUP_TIN, IDC_SUB_POPUP_TOUT, IDC_SUB_POPUP_LEVEL})
        SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

CXPOPUPEditTextCtrl* CPopupSubDialog::NameField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_SUB_POPUP_NAME);
}

CXPOPUPEditTextCtrl* CPopupSubDialog::FadeInField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_SUB_POPUP_TIN);
}

CXPOPUPEditTextCtrl* CPopupSubDialog::FadeOutField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_SUB_POPUP_TOUT);
}

CXPOPUPEditTextCtrl* CPopupSubDialog::LevelField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_SUB_POPUP_LEVEL);
}

wxListBox* CPopupSubDialog::ButtonModeList() const
{
    return Control<wxListBox>(IDC_SUB_POPUP_BUTTON_MODE);
}

wxListBox* CPopupSubDialog::MixModeList() const
{
    return Control<wxListBox>(IDC_SUB_POPUP_MIX_MODE);
}

wxCheckBox* CPopupSubDialog::Check(int id) const
{
    return Control<wxCheckBox>(id);
}

bool CPopupSubDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CConsoleDialog::OnInitDialog())
        return false;
    CXPOPUPEditTextCtrl* nameField = NameField();
    CXPOPUPEditTextCtrl* inField = FadeInField();
    CXPOPUPEditTextCtrl* outField = FadeOutField();
    CXPOPUPEditTextCtrl* level = LevelField();
    wxListBox* buttonMode = ButtonModeList();
    wxListBox* mixMode = MixModeList();
    // One missing control refuses the whole popup, which is why the check boxes are used further
    // down without another test.
    if (!nameField || !inField || !outField || !level || !buttonMode || !mixMode || !Check(IDC_SUB_POPUP_AUTOSTART) ||
        !Check(IDC_SUB_POPUP_REC_EXCL) || !Check(IDC_SUB_POPUP_MODULATOR))
        return false;

    // Next to the header: the character size is the extent of "0" in the list font.
    wxSize character(8, 13);
    {
        // The block releases the device context before the window moves; an empty extent leaves
        // the 8 by 13 fallback.
        wxClientDC dc(this);
        dc.SetFont(MakeListFont());
        const wxSize extent = dc.GetTextExtent("0");
        if (extent.x > 0 && extent.y > 0)
            character = extent;
    }
    // The top of the display under the header's corner, which need not be 0 with several displays;
    // 0 stands if the corner is on none.
    int desktopTop = 0;
    const int display = wxDisplay::GetFromPoint(headerRect.GetTopLeft());
    if (display != wxNOT_FOUND)
        desktopTop = wxDisplay(static_cast<unsigned>(display)).GetGeometry().GetTop();
    Move(SubPopupPlacement(headerRect, character, GetSize().y, desktopTop));

    ApplyEditFieldSpec(*nameField, NameSpec());
    ApplyEditFieldSpec(*inField, StockEditFieldSpecs[EDITSPEC_TIME]);
    ApplyEditFieldSpec(*outField, StockEditFieldSpecs[EDITSPEC_TIME]);
    ApplyEditFieldSpec(*level, StockEditFieldSpecs[EDITSPEC_PERCENT]);

    char caption[16];
    // At most a space, eight characters and the terminator, so the buffer cannot overflow.
    std::snprintf(caption, sizeof caption, " %.8s", defaultName);
    SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(caption)));

    nameField->SetValidatedText(std::string(name, strnlen(name, sizeof name)));
    inField->SetValue(static_cast<int32_t>(fadeIn));
    outField->SetValue(static_cast<int32_t>(fadeOut));
    level->SetValue(static_cast<int32_t>(presetLevel));

    buttonMode->Clear();
    buttonMode->Append("Flash");
    buttonMode->Append("Toggle");
    buttonMode->SetSelection((state & SUBSTATE_TOGGLE) ? 1 : 0);
    mixMode->Clear();
    mixMode->Append("Add");
    mixMode->Append("Solo");
    mixMode->SetSelection((state & SUBSTATE_SOLO) ? 1 : 0);
    Check(IDC_SUB_POPUP_AUTOSTART)->SetValue((state & SUBSTATE_AUTOSTART) != 0);
    Check(IDC_SUB_POPUP_REC_EXCL)->SetValue((state & SUBSTATE_REC_EXCL) != 0);
    Check(IDC_SUB_POPUP_MODULATOR)->SetValue((state & SUBSTATE_MODULATOR) != 0);
    // Drops whatever the caller left there, so an ending that bypasses Finish does not report an
    // old action.
    action = SUBPOPUP_NONE;
    BindQuickHelpKey(this, HELP_PAGE);
    nameField->SetFocus();
    return true;
}

// Only double clicks in the two lists end the popup; a single click just moves the selection, and
// OnOK reads it later. Whatever is not matched here goes to the base class.
void CPopupSubDialog::OnCommand(int id, int code)
{
    if (id == IDC_SUB_POPUP_MIX_MODE && code == ui::LBN_DBLCLK) {
        Finish(SUBPOPUP_APPLY_STATE);
        return;
    }
    if (id == IDC_SUB_POPUP_BUTTON_MODE && code == ui::LBN_DBLCLK) {
        Finish(SUBPOPUP_APPLY_BUTTON);
        return;
    }
    if (id == IDC_SUB_POPUP_SET && code == ui::BN_CLICKED) {
        Finish(SUBPOPUP_SET_PARAMS);
        return;
    }
    if (id == IDC_SUB_POPUP_LOAD && code == ui::BN_CLICKED) {
        RunLoadMenu();
        return;
    }
    if (id == IDC_SUB_POPUP_AUTOSTART && code == ui::BN_CLICKED) {
        OnAutoStartClicked();
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

void CPopupSubDialog::Finish(int32_t chosen)
{
    // Stored before OnOK, which may end the dialog.
    action = chosen;
    OnOK();
}

void CPopupSubDialog::RunLoadMenu()
{
    wxWindow* button = Control(IDC_SUB_POPUP_LOAD);
    if (button == nullptr)
        return;
    // The toolkit takes menu ids below 0x7FFF: the items carry their offset from the first command.
    wxMenu menu;
    // Offsets run from 0 for Load View to 5 for Clear, which needs the six command ids to stay
    // consecutive.
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_LOAD_VIEW - ID_SUBPOPUP_LOAD_VIEW, "Load View");
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_LOAD_CUE - ID_SUBPOPUP_LOAD_VIEW, "Load Cue");
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_LOAD_EFFECT - ID_SUBPOPUP_LOAD_VIEW, "Load Effect");
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_LOAD_VSEQ - ID_SUBPOPUP_LOAD_VIEW, "Load VSeq");
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_LOAD_CONTENT - ID_SUBPOPUP_LOAD_VIEW, "Load SubContent");
    menu.AppendSeparator();
    menu.Append(kFirstLoadItem + ID_SUBPOPUP_CLEAR - ID_SUBPOPUP_LOAD_VIEW, "Clear SubMaster");
    const wxRect r = button->GetRect();
    // Both marks surround the blocking menu call and are taken back before the choice is acted on,
    // so the popup never ends with its menu still counted.
    m_menuOpen.store(true, std::memory_order_release);
    s_menusOpen.fetch_add(1, std::memory_order_acq_rel);
    const int chosen = ui::PopupMenuCommand(this, menu, wxPoint(r.GetLeft(), r.GetBottom() + 1));
    s_menusOpen.fetch_sub(1, std::memory_order_acq_rel);
    m_menuOpen.store(false, std::memory_order_release);
    // Maps the item back to its command: offset 3 gives 32870, Load VSeq. A result outside the six
    // items leaves the popup open.
    if (chosen >= kFirstLoadItem && chosen <= kFirstLoadItem + ID_SUBPOPUP_CLEAR - ID_SUBPOPUP_LOAD_VIEW)
        ChooseLoadCommand(ID_SUBPOPUP_LOAD_VIEW + chosen - kFirstLoadItem);
}

void CPopupSubDialog::ChooseLoadCommand(int command)
{
    const SubPopupAction chosen = SubPopupActionOfCommand(command);
    if (chosen != SUBPOPUP_NONE)
        Finish(chosen);
}

// Overwrites whatever was typed in the times and level. With a default crossfade of 30, checking
// gives 30, 30, 100 and Toggle; clearing gives 0, 0, 0 and Flash. Only controls change here; the
// state bits follow in OnOK.
void CPopupSubDialog::OnAutoStartClicked()
{
    wxCheckBox* autoStart = Check(IDC_SUB_POPUP_AUTOSTART);
    CXPOPUPEditTextCtrl* fadeInField = FadeInField();
    CXPOPUPEditTextCtrl* fadeOutField = FadeOutField();
    CXPOPUPEditTextCtrl* level = LevelField();
    wxListBox* buttonMode = ButtonModeList();
    if (!autoStart || !fadeInField || !fadeOutField || !level || !buttonMode)
        return;
    const bool on = autoStart->GetValue();
    const int32_t time = on ? static_cast<int32_t>(defaultCrossfade) : 0;
    fadeInField->SetValue(time);
    fadeOutField->SetValue(time);
    level->SetValue(on ? 100 : 0);
    buttonMode->SetSelection(on ? 1 : 0);
}

// All checks come before the first write, so a refusal leaves the caller's values untouched. The
// first bad field in the order name, fade in, fade out, level is the one that flashes.
void CPopupSubDialog::OnOK()
{
    CXPOPUPEditTextCtrl* nameField = NameField();
    CXPOPUPEditTextCtrl* fadeInField = FadeInField();
    CXPOPUPEditTextCtrl* fadeOutField = FadeOutField();
    CXPOPUPEditTextCtrl* level = LevelField();
    wxListBox* buttonMode = ButtonModeList();
    wxListBox* mixMode = MixModeList();
    if (!nameField || !fadeInField || !fadeOutField || !level || !buttonMode || !mixMode)
        return;
    std::string text;
    if (!TakeValidatedText(*nameField, kNameLimit, sizeof name, text)) {
        FlashInvalidField(nameField);
        return;
    }
    // A refused text reads as -1, which no range takes.
    const int32_t in = fadeInField->GetIntValue();
    if (in < 0 || in > TIME_TEXT_MAX) {
        FlashInvalidField(fadeInField);
        return;
    }
    const int32_t out = fadeOutField->GetIntValue();
    if (out < 0 || out > TIME_TEXT_MAX) {
        FlashInvalidField(fadeOutField);
        return;
    }
    // The mask turns the -1 of a refused text into 255, which the test against 100 then rejects.
    const int32_t percent = level->GetIntValue() & 0xFF;
    if (percent > 100) {
        FlashInvalidField(level);
        return;
    }
    CopyName(name, text.c_str());
    fadeIn = static_cast<uint16_t>(in);
    fadeOut = static_cast<uint16_t>(out);
    presetLevel = static_cast<uint16_t>(percent);
    // Clears just the five bits this popup edits, then sets them again from the controls; the
    // remaining state bits pass through unchanged.
    uint32_t s = state & ~static_cast<uint32_t>(SUBSTATE_SOLO | SUBSTATE_TOGGLE | SUBSTATE_AUTOSTART |
                                                SUBSTATE_REC_EXCL | SUBSTATE_MODULATOR);
    if (mixMode->GetSelection() == 1)
        s |= SUBSTATE_SOLO;
    if (buttonMode->GetSelection() == 1)
        s |= SUBSTATE_TOGGLE;
    if (wxCheckBox* c = Check(IDC_SUB_POPUP_AUTOSTART); c && c->GetValue())
        s |= SUBSTATE_AUTOSTART;
    if (wxCheckBox* c = Check(IDC_SUB_POPUP_REC_EXCL); c && c->GetValue())
        s |= SUBSTATE_REC_EXCL;
    if (wxCheckBox* c = Check(IDC_SUB_POPUP_MODULATOR); c && c->GetValue())
        s |= SUBSTATE_MODULATOR;
    state = s;
    EndDialog(ui::IDOK);
}

// The kind of control alone decides the colours, so the window asking is ignored.
bool CPopupSubDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return SetPopupCtlColor(colors, kind);
}
