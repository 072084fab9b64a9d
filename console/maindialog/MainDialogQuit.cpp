// The quit: the quit dialog, then the steps that make the console ready to end (the saves, the
// remote control, the network and the MIDI ports closed, the tick held, the strips emptied and the
// show closed). The desktop frame's shutdown comes after, from the caller.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/UiWait.h"
#include "console/desktop/DesktopFrame.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/prompts/PanelkitLink.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/screen/QuitDialog.h"
#include "console/setup/MidiEngineLink.h"
#include "console/setup/NetworkSetup.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/views/submasters/SubMastersModule.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int QUIT_MASK_ALPHA = 160;

// The exit action when no desktop frame holds one (a dialog run without its frame).
int32_t g_exitActionWithoutFrame = 800;

int32_t& ExitActionOfDesktop()
{
    return DesktopFrame != nullptr ? DesktopFrame->Desktop().ExitAction : g_exitActionWithoutFrame;
}

// The quit dialog over a dimmed frame; IDOK or IDCANCEL.
int AskQuit(wxWindow* owner, const ui::ResourceSource* pack)
{
    const bool masked =
        DesktopFrame != nullptr &&
        PanelkitCreateMaskLayer(static_cast<uint32_t>(ui::HandleOf(DesktopFrame)), QUIT_MASK_ALPHA) != 0;
    const int result = RunQuitDialog(owner, pack, facepack::IDD_QUIT, ExitActionOfDesktop());
    if (masked)
        PanelkitDestroyMaskLayer();
    return result;
}

}  // namespace

int CMainDialog::Quit(int ask)
{
    // A quit under way, or its dialog already open, refuses another (a key, the frame's close).
    if (m_context.QuitPosted.load() != 0 || m_quitAsking)
        return 0;
    if (ask != 0) {
        m_quitAsking = true;
        const int answer = AskQuit(this, m_pack);
        m_quitAsking = false;
        if (answer != ui::IDOK)
            return 0;
    }
    int32_t none = 0;
    if (!m_context.QuitPosted.compare_exchange_strong(none, 1))
        return 0;
    if (MainDialogTestMode())
        std::fprintf(stderr, "quit:agreed:%d\n", ExitActionOfDesktop());
    {
        FileWaitCursor cursor;
        WaitPumpingMessages(200);
        SaveSystemFilesAtQuit();
        // The quit goes on whatever the settings' save answers.
        if (DesktopFrame != nullptr)
            SaveProgramSetup(DesktopFrame->Desktop());
        SaveLastBackup();
        QuitSaveShowStep();
        WaitPumpingMessages(300);
        QuitCloseLinks();
        // From here on the tick only signals the display refresh: the show can go.
        m_context.BeginShowChange();
        if (Slot(SLOT_STATUS_LINE) != nullptr)
            m_context.SetStatusBits(STATUS_DMX_NO_OUTPUT);
        QuitEmptyStrips();
        CloseShow();
        SetFrameTitle("Brevantor");
        WaitPumpingMessages(300);
    }
    return 1;
}

// The show saved at the quit when the program settings ask for it, after the question when they
// ask for that too; the auto-save stays disarmed meanwhile.
void CMainDialog::QuitSaveShowStep()
{
    if (m_context.Show() == nullptr)
        return;
    DisarmAutoSave();
    const ProgramSetup2035* setup = m_context.programSetup;
    if (setup != nullptr && setup->quitSaveShow != 0) {
        if (setup->promptSaveShow != 0) {
            AskAndSave();
        } else {
            StorePageIfMarked();
            SaveShow();
        }
    }
    RearmAutoSave();
}

// The remote-control receiver, the console network (its settings written back) and the MIDI ports
// closed, each whatever the one before answered.
void CMainDialog::QuitCloseLinks()
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    if (calls != nullptr && calls->closeRemoteControl != nullptr && calls->closeRemoteControl() != 0)
        m_context.ClearStatusBits(STATUS_REMOTE_ITEMS);
    if (!m_core.networkFolder.empty()) {
        uint64_t word = m_context.StatusWord.load();
        const uint64_t before = word;
        QuitNetwork(m_context.NetworkSetup, m_core.networkFolder, calls != nullptr ? *calls : NetworkServiceCalls{},
                    &word);
        m_context.ClearStatusBits(before & ~word);
    }
    if (m_context.midiLink != nullptr)
        m_context.midiLink->CloseMidiPorts();
}

// The strips emptied while the show's tables are still there; the page header loses its name and
// shows the page as changed.
void CMainDialog::QuitEmptyStrips()
{
    m_pSubPages->ClearStrips();
    std::memset(m_context.SubPageCaption, 0, sizeof m_context.SubPageCaption);
    m_pSubPages->MarkPage(static_cast<uint8_t>(m_context.SubPageChanged.load()));
    m_pSubPages->MarkPage(1);
}
