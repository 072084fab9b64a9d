#pragma once
// The records the console's start-up fills and its exit reads back: the application environment
// from the settings store, the two user folder trees, the program's version text, the system
// backup folder, the screen resources and identifier tables, the audio meters' bits and the
// priority tables. No toolkit code: the windows above read these, and the tests fill them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/core/PlaybackClock.h"
#include "console/showfile/SetupFolders.h"
#include "engines/common/contract/DmxRecords.h"

// The two keys of the settings store the console reads.
inline constexpr const char* MACHINE_KEY_PATH_APP = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
inline constexpr const char* USER_KEY_PATH_APP = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";
// The display's scale, where the desktop keeps it.
inline constexpr const char* DESKTOP_KEY_PATH = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
inline constexpr const char* WINDOW_METRICS_KEY_PATH = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics";

// The product's name and version as the boxes and the exit dialog show them.
inline constexpr const char* PRODUCT_NAME = "Brevantor";
inline constexpr const char* PRODUCT_BOX_CAPTION = "Brevantor  4.3.5.1";

inline constexpr std::size_t APP_PATH_SIZE = 261;  // at most 260 characters and a terminator

// Filled by ReadApplicationEnvironment from the settings store.
struct ApplicationEnvironmentRecord {
    char installFolder[APP_PATH_SIZE];   // InstallDirectory (machine part)
    char userMainFolder[APP_PATH_SIZE];  // UserMainFolder
    char mainExecutable[APP_PATH_SIZE];  // MainExecutable
    int32_t priorityLevel;               // row of the priority tables: 4 after start-up
    uint32_t startOptions;               // StartOptions: 0x1 full screen, 0x100 the other shows folder
    uint32_t mainWindowPosition;         // MainIntrfPos: low 16 bits x, high 16 bits y; 0xFFFF centres
    uint32_t submasterPopupPosition;     // PopupSubsPos
};
static_assert(sizeof(ApplicationEnvironmentRecord) == 800 &&
              offsetof(ApplicationEnvironmentRecord, userMainFolder) == 261 &&
              offsetof(ApplicationEnvironmentRecord, mainExecutable) == 522 &&
              offsetof(ApplicationEnvironmentRecord, priorityLevel) == 784 &&
              offsetof(ApplicationEnvironmentRecord, submasterPopupPosition) == 796);

// Start option 0x100: the shows of the other shows folder (SetupFoldersAlt).
inline constexpr uint32_t START_OPTION_ALT_SHOWS_FOLDER = 0x100;

// The two user folder trees (SetupFoldersMain, SetupFoldersAlt) are the show files'
// (console/showfile/SetupFolders.h); ReadApplicationRecords fills them.

// The Documents folder and "/[SYSBCK_BREVANTOR]": where the quit keeps a copy of the system files.
inline constexpr const char* SYSTEM_BACKUP_FOLDER_NAME = "[SYSBCK_BREVANTOR]";

// The loaded screen pack and the installed list font.
struct ScreenResourcesRecord {
    void* packModule;    // the loaded pack (a ui::ResourceModule), null when none
    char fontPath[260];  // install folder + "/DroidSansMono.ttf"
    char faceName[64];   // "Droid Sans Mono"
    int32_t pointSize;   // 8, 9, 10, 11 by class
    int32_t sizeClass;   // 0..3
};
inline constexpr const char* LIST_FONT_FILE_NAME = "DroidSansMono.ttf";
inline constexpr const char* LIST_FONT_FACE = "Droid Sans Mono";

// The list font as the views read it: face and size; the pointer is null when it cannot be made.
struct ConsoleListFontRecord {
    char faceName[64];
    int32_t pointSize;
    int32_t pixelHeight;
};

// The identifier tables the pack fills: every dialog, bitmap and icon by its entry.
inline constexpr int DIALOG_ID_TABLE_SIZE = 132;
inline constexpr int BITMAP_ID_TABLE_SIZE = 56;
inline constexpr int ICON_ID_TABLE_SIZE = 64;

