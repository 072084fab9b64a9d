// The main dialog's show files group: the show menu behind "Shows ...", the show change around
// every new or opened show, and its building blocks (close, create, open). Saving is in
// MainDialogSave.cpp.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/DevicePlayback.h"
#include "console/core/PlaybackClock.h"
#include "console/core/UiWait.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/devices/MoverRuntime.h"
#include "console/maindialog/MainDialogParts.h"
#include "platform/TestMode.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowName.h"
#include "console/records/ShowObject.h"
#include "console/setup/MidiEngineLink.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/dialogs/LastBackDialog.h"
#include "console/showfile/dialogs/NewShowDialog.h"
#include "console/showfile/dialogs/OpenShowDialog.h"
#include "console/showfile/dialogs/PrintShowDialog.h"
#include "console/showfile/dialogs/ShowFileBox.h"
#include "console/showfile/dialogs/ShowManagerDialog.h"
#include "console/showfile/dialogs/SnmDialog.h"
#include "ui/WindowMessages.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/RuntimeFolder.h"
#include "platform/TextCodec.h"
#include "platform/UserFolders.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using namespace facepack;

namespace {

constexpr uint64_t SHOW_FILES_SUB_CODES[] = {CONSOLE_CMD_AUTOSAVE};
constexpr int SHOW_FILES_BUTTONS[] = {IDC_MAIN_SAVE, IDC_MAIN_MORE, IDC_MAIN_SHOWS};

ShowNamePrompts g_prompts;

constexpr char PRODUCT_TITLE[] = "Brevantor";

// The audio-control bits that need an audio meter.
constexpr int32_t AUDIO_METER_BITS = 0x4 | 0x8 | 0x40 | 0x10000 | 0x20000;

}  // namespace

void SetShowNamePrompts(const ShowNamePrompts& prompts)
{
    g_prompts = prompts;
}

const ShowNamePrompts& ShowPrompts()
{
    return g_prompts;
}

// A name from the test's prompt when it put one, else from the show dialog.
bool AskShowName(const std::function<bool(std::string&)>& prompt, std::string& name,
                 const std::function<bool()>& dialog)
{
    return prompt ? prompt(name) : dialog();
}

// A show dialog run over the main dialog; on OK its name is taken.
template <class Dialog>
bool RunNameDialog(Dialog& box, wxWindow* parent, std::string& name, const std::string& (Dialog::*answer)() const)
{
    if (box.DoModal(parent) != ui::IDOK)
        return false;
    name = (box.*answer)();
    return true;
}

bool CMainDialog::AskSaveAsName(std::string& name)
{
    return AskShowName(ShowPrompts().saveAsName, name, [&] {
        CSnmDialog box(m_core.screen, CurrentFolders(), SNM_MODE_SAVE_AS, name);
        return RunNameDialog(box, this, name, &CSnmDialog::EnteredName);
    });
}

const HandlerGroup& CMainDialog::ShowFilesGroup()
{
    static const HandlerGroup group{"Show files", SHOW_FILES_SUB_CODES, SHOW_FILES_BUTTONS,
                                    &CMainDialog::OnShowFilesCommand, &CMainDialog::OnShowFilesButton};
    return group;
}

void CMainDialog::OnShowFilesCommand(uint64_t subCode, int64_t lParam)
{
    if (subCode == CONSOLE_CMD_AUTOSAVE)
        SaveShowByRequest(static_cast<int64_t>(subCode), lParam);
}

void CMainDialog::OnShowFilesButton(int id)
{
    if (id == IDC_MAIN_SHOWS)
        OnShowsButton();
    else if (id == IDC_MAIN_SAVE)
        OnSaveShow();
    else if (id == IDC_MAIN_MORE)
        OnSaveAsButton();
}

bool CMainDialog::WindowsPaths() const
{
    const uint32_t options = DesktopFrame != nullptr ? DesktopFrame->Desktop().StartOptions : 0;
    return (options & START_OPTION_WINDOWS_PATHS) != 0;
}

SetupFoldersNVX& CMainDialog::CurrentFolders() const
{
    SetupFolderTrees& trees = ConsoleSetupFolders();
    return trees.CurrentSetupFolders != nullptr ? *trees.CurrentSetupFolders : trees.SetupFoldersMain;
}

