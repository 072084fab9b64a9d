// The main dialog's saves: SAVE, the save-as menu (the next version, a copy under a new name),
// auto-save, the previous-session copy, leaving a show and the storing of the strips into the
// current page. Every save writes a new file and renames it over the old one (the show file
// operations): a failed save leaves the previous file whole and the show marked modified.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/UiWait.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "screenpack/FacepackIds.h"

#include <wx/utils.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

const ShowNamePrompts& ShowPrompts();
int ChooseFromPopup(wxWindow* host, wxWindow* button, const std::vector<ShowMenuEntry>& entries);

namespace {

bool PromptSaveShow(const ConsoleContext& context)
{
    return context.programSetup != nullptr && context.programSetup->promptSaveShow != 0;
}

bool QuitSaveShow(const ConsoleContext& context)
{
    return context.programSetup != nullptr && context.programSetup->quitSaveShow != 0;
}

// The text of a version's or copy's name from its last "[" on.
std::string VersionSuffix(const SetupFoldersNVX& folders)
{
    const std::string name(FieldView(folders.showName, sizeof folders.showName));
    const std::size_t bracket = name.rfind('[');
    return bracket == std::string::npos ? name : name.substr(bracket);
}

}  // namespace

// A write of the show between its status mark and the wait after it, the live records copied in
// first, under the wait cursor.
// A write of the show to its own file that takes its modified mark: the mark is cleared before the
// write, so that a change made while the write and the waits after it run (they pump messages)
// marks the show again and is not taken as saved; a failed write puts the mark back.
static int WriteTakingMark(ShowObject& show, const std::function<int()>& write)
{
    const int32_t before = show.modified.exchange(0);
    const int written = write();
    if (written != 1 && before != 0)
        show.modified.store(1);
    return written;
}

// What a save tells the status panel once its waits are over: saved, or changed again when a change
// came after the write (the panel marks SAVE and, armed, asks for the auto-save: the change's own
// notice came while the save ran, with the auto-save disarmed).
static int64_t SavedOrChanged(const ShowObject& show)
{
    return show.modified.load() != 0 ? DATA_CHANGED_MODIFIED : DATA_CHANGED_SAVED;
}

int CMainDialog::WriteShowMarked(ShowObject& show, uint64_t mark, const std::function<int()>& write)
{
    FileWaitCursor cursor;
    m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
    m_context.SetStatusBits(mark);
    CopyLiveRecordsToShow(show);
    const int written = write();
    WaitPumpingMessages(400);
    m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
    return written;
}

// The live records the show keeps go back into it before every write.
void CMainDialog::CopyLiveRecordsToShow(ShowObject& show)
{
    const LiveOutputState& live = *m_context.live;
    const ConsoleStore& store = *m_context.store;
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        show.channelStates[i] = live.channelFlags[i].load(std::memory_order_relaxed);
    std::memcpy(show.parkLevels, live.parkLevels, sizeof show.parkLevels);
    std::memcpy(show.deviceParkLevels, store.deviceParkLevels, sizeof show.deviceParkLevels);
    for (int i = 0; i < DEVICE_OUTPUTS; ++i)
        show.devicesState[i] = store.devicesState[i].load(std::memory_order_relaxed);
    // The level presets come from the level editor once it exists; a slot never answers zeros
    // into the show, so until then the word stays as it was read.
    CopyViewsToShow(show);
}

// Only the operator's changes count: strips changed by cue actions alone are not stored.
void CMainDialog::StorePageIfMarked()
{
    if ((m_context.SubPageChanged.load() & SUBPAGE_EDITED) != 0)
        StoreSubMasterPage();
}

// The question before a save (modified or not); on yes the page and the show are saved. False
// when the save was asked for and failed.
bool CMainDialog::AskAndSave()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return true;
    const int yes = show->modified.load() != 0 ? m_context.QuestWarnBox(SAVE_MODIFIED_QUESTION)
                                               : m_context.QuestBox(SAVE_CURRENT_QUESTION);
    if (yes != 1)
        return true;
    StorePageIfMarked();
    return SaveShow() == 1;
}

// The save of SAVE and of the previous session taken as the current show: asked first with
// "Prompt : Save Show" on, auto-save disarmed meanwhile.
void CMainDialog::SaveAsAsked()
{
    DisarmAutoSave();
    if (PromptSaveShow(m_context)) {
        AskAndSave();
    } else {
        StorePageIfMarked();
        SaveShow();
    }
    RearmAutoSave();
}

// Before a new, opened or imported show. False when a save or the previous-session write failed:
// the show change stops there and the show stays open, marked modified.
bool CMainDialog::LeaveShow(bool previousSession)
{
    if (m_context.Show() == nullptr)
        return true;
    DisarmAutoSave();
    bool ok = true;
    if (!QuitSaveShow(m_context)) {
        StorePageIfMarked();
        if (!previousSession)
            ok = SaveLastBackup() == 1;
    } else if (PromptSaveShow(m_context)) {
        ok = AskAndSave();
    } else {
        StorePageIfMarked();
        ok = SaveShow() == 1;
    }
    RearmAutoSave();
    return ok;
}

void CMainDialog::OnSaveShow()
{
    m_context.LevelNotificationsOff.store(1);
    if (m_context.Show() != nullptr)
        SaveAsAsked();
    NotifyLevelEditor();
    m_context.LevelNotificationsOff.store(0);
}

