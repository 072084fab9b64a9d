/*
 * Asks for a show name on behalf of several commands that differ in title and picture. The mode
 * given at construction selects both while the dialog is set up, and OK passes the field to
 * TakeShowName. The dialog closes only when that accepts the name, so the caller reads it after
 * IDOK.
 */
#include "console/showfile/dialogs/SnmDialog.h"

#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "console/showfile/dialogs/ShowNameField.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CSnmDialog::TEMPLATE_ENTRY = IDD_SHOW_MANAGER_ENTRY;

namespace {

struct ModeLook {
    const char* title;
    // A function rather than a reference, so the image table is asked for when a dialog opens and
    // not while the static table is built.
    const ui::OwnedBitmap& (*picture)();
};

const ui::OwnedBitmap& RenamePicture()
{
    return TheUiImageTable().saveShow[1];  // pack bitmap 42
}

const ui::OwnedBitmap& CopyPicture()
{
    return TheUiImageTable().setupPages[0];  // pack bitmap 25
}

// By mode 1 to 3.
const ModeLook kModes[] = {
    {"Rename Show ...", RenamePicture},
    {"Copy Show as ...", CopyPicture},
    {"Save Show as ...", CopyPicture},
};

}  // namespace

CSnmDialog::CSnmDialog(const StartupScreen& screen, const SetupFoldersNVX& folders, int mode,
                       std::string_view currentName)
    : CShowDialog(screen, TEMPLATE_ENTRY, false), m_folders(folders), m_mode(mode), m_currentName(currentName)
{
}

void CSnmDialog::SetControlClasses()
{
    SetControlClass(IDC_SNM_CURRENT_NAME, ConsoleControlClass<CStaticTextExtend>());
}

bool CSnmDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    // Any other mode keeps the template's title and picture. Mode 2 reads kModes[1].
    if (m_mode >= SNM_MODE_RENAME && m_mode <= SNM_MODE_SAVE_AS) {
        const ModeLook& look = kModes[m_mode - SNM_MODE_RENAME];
        SetLabel(wxString::FromUTF8(look.title));
        if (auto* picture = Control<wxStaticBitmap>(IDC_SNM_PICTURE); picture && look.picture())
            picture->SetBitmap(look.picture().Get());
    }
    if (m_mode == SNM_MODE_SAVE_AS)
        HoldConsoleKeys();
    const wxString shown = wxString::FromUTF8(" " + platform::Cp1252ToUtf8(m_currentName));
    if (wxWindow* current = Control(IDC_SNM_CURRENT_NAME))
        current->SetLabel(shown);
    if (auto* field = Control<wxTextCtrl>(IDC_SNM_NEW_NAME)) {
        // ChangeValue sends no text event, unlike SetValue.
        field->ChangeValue(shown);
        field->SetFocus();
    }
    return true;
}

void CSnmDialog::OnOK()
{
    m_name.clear();
    if (TakeShowName(Control<wxTextCtrl>(IDC_SNM_NEW_NAME), m_folders, TheShowDialogBoxes().warnBox, m_name))
        EndDialog(ui::IDOK);
}