// The popup menu of the show files, its entries greyed by what stands now.
std::vector<ShowMenuEntry> CMainDialog::ShowsMenuEntries() const
{
    const bool show = m_context.Show() != nullptr;
    const bool mainPaths = show && !WindowsPaths();
    return {
        {IDM_SHOW_NEW, "New ...", true},
        {IDM_SHOW_OPEN, "Open ...", true},
        {0, nullptr, false},
        {IDM_SHOW_OPEN_PREVIOUS, "Open Previous Session ...", true},
        {IDM_SHOW_OPEN_PARTIAL, "Open Partial ...", false},
        {0, nullptr, false},
        {IDM_SHOW_IMPORT_ASCII, "Import from ASCII ...", true},
        {IDM_SHOW_EXPORT_ASCII, "Export to ASCII ...", ControlsEnabled() && show},
        {0, nullptr, false},
        {IDM_SHOW_PRINT_PDF, "Print to PDF ...", show},
        {0, nullptr, false},
        {IDM_SHOW_BACKUP, "Backup current Show ...", mainPaths},
        {IDM_SHOW_RESTORE, "Restore current Show ...", mainPaths},
        {0, nullptr, false},
        {IDM_SHOW_MANAGER, "Shows Manager ...", mainPaths},
    };
}

// A popup menu of entries right-aligned at the right end of the bottom edge of the button; the
// command chosen (0: none, or a grey entry).
int ChooseFromPopup(wxWindow* host, wxWindow* button, const std::vector<ShowMenuEntry>& entries)
{
    if (ShowPrompts().chooseFromMenu)
        return ShowPrompts().chooseFromMenu(entries);
    if (host == nullptr || button == nullptr)
        return 0;
    // The toolkit takes menu ids below 0x7FFF only: the entries go in under their place in the
    // list, and the place chosen gives back the console's command.
    constexpr int FIRST_ITEM_ID = 1;
    wxMenu menu;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ShowMenuEntry& entry = entries[i];
        if (entry.command == 0) {
            menu.AppendSeparator();
            continue;
        }
        const int id = FIRST_ITEM_ID + static_cast<int>(i);
        menu.Append(id, wxString::FromUTF8(entry.text));
        menu.Enable(id, entry.enabled);
    }
    if (MainDialogTestMode()) {
        std::string line = "popup-menu";
        for (const ShowMenuEntry& entry : entries)
            if (entry.command != 0)
                line += std::string("|") + entry.text;
        platform::WriteTestLine(line);
    }
    const wxRect place = button->GetRect();
    const int chosen =
        ui::PopupMenuCommandRightAligned(host, menu, wxPoint(place.GetRight(), place.GetBottom())) - FIRST_ITEM_ID;
    if (chosen < 0 || chosen >= static_cast<int>(entries.size()))
        return 0;
    const ShowMenuEntry& entry = entries[static_cast<size_t>(chosen)];
    return entry.enabled ? entry.command : 0;
}

void CMainDialog::OnShowsButton()
{
    RunShowsCommand(ChooseFromPopup(this, Control(IDC_MAIN_SHOWS), ShowsMenuEntries()));
}

void CMainDialog::RunShowsCommand(int command)
{
    switch (command) {
    case IDM_SHOW_NEW:
        NewShow();
        break;
    case IDM_SHOW_OPEN:
        OnOpenShow();
        break;
    case IDM_SHOW_OPEN_PREVIOUS:
        OnOpenPreviousSession();
        break;
    case IDM_SHOW_PRINT_PDF:
        PrintShowToPdf();
        break;
    case IDM_SHOW_MANAGER:
        OnShowsManager();
        break;
    case IDM_SHOW_IMPORT_ASCII:
    case IDM_SHOW_EXPORT_ASCII:
    case IDM_SHOW_BACKUP:
    case IDM_SHOW_RESTORE:
        // The commands of windows still to come: their slot reports them.
        std::fprintf(stderr, "slot:menu:%d\n", command);
        break;
    default:
        return;
    }
    // Whatever the entry did, the visible level editor shows the show as it now stands.
    NotifyLevelEditor();
}