int CMainDialog::SaveShow()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return 0;
    const int written = WriteShowMarked(*show, STATUS_SHOW_SAVING, [&] {
        return WriteTakingMark(*show, [&] { return WriteShowFile(*show, CurrentFolders()); });
    });
    if (written != 1) {
        ErrorBox(SHOW_SAVE_ERROR);
        return 0;
    }
    SetShowTitle();
    PostConsoleMessage(show->notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, SavedOrChanged(*show));
    return 1;
}

int CMainDialog::SaveLastBackup()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return 1;
    DisarmAutoSave();
    StorePageIfMarked();
    const int written =
        WriteShowMarked(*show, STATUS_SESSION_SAVING, [&] { return WriteLastBackup(*show, CurrentFolders()); });
    if (written != 1)
        ErrorBox(SESSION_SAVE_ERROR);
    RearmAutoSave();
    return written == 1 ? 1 : 0;
}

void CMainDialog::OnSaveAsButton()
{
    const std::vector<ShowMenuEntry> entries = {{IDM_SAVE_AS_VERSION, "Save As Version", true},
                                                {IDM_SAVE_AS, "Save As ...", true}};
    RunSaveAsCommand(ChooseFromPopup(this, Control(IDC_MAIN_MORE), entries));
}

void CMainDialog::RunSaveAsCommand(int command)
{
    if (command == IDM_SAVE_AS_VERSION) {
        if (m_context.Show() != nullptr) {
            DisarmAutoSave();
            StorePageIfMarked();
            SaveShowAsVersionCommand();
            RearmAutoSave();
        }
        NotifyLevelEditor();
    } else if (command == IDM_SAVE_AS) {
        if (m_context.Show() != nullptr) {
            DisarmAutoSave();
            RunSaveRequest(64);
            RearmAutoSave();
        }
        NotifyLevelEditor();
    }
}

void CMainDialog::RunSaveRequest(int request)
{
    if (request != 64)
        return;
    StorePageIfMarked();
    SaveShowCopyCommand();
}

// The version or the copy written (write), then the question whether the console goes on with
// it; on yes its folders become the current ones and the show takes the new file's identity.
static void FinishSaveAs(CMainDialog& dialog, ConsoleContext& context, ShowObject& show, SetupFoldersNVX& copy,
                         int written, const std::string& question, SetupFoldersNVX& current,
                         void (CMainDialog::*setTitle)())
{
    if (written != 1) {
        context.ErrorBox(SHOW_COPY_ERROR);
        return;
    }
    if (context.QuestInfoBox(question.c_str()) == 1) {
        current = copy;
        if (ReadSysIdentOnly(show, current) != 1) {
            context.ErrorBox(SHOW_RELOAD_ERROR);
            return;
        }
        (dialog.*setTitle)();
    }
    show.modified.store(0);
    PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, 0);
}

void CMainDialog::SaveShowAsVersionCommand()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    SetupFoldersNVX copy = CurrentFolders();
    const int written = WriteShowMarked(*show, STATUS_SHOW_SAVING, [&] { return SaveShowAsVersion(*show, copy); });
    char question[400];
    std::snprintf(question, sizeof question,
                  "Spectacle courant enregistr\xe9 comme version  %s.\nCharger cette version ?",
                  VersionSuffix(copy).c_str());
    FinishSaveAs(*this, m_context, *show, copy, written, question, CurrentFolders(), &CMainDialog::SetShowTitle);
}

void CMainDialog::SaveShowCopyCommand()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    std::string name(FieldView(CurrentFolders().showName, SETUP_PATH_SIZE));
    if (!AskSaveAsName(name))
        return;
    SetupFoldersNVX copy = CurrentFolders();
    const int written = WriteShowMarked(*show, STATUS_SHOW_SAVING, [&] { return SaveShowCopy(*show, copy, name); });
    FinishSaveAs(*this, m_context, *show, copy, written,
                 "Spectacle courant enregistr\xe9 sous un nouveau nom.\nCharger ce spectacle ?", CurrentFolders(),
                 &CMainDialog::SetShowTitle);
}

// Auto-save after a change: silent on a failure (the show stays marked modified and the next
// change tries again). A request that comes while one runs, or disarmed, does nothing.
void CMainDialog::SaveShowByRequest(int64_t request, int64_t)
{
    if (request != 16 || m_context.AutoSaveArmed.load() == 0 || m_autoSaving)
        return;
    ShowObject* show = m_context.Show();
    if (show == nullptr || show->modified.load() == 0)
        return;
    m_autoSaving = true;
    DisarmAutoSave();
    if ((m_context.SubPageChanged.load() & SUBPAGE_EDITED) != 0) {
        AddSubMasterPageFromStrips();
        SaveStripsToPage();
    }
    m_context.SetStatusBits(STATUS_AUTOSAVING);
    // The waits pump messages: a quit met there closes the dialog, or destroys it with the desktop
    // frame, and the show goes with it. Nothing of the dialog is touched after such a wait.
    const ui::WindowHandle self = m_self;
    const auto gone = [&] { return ui::WindowFromHandle(self) == nullptr || m_destroyed || m_context.Show() != show; };
    WaitPumpingMessages(100);
    if (gone())
        return;
    CopyLiveRecordsToShow(*show);
    const int written = WriteTakingMark(*show, [&] { return WriteShowFile(*show, CurrentFolders()); });
    WaitPumpingMessages(100);
    if (gone())
        return;
    m_context.ClearStatusBits(STATUS_AUTOSAVING);
    if (written == 1) {
        SetShowTitle();
        PostConsoleMessage(show->notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                           SavedOrChanged(*show));
    }
    RearmAutoSave();
    m_autoSaving = false;
    if (m_quitAfterAutoSave) {
        m_quitAfterAutoSave = false;
        OnQuit();
    }
}
