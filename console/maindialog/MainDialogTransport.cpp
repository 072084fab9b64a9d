// The main dialog's transport group: GO, Hold, Back and the sequence buttons, the transport keys,
// and the commands that drive the sequence, the grand master, the macros and the autorun.
#include "console/maindialog/MainDialog.h"
#include "console/masters/MacroStart.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/PlaybackClock.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/OwnerDrawButtons.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowMessages.h"

#include <wx/window.h>

#include <cstdio>

using namespace facepack;

namespace {

constexpr uint64_t TRANSPORT_SUB_CODES[] = {
    CONSOLE_CMD_MANUAL_XF_OFF, CONSOLE_CMD_GRAND_MASTER,    CONSOLE_CMD_KEY,           CONSOLE_CMD_RUN_MACRO,
    CONSOLE_CMD_CUE_EDITED,    CONSOLE_CMD_AUTORUN_APPLY,   CONSOLE_CMD_AUTORUN_START, CONSOLE_CMD_AUTORUN_STOP,
    CONSOLE_CMD_RUN_TRANSPORT, CONSOLE_CMD_REFRESH_DISPLAY,
};
constexpr int TRANSPORT_BUTTONS[] = {IDC_MAIN_GO,       IDC_MAIN_HOLD,      IDC_MAIN_BACK,
                                     IDC_MAIN_SEQ_PLUS, IDC_MAIN_SEQ_MINUS, IDC_MAIN_SEQ_RESTART};

}  // namespace

const HandlerGroup& CMainDialog::TransportGroup()
{
    static const HandlerGroup group{"Transport", TRANSPORT_SUB_CODES, TRANSPORT_BUTTONS,
                                    &CMainDialog::OnTransportCommand, &CMainDialog::OnTransportButton};
    return group;
}

void CMainDialog::OnTransportButton(int id)
{
    CueTransport& transport = *m_context.transport;
    switch (id) {
    case IDC_MAIN_GO:
        OnGo();
        return;
    case IDC_MAIN_HOLD:
        OnPause();
        return;
    case IDC_MAIN_BACK:
        OnBack();
        return;
    case IDC_MAIN_SEQ_PLUS:
        transport.OnSequenceForward();
        break;
    case IDC_MAIN_SEQ_MINUS:
        transport.OnSequenceBack();
        break;
    case IDC_MAIN_SEQ_RESTART:
        transport.OnSequenceRestart();
        break;
    default:
        return;
    }
    ShowTransport();
}

void CMainDialog::OnTransportCommand(uint64_t subCode, int64_t lParam)
{
    CueTransport& transport = *m_context.transport;
    switch (subCode) {
    case CONSOLE_CMD_MANUAL_XF_OFF:
        transport.ResetManualCrossfade();
        break;
    case CONSOLE_CMD_GRAND_MASTER:
        transport.ApplyGrandMasterCommand(static_cast<int32_t>(lParam));
        // The state cell is drawn only when asked: without this a blackout or a freeze stayed
        // unseen in the header until something else repainted it.
        m_grid->DrawModeCell();
        break;
    case CONSOLE_CMD_KEY:
        OnConsoleKey(lParam);
        break;
    case CONSOLE_CMD_RUN_MACRO:
        // The poster's record (the editor's working copy) is copied here, before it can go.
        if (const auto* macro = reinterpret_cast<const MacroRecord*>(static_cast<intptr_t>(lParam)))
            ExecuteMacroNow(*macro);
        break;
    case CONSOLE_CMD_CUE_EDITED:
        if (lParam == 1) {
            transport.ReloadCuePair();
            // The rows are drawn again from the edited records: at rest no tick redraws them.
            m_cueListViews.Refresh(REFRESH_AFTER_TICK);
            ShowTransport();
        }
        break;
    case CONSOLE_CMD_AUTORUN_APPLY: {
        ShowObject* show = transport.Show();
        // The status clock sets the word's started bit atomically: read it so.
        SetAutorunIcon(
            show != nullptr && (__atomic_load_n(&show->setup.autorunWord, __ATOMIC_ACQUIRE) & AUTORUN_ENABLED) ? 1 : 0);
        break;
    }
    case CONSOLE_CMD_AUTORUN_START:
        SetAutorunIcon(2);
        OnGo();
        break;
    case CONSOLE_CMD_AUTORUN_STOP:
        SetAutorunIcon(1);
        transport.OnSequenceRestart();
        ShowTransport();
        break;
    case CONSOLE_CMD_RUN_TRANSPORT:
        transport.DrainCommands();
        ShowTransport();
        break;
    case CONSOLE_CMD_REFRESH_DISPLAY:
        m_context.DisplayRefreshReason.store(m_context.workers->TakeDisplayRefresh());
        {
            // The tick writes the levels the grid's cells read: its picture is taken between two.
            TransportAccess access(m_context.transport->Guard());
            m_channelViews.Refresh(m_context.DisplayRefreshReason.load());
            m_cueListViews.Refresh(m_context.DisplayRefreshReason.load());
        }
        for (const std::unique_ptr<ViewModule>& module : m_modules)
            module->OnDisplayRefresh();
        ShowTransport();
        break;
    default:
        break;
    }
}

