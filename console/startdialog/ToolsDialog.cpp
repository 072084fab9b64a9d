/*
 * Lists the entries of TOOL_ENTRIES, shows the description of the selected one and turns the
 * user's choice into an exit action. OnInitDialog fills the list, and OnCommand then routes
 * selection changes to ShowDescription and double clicks or the execute button to Choose. The list
 * row is the only link to the table, so both methods check it before indexing. The result reaches
 * the caller through the shared DesktopValues and the dialog's end code.
 */
#include "console/startdialog/ToolsDialog.h"

#include <wx/listbox.h>

#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/keys/ConsoleKeys.h"
#include "console/startdialog/StartOptionsDialog.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CToolsDialog::TEMPLATE_ENTRY = IDD_TOOLS_ENTRY;

bool CToolsDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    if (!CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]))
        return false;
    SetQuickHelpPage(this, START_HELP_PAGE, &m_desktop);
    // The keys stay off once the launcher is gone, whoever destroys it.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events of child windows also travel up to this handler, so only the dialog's own
        // event counts. Skip lets other handlers see the event as well.
        if (event.GetEventObject() == this)
            DisableConsoleKeys();
        event.Skip();
    });
    return true;
}

CToolsDialog::~CToolsDialog() = default;

bool CToolsDialog::OnInitDialog()
{
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    DisableConsoleKeys();
    if (auto* list = Control<wxListBox>(IDC_TOOLS_LIST)) {
        // Rows are appended in table order and must stay so, because the row number is used as the
        // table index.
        for (const ToolEntry& entry : TOOL_ENTRIES)
            list->Append(wxString::FromUTF8(entry.name));
        list->SetSelection(0);
    }
    // Selecting a row from code sends no event, so the first description is set by hand.
    ShowDescription();
    return true;
}

void CToolsDialog::OnCommand(int id, int code)
{
    if (id == IDC_TOOLS_LIST && code == ui::LBN_SELCHANGE)
        ShowDescription();
    else if ((id == IDC_TOOLS_LIST && code == ui::LBN_DBLCLK) || (id == IDC_TOOLS_EXECUTE && code == ui::BN_CLICKED))
        Choose();
    else
        ui::TemplateDialog::OnCommand(id, code);
}

void CToolsDialog::ShowDescription()
{
    auto* list = Control<wxListBox>(IDC_TOOLS_LIST);
    wxWindow* description = Control(IDC_TOOLS_DESCRIPTION);
    if (!list || !description)
        return;
    const int selected = list->GetSelection();
    // No selection is -1 and fails the first test, which also makes the cast to size_t below
    // sound.
    if (selected < 0 || selected >= static_cast<int>(TOOL_ENTRIES.size()))
        return;
    description->SetLabel(wxString::FromUTF8(TOOL_ENTRIES[static_cast<std::size_t>(selected)].description));
}

void CToolsDialog::Choose()
{
    auto* list = Control<wxListBox>(IDC_TOOLS_LIST);
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    if (selected < 0 || selected >= static_cast<int>(TOOL_ENTRIES.size()))
        return;
    // The action is stored before the dialog ends, so it is already in place when the caller sees
    // the end code.
    m_desktop.ExitAction = TOOL_ENTRIES[static_cast<std::size_t>(selected)].exitAction;
    EndDialog(517);
}
