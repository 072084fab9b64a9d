/*
 * Asks for a cue number and one of three ways to reach it, and leaves the answer in CueNumber, Way
 * and Time. OnInitDialog takes the console's keys, fills the controls from the show's setup and
 * places the window over its button. OnOK, also reached by a double click in the list, looks the
 * number up in the show and ends the dialog only when it finds a cue past index 0. The keys go
 * back through GiveKeysBack, called by both the window's destroy event and the destructor.
 */
#include "console/screen/GoToDialog.h"

#include "console/core/CueTransport.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StockEditFields.h"
#include "platform/TestMode.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/listbox.h>

#include <string>

using namespace facepack;

const int CGoToDialog::TEMPLATE_ENTRY = IDD_GOTO_CUE_ENTRY;

namespace {

// The order must follow GoToWay: OnOK casts the selected row straight to a way.
constexpr const char* WAY_NAMES[] = {"Tgoto", "TdefXF", "Tcut"};

}  // namespace

CGoToDialog::CGoToDialog(ShowObject& show, const wxRect& placement)
    : CConsoleDialog(2, 12), m_show(show), m_placement(placement)
{
    SetControlClass(IDC_GOTO_CUE_NUMBER, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

// However the popup ends (OK, Esc, its owner closing), the console has its keys back.
CGoToDialog::~CGoToDialog()
{
    GiveKeysBack();
}

void CGoToDialog::GiveKeysBack()
{
    // Two callers end up here, so the flag lets only the first give the keys back; a later call
    // must not enable keys that someone else has taken since.
    if (!m_keysTaken)
        return;
    m_keysTaken = false;
    ui::ExchangeConsoleKeysEnabled(true);
}

CXPOPUPEditTextCtrl* CGoToDialog::Edit() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_GOTO_CUE_NUMBER);
}

wxPoint CGoToDialog::PlaceFor(const wxRect& placement)
{
    // A button with top 100 and height 40 has its bottom at 140, so the popup opens at 140 - 10 =
    // 130.
    const int top = placement.GetTop();
    const int bottom = placement.GetTop() + placement.GetHeight();
    return wxPoint(placement.GetLeft(), bottom - (bottom - top) / 4);
}

bool CGoToDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    ui::ExchangeConsoleKeysEnabled(false);
    m_keysTaken = true;
    // Destroy events of child windows also travel up to the dialog, so the keys go back only when
    // the dialog itself is the one destroyed.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == this)
            GiveKeysBack();
    });
    CXPOPUPEditTextCtrl* edit = Edit();
    auto* list = dynamic_cast<wxListBox*>(Control(IDC_GOTO_CUE_LIST));
    if (edit == nullptr || list == nullptr)
        return false;
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_CUE_NUMBER];
    ApplyEditFieldSpec(*edit, spec);
    list->Clear();
    for (const char* name : WAY_NAMES)
        list->Append(name);
    const uint8_t way = m_show.setup.gotoType;
    // A stored way of 3 or more has no row and selects the first one.
    list->SetSelection(way < std::size(WAY_NAMES) ? way : GOTO_WAY_GOTO);
    // The results start from plain values and are settled in OnOK, whatever row is preselected.
    CueNumber = 0.0f;
    Way = GOTO_WAY_GOTO;
    Time = m_show.setup.gotoTime;
    Move(PlaceFor(m_placement));
    edit->SetFocus();
    // Deferred until this handler has returned and the event loop runs again.
    if (platform::TestMode())
        CallAfter([this] { TellListPlaces(); });
    return true;
}

// In test mode the centre of each way's row on the screen, found by the list's own hit test, for
// the tests that double-click one.
void CGoToDialog::TellListPlaces() const
{
    const auto* list = dynamic_cast<const wxListBox*>(Control(IDC_GOTO_CUE_LIST));
    if (list == nullptr)
        return;
    const wxSize size = list->GetClientSize();
    for (int item = 0; item < static_cast<int>(std::size(WAY_NAMES)); ++item) {
        int first = -1, last = -1;
        // Probes the middle column pixel by pixel; a row hit from y 16 to 31 is told at y 23, and
        // a row with no hit is left out.
        for (int y = 0; y < size.y; ++y)
            if (list->HitTest(wxPoint(size.x / 2, y)) == item) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first < 0)
            continue;
        const wxPoint at = list->ClientToScreen(wxPoint(size.x / 2, (first + last) / 2));
        platform::WriteTestLine("goto:item:" + std::to_string(item) + ":" + std::to_string(at.x) + ":" +
                                std::to_string(at.y));
    }
}

void CGoToDialog::OnCommand(int id, int code)
{
    if (id == IDC_GOTO_CUE_LIST && code == ui::LBN_DBLCLK) {
        OnOK();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CGoToDialog::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    auto* list = dynamic_cast<wxListBox*>(Control(IDC_GOTO_CUE_LIST));
    if (edit == nullptr || list == nullptr)
        return;
    // The validator gets the raw text, and a field without one accepts what was typed.
    const float number = edit->GetFloatValue();
    const EditCallbacks& callbacks = edit->Callbacks();
    const bool accepted =
        callbacks.validator == nullptr ||
        callbacks.validator(edit->GetValue().utf8_string().c_str(), callbacks.validatorC1, callbacks.validatorC2) != 0;
    // Cue 0 holds the stage's start and cannot be reached: the number must name a later cue.
    const int32_t found = accepted ? FindCueByNumber(m_show, number) : -1;
    if (found < 1) {
        FlashInvalidField(edit);
        return;
    }
    CueNumber = number;
    const int selection = list->GetSelection();
    // With no row selected the index is -1, and the way falls back to Tgoto.
    Way = selection >= 0 && selection < static_cast<int>(std::size(WAY_NAMES)) ? static_cast<uint8_t>(selection)
                                                                               : GOTO_WAY_GOTO;
    switch (Way) {
    case GOTO_WAY_DEFAULT_XFADE:
        Time = m_show.setup.defaultCrossfadeTime;
        break;
    case GOTO_WAY_CUT:
        Time = 1;
        break;
    default:
        Time = m_show.setup.gotoTime;
        break;
    }
    EndDialog(ui::IDOK);
}

bool CGoToDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    const bool answered = CConsoleDialog::OnCtlColor(kind, control, colors);
    // The text and the background of every control type come from the table's entry of that
    // type, the one the common handler took its brush from.
    const int entryOfKind = SchemeEntryOfKind(kind);
    // A negative entry means the kind has no colours in the table, so the common handler's answer
    // stands.
    if (entryOfKind < 0)
        return answered;
    const ColorBrush& entry = TheColorBrushTable().At(0, entryOfKind);
    colors.back = ui::FromColorRef(entry.back);
    colors.text = ui::FromColorRef(entry.text);
    return true;
}
