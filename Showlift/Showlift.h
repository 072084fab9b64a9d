#pragma once
// Showlift, the show upgrade library (libShowlift.so, no toolkit): tells a show's version, converts
// the program settings file, and builds the user folder tree. The console finds every export by
// name; the ordinal each export had is kept in ShowliftOrdinals below.
//
// Every export comes twice: an A form whose texts, paths and record fields are Windows-1252, and a
// W form with UTF-16 texts (char16_t: wchar_t is four bytes here) that converts them and then does
// exactly the A form's work. A W text that Windows-1252 cannot hold becomes the empty text. Paths
// use "/". Results are 1 (or nonzero) for success and 0 for failure unless a line says otherwise;
// no export shows a message, and none lets an exception out. The library keeps no state between
// calls but its one object, set up by SHLF_Initialize, and is used from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowRecords.h"
#include "console/showfile/SetupFolders.h"

// The current version text, NUL-padded; library-owned, never freed by the caller.
struct LibraryVersionRecord {
    char text[32];
};
static_assert(sizeof(LibraryVersionRecord) == 32);

struct LibraryVersionRecordW {
    char16_t text[32];
};
static_assert(sizeof(LibraryVersionRecordW) == 64);

inline constexpr int SETUP_FOLDER_SLOTS = 12;

// The UTF-16 form of SetupFoldersNVX, slot by slot.
struct SetupFoldersNVXW {
    char16_t paths[SETUP_FOLDER_SLOTS][SETUP_PATH_SIZE];
};
static_assert(sizeof(SetupFoldersNVXW) == 6264 && offsetof(SetupFoldersNVXW, paths[10]) == 5220);

// The UTF-16 form of a show's identity.
struct SysIdentW {
    char16_t ident[16];
    char16_t versionText[8];
    char16_t showName[262];
    int32_t reserved;
    char16_t comment[32];
    SystemTime created;
    SystemTime lastModified;
    SystemTime lastUsed;
};
static_assert(sizeof(SysIdentW) == 688 && offsetof(SysIdentW, versionText) == 32 &&
              offsetof(SysIdentW, showName) == 48 && offsetof(SysIdentW, reserved) == 572 &&
              offsetof(SysIdentW, comment) == 576 && offsetof(SysIdentW, created) == 640 &&
              offsetof(SysIdentW, lastModified) == 656 && offsetof(SysIdentW, lastUsed) == 672);

// QZVER.bin in the Setup folder: which version made the user folder tree.
inline constexpr char MAIN_VERSION_FILE_NAME[] = "QZVER.bin";
inline constexpr char MAIN_VERSION_MARK[] = "[Brevantor Main Folder]";
struct MainVersionFile {
    char mark[32];  // MAIN_VERSION_MARK, zero-padded
    char versionText[8];
    SystemTime written;  // local time of the write
};
static_assert(sizeof(MainVersionFile) == 56 && offsetof(MainVersionFile, versionText) == 32 &&
              offsetof(MainVersionFile, written) == 40);

// UserSetup.bin in the Setup folder.
inline constexpr char USER_SETUP_FILE_NAME[] = "UserSetup.bin";
struct UserSetupRecord {
    int32_t one;         // always 1
    SystemTime written;  // local time of the write
    char versionText[8];
    uint8_t reserved[156];  // zero
};
static_assert(sizeof(UserSetupRecord) == 184 && offsetof(UserSetupRecord, written) == 4 &&
              offsetof(UserSetupRecord, versionText) == 20);

// SHLF_GetSetupProgramVersion results: PROGRAM_SETUP_LAYOUT_2029 and _2035 (ProgramSetupRecords.h).

