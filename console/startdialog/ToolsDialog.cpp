#include "console/startdialog/ToolsDialog.h"

#include <wx/listbox.h>

#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/keys/ConsoleKeys.h"
#include "console/startdialog/StartOptionsDialog.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const std::array<ToolEntry, 9> TOOL_ENTRIES = {{
    {"GoTo Web", EXIT_ACTION_WEB_PAGE, "Aller sur le Web."},
    {"Windows Update", EXIT_ACTION_TOOLS_PAGE1, "Activer / Désactiver les mises à jour Windows Update."},
    {"Power Configurator", EXIT_ACTION_TOOLS_PAGE2,
     "Installe et active la configuration de l'alimentation pour Brevantor:\n    - Désactivation des "
     "ScreenSavers.\n    - Désactivation des Mises en veilles."},
    {"Virtual WiFi", EXIT_ACTION_TOOLS_PAGE3,
     "Installation d'un routeur (point d'accès) virtuel WiFi, pour utiliser le réseau ou la télécommande avec "
     "un PC/Notebook et sans routeur.\nUn PC/Notebook (récent) avec carte WiFi est requis."},
    {"Brevantor Update", EXIT_ACTION_TOOLS_PAGE4,
     "Vérifie si une nouvelle version de Brevantor est disponible.\nTéléchargement et installation de la "
     "nouvelle version."},
    {"Plugprobe", EXIT_ACTION_USB_DMX_TOOL,
     "Test de détection d'interface USB-DMX.\nUn fichier de rapport d'erreur (UDMXREP.txt) peut être généré sur "
     "votre bureau.\nEnvoyez ce fichier par e-mail au support technique de Kelmarin."},
    {"Cuequill", EXIT_ACTION_CUE_EDITOR,
     "Editeur de fichiers ASCII LIGHT CUES  (*.ASC).\nPermet de lire, modifier, enregistrer des fichiers de "
     "conduite-lumière au format ASC."},
    {"Sound Parameters", EXIT_ACTION_TOOLS_PAGE5, "Ouvre les paramètres-système Son."},
    {"Tonepeg", EXIT_ACTION_MIDI_NOTE_CHART, "Aide pour la configuration des dispositifs Midi."},
}};

const int CToolsDialog::TEMPLATE_ENTRY = IDD_TOOLS_ENTRY;

bool CToolsDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    if (!CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]))
        return false;
    SetQuickHelpPage(this, START_HELP_PAGE);
    // The keys stay off once the launcher is gone, whoever destroys it.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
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
        for (const ToolEntry& entry : TOOL_ENTRIES)
            list->Append(wxString::FromUTF8(entry.name));
        list->SetSelection(0);
    }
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
    ExitAction = TOOL_ENTRIES[static_cast<std::size_t>(selected)].exitAction;
    EndDialog(517);
}
