/*
 * Creation only builds the window; the work begins when OnInitDialog posts a message that comes
 * back through OnMessage to Restart. Restart runs the whole sequence in that one handler, pumping
 * events during its pauses, and then ends the dialog. The caller reads the result once RunModal
 * has returned.
 */
#include "console/startup/DmxEngRestartDialog.h"

#include <wx/utils.h>

#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

using namespace facepack;

const int CDmxEngRestartDialog::TEMPLATE_ENTRY = IDD_DMX_RESTART_ENTRY;

bool CDmxEngRestartDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    return CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]);
}

bool CDmxEngRestartDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    if (wxWindow* device = Control(IDC_DMX_RESTART_DEVICE))
        device->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(
            DmxDeviceName(TheEngineInterface().CurrentInterfaceType, TheEngineInterface().CurrentDmxDetect))));
    // Posted rather than called, so that initialisation returns before the long sequence starts.
    ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, ENGINE_RESTART_CMD_RUN, 0);
    return true;
}

void CDmxEngRestartDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == ENGINE_RESTART_CMD_RUN) {
        // Restart's waits pump messages, so a second run command could arrive midway; the flag is
        // never cleared, giving one restart per dialog object.
        if (!m_running)
            Restart();
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CDmxEngRestartDialog::OnCommand(int id, int code)
{
    // Enter, Esc and the close box wait for the restart: it ends the dialog itself.
    if (id == ui::IDOK || id == ui::IDCANCEL)
        return;
    CConsoleDialog::OnCommand(id, code);
}

void CDmxEngRestartDialog::Restart()
{
    m_running = true;
    const ui::WindowHandle self = Handle();
    // The wait cursor only: holding the pointer would take the clicks of other windows on GTK.
    wxBeginBusyCursor();
    platform::WaitPumping(CLOSE_PAUSE_MS);
    SendEngineCommand(ENGINE_CMD_CLOSE);
    // The kill is the fallback for an engine that did not stop with answer 1 and still runs.
    if (StopEngine() != 1 && EngineRunning())
        KillEngine();
    platform::WaitPumping(START_PAUSE_MS);
    m_result.ran = true;
    // A failed step does not skip the later ones; each answer is kept separately, and ran stays
    // true even if none succeeds.
    m_result.engineStarted = StartEngine(m_screen.screenSizeClass) == 1;
    m_result.deviceOpened = OpenEngineDevice() == 1;
    m_result.outputStarted = SendEngineCommand(ENGINE_CMD_START) == 1;
    platform::WaitPumping(END_PAUSE_MS);
    wxEndBusyCursor();
    // Events handled during the waits may have destroyed the window, hence the lookup by handle
    // first.
    if (ui::WindowFromHandle(self))
        EndDialog(ui::IDCANCEL);
}

EngineRestartResult RunDmxEngRestartDialog(wxWindow* parent, const StartupScreen& screen)
{
    CDmxEngRestartDialog dialog(screen);
    if (!dialog.Create(parent))
        return {};
    dialog.RunModal();
    return dialog.Result();
}