struct ConsoleStore;
struct LiveOutputState;

// What the start-up fills and the exit reads back, kept by the application object for the whole
// run and handed by reference to what reads it.
struct StartupRecords {
    ApplicationEnvironmentRecord ApplicationEnvironment{};
    // The Documents folder and "/[SYSBCK_BREVANTOR]".
    char SystemBackupFolder[APP_PATH_SIZE] = {};
    // The screen-size class of this run (SCREEN_SIZE_LO..HI): it selects the screen pack and the
    // list font's size and goes to the system library, the detection and the engines.
    int32_t ConsoleScreenSizeClass = 0;
    ScreenResourcesRecord ScreenResources{};
    ConsoleListFontRecord ConsoleListFontData{};
    // Null when the list font cannot be made.
    const ConsoleListFontRecord* ConsoleListFont = nullptr;
    int32_t DialogIdTable[DIALOG_ID_TABLE_SIZE] = {};
    int32_t BitmapIdTable[BITMAP_ID_TABLE_SIZE] = {};
    int32_t IconIdTable[ICON_ID_TABLE_SIZE] = {};
    // The audio meters that opened: bit 1 the render meter, bit 2 the capture meter.
    int32_t AudioMeterFlags = 0;
    // The two global records the start-up allocates after the splash and the exit frees (null
    // when none): the console store of show and device records, and the live output state.
    ConsoleStore* GlobalConsoleStore = nullptr;
    LiveOutputState* GlobalLiveOutputState = nullptr;
};

// Priority tables by priority level. Process table: column 0 the process class, column 1 the
// user-interface thread. Worker table: column 0 the process class, columns 1..3 the display, audio
// and clock threads, the MIDI-out and OSC threads, the status and macro threads (the main dialog
// starts them). Classes as their usual numbers; level 4 is the one the start-up uses.
inline constexpr int32_t PRIORITY_CLASS_BELOW_NORMAL = 0x4000;
inline constexpr int32_t PRIORITY_CLASS_NORMAL = 0x20;
inline constexpr int32_t PRIORITY_CLASS_ABOVE_NORMAL = 0x8000;
inline constexpr int PRIORITY_LEVELS = 12;
inline constexpr int32_t CONSOLE_PRIORITY_LEVEL = 4;
// Column 0 the process class, column 1 the user-interface thread.
inline constexpr int32_t ProcessPriorityTable[PRIORITY_LEVELS][6] = {
    {PRIORITY_CLASS_BELOW_NORMAL, 0, 0, 0, 0, 0}, {PRIORITY_CLASS_BELOW_NORMAL, 1, 0, 0, 0, 0},
    {PRIORITY_CLASS_NORMAL, -1, 0, 0, 0, 0},      {PRIORITY_CLASS_NORMAL, -1, 0, 0, 0, 0},
    {PRIORITY_CLASS_NORMAL, 0, 0, 0, 0, 0},       {PRIORITY_CLASS_NORMAL, 0, 0, 0, 0, 0},
    {PRIORITY_CLASS_NORMAL, 0, 0, 0, 0, 0},       {PRIORITY_CLASS_NORMAL, 1, 0, 0, 0, 0},
    {PRIORITY_CLASS_ABOVE_NORMAL, 0, 0, 0, 0, 0}, {PRIORITY_CLASS_ABOVE_NORMAL, 0, 0, 0, 0, 0},
    {PRIORITY_CLASS_ABOVE_NORMAL, 0, 0, 0, 0, 0}, {PRIORITY_CLASS_ABOVE_NORMAL, 1, 0, 0, 0, 0},
};
// Column 0 the process class; columns 1..3 the display, audio and clock threads, the MIDI-out and
// OSC threads, the status and macro threads.
inline constexpr int32_t WorkerPriorityTable[PRIORITY_LEVELS][6] = {
    {PRIORITY_CLASS_BELOW_NORMAL, 1, 0, 0, 0, 0}, {PRIORITY_CLASS_BELOW_NORMAL, 1, 1, 1, 0, 0},
    {PRIORITY_CLASS_NORMAL, 0, -1, -1, 0, 0},     {PRIORITY_CLASS_NORMAL, 1, -1, -1, 0, 0},
    {PRIORITY_CLASS_NORMAL, 0, 0, 0, 0, 0},       {PRIORITY_CLASS_NORMAL, 1, 0, 0, 0, 0},
    {PRIORITY_CLASS_NORMAL, 2, 0, 0, 0, 0},       {PRIORITY_CLASS_NORMAL, 2, 0, 0, 0, 0},
    {PRIORITY_CLASS_ABOVE_NORMAL, 0, 0, 0, 0, 0}, {PRIORITY_CLASS_ABOVE_NORMAL, 1, 0, 0, 0, 0},
    {PRIORITY_CLASS_ABOVE_NORMAL, 2, 0, 0, 0, 0}, {PRIORITY_CLASS_ABOVE_NORMAL, 2, 0, 0, 0, 0},
};
// The nice value of a process priority class (NORMAL 0, BELOW_NORMAL 5, ABOVE_NORMAL -5), and of a
// thread priority step (each step 2 nice values); an unknown class gives 0.
int NiceOfPriorityClass(int32_t priorityClass);
int NiceOfThreadPriority(int32_t threadPriority);
// The worker threads' nice values at a priority level (0..11): the row's process class with each
// group's thread priority.
WorkerPriorities WorkerPrioritiesAt(int level);