// "Print to PDF ...": the listings of the current show, into the folder the program settings keep.
// The writer's document goes with the dialog.
void CMainDialog::PrintShowToPdf()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_context.programSetup == nullptr)
        return;
    PrintShowSite site;
    site.show = show;
    site.folders = &CurrentFolders();
    site.setup = m_context.programSetup;
    if (ShowPrompts().chooseFolder)
        site.chooseFolder = ShowPrompts().chooseFolder;
    CPrintShowDialog(m_core.screen, site).DoModal(this);
    PdfWriterCalls writer;
    PanelkitPdfWriter(writer);
    if (writer.destroyNewDoc)
        writer.destroyNewDoc();
    if (writer.release)
        writer.release();
}

// The show change's first steps: the tick held, the page header emptied, the show closed.
void CMainDialog::BeginShowChange()
{
    m_context.BeginShowChange();
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        m_context.SetStatusBits(STATUS_DMX_NO_OUTPUT);
    m_context.SubPageChanged.store(1);
    CloseShow();
}

// A create or an open failed: no show, the controls disabled, the tick held until the next show.
void CMainDialog::EndShowChangeFailed(const char* errorText)
{
    CloseShow();
    ErrorBox(errorText);
    DisableControls();
}

void CMainDialog::EndShowChangeDone(ShowEntry entry)
{
    if (entry != ShowEntry::PreviousSession)
        SetShowTitle();
    if (entry == ShowEntry::Open && m_context.store != nullptr && m_context.Show() != nullptr)
        ResetDeviceCuesToStart(*m_context.store, *m_context.Show(), m_context.transport->Views().deviceCueRows);
    FinishShowOpening();
    if (entry == ShowEntry::PreviousSession)
        SetShowTitle();
    if (ShowObject* show = m_context.Show())
        SetAutorunMarkFromShow(*show);
    Refresh();
}

int CMainDialog::CloseShow()
{
    DisarmAutoSave();
    m_context.AudioControlSetting.store(0);
    m_context.AudioMode.store(0);
    ApplyAudioControlMode(0);
    // The effect editor's preview steps no more: the show it previews goes.
    if (m_context.clock != nullptr)
        m_context.clock->effectTestRunOn.store(0);
    WaitPumpingMessages(200);
    DropShowObject();
    if (m_context.DeviceCuesWindowReady.load() != 0) {
        ConsoleStore& store = *m_context.store;
        for (int i = 0; i < MOVER_SLOTS; ++i)
            UnloadMoverSlot(store, i);
        std::memset(store.moverLevels, 0, sizeof store.moverLevels);
        std::memset(store.moverMask, 0, sizeof store.moverMask);
    }
    TellShowClosed();
    m_context.SubPageChanged.store(1);
    if (m_context.midiLink != nullptr)
        m_context.midiLink->CloseMidiPorts();
    SetFrameTitle(PRODUCT_TITLE);
    RearmAutoSave();
    m_context.HeaderClickPending.store(0);
    return 1;
}

// The show leaves the transport (the output stage no longer reads its patch and curves) and, when
// the dialog made it, is emptied and freed. A show the dialog did not make stays its owner's.
void CMainDialog::DropShowObject()
{
    ShowObject* attached = m_context.Show();
    // A strip may play one of the show's sequences: the strips are emptied while the tables are there.
    if (attached != nullptr || m_ownShow != nullptr)
        m_pSubPages->ClearStrips();
    if (attached != nullptr)
        m_context.transport->AttachShow(nullptr);
    m_showLoaded = false;
    if (m_ownShow != nullptr) {
        ClearShowTables(*m_ownShow);
        FreeShowObject(m_ownShow);
        m_ownShow = nullptr;
    }
}

bool CMainDialog::MakeShowObject()
{
    DropShowObject();
    if (m_core.areas == nullptr)
        return false;
    m_ownShow = InitShowObject(new ShowObject());
    return m_ownShow != nullptr;
}

