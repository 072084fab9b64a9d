/*
 * Reads start-up settings out of the registry, builds the user folder trees from them, picks a
 * screen-size class, turns priority table rows into nice values, and creates or destroys the two
 * global records. ReadApplicationRecords runs as a chain: the user main folder it reads feeds
 * FillSetupFolders, whose trees live behind ConsoleSetupFolders() and not in the records passed
 * in. The number reads, here and for the screen class, go through ReadRegistryDword, which treats
 * a missing value and a wrongly typed one alike. Failures come back as false, 0 or -1, so callers
 * must test the result before using what was filled.
 */
#include "console/app/records/StartupRecords.h"

#include "platform/RegistryRoutines.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "platform/UserFolders.h"

#include <new>

#include <cstdio>
#include <cstring>

int NiceOfPriorityClass(int32_t priorityClass)
{
    switch (priorityClass) {
    case PRIORITY_CLASS_BELOW_NORMAL:
        return 5;
    case PRIORITY_CLASS_ABOVE_NORMAL:
        return -5;
    // PRIORITY_CLASS_NORMAL has no case of its own and is answered here together with unknown
    // classes.
    default:
        return 0;
    }
}

int NiceOfThreadPriority(int32_t threadPriority)
{
    // Nice values fall as priority rises, hence the minus: step 2 gives -4 and step -1 gives 2.
    return -2 * threadPriority;
}

WorkerPriorities WorkerPrioritiesAt(int level)
{
    // level indexes the table unchecked, so the caller keeps it in 0..11. Level 11 has an
    // above-normal class (-5) and steps 2, 0, 0, which gives -9, -5, -5.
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
    // A number must be typed Dword and hold exactly four bytes. out is assigned after these
    // checks, so the caller's initial value survives a failure.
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
    // Clearing first is what leaves showsFolder empty when withShows is false. userMainFolder must
    // not point into folders, or it would be wiped before it is copied.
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
    // snprintf returns the length it wanted to write, so a result of SETUP_PATH_SIZE or more means
    // the path was cut.
    if (std::snprintf(folders.userMainFolder, SETUP_PATH_SIZE, "%s", userMainFolder) >= int(SETUP_PATH_SIZE))
        return false;
    for (const Entry& e : entries) {
        if (!e.relative)
            continue;
        if (std::snprintf(e.field, SETUP_PATH_SIZE, "%s/%s", userMainFolder, e.relative) >= int(SETUP_PATH_SIZE)) {
            // A sub-path that does not fit also discards the entries already written, the main
            // folder included.
            std::memset(&folders, 0, sizeof folders);
            return false;
        }
    }
    return true;
}

namespace {

// Taking the array by reference keeps sizeof out at APP_PATH_SIZE; through a plain pointer it
// would be the pointer's size.
bool ReadText(const char* path, const char* name, char (&out)[APP_PATH_SIZE])
{
    return ReadRegistryString(path, name, out, sizeof out) == 1;
}

}  // namespace

int ReadApplicationRecords(StartupRecords& records, const ShowliftCalls& showlift, char* versionOut,
                           std::size_t versionSize)
{
    std::memset(&records.ApplicationEnvironment, 0, sizeof records.ApplicationEnvironment);
    ApplicationEnvironmentRecord& env = records.ApplicationEnvironment;
    // The first failing read ends the chain, so later fields stay zero while earlier ones keep
    // what was read.
    if (!ReadText(MACHINE_KEY_PATH_APP, "InstallDirectory", env.installFolder) ||
        !ReadText(USER_KEY_PATH_APP, "UserMainFolder", env.userMainFolder) ||
        !ReadText(USER_KEY_PATH_APP, "MainExecutable", env.mainExecutable) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "StartOptions", env.startOptions) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "MainIntrfPos", env.mainWindowPosition) ||
        !ReadRegistryDword(USER_KEY_PATH_APP, "PopupSubsPos", env.submasterPopupPosition))
        return 0;
    env.priorityLevel = CONSOLE_PRIORITY_LEVEL;
    if (!FillSetupFolders(ConsoleSetupFolders().SetupFoldersMain, env.userMainFolder, true) ||
        !FillSetupFolders(ConsoleSetupFolders().SetupFoldersAlt, env.userMainFolder, false))
        return 0;
    // Both pointers are tested before either is called, and the version text is asked for after
    // initialize has succeeded.
    if (!showlift.initialize || !showlift.versionText || showlift.initialize() == 0)
        return 0;
    std::memset(versionOut, 0, versionSize);
    // A null version text leaves versionOut empty and is no failure. The precision caps the copy
    // at 31 characters for a 32-byte buffer.
    if (const char* version = showlift.versionText())
        std::snprintf(versionOut, versionSize, "%.*s", static_cast<int>(versionSize - 1), version);
    const std::string documents = platform::UserDocumentsFolder();
    if (documents.empty())
        return 0;
    if (std::snprintf(records.SystemBackupFolder, sizeof records.SystemBackupFolder, "%s/%s", documents.c_str(),
                      SYSTEM_BACKUP_FOLDER_NAME) >= int(sizeof records.SystemBackupFolder)) {
        records.SystemBackupFolder[0] = '\0';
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
    // The bounds are inclusive and rely on the tests before them having failed: 800 stops here,
    // 801 falls through to SCREEN_SIZE_ML.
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

bool AllocateConsoleStore(StartupRecords& records)
{
    // The old store goes and its pointer is nulled before the new one is made, so a failure below
    // leaves null and not a dangling pointer.
    if (records.GlobalConsoleStore) {
        FreeConsoleStore(*records.GlobalConsoleStore);
        delete records.GlobalConsoleStore;
        records.GlobalConsoleStore = nullptr;
    }
    auto* store = new (std::nothrow) ConsoleStore();
    if (!store)
        return false;
    if (InitConsoleStore(*store) == 0) {
        // FreeConsoleStore also runs on a store whose initialisation failed, so it has to cope
        // with one that is partly set up.
        FreeConsoleStore(*store);
        delete store;
        return false;
    }
    records.GlobalConsoleStore = store;
    return true;
}

bool AllocateLiveOutputState(StartupRecords& records)
{
    if (records.GlobalLiveOutputState) {
        FreeLiveOutputState(*records.GlobalLiveOutputState);
        delete records.GlobalLiveOutputState;
        records.GlobalLiveOutputState = nullptr;
    }
    auto* state = new (std::nothrow) LiveOutputState();
    if (!state)
        return false;
    if (InitLiveOutputState(*state) == 0) {
        FreeLiveOutputState(*state);
        delete state;
        return false;
    }
    // The state is published once it is initialised; until then the records hold null.
    records.GlobalLiveOutputState = state;
    return true;
}

void ReleaseLiveOutputState(StartupRecords& records)
{
    if (!records.GlobalLiveOutputState)
        return;
    // The reset needs the state's contents, so it comes before the free. Nulling the pointer at
    // the end makes a second call return early.
    ResetLiveOutputState(*records.GlobalLiveOutputState);
    FreeLiveOutputState(*records.GlobalLiveOutputState);
    delete records.GlobalLiveOutputState;
    records.GlobalLiveOutputState = nullptr;
}

void ReleaseConsoleStore(StartupRecords& records)
{
    if (!records.GlobalConsoleStore)
        return;
    ClearConsoleStore(*records.GlobalConsoleStore, true);
    FreeConsoleStore(*records.GlobalConsoleStore);
    delete records.GlobalConsoleStore;
    records.GlobalConsoleStore = nullptr;
}
