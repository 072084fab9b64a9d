#include "console/app/records/StartupRecords.h"

#include "console/core/RegistryRoutines.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "platform/UserFolders.h"

#include <new>

#include <cstdio>
#include <cstring>

ApplicationEnvironmentRecord ApplicationEnvironment{};
char SystemBackupFolder[APP_PATH_SIZE] = {};
int32_t ConsoleScreenSizeClass = 0;
ScreenResourcesRecord ScreenResources{};
ConsoleListFontRecord ConsoleListFontData{};
const ConsoleListFontRecord* ConsoleListFont = nullptr;
int32_t DialogIdTable[DIALOG_ID_TABLE_SIZE] = {};
int32_t BitmapIdTable[BITMAP_ID_TABLE_SIZE] = {};
int32_t IconIdTable[ICON_ID_TABLE_SIZE] = {};
int32_t AudioMeterFlags = 0;

namespace {
constexpr int32_t BN = PRIORITY_CLASS_BELOW_NORMAL;
constexpr int32_t NO = PRIORITY_CLASS_NORMAL;
constexpr int32_t AN = PRIORITY_CLASS_ABOVE_NORMAL;
}  // namespace

// Column 0 the process class, column 1 the user-interface thread.
const int32_t ProcessPriorityTable[PRIORITY_LEVELS][6] = {
    {BN, 0, 0, 0, 0, 0}, {BN, 1, 0, 0, 0, 0}, {NO, -1, 0, 0, 0, 0}, {NO, -1, 0, 0, 0, 0},
    {NO, 0, 0, 0, 0, 0}, {NO, 0, 0, 0, 0, 0}, {NO, 0, 0, 0, 0, 0},  {NO, 1, 0, 0, 0, 0},
    {AN, 0, 0, 0, 0, 0}, {AN, 0, 0, 0, 0, 0}, {AN, 0, 0, 0, 0, 0},  {AN, 1, 0, 0, 0, 0},
};
// Column 0 the process class; columns 1..3 the display, audio and clock threads, the MIDI-out and
// OSC threads, the status and macro threads.
const int32_t WorkerPriorityTable[PRIORITY_LEVELS][6] = {
    {BN, 1, 0, 0, 0, 0}, {BN, 1, 1, 1, 0, 0}, {NO, 0, -1, -1, 0, 0}, {NO, 1, -1, -1, 0, 0},
    {NO, 0, 0, 0, 0, 0}, {NO, 1, 0, 0, 0, 0}, {NO, 2, 0, 0, 0, 0},   {NO, 2, 0, 0, 0, 0},
    {AN, 0, 0, 0, 0, 0}, {AN, 1, 0, 0, 0, 0}, {AN, 2, 0, 0, 0, 0},   {AN, 2, 0, 0, 0, 0},
};

int NiceOfPriorityClass(int32_t priorityClass)
{
    switch (priorityClass) {
    case PRIORITY_CLASS_BELOW_NORMAL:
        return 5;
    case PRIORITY_CLASS_ABOVE_NORMAL:
        return -5;
    default:
        return 0;
    }
}

int NiceOfThreadPriority(int32_t threadPriority)
{
    return -2 * threadPriority;
}

WorkerPriorities WorkerPrioritiesAt(int level)
{
    const int32_t* row = WorkerPriorityTable[level];
    const int base = NiceOfPriorityClass(row[0]);
    return {base + NiceOfThreadPriority(row[1]), base + NiceOfThreadPriority(row[2]),
            base + NiceOfThreadPriority(row[3])};
}

bool ReadRegistryDword(const char* path, const char* valueName, uint32_t& out)
{
    std::string subkey;
    const std::optional<platform::RegHive> hive = SplitRegistryPath(path, subkey);
    if (!hive)
        return false;
    platform::RegValue value;
    if (platform::RegistryStore::ReadValue(*hive, subkey, valueName, value) != platform::RegResult::Ok ||
        value.type != platform::RegType::Dword || value.data.size() != 4)
        return false;
    out = value.AsDword();
    return true;
}

bool UserSetupValueSet()
{
    uint32_t userSetup = 0;
    return ReadRegistryDword(USER_KEY_PATH_APP, "UserSetup", userSetup) && userSetup != 0;
}

bool FillSetupFolders(SetupFoldersNVX& folders, const char* userMainFolder, bool withShows)
{
    std::memset(&folders, 0, sizeof folders);
    struct Entry {
        char* field;
        const char* relative;
    };
    const Entry entries[] = {
        {folders.showsFolder, withShows ? "Shows" : nullptr}, {folders.systemFolder, "System"},
        {folders.autoSaveFolder, "System/AutoSave"},          {folders.genericFolder, "System/Generic"},
        {folders.lastBackupFolder, "System/LastBackup"},      {folders.webRedFolder, "System/WebRed"},
        {folders.applDataFolder, "System/ApplData"},          {folders.setupFolder, "Setup"},
    };
    if (std::snprintf(folders.userMainFolder, SETUP_PATH_SIZE, "%s", userMainFolder) >= int(SETUP_PATH_SIZE))
        return false;
    for (const Entry& e : entries) {
        if (!e.relative)
            continue;
        if (std::snprintf(e.field, SETUP_PATH_SIZE, "%s/%s", userMainFolder, e.relative) >= int(SETUP_PATH_SIZE)) {
            std::memset(&folders, 0, sizeof folders);
            return false;
        }
    }
    return true;
}