// The live records take the new show's states, then the transport plays it.
void CMainDialog::TakeShowIntoLive(ShowObject& show, bool opened)
{
    LiveOutputState& live = *m_context.live;
    ConsoleStore& store = *m_context.store;
    ResetLiveStateForShow(live);
    ResetStoreForShow(store);
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        live.channelFlags[i].store(show.channelStates[i], std::memory_order_relaxed);
    std::memcpy(live.parkLevels, show.parkLevels, sizeof live.parkLevels);
    // A new show's setting is its default one: a solo never acts by the show left before.
    live.soloOnXout.store(show.setup.soloOnXout);
    if (opened) {
        InstallShowDevices(store, live, show.devices, show.deviceParkLevels, show.devicesState);
    } else {
        std::memcpy(store.deviceParkLevels, show.deviceParkLevels, sizeof store.deviceParkLevels);
        for (int i = 0; i < DEVICE_OUTPUTS; ++i)
            store.devicesState[i].store(show.devicesState[i], std::memory_order_relaxed);
    }
    m_context.transport->AttachShow(&show);
    ClearRemoteCommands();
    if (m_context.midiLink != nullptr) {
        m_context.midiLink->LoadMidiPortListsFromShow(show.setup);
        m_context.midiLink->OpenMidiPorts(show.setup.midiMode);
    }
}

// The show's audio-control word becomes the console's; without an audio meter the bits that
// need one are off.
void CMainDialog::TakeAudioSetting(const ShowObject& show, bool clearMeterBits)
{
    int32_t setting = show.setup.audioSettings;
    if (clearMeterBits && m_core.audioMeterFlags == 0)
        setting &= ~AUDIO_METER_BITS;
    m_context.AudioControlSetting.store(setting);
    m_context.AudioMode.store((setting >> 8) & 0xFF);
    ApplyAudioControlMode(0);
}

void CMainDialog::SetAutorunMarkFromShow(const ShowObject& show)
{
    SetAutorunIcon((__atomic_load_n(&show.setup.autorunWord, __ATOMIC_ACQUIRE) & AUTORUN_ENABLED) != 0 ? 1 : 0);
}

namespace {

// The show's channel selection and its data-changed notices go to the status line.
ConsoleWindow StatusLineWindow(const CMainDialog& dialog)
{
    wxWindow* line = dialog.Slot(SLOT_STATUS_LINE);
    return line != nullptr ? AsConsoleWindow(ui::HandleOf(line)) : nullptr;
}

}  // namespace

int CMainDialog::CreateNewShow(const std::string& name)
{
    if (!MakeShowObject())
        return 0;
    ShowObject& show = *m_ownShow;
    DisarmAutoSave();
    bool ok = false;
    {
        FileWaitCursor cursor;
        m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
        m_context.SetStatusBits(STATUS_SHOW_LOADING);
        ok = CreateEmptyShow(show, *m_core.areas, StatusLineWindow(*this), m_core.versionText.c_str()) == 1 &&
             PatchOneToOne(show) == 1 && WriteNewShowFile(show, CurrentFolders(), name) == 1;
        WaitPumpingMessages(300);
        m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
    }
    if (!ok) {
        DropShowObject();
        RearmAutoSave();
        return 0;
    }
    TakeShowIntoLive(show, false);
    TakeAudioSetting(show, false);
    SetAutorunMarkFromShow(show);
    show.modified.store(0);
    PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, 0);
    RearmAutoSave();
    m_context.HeaderClickPending.store(0);
    return 1;
}

// A GoTo word of an unknown type or of no time takes the default word, written at once.
bool CMainDialog::RepairGoToWord(ShowObject& show, const SetupFoldersNVX& folders)
{
    if (show.setup.gotoType <= 2 && show.setup.gotoTime != 0)
        return true;
    const SetupShow defaults = DefaultSetupShow();
    show.setup.gotoType = defaults.gotoType;
    show.setup.reserved589 = defaults.reserved589;
    show.setup.gotoTime = defaults.gotoTime;
    return WriteShowFile(show, folders) == 1;
}

