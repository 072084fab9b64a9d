/*
 * Asks the operator to sort out the interface and, on OK, holds the dialog open for a short while
 * before the detection runs again. The result given to the constructor picks the message. OnOK
 * counts the wait down in small pumped pauses, so events go on arriving and the window may vanish
 * in the middle.
 */
#include "console/startup/DmxDevRescanDialog.h"

#include <wx/stattext.h>
#include <wx/utils.h>

#include "console/screen/DialogLook.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/startup/DmxDevSetupDialog.h"
#include "engines/common/contract/DetectResult.h"
#include "platform/PumpedWait.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"

using namespace facepack;

const int CDmxDevRescanDialog::TEMPLATE_ENTRY = IDD_DMX_SCAN_ENTRY;

bool CDmxDevRescanDialog::OnInitDialog()
{
    // Only the several-interfaces result has its own text; an unsupported interface gets the
    // general error text too.
    const char* text =
        m_detectResult == DETECT_RESULT_SEVERAL
            ? "Plusieurs interfaces DMX détectées.\nNe branchez qu'une seule interface sur le port USB ou "
              "sur le port Ethernet,\nPuis cliquez sur  [Rescan DMX]  pour réessayer, ou  [Cancel]  pour "
              "quitter."
            : "Erreur de détection d'interface DMX.\nDébranchez puis Rebranchez l'interface sur le port "
              "USB ou sur le port Ethernet,\nPuis cliquez sur  [Rescan DMX]  pour réessayer, ou  [Cancel]  "
              "pour quitter.";
    if (wxWindow* line = Control(IDC_DMX_SCAN_LINE1))
        line->SetLabel(wxString::FromUTF8(text));
    BindQuickHelpKey(this, DMX_SETUP_HELP_PAGE);
    return ui::TemplateDialog::OnInitDialog();
}

bool CDmxDevRescanDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CDmxDevRescanDialog::OnOK()
{
    if (m_waiting)  // Enter during the wait
        return;
    // Never cleared, as the wait ends either with the dialog closed or with its window gone.
    m_waiting = true;
    wxBeginBusyCursor();
    for (int id : {ui::IDOK, ui::IDCANCEL})
        if (wxWindow* button = Control(id))
            button->Hide();
    wxString text = "Please Wait";
    // Taken before the first pause, so that each later check can ask whether the window still
    // exists without touching the object.
    const ui::WindowHandle self = Handle();
    if (wxWindow* line = Control(IDC_DMX_SCAN_LINE2))
        line->SetLabel(text);
    for (int i = 0; i < DOT_COUNT; ++i) {
        platform::WaitPumping(DOT_PAUSE_MS);
        // Leaves the loop instead of returning, because the busy cursor belongs to the whole
        // program and must still be ended below.
        if (!ui::WindowFromHandle(self))
            break;
        text += "    .";
        if (wxWindow* line = Control(IDC_DMX_SCAN_LINE2)) {
            line->SetLabel(text);
            // Paints the new dot at once instead of at some later paint event.
            line->Update();
        }
    }
    wxEndBusyCursor();
    if (ui::WindowFromHandle(self))
        EndDialog(ui::IDOK);
}
