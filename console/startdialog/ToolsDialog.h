/*
 * Declares the launcher dialog together with the table that drives it. A row of TOOL_ENTRIES
 * supplies the list text, the description and the exit action, so the dialog code holds no case
 * for a particular tool. The dialog starts nothing itself: it leaves the chosen action in the
 * DesktopValues it was given.
 */
#pragma once
// The tools launcher: nine tools and documents, each with its description. Choosing one ("Execute"
// or a double click) sets ExitAction to what the application's exit starts and ends with 517.
#include <array>
#include <cstdint>

#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"
#include "ui/TemplateDialog.h"

struct ToolEntry {
    const char* name;         // the list's text
    // Independent of the row number: "Sound Parameters" is row 7 but carries
    // EXIT_ACTION_TOOLS_PAGE5.
    int32_t exitAction;       // ExitAction once chosen
    const char* description;  // UTF-8
};
// The size is fixed at 9. A tenth entry does not compile until the size is raised, while a removed
// one would leave a last entry with null texts unless the size is lowered too.
inline constexpr std::array<ToolEntry, 9> TOOL_ENTRIES = {{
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

class CToolsDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // The screen data is copied, but the desktop values are kept by reference and must outlive the
    // dialog.
    CToolsDialog(const StartupScreen& screen, DesktopValues& desktop) : m_screen(screen), m_desktop(desktop) {}
    bool Create(wxWindow* parent);
    ~CToolsDialog() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void ShowDescription();
    // Does nothing without a valid selection, so the dialog then stays open and ExitAction keeps
    // its value.
    void Choose();

    StartupScreen m_screen;
    DesktopValues& m_desktop;
};
