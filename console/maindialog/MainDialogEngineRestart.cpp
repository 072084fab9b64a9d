// The main dialog's engine-restart group: the DMX interface's loss and return, and the engine
// restart over the frame.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/desktop/DesktopFrame.h"
#include "console/startup/DmxEngRestartDialog.h"

#include <string>

namespace {

constexpr uint64_t ENGINE_RESTART_SUB_CODES[] = {CONSOLE_CMD_ENGINE_RESTART, CONSOLE_CMD_DMX_INTERFACE_BACK,
                                                 CONSOLE_CMD_DMX_INTERFACE_LOST};

}  // namespace

const HandlerGroup& CMainDialog::EngineRestartGroup()
{
    static const HandlerGroup group{
        "Engine restart", ENGINE_RESTART_SUB_CODES, {}, &CMainDialog::OnEngineRestartCommand, nullptr};
    return group;
}

void CMainDialog::OnEngineRestartCommand(uint64_t subCode, int64_t)
{
    switch (subCode) {
    case CONSOLE_CMD_DMX_INTERFACE_BACK: {
        m_context.SetDmxStatusItem(STATUS_DMX_INIT);
        const std::string question =
            DmxDeviceName(TheEngineInterface().CurrentInterfaceType, TheEngineInterface().CurrentDmxDetect) +
            "\nLa liaison DMX a \xE9t\xE9 interrompue.\nR\xE9tablir la liaison ?";
        // Only an engine that came back is shown working; a failed restart shows the link lost.
        if (m_context.QuestWarnBox(question.c_str()) == 1)
            m_context.SetDmxStatusItem(RunEngineRestartDialog() ? STATUS_DMX_OK : STATUS_DMX_ERROR);
        break;
    }
    case CONSOLE_CMD_ENGINE_RESTART:
        m_context.SetDmxStatusItem(RunEngineRestartDialog() ? STATUS_DMX_OK : STATUS_DMX_ERROR);
        break;
    case CONSOLE_CMD_DMX_INTERFACE_LOST:
        m_context.SetDmxStatusItem(STATUS_DMX_ERROR);
        break;
    default:
        break;
    }
}

bool CMainDialog::RunEngineRestartDialog()
{
    if (m_core.screen.pack == nullptr)
        return false;
    // No output while the engine restarts: the show change holds the tick off, "DMX :  No" shows.
    const bool changeBefore = m_context.ShowChangeInProgress();
    m_context.BeginShowChange();
    m_context.EngineRestartRunning.store(1);
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        m_context.SetStatusBits(STATUS_DMX_NO_OUTPUT);
    wxWindow* frame = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : GetParent();
    const EngineRestartResult result = RunDmxEngRestartDialog(frame, m_core.screen);
    ClearEngineRestartMark();
    // A show change that was under way before (no show yet) goes on, and with it "DMX :  No".
    if (!changeBefore)
        m_context.EndShowChange();
    else if (Slot(SLOT_STATUS_LINE) != nullptr)
        m_context.SetStatusBits(STATUS_DMX_NO_OUTPUT);
    return result.Succeeded();
}

void CMainDialog::ClearEngineRestartMark()
{
    m_context.EngineRestartRunning.store(0);
    m_context.ClearStatusBits(STATUS_DMX_NO_OUTPUT);
}