extern "C" {
int SHLF_InitializeA();
int SHLF_InitializeW();
const LibraryVersionRecord* SHLF_GetBrevantorVersionA();
const LibraryVersionRecordW* SHLF_GetBrevantorVersionW();
int SHLF_VerifyShowVersionA(const char* showFilePath);
int SHLF_VerifyShowVersionW(const char16_t* showFilePath);
int SHLF_VerifyRemoteShowVersionA(const char* showPathWithoutExtension);
int SHLF_VerifyRemoteShowVersionW(const char16_t* showPathWithoutExtension);
int SHLF_GetShowSYSIDENTA(const char* showFilePath, SysIdent* out);
int SHLF_GetShowSYSIDENTW(const char16_t* showFilePath, SysIdentW* out);
int SHLF_VerifyMainVersionA(const SetupFoldersNVX* folders);
int SHLF_VerifyMainVersionW(const SetupFoldersNVXW* folders);
int SHLF_CleanupDirsTo2025A(const SetupFoldersNVX* folders);
int SHLF_CleanupDirsTo2025W(const SetupFoldersNVXW* folders);
int SHLF_ConstructSetupFoldersNVXA(SetupFoldersNVX* out, const char* showName, const char* mainFolder);
int SHLF_ConstructSetupFoldersNVXW(SetupFoldersNVXW* out, const char16_t* showName, const char16_t* mainFolder);
int SHLF_UpdateUserDirectoriesTreeA(const SetupFoldersNVX* folders);
int SHLF_UpdateUserDirectoriesTreeW(const SetupFoldersNVXW* folders);
int SHLF_CreateUserDirectoriesTreeA(const SetupFoldersNVX* folders);
int SHLF_CreateUserDirectoriesTreeW(const SetupFoldersNVXW* folders);
int SHLF_WriteMainVersionFileA(const SetupFoldersNVX* folders);
int SHLF_WriteMainVersionFileW(const SetupFoldersNVXW* folders);
int SHLF_WriteUserSetupInfoFileA(const SetupFoldersNVX* folders);
int SHLF_WriteUserSetupInfoFileW(const SetupFoldersNVXW* folders);
int SHLF_CreateUserSystemFilesA(const SetupFoldersNVX* folders);
int SHLF_CreateUserSystemFilesW(const SetupFoldersNVXW* folders);
// 2029, 2035, or 0 for any other size or a missing file.
int SHLF_GetSetupProgramVersionA(const char* path);
int SHLF_GetSetupProgramVersionW(const char16_t* path);
int SHLF_UpgradeSetupProgram2029to2035FileA(const char* source, const char* destination);
int SHLF_UpgradeSetupProgram2029to2035FileW(const char16_t* source, const char16_t* destination);
int SHLF_UpgradeSetupProgram2029to2035A(const char* source, ProgramSetup2035* out);
int SHLF_UpgradeSetupProgram2029to2035W(const char16_t* source, ProgramSetup2035* out);
// Copies the show at showPath (an old show folder, or a show file named without ".bvw") into the
// Shows folder of folders and upgrades it to the current version. 1/0.
int SHLF_ImportAndFullUpgradeOneShowA(const SetupFoldersNVX* folders, const char* showPath);
int SHLF_ImportAndFullUpgradeOneShowW(const SetupFoldersNVXW* folders, const char16_t* showPath);
// Upgrades every show of the Shows folder; the number of shows that are current afterwards.
int SHLF_Enum_UpgradeAllShowsA(const SetupFoldersNVX* folders);
int SHLF_Enum_UpgradeAllShowsW(const SetupFoldersNVXW* folders);
}

struct ShowliftOrdinal {
    int ordinal;
    const char* name;
};

// The export table by ordinal: the A forms at 1 to 18, the W forms at 19 to 36.
inline constexpr ShowliftOrdinal ShowliftOrdinals[] = {
    {1, "SHLF_InitializeA"},
    {2, "SHLF_GetBrevantorVersionA"},
    {3, "SHLF_VerifyShowVersionA"},
    {4, "SHLF_VerifyRemoteShowVersionA"},
    {5, "SHLF_GetShowSYSIDENTA"},
    {6, "SHLF_ImportAndFullUpgradeOneShowA"},
    {7, "SHLF_VerifyMainVersionA"},
    {8, "SHLF_Enum_UpgradeAllShowsA"},
    {9, "SHLF_CleanupDirsTo2025A"},
    {10, "SHLF_ConstructSetupFoldersNVXA"},
    {11, "SHLF_UpdateUserDirectoriesTreeA"},
    {12, "SHLF_CreateUserDirectoriesTreeA"},
    {13, "SHLF_WriteMainVersionFileA"},
    {14, "SHLF_WriteUserSetupInfoFileA"},
    {15, "SHLF_CreateUserSystemFilesA"},
    {16, "SHLF_GetSetupProgramVersionA"},
    {17, "SHLF_UpgradeSetupProgram2029to2035FileA"},
    {18, "SHLF_UpgradeSetupProgram2029to2035A"},
    {19, "SHLF_InitializeW"},
    {20, "SHLF_GetBrevantorVersionW"},
    {21, "SHLF_VerifyShowVersionW"},
    {22, "SHLF_VerifyRemoteShowVersionW"},
    {23, "SHLF_GetShowSYSIDENTW"},
    {24, "SHLF_ImportAndFullUpgradeOneShowW"},
    {25, "SHLF_VerifyMainVersionW"},
    {26, "SHLF_Enum_UpgradeAllShowsW"},
    {27, "SHLF_CleanupDirsTo2025W"},
    {28, "SHLF_ConstructSetupFoldersNVXW"},
    {29, "SHLF_UpdateUserDirectoriesTreeW"},
    {30, "SHLF_CreateUserDirectoriesTreeW"},
    {31, "SHLF_WriteMainVersionFileW"},
    {32, "SHLF_WriteUserSetupInfoFileW"},
    {33, "SHLF_CreateUserSystemFilesW"},
    {34, "SHLF_GetSetupProgramVersionW"},
    {35, "SHLF_UpgradeSetupProgram2029to2035FileW"},
    {36, "SHLF_UpgradeSetupProgram2029to2035W"},
};
static_assert(std::size(ShowliftOrdinals) == 36);