namespace {

enum class OpenSource { ShowsFolder, LastBackupFolder };

// A new folder of its own inside the program's private temporary folder (empty on a failure).
std::filesystem::path PrivateUpgradeFolder()
{
    const std::string& root = platform::PrivateTempFolder();
    if (root.empty())
        return {};
    std::string pattern = (std::filesystem::path(root) / "upgrade-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

bool SyncFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The show file an open reads, for the version check; empty when the name cannot make a path.
std::string ShowFileToCheck(const std::string& name, const SetupFoldersNVX& folders, OpenSource source)
{
    std::string checked = name;
    if (!IsValidShowName(checked) || checked != name)
        return std::string();
    const char* folder = source == OpenSource::ShowsFolder ? folders.showsFolder : folders.lastBackupFolder;
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, FieldView(folder, SETUP_PATH_SIZE), name, SHOW_FILE_EXTENSION))
        return std::string();
    return std::string(FieldView(path, sizeof path));
}

// Converts the show at withoutExtension (UTF-8) in a folder of its own inside the private
// temporary folder, then renames the converted file over chosen: all or nothing.
bool UpgradeInPrivateFolder(const std::filesystem::path& chosen, const std::string& withoutExtension)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path work = PrivateUpgradeFolder();
    if (work.empty())
        return false;
    // The converter keeps its working files in the auto-save folder of the set it is given: one of
    // the work folder's own, so that nothing of a conversion reaches the console's folders.
    SetupFoldersNVX folders{};
    const std::string workText = platform::Utf8ToCp1252(work.string());
    const std::string autoSaveText = platform::Utf8ToCp1252((work / "AutoSave").string());
    if (autoSaveText.size() >= SETUP_PATH_SIZE || !fs::create_directory(work / "AutoSave", failed)) {
        fs::remove_all(work, failed);
        return false;
    }
    std::memcpy(folders.showsFolder, workText.data(), workText.size());
    std::memcpy(folders.autoSaveFolder, autoSaveText.data(), autoSaveText.size());
    const std::string source = platform::Utf8ToCp1252(withoutExtension);
    const fs::path converted = work / chosen.filename();
    const fs::path staged = chosen.parent_path() / ("." + chosen.filename().string() + ".upgrade");
    bool ok =
        ShowliftImportAndFullUpgradeOneShow(&folders, source.c_str()) == 1 && fs::is_regular_file(converted, failed);
    // The copy goes next to the chosen file first, so that the rename over it cannot cross file
    // systems and either happens whole or not at all.
    ok = ok && fs::copy_file(converted, staged, fs::copy_options::overwrite_existing, failed) && SyncFile(staged);
    if (ok) {
        fs::rename(staged, chosen, failed);
        ok = !failed;
    }
    fs::remove(staged, failed);
    fs::remove_all(work, failed);
    return ok;
}

}  // namespace

int CMainDialog::OpenShow(const std::string& name)
{
    return OpenShowFromFolder(name, CurrentFolders(), false);
}

int CMainDialog::OpenShowFromFolder(const std::string& name, SetupFoldersNVX& folders)
{
    return OpenShowFromFolder(name, folders, true);
}

int CMainDialog::OpenShowFromFolder(const std::string& name, SetupFoldersNVX& folders, bool lastBackup)
{
    if (!MakeShowObject())
        return 0;
    ShowObject& show = *m_ownShow;
    const std::string checked =
        ShowFileToCheck(name, folders, lastBackup ? OpenSource::LastBackupFolder : OpenSource::ShowsFolder);
    if (checked.empty() || ShowliftVerifyShowVersion(checked.c_str()) != 1) {
        DropShowObject();
        ErrorBox(SHOW_VERSION_ERROR);
        return 0;
    }
    DisarmAutoSave();
    bool ok = false;
    {
        FileWaitCursor cursor;
        m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
        m_context.SetStatusBits(STATUS_SHOW_LOADING);
        ok = CreateEmptyShow(show, *m_core.areas, StatusLineWindow(*this), m_core.versionText.c_str()) == 1 &&
             PatchOneToOne(show) == 1 &&
             (lastBackup ? ReadShowFileFromFolder(show, name, folders) : ReadShowFile(show, folders, name)) == 1 &&
             RepairGoToWord(show, folders);
        WaitPumpingMessages(300);
        m_context.ClearStatusBits(STATUS_SHOW_FILE_ITEMS);
    }
    if (!ok) {
        DropShowObject();
        RearmAutoSave();
        return 0;
    }
    TakeShowIntoLive(show, true);
    TakeAudioSetting(show, true);
    SetAutorunMarkFromShow(show);
    m_remoteIndex = -1;
    ClearNetCommandBuffer(m_netCommand);
    show.modified.store(0);
    PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, 0);
    RearmAutoSave();
    m_context.HeaderClickPending.store(0);
    return 1;
}

