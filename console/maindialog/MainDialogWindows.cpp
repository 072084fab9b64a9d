// The main dialog's window management group: the quit, the frame's minimise and restore, the
// panels in front, the refreshes, the controls enabled with a show, and the tear-down.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/devices/MoverApproachClock.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/audio/StartupSounds.h"
#include "screenpack/FacepackIds.h"

#include <wx/window.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

constexpr uint64_t WINDOWS_SUB_CODES[] = {
    CONSOLE_CMD_QUIT,
    CONSOLE_CMD_MINIMIZE_STATE,
    CONSOLE_CMD_REFRESH_LEVEL_EDITOR,
    CONSOLE_CMD_DEVICE_CUES_KEY,
    CONSOLE_CMD_SHOW_CHANNEL_EDITOR,
};
constexpr int WINDOWS_BUTTONS[] = {IDC_MAIN_QUIT};

}  // namespace

const HandlerGroup& CMainDialog::WindowsGroup()
{
    static const HandlerGroup group{"Window management", WINDOWS_SUB_CODES, WINDOWS_BUTTONS,
                                    &CMainDialog::OnWindowsCommand, &CMainDialog::OnWindowsButton};
    return group;
}

void CMainDialog::OnWindowsButton(int id)
{
    if (id == IDC_MAIN_QUIT)
        OnQuit();
}

void CMainDialog::OnWindowsCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case CONSOLE_CMD_QUIT:
        OnQuit();
        break;
    case CONSOLE_CMD_MINIMIZE_STATE:
        OnMinimizeState(lParam);
        break;
    case CONSOLE_CMD_REFRESH_LEVEL_EDITOR:
        // The grid and its header show the effect editor's mode and channels too.
        ShowModes();
        if (wxWindow* grid = Slot(SLOT_CHANNEL_GRID))
            grid->Refresh();
        NotifyLevelEditor();
        break;
    case CONSOLE_CMD_DEVICE_CUES_KEY:
        if (SlotHandle(SLOT_DEVICE_CUES) != ui::kNoWindow)
            ui::PostUiMessage(SlotHandle(SLOT_DEVICE_CUES), WM_CONSOLE_COMMAND, CONSOLE_CMD_DEVICE_CUES_KEY, lParam);
        break;
    case CONSOLE_CMD_SHOW_CHANNEL_EDITOR:
        ShowChannelEditor(lParam);
        break;
    default:
        break;
    }
}

void CMainDialog::OnMinimizeState(int64_t lParam)
{
    if (lParam == 1) {
        m_minimised = 0;
        if (m_pDeviceCuesDialog->Minimised())
            m_minimised |= 0x1;
        if (m_pIndependentsDialog->Minimised())
            m_minimised |= 0x2;
    } else if (lParam == 0) {
        if (m_minimised & 0x1)
            m_pDeviceCuesDialog->Minimise();
        if (m_minimised & 0x2)
            m_pIndependentsDialog->Minimise();
        for (MainSlot slot : {SLOT_LEVEL_EDITOR, SLOT_DEVICE_EDITOR, SLOT_SUB_VIEW})
            ui::PostUiMessage(SlotHandle(slot), WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0);
        ui::PostUiMessage(m_popupModules[POPUP_EFFECT_EDITOR]->Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE,
                          0);
    }
}

void CMainDialog::ShowChannelEditor(int64_t lParam)
{
    if (static_cast<uint32_t>(lParam) != 0xFFFFFFFFu) {
        const uint8_t target = m_context.live->editTarget.load();
        if (target == 17 || target == 18)
            return;
    }
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    if (levelEditor == nullptr || levelEditor->IsShown())
        return;
    if (wxWindow* deviceEditor = Slot(SLOT_DEVICE_EDITOR))
        deviceEditor->Hide();
    levelEditor->Show();
    levelEditor->Refresh();
}

void CMainDialog::NotifyLevelEditor()
{
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    const ui::WindowHandle target = levelEditor != nullptr && levelEditor->IsShown() ? SlotHandle(SLOT_LEVEL_EDITOR)
                                                                                     : SlotHandle(SLOT_DEVICE_EDITOR);
    ui::SendUiMessage(target, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_EDITOR, 0);
}

