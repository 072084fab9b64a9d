/*
 * Reads the last-backup record while the dialog opens and shows its name and save time in two
 * labels. The record stays in m_info, from which ShowName takes the name.
 */
#include "console/showfile/dialogs/LastBackDialog.h"

#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/ShowPaths.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CLastBackDialog::TEMPLATE_ENTRY = IDD_OPEN_PREVIOUS_SESSION_ENTRY;

CLastBackDialog::CLastBackDialog(const StartupScreen& screen, const SetupFoldersNVX& folders)
    : CShowDialog(screen, TEMPLATE_ENTRY, false), m_folders(folders)
{
}

std::string CLastBackDialog::ShowName() const
{
    return std::string(FieldView(m_info.showName, sizeof m_info.showName));
}

void CLastBackDialog::SetControlClasses()
{
    SetControlClass(IDC_LAST_BACKUP_SHOW_NAME, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_LAST_BACKUP_TIME, ConsoleControlClass<CStaticTextExtend>());
}

bool CLastBackDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    m_info = {};
    if (ReadLastBackupInfo(m_folders, m_info) != 1) {
        // Zeroed again because a failed read may have filled part of the record; Info and ShowName
        // then give nothing half read.
        m_info = {};
        // The error box is optional; without one the dialog still fails to open, just without a
        // message.
        if (auto box = TheShowDialogBoxes().errorBox)
            box(platform::Utf8ToCp1252(LAST_BACKUP_READ_ERROR_TEXT).c_str());
        return false;
    }
    if (wxWindow* name = Control(IDC_LAST_BACKUP_SHOW_NAME))
        name->SetLabel(wxString::FromUTF8(" " + platform::Cp1252ToUtf8(ShowName())));
    if (wxWindow* time = Control(IDC_LAST_BACKUP_TIME))
        time->SetLabel(wxString::FromUTF8(" " + ShowDialogDateText(m_info.savedAt)));
    return true;
}