// What the start-up asks of the show upgrade library (loaded by the caller).
struct ShowliftCalls {
    int (*initialize)() = nullptr;           // SHLF_InitializeA
    const char* (*versionText)() = nullptr;  // SHLF_GetBrevantorVersionA's text
};
// Fills the records' ApplicationEnvironment, entries 0..8 of both folder trees (the other tree
// without its shows folder) and the records' SystemBackupFolder, after asking the library to
// initialise (version: its version text, copied into versionOut of versionSize bytes): 1 on
// success, 0 when a value or a step fails.
int ReadApplicationRecords(StartupRecords& records, const ShowliftCalls& showlift, char* versionOut,
                           std::size_t versionSize);

// Fills a folder tree's entries 0 and 2..8 from a user main folder, and entry 1 with its Shows
// folder when withShows. False when a path would not fit.
bool FillSetupFolders(SetupFoldersNVX& folders, const char* userMainFolder, bool withShows);

// The automatic screen-size class at a primary screen this many pixels high: LogPixels and
// AppliedDPI (the display's scale) must both exist as numbers and be equal and nonzero, else -1;
// another scale than 120 gives 0; at 120, below 768 -1, to 800 0, to 900 1, to 1024 2, above 3.
int ChooseScreenSizeClassForHeight(int screenHeight);
// The class the stored GlobalScreenSize asks for over the automatic one (1..4 give 0..3).
int ApplyScreenSizeOverride(int automaticClass, uint32_t globalScreenSize);

// Reads a number value of the key at path (through the registry routines' splitter); false when
// the key or value is missing or the value is no number.
bool ReadRegistryDword(const char* path, const char* valueName, uint32_t& out);
// True when the user key opens and holds UserSetup as a nonzero number.
bool UserSetupValueSet();

// The records' GlobalConsoleStore and GlobalLiveOutputState. Frees an existing record, then
// allocates, constructs and initialises a new one; false when that fails (the pointer is then
// null).
bool AllocateConsoleStore(StartupRecords& records);
bool AllocateLiveOutputState(StartupRecords& records);
// Clears, frees and nulls the record when it exists (the exit's first two steps).
void ReleaseLiveOutputState(StartupRecords& records);
void ReleaseConsoleStore(StartupRecords& records);
