#pragma once
// The user folder tree of twelve paths that the show file operations name their files from. The
// record crosses to the show upgrade library, so its layout is fixed: twelve fields of 261 bytes.
// Like every record text it holds 8-bit Windows-1252; a path is converted to UTF-8 only at the
// moment it is handed to the file system (ShowOsPath).
#include <cstddef>
#include <string>

inline constexpr std::size_t SETUP_PATH_SIZE = 261;  // at most 260 characters and a terminator

struct SetupFoldersNVX {
    char userMainFolder[SETUP_PATH_SIZE];
    char showsFolder[SETUP_PATH_SIZE];
    char systemFolder[SETUP_PATH_SIZE];       // System
    char autoSaveFolder[SETUP_PATH_SIZE];     // System/AutoSave
    char genericFolder[SETUP_PATH_SIZE];      // System/Generic: the device template library
    char lastBackupFolder[SETUP_PATH_SIZE];   // System/LastBackup: the previous-session copy
    char webRedFolder[SETUP_PATH_SIZE];       // System/WebRed
    char applDataFolder[SETUP_PATH_SIZE];     // System/ApplData: program and interface settings
    char setupFolder[SETUP_PATH_SIZE];        // Setup: UserSetup.bin
    char showName[SETUP_PATH_SIZE];           // the current show's name
    char showFilePath[SETUP_PATH_SIZE];       // shows folder / name .bvw
    char showSubFolderPath[SETUP_PATH_SIZE];  // shows folder / name
};
static_assert(sizeof(SetupFoldersNVX) == 12 * 261 && offsetof(SetupFoldersNVX, showsFolder) == 261 &&
              offsetof(SetupFoldersNVX, lastBackupFolder) == 1305 && offsetof(SetupFoldersNVX, showName) == 2349 &&
              offsetof(SetupFoldersNVX, showFilePath) == 2610 && offsetof(SetupFoldersNVX, showSubFolderPath) == 2871);

// The file-system form (UTF-8) of a path field, read up to its terminator or its end.
std::string ShowOsPath(const char* field, std::size_t fieldSize = SETUP_PATH_SIZE);

// The console's two folder trees, the application environment's: SetupFoldersMain keeps its shows
// in the Shows folder of the user main folder; SetupFoldersAlt's shows folder is the one the
// operator chose with the option of Windows file paths (bit 0x100 of the start options), else the
// Documents folder. Both hold the same folders from entry 2 to 8. CurrentSetupFolders points to
// the one in force (null until the program settings are read at system initialisation).
struct SetupFolderTrees {
    SetupFoldersNVX SetupFoldersMain{};
    SetupFoldersNVX SetupFoldersAlt{};
    SetupFoldersNVX* CurrentSetupFolders = nullptr;
};
// The trees of this run.
SetupFolderTrees& ConsoleSetupFolders();