// The editor windows over the console must be closed before the show changes.
bool CMainDialog::RefusedWhileEditorsOpen()
{
    if (!IsAnyEditorOpen(this))
        return false;
    m_context.WarnBox(EDITORS_OPEN_WARNING);
    return true;
}

// The show change of "New ..." and "Open ...": the current show left (a failed save stops here),
// the folder a Windows file box chose taken, then the new show made or opened.
void CMainDialog::ChangeShowTo(const std::string& name, const SetupFoldersNVX* windowsFolders, ShowEntry entry)
{
    if (!LeaveShow(false))
        return;
    if (windowsFolders != nullptr)
        UseWindowsFolders(*windowsFolders);
    BeginShowChange();
    const bool made = entry == ShowEntry::New ? CreateNewShow(name) == 1 : OpenShow(name) == 1;
    if (!made) {
        EndShowChangeFailed(entry == ShowEntry::New ? SHOW_CREATE_ERROR : SHOW_OPEN_ERROR);
        return;
    }
    EndShowChangeDone(entry);
}

void CMainDialog::NewShow()
{
    if (RefusedWhileEditorsOpen())
        return;
    std::string name;
    // The folder a Windows save box chose takes over only once the current show is left, so that
    // its save goes where the show came from.
    SetupFoldersNVX chosen = ConsoleSetupFolders().SetupFoldersAlt;
    const bool windowsPaths = WindowsPaths();
    if (windowsPaths) {
        std::string path;
        if (!AskWindowsShowFile(true, path) || !SetShowFilePath(path, chosen, name))
            return;
    } else if (!AskShowName(ShowPrompts().newShowName, name, [&] {
                   CNewShowDialog box(m_core.screen, CurrentFolders());
                   return RunNameDialog(box, this, name, &CNewShowDialog::EnteredName);
               })) {
        return;
    }
    ChangeShowTo(name, windowsPaths ? &chosen : nullptr, ShowEntry::New);
}

// The shows manager works on the files only: the show in memory stays as it is.
void CMainDialog::OnShowsManager()
{
    const ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    ShowManagerSite site;
    site.show = show;
    site.folders = &CurrentFolders();
    site.programSetup = m_context.programSetup;
    site.boxOwner = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : this;
    site.libs = ConsoleShowManagerLibraries();
    CShowManagerDialog dialog(m_core.screen, site);
    dialog.DoModal(this);
}

void CMainDialog::OnOpenShow()
{
    if (RefusedWhileEditorsOpen())
        return;
    std::string name;
    SetupFoldersNVX chosen = ConsoleSetupFolders().SetupFoldersAlt;
    const bool windowsPaths = WindowsPaths();
    if (windowsPaths) {
        if (!BrowseAndUpgradeShowFile(name, chosen))
            return;
    } else if (!AskShowName(ShowPrompts().openShowName, name, [&] {
                   COpenShowDialog box(m_core.screen, CurrentFolders());
                   return RunNameDialog(box, this, name, &COpenShowDialog::ChosenName);
               })) {
        return;
    }
    ChangeShowTo(name, windowsPaths ? &chosen : nullptr, ShowEntry::Open);
}

void CMainDialog::OnOpenPreviousSession()
{
    SetupFoldersNVX copy = ConsoleSetupFolders().SetupFoldersMain;
    const bool chosen = ShowPrompts().previousSession ? ShowPrompts().previousSession()
                                                      : CLastBackDialog(m_core.screen, copy).DoModal(this) == ui::IDOK;
    if (!chosen)
        return;
    LastBackupInfo info{};
    if (!LeaveShow(true))
        return;
    BeginShowChange();
    if (ReadLastBackupInfo(copy, info) != 1 ||
        OpenShowFromFolder(std::string(FieldView(info.showName, sizeof info.showName)), copy) != 1) {
        EndShowChangeFailed(SHOW_OPEN_ERROR);
        return;
    }
    // The reopened show is the current one, named after the copy; its file in the shows folder
    // exists only once it is saved.
    BuildShowPaths(FieldView(copy.showName, sizeof copy.showName), CurrentFolders());
    EndShowChangeDone(ShowEntry::PreviousSession);
    if (m_context.QuestBox(SAVE_SESSION_QUESTION) == 1 && m_context.Show() != nullptr)
        SaveAsAsked();
}

