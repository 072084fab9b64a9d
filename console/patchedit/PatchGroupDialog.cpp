/*
 * Reads a run of channels and a first dimmer from three edit fields and ends only once the run
 * passes CheckPatchGroup. Both buttons and Shift+Enter lead to Finish, which either flashes the
 * refused fields and keeps the dialog open, or stores the values and ends with the button's id.
 * The caller reads the stored run after the dialog has ended and uses the end code to tell
 * patching from unpatching.
 */
#include "console/patchedit/PatchGroupDialog.h"

#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen/StockEditCallbacks.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/PatchEditorModel.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

using namespace facepack;

const int CPatchGroupDialog::TEMPLATE_ENTRY = IDD_PATCH_GROUP_ENTRY;

namespace {

constexpr int FIELDS[] = {IDC_PATCH_GROUP_FIRST_CHANNEL, IDC_PATCH_GROUP_LAST_CHANNEL, IDC_PATCH_GROUP_FIRST_DIMMER};

}  // namespace

CPatchGroupDialog::CPatchGroupDialog() : CConsoleDialog(2, 12)
{
    // The control classes are registered here, ahead of OnInitDialog, which expects to find the
    // fields as CXPOPUPEditTextCtrl.
    for (int id : FIELDS)
        SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

CXPOPUPEditTextCtrl* CPatchGroupDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

void CPatchGroupDialog::TellTestMode(const char* line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "patch-group:%s\n", line);
}

bool CPatchGroupDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    // Three characters, a whole number from 1 to 512.
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_DMX_ADDRESS];
    spec.textLimit = 3;
    // Lowest and highest value are packed into one callback argument, and the parser and formatter
    // share it so that both keep to the same range.
    spec.callbacks.intParserC1 = PackedRange::Pack(uint16_t(1), uint16_t(PATCH_GRID_CELLS));
    spec.callbacks.intFormatterC1 = spec.callbacks.intParserC1;
    for (int id : FIELDS) {
        CXPOPUPEditTextCtrl* field = Field(id);
        if (!field)
            return false;
        ApplyEditFieldSpec(*field, spec);
    }
    // Enter is Patch (the default button); Shift+Enter is Unpatch.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.ShiftDown()) {
            Finish(IDC_PATCH_GROUP_UNPATCH);
            return;
        }
        // Other keys go on to normal handling, including plain Enter, which has to reach the
        // default button.
        event.Skip();
    });
    Field(IDC_PATCH_GROUP_FIRST_CHANNEL)->SetFocus();
    TellTestMode("open");
    return true;
}

void CPatchGroupDialog::Finish(int endCode)
{
    const bool patch = endCode == IDC_PATCH_GROUP_PATCH;
    const int first = Field(IDC_PATCH_GROUP_FIRST_CHANNEL)->GetIntValue();
    const int last = Field(IDC_PATCH_GROUP_LAST_CHANNEL)->GetIntValue();
    // Unpatching needs no dimmer, so that field is not read and 0 is passed instead.
    const int dimmer = patch ? Field(IDC_PATCH_GROUP_FIRST_DIMMER)->GetIntValue() : 0;
    const PatchGroupCheck check = CheckPatchGroup(first, last, dimmer, patch);
    if (!check.Accepted()) {
        // The record is emptied before the flashing and set only once the flash calls have
        // returned, so a reader never sees the previous refusal's letters meanwhile. A bad first
        // channel and a bad dimmer give "FD".
        m_flashed.clear();
        const std::string flashed =
            std::string(check.first ? "F" : "") + (check.last ? "L" : "") + (check.dimmer ? "D" : "");
        if (check.first)
            FlashInvalidField(Field(IDC_PATCH_GROUP_FIRST_CHANNEL));
        if (check.last)
            FlashInvalidField(Field(IDC_PATCH_GROUP_LAST_CHANNEL));
        if (check.dimmer)
            FlashInvalidField(Field(IDC_PATCH_GROUP_FIRST_DIMMER));
        m_flashed = flashed;
        TellTestMode(("flash:" + flashed).c_str());
        return;
    }
    // Stored only for an accepted run, and before EndDialog, so a refused attempt never shows
    // through the accessors. Channels 10 to 14 give a RunLength of 5.
    m_first = first;
    m_last = last;
    m_firstDimmer = dimmer;
    EndDialog(endCode);
}

void CPatchGroupDialog::OnCommand(int id, int code)
{
    // Handled here and not passed to the base class, so that Finish alone decides whether the
    // dialog ends.
    if (code == ui::BN_CLICKED && (id == IDC_PATCH_GROUP_PATCH || id == IDC_PATCH_GROUP_UNPATCH)) {
        Finish(id);
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}