namespace {

bool ReadText(const char* path, const char* name, char (&out)[APP_PATH_SIZE])
{
    return ReadRegistryString(path, name, out, sizeof out) == 1;
}

}  // namespace

int ReadApplicationRecords(const ShowliftCalls& showlift, char* versionOut, std::size_t versionSize)
{
    std::memset(&ApplicationEnvironment, 0, sizeof ApplicationEnvironment);
    ApplicationEnvironmentRecord& env = ApplicationEnvironment;
    if (!ReadText(MACHINE_KEY_PATH_APP, "InstallDirectory", env.installFolder) ||
        !ReadText(USER_KEY_PATH_APP, "UserMainFolder", env.userMainFolder) ||
        !ReadText(USER_KEY_PATH_APP, "MainExecutable", env.mainExecutable) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "StartOptions", env.startOptions) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "MainIntrfPos", env.mainWindowPosition) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "PopupSubsPos", env.submasterPopupPosition))
        return 0;
    env.priorityLevel = CONSOLE_PRIORITY_LEVEL;
    if (!FillSetupFolders(SetupFoldersMain, env.userMainFolder, true) ||
        !FillSetupFolders(SetupFoldersAlt, env.userMainFolder, false))
        return 0;
    if (!showlift.initialize || !showlift.versionText || showlift.initialize() == 0)
        return 0;
    std::memset(versionOut, 0, versionSize);
    if (const char* version = showlift.versionText())
        std::snprintf(versionOut, versionSize, "%.*s", static_cast<int>(versionSize - 1), version);
    const std::string documents = platform::UserDocumentsFolder();
    if (documents.empty())
        return 0;
    if (std::snprintf(SystemBackupFolder, sizeof SystemBackupFolder, "%s/%s", documents.c_str(),
                      SYSTEM_BACKUP_FOLDER_NAME) >= int(sizeof SystemBackupFolder)) {
        SystemBackupFolder[0] = '\0';
        return 0;
    }
    return 1;
}

int ChooseScreenSizeClassForHeight(int screenHeight)
{
    uint32_t logPixels = 0;
    uint32_t appliedDpi = 0;
    if (!ReadRegistryDword(DESKTOP_KEY_PATH, "LogPixels", logPixels) ||
        !ReadRegistryDword(WINDOW_METRICS_KEY_PATH, "AppliedDPI", appliedDpi) || logPixels != appliedDpi ||
        logPixels == 0)
        return -1;
    if (logPixels != 120)
        return SCREEN_SIZE_LO;
    if (screenHeight < 768)
        return -1;
    if (screenHeight <= 800)
        return SCREEN_SIZE_LO;
    if (screenHeight <= 900)
        return SCREEN_SIZE_ML;
    if (screenHeight <= 1024)
        return SCREEN_SIZE_MH;
    return SCREEN_SIZE_HI;
}

int ApplyScreenSizeOverride(int automaticClass, uint32_t globalScreenSize)
{
    if (globalScreenSize >= 1 && globalScreenSize <= 4)
        return static_cast<int>(globalScreenSize) - 1;
    return automaticClass;
}

ConsoleStore* GlobalConsoleStore = nullptr;
LiveOutputState* GlobalLiveOutputState = nullptr;

bool AllocateConsoleStore()
{
    if (GlobalConsoleStore) {
        FreeConsoleStore(*GlobalConsoleStore);
        delete GlobalConsoleStore;
        GlobalConsoleStore = nullptr;
    }
    auto* store = new (std::nothrow) ConsoleStore();
    if (!store)
        return false;
    if (InitConsoleStore(*store) == 0) {
        FreeConsoleStore(*store);
        delete store;
        return false;
    }
    GlobalConsoleStore = store;
    return true;
}

bool AllocateLiveOutputState()
{
    if (GlobalLiveOutputState) {
        FreeLiveOutputState(*GlobalLiveOutputState);
        delete GlobalLiveOutputState;
        GlobalLiveOutputState = nullptr;
    }
    auto* state = new (std::nothrow) LiveOutputState();
    if (!state)
        return false;
    if (InitLiveOutputState(*state) == 0) {
        FreeLiveOutputState(*state);
        delete state;
        return false;
    }
    GlobalLiveOutputState = state;
    return true;
}

void ReleaseLiveOutputState()
{
    if (!GlobalLiveOutputState)
        return;
    ResetLiveOutputState(*GlobalLiveOutputState);
    FreeLiveOutputState(*GlobalLiveOutputState);
    delete GlobalLiveOutputState;
    GlobalLiveOutputState = nullptr;
}

void ReleaseConsoleStore()
{
    if (!GlobalConsoleStore)
        return;
    ClearConsoleStore(*GlobalConsoleStore, true);
    FreeConsoleStore(*GlobalConsoleStore);
    delete GlobalConsoleStore;
    GlobalConsoleStore = nullptr;
}
