/*
 * Takes a typed show name through TakeShowName, which gets the shows folders and the message box
 * to use.
 */
#include "console/showfile/dialogs/NewShowDialog.h"

#include <wx/textctrl.h>

#include "console/showfile/dialogs/ShowNameField.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CNewShowDialog::TEMPLATE_ENTRY = IDD_CREATE_NEW_SHOW_ENTRY;

CNewShowDialog::CNewShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_folders(folders)
{
}

void CNewShowDialog::SetControlClasses()
{
}

bool CNewShowDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    // An earlier name must not remain if the dialog is opened again and cancelled.
    m_name.clear();
    if (wxWindow* field = Control(IDC_NEW_SHOW_NAME))
        field->SetFocus();
    return true;
}

void CNewShowDialog::OnOK()
{
    // EndDialog is reached only once m_name has been accepted.
    if (TakeShowName(Control<wxTextCtrl>(IDC_NEW_SHOW_NAME), m_folders, TheShowDialogBoxes().infoBox, m_name))
        EndDialog(ui::IDOK);
}