void CMainDialog::OnQuit()
{
    // Asked inside an automatic save's waits, the quit waits for the save's end: its shutdown
    // pumps and closes the desktop under the save otherwise.
    if (m_autoSaving) {
        m_quitAfterAutoSave = true;
        return;
    }
    if (m_buttonDepth > 0) {
        m_quitAfterButton = true;
        return;
    }
    // Refused or cancelled: the visible editor shows the console as it stays.
    if (Quit(1) != 1) {
        PostConsoleCommand(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
        if (MainDialogTestMode())
            std::fprintf(stderr, "quit:refused:%d\n", static_cast<int>(CONSOLE_CMD_REFRESH_LEVEL_EDITOR));
        return;
    }
    ConsoleEnd().ConsoleErrorCode.store(0);
    if (DesktopFrame != nullptr)
        ui::PostUiMessage(ui::HandleOf(DesktopFrame), WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
}

// ---------------------------------------------------------------------------------------------
// Controls

void CMainDialog::DisableControls()
{
    SetControlsEnabled(false);
}

void CMainDialog::EnableControls()
{
    SetControlsEnabled(true);
}

// Both ways in one order: the views, the editor in front (told by a post), the show's buttons,
// then the playback controls; the flag drops before the playback controls go and rises after
// they come back.
void CMainDialog::SetControlsEnabled(bool enable)
{
    for (MainSlot slot : {SLOT_CHANNEL_HEADER, SLOT_CHANNEL_GRID, SLOT_CUE_HEADER, SLOT_CUE_LIST, SLOT_SUB_VIEW,
                          SLOT_SUB_HEADER, SLOT_STATUS_LINE})
        if (wxWindow* window = Slot(slot))
            window->Enable(enable);
    m_pSubPages->EnableStrips(enable);
    const MainSlot editor =
        Slot(SLOT_LEVEL_EDITOR) && Slot(SLOT_LEVEL_EDITOR)->IsShown() ? SLOT_LEVEL_EDITOR : SLOT_DEVICE_EDITOR;
    ui::PostUiMessage(SlotHandle(editor), WM_CONSOLE_COMMAND,
                      enable ? CONSOLE_CMD_ENABLE_EDITOR : CONSOLE_CMD_DISABLE_EDITOR, 0);
    for (int id : {IDC_MAIN_SAVE, IDC_MAIN_MORE, IDC_MAIN_PATCH, IDC_MAIN_EDITOR, IDC_MAIN_SETUP})
        if (wxWindow* control = Control(id))
            control->Enable(enable);
    if (!enable)
        m_controlsEnabled = 0;
    for (int id :
         {IDC_MAIN_GO,          IDC_MAIN_HOLD,     IDC_MAIN_BACK,        IDC_MAIN_SEQ_MINUS, IDC_MAIN_SEQ_PLUS,
          IDC_MAIN_GOTO,        IDC_MAIN_NEXT,     IDC_MAIN_SEQ_RESTART, IDC_MAIN_CROSSFADE, IDC_MAIN_RECORD,
          IDC_MAIN_LOAD,        IDC_MAIN_DEVICES,  IDC_MAIN_PALETTES,    IDC_MAIN_NEW,       IDC_MAIN_LIST,
          IDC_MAIN_GROUPS,      IDC_MAIN_CLEAR,    IDC_MAIN_PARK,        IDC_MAIN_OUTPUTS,   IDC_MAIN_PAGE_PREVIOUS,
          IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT})
        if (wxWindow* control = Control(id))
            control->Enable(enable);
    if (enable)
        m_controlsEnabled = 1;
}

// ---------------------------------------------------------------------------------------------
// Destruction

void CMainDialog::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    SetChannelGrid(nullptr);
    m_channelViews.Forget();
    m_cueListViews.Forget();
    m_context.ConsoleKeysEnabled.store(false);
    StopClocksAndThreads();
    // Nothing calls into the strips from the tick or the transport past this.
    m_pSubPages->DetachStrips();
    // No recording points into the show, and the clock's hook into the recorder, past this.
    if (m_core.clock != nullptr)
        m_pVSRecDialog->Disconnect();
    // The threads have stopped: the show the dialog made leaves the transport and goes now, while
    // its tables are there (a quit releases them before a deferred destruction of the dialog).
    if (m_ownShow != nullptr && m_context.transport != nullptr)
        DropShowObject();
    DestroyPopups({POPUP_CUE_SHEET, POPUP_TAP_TEMPO, POPUP_RECORDER, POPUP_MACRO, POPUP_GRAND_MASTER,
                   POPUP_EFFECT_EDITOR, POPUP_CHRONO, POPUP_GROUP});
    for (MainSlot slot : {SLOT_LOGO, SLOT_SUB_VIEW, SLOT_SUB_HEADER, SLOT_STATUS_LINE, SLOT_CUE_LIST, SLOT_CUE_HEADER,
                          SLOT_CHANNEL_GRID, SLOT_CHANNEL_HEADER, SLOT_DEVICE_EDITOR, SLOT_LEVEL_EDITOR})
        m_slotModules[slot]->ForgetWindow();  // children: they go with the page
    m_subView = ui::kNoWindow;
    if (m_context.TheMainDialog == this)
        m_context.TheMainDialog = nullptr;
    // The quit sound, once everything of the dialog has gone (a dialog that never opened has none).
    if (m_self != ui::kNoWindow)
        m_context.PlaySound(StartupSound::Quit);
}

// The clock first, so that no tick runs while the other threads end; the core forgets the
// dialog's windows.
void CMainDialog::StopClocksAndThreads()
{
    if (m_core.clock != nullptr)
        m_context.clock->audioControl.store(0);
    m_context.DeviceCuesWindowReady.store(0);
    if (m_threadsStarted && m_context.workers != nullptr)
        m_context.workers->Stop();
    if (m_threadsStarted && m_context.approachClock != nullptr)
        m_context.approachClock->Stop();
    m_threadsStarted = false;
    if (m_context.workers != nullptr)
        DisconnectMacroRunner();
    m_context.DisconnectEffectTestRun();
    if (m_core.transport != nullptr) {
        m_context.transport->SetWindows(nullptr, nullptr);
        m_context.clock->SetMainDialog(nullptr);
        m_context.workers->SetStatusLine(nullptr);
        m_context.workers->SetStatusWord(nullptr);
        m_context.workers->SetStatusClockClient(nullptr);
        m_context.transport->Views().statusFlashes.word.store(nullptr);
        if (m_context.store->notifyWindow.load() == AsConsoleWindow(m_self))
            m_context.store->notifyWindow.store(nullptr);
    }
}

void CMainDialog::DestroyPopups(std::initializer_list<MainPopup> order)
{
    for (MainPopup popup : order)
        m_popupModules[popup]->DestroyWindow();
}

void CMainDialog::SaveSystemFilesAtQuit()
{
    SaveDeviceLibraryAtQuit();
    m_pDeviceCues->DestroyWindow();
    m_context.DeviceCuesWindowReady.store(0);
    DestroyPopups({POPUP_CUE_SHEET, POPUP_TAP_TEMPO, POPUP_GROUP, POPUP_CHRONO, POPUP_EFFECT_EDITOR, POPUP_MACRO,
                   POPUP_GRAND_MASTER});
    m_pIndependents->DestroyWindow();
    // The recording's target cleared between ticks before its recorder goes.
    if (m_core.clock != nullptr)
        m_pVSRecDialog->Disconnect();
    DestroyPopups({POPUP_RECORDER});
}

// The library written first (its own error box on a failure), so that its copy is the new file;
// then the system files copied and the library emptied.
void CMainDialog::SaveDeviceLibraryAtQuit()
{
    DeviceTemplateLibrary& library = m_context.DeviceTemplateLibrary;
    if (library.templates != nullptr)
        SaveDeviceTemplateLibrary(library);
    if (!BackupSystemFiles(CurrentSystemFileFolders()))
        ErrorBox(SYSTEM_FILES_BACKUP_ERROR);
    if (library.templates != nullptr) {
        library.templateCount = 0;
        library.path.clear();
        std::memset(library.libraryVersionText, 0, sizeof library.libraryVersionText);
        library.lastWriteTime = {};
    }
}