int CMainDialog::OpenReceivedShow(const std::string& name)
{
    if (m_context.transport != nullptr && m_context.Show() != nullptr)
        m_context.transport->ResetToFirstCue();
    BeginShowChange();
    if (OpenShow(name) != 1) {
        EndShowChangeFailed(SHOW_OPEN_ERROR);
        return 0;
    }
    EndShowChangeDone(ShowEntry::Received);
    return 1;
}

// The Windows open box: the chosen show is checked, converted in a folder of its own inside the
// private temporary folder and put back over the chosen file in one rename; a failed step leaves
// the chosen file as it was. The shows folder of the console is never written.
bool CMainDialog::BrowseAndUpgradeShowFile(std::string& name, SetupFoldersNVX& chosenFolders)
{
    namespace fs = std::filesystem;
    std::string path;
    if (!AskWindowsShowFile(false, path))
        return false;
    const fs::path chosen(path);
    std::string chosenName = platform::Utf8ToCp1252(chosen.stem().string());
    std::string checkedName = chosenName;
    if (chosen.extension() != SHOW_FILE_EXTENSION || !IsValidShowName(checkedName) || checkedName != chosenName) {
        ErrorBox(SHOW_INVALID_ERROR);
        return false;
    }
    const std::string withoutExtension = (chosen.parent_path() / chosen.stem()).string();
    if (ShowliftVerifyRemoteShowVersion(platform::Utf8ToCp1252(withoutExtension).c_str()) != 1) {
        ErrorBox(SHOW_INVALID_ERROR);
        return false;
    }
    if (!UpgradeInPrivateFolder(chosen, withoutExtension)) {
        ErrorBox(SHOW_UPGRADE_ERROR);
        return false;
    }
    std::string shownName;
    if (!SetShowFilePath(path, chosenFolders, shownName))
        return false;
    name = shownName;
    return true;
}

// The folder the Windows file boxes start in: the remembered one (the shows folder of their folder
// set, which the program settings keep) while it is a folder, else the user's Documents folder.
std::string CMainDialog::WindowsBoxFolder() const
{
    const SetupFoldersNVX& windowsFolders = ConsoleSetupFolders().SetupFoldersAlt;
    const std::string remembered =
        platform::Cp1252ToUtf8(std::string(FieldView(windowsFolders.showsFolder, SETUP_PATH_SIZE)));
    std::error_code failed;
    if (!remembered.empty() && std::filesystem::is_directory(remembered, failed))
        return remembered;
    return platform::UserDocumentsFolder();
}

// A show file chosen in a Windows box (save: "Create New Show", else "Open Show"); a UTF-8 path.
bool CMainDialog::AskWindowsShowFile(bool save, std::string& path)
{
    const std::string start = WindowsBoxFolder();
    const auto& prompt = save ? ShowPrompts().saveFileBox : ShowPrompts().openFileBox;
    if (prompt)
        return prompt(start, path);
    ChosenShowFile chosen;
    if (!RunShowFileBox(this, save ? ShowFileBoxKind::Save : ShowFileBoxKind::Open,
                        save ? "Create New Show" : "Open Show", start, chosen))
        return false;
    path = platform::Cp1252ToUtf8(chosen.path);
    return true;
}

// The folder set of the Windows file boxes, with the folder chosen, becomes the one in force; the
// chosen folder is the one the next box starts in.
void CMainDialog::UseWindowsFolders(const SetupFoldersNVX& chosen)
{
    SetupFolderTrees& trees = ConsoleSetupFolders();
    trees.SetupFoldersAlt = chosen;
    trees.CurrentSetupFolders = &trees.SetupFoldersAlt;
}

void CMainDialog::SetFrameTitle(const std::string& text)
{
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(GetParent()))
        frame->SetTitle(wxString::FromUTF8(platform::Cp1252ToUtf8(text)));
    if (MainDialogTestMode()) {
        std::fprintf(stderr, "title:%s\n", platform::Cp1252ToUtf8(text).c_str());
        std::fflush(stderr);
    }
}

void CMainDialog::SetShowTitle()
{
    SetFrameTitle(std::string(PRODUCT_TITLE) + "    -    " + GetShowTitleText(CurrentFolders()));
}
