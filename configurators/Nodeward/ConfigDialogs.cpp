/*
 * Runs the two dialogs that precede a configuration: one shows the saved record or ends itself
 * when there is none, the other collects a manual entry. Each creates itself from a resource
 * template and fills its controls in OnInitDialog. The manual dialog gathers the raw fields in
 * OnOK, has CheckManualEntry judge them, and closes with IDOK only once there is a result to read.
 */
#include "configurators/Nodeward/ConfigDialogs.h"

#include "configurators/Nodeward/NetworkCommands.h"
#include "configurators/Nodeward/NodewardResources.h"
#include "platform/Process.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "toolshared/dialogs/ZorqMessageBox.h"

#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/textctrl.h>

namespace nodeward {

bool CCurrentConfigDialog::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_NODEWARD_CURRENT);
}

bool CCurrentConfigDialog::OnInitDialog()
{
    if (!CConfiguratorDialog::OnInitDialog())
        return false;
    std::string error;
    const std::optional<std::string> path = ResolveSettingsFile(ARTNET_INIT_FILE_NAME, error);
    if (!path) {
        tooldialogs::ShowZorqMessage(this, SYSTEM_ERROR_TEXT, tooldialogs::ZORQ_ERROR);
        EndDialog(ui::IDCANCEL);
        return true;
    }
    // A file that is missing or cannot be read holds no configuration: a new one may start.
    if (!ReadArtNetInitFile(*path, m_record, error) || m_record.mode == ARTNET_MODE_NOT_CONFIGURED) {
        EndDialog(ui::IDOK);
        return true;
    }
    // The lookup is checked, so a template without this control simply shows no text.
    if (wxWindow* text = Control(IDC_CURRENT_TEXT))
        text->SetLabel(wxString::FromUTF8(CurrentConfigText(m_record)));
    return true;
}

bool CManualConfigDialog::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_NODEWARD_MANUAL);
}

// Swaps the placeholder for an HTML pane of the same position and size, read before the
// placeholder is replaced. Without a help page the pane stays blank; OnInitDialog ignores the
// result, so missing help does not stop the dialog.
bool CManualConfigDialog::OpenHelpPane()
{
    wxWindow* place = Control(IDC_MANUAL_HELP);
    if (!place)
        return false;
    auto* pane = new wxHtmlWindow(this, wxID_ANY, place->GetPosition(), place->GetSize(), wxHW_SCROLLBAR_AUTO);
    const std::string page = HelpPagePath();
    if (!page.empty())
        pane->LoadFile(wxFileName(wxString::FromUTF8(page)));
    return ReplaceControl(IDC_MANUAL_HELP, pane);
}

bool CManualConfigDialog::OnInitDialog()
{
    if (!CConfiguratorDialog::OnInitDialog())
        return false;
    OpenHelpPane();
    const ui::DialogTemplate* entry = Resources().FindTemplate(IDD_NODEWARD_IPADDR4);
    m_node = new tooldialogs::CIPAddr4Ctrl();
    m_local = new tooldialogs::CIPAddr4Ctrl();
    // Both address fields use the same template. The order matters: entry is tested before it is
    // dereferenced, and the local field is not attempted once the node field has failed.
    if (!entry || !m_node->CreateOverPlaceholder(this, IDC_MANUAL_NODE_PLACE, *entry) ||
        !m_local->CreateOverPlaceholder(this, IDC_MANUAL_LOCAL_PLACE, *entry)) {
        tooldialogs::ShowZorqMessage(this, SYSTEM_ERROR_TEXT, tooldialogs::ZORQ_ERROR);
        return false;
    }
    // ChangeValue sets the text without sending a text-changed event, unlike SetValue.
    if (auto* subNet = Control<wxTextCtrl>(IDC_MANUAL_SUBNET))
        subNet->ChangeValue("0");
    if (auto* universe = Control<wxTextCtrl>(IDC_MANUAL_UNIVERSE))
        universe->ChangeValue("0");
    if (auto* dhcp = Control<wxCheckBox>(IDC_MANUAL_DHCP))
        dhcp->SetValue(false);
    // The button is enabled only when the editor is found at this moment; OnCommand looks it up
    // again before starting it.
    if (wxWindow* setup = Control(IDC_MANUAL_LOCAL_SETUP))
        setup->Enable(!ConnectionEditorPath().empty());
    m_node->FocusFirstField();
    return true;
}

void CManualConfigDialog::OnOK()
{
    ManualEntry entry;
    auto* dhcp = Control<wxCheckBox>(IDC_MANUAL_DHCP);
    entry.dhcp = dhcp && dhcp->GetValue();
    // Both address controls are used without a null check, so OnInitDialog must have completed
    // first.
    entry.localEmpty = m_local->IsEmpty();
    entry.nodeEmpty = m_node->IsEmpty();
    entry.local = m_local->Address();
    entry.node = m_node->Address();
    if (auto* subNet = Control<wxTextCtrl>(IDC_MANUAL_SUBNET))
        entry.subNetText = subNet->GetValue().ToStdString();
    if (auto* universe = Control<wxTextCtrl>(IDC_MANUAL_UNIVERSE))
        entry.universeText = universe->GetValue().ToStdString();
    // A failed check also clears a result from an earlier try. The dialog then stays open with the
    // user's input for correction.
    m_result = CheckManualEntry(entry);
    if (!m_result) {
        tooldialogs::ShowZorqMessage(this, PARAMETER_ERROR_TEXT, tooldialogs::ZORQ_ERROR);
        return;
    }
    EndDialog(ui::IDOK);
}

void CManualConfigDialog::OnCommand(int id, int code)
{
    if (id == IDC_MANUAL_LOCAL_SETUP && code == ui::BN_CLICKED) {
        const std::string editor = ConnectionEditorPath();
        if (!editor.empty())
            platform::StartDetached({editor}, true);
        return;
    }
    CConfiguratorDialog::OnCommand(id, code);
}

std::string ConnectionEditorPath()
{
    return FindProgram("nm-connection-editor");
}

}  // namespace nodeward