// The cue list header's autorun icon (0 none, 1 armed, 2 running), the header redrawn.
void CMainDialog::SetAutorunIcon(int icon)
{
    m_autorunIcon.store(icon);
    if (wxWindow* header = Slot(SLOT_CUE_HEADER))
        header->Refresh();
}

void CMainDialog::ShowTransport()
{
    if (m_core.transport == nullptr)
        return;
    ShowObject* show = m_context.transport->Show();
    const std::array<int32_t, 3> now = {
        m_context.live->transportState.load(),
        show ? show->currentCue.load() : -1,
        show ? show->nextCue.load() : -1,
    };
    ShowCurrentCueText(show, now[1]);
    if (now == m_shownTransport)
        return;
    m_shownTransport = now;
    if (MainDialogTestMode()) {
        std::fprintf(stderr, "transport:%d:%d:%d\n", now[0], now[1], now[2]);
        std::fflush(stderr);
    }
}

// Whatever moved the sequence (GO, Back, a fade's end in the tick, a restart), the header's stage
// cue text follows the cue now current.
void CMainDialog::ShowCurrentCueText(const ShowObject* show, int32_t current)
{
    if (current == m_shownCueText)
        return;
    m_shownCueText = current;
    const CueRecord* cues = show != nullptr ? show->cues.load() : nullptr;
    const bool valid = cues != nullptr && current >= 0 && current < show->cueCount.load();
    m_grid->ShowCueText(valid ? &cues[current].number : nullptr, EDIT_TARGET_BLIND);
}

// The header's cue texts emptied (a show opened or closed); the next transport shows the current
// cue again.
void CMainDialog::ClearCueTexts()
{
    m_grid->ClearCueText();
    m_shownCueText = -2;
}

void CMainDialog::OnGo()
{
    m_context.transport->OnGo();
    ShowTransport();
}

void CMainDialog::OnPause()
{
    m_context.transport->OnPause();
    ShowTransport();
}

void CMainDialog::OnBack()
{
    m_context.transport->OnBack();
    ShowTransport();
}

void CMainDialog::PressKeyButton(int id, bool press, void (CMainDialog::*command)())
{
    CXOwnerDrawButton* button = Button(id);
    if (press) {
        if (button != nullptr)
            button->SetShownPressed(true);
        return;
    }
    (this->*command)();
    const ui::WindowHandle handle = ui::HandleOf(button);
    wxWindow* again = handle == ui::kNoWindow ? nullptr : ui::WindowFromHandle(handle);
    if (auto* still = dynamic_cast<CXOwnerDrawButton*>(again))
        still->SetShownPressed(false);
}
