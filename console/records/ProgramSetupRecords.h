#pragma once
// The program settings file ProgramSetup.bin (System/ApplData of the user main folder). It has no
// header: its size tells the layout. The console reads and writes the current layout; the older one
// is only ever read, by the show upgrade library's conversion. Integers are little-endian; texts
// are 8-bit Windows-1252, NUL-terminated in their fixed fields.
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t PROGRAM_SETUP_PATH_SIZE = 261;  // at most 260 characters and a terminator
inline constexpr std::size_t PROGRAM_SETUP_TOPIC_SIZE = 264;
inline constexpr int PROGRAM_SETUP_FOLDER_COUNT = 10;

// The ten folder fields, one array in both layouts.
enum ProgramSetupFolder : int {
    SETUP_FOLDER_LAST_SHOW_NAME = 0,  // last show in the Shows folder of the user main folder
    SETUP_FOLDER_ASCII_IMPORT = 1,
    SETUP_FOLDER_ASCII_EXPORT = 2,
    SETUP_FOLDER_SHOW_IMPORT = 3,
    SETUP_FOLDER_SHOW_EXPORT = 4,
    SETUP_FOLDER_BACKUP = 5,
    SETUP_FOLDER_RESTORE = 6,
    SETUP_FOLDER_ARCHIVE = 7,
    SETUP_FOLDER_EXTRACTION = 8,
    SETUP_FOLDER_PDF = 9,
};

// Start action byte of the current layout.
enum ProgramStartAction : uint8_t {
    START_ACTION_NOTHING = 0,       // "Ne rien faire"
    START_ACTION_LAST_SHOW = 1,     // "Charger le dernier spectacle"
    START_ACTION_LAST_SESSION = 2,  // "Charger la derniere session"
};
inline constexpr uint8_t START_FLAG_OPEN_GRAND_MASTER = 0x02;
inline constexpr uint8_t SOUND_VOLUME_MASK = 0x7F;  // 0 to 65; the wave-out volume is value x 1000
inline constexpr uint8_t SOUND_ON = 0x80;

// Acceleration of the level spin buttons: 0 "Slow", 1 "Medium", 2 "Fast".
enum SpinSpeed : uint8_t { SPIN_SPEED_SLOW = 0, SPIN_SPEED_MEDIUM = 1, SPIN_SPEED_FAST = 2 };

inline constexpr std::size_t PROGRAM_SETUP_2035_SIZE = 3964;
inline constexpr std::size_t PROGRAM_SETUP_2029_SIZE = 3436;
// The layouts by name, as the show upgrade library's size test answers them.
inline constexpr int PROGRAM_SETUP_LAYOUT_2029 = 2029;
inline constexpr int PROGRAM_SETUP_LAYOUT_2035 = 2035;

// The current layout, the one record the console keeps in memory for the whole run.
struct ProgramSetup2035 {
    int32_t autoSave;                               // nonzero = "Enable AutoSave"
    uint8_t startAction;                            // ProgramStartAction
    uint8_t startFlags;                             // START_FLAG_OPEN_GRAND_MASTER; other bits 0
    uint8_t sound;                                  // SOUND_VOLUME_MASK | SOUND_ON
    uint8_t reserved7;                              // 0: the program page rebuilds bytes 4 to 7 as one int32
    int32_t helpLastTopic;                          // nonzero = "Help : Open last topic"
    char lastHelpTopic[PROGRAM_SETUP_TOPIC_SIZE];   // page last shown in the help window
    int32_t quitSaveShow;                           // "Quit : Save Show"
    int32_t promptDeleteCue;                        // "Prompt : Delete Cue"
    int32_t promptSaveShow;                         // "Prompt : Save Show"
    int32_t reserved288;                            // kept by the conversion, not read by the console
    int32_t reserved292;                            // from offset 2908 of the older layout, not read
    int32_t reserved296;                            // 0 after conversion
    char lastShowNameAlt[PROGRAM_SETUP_PATH_SIZE];  // last show when start option 0x100 is set
    char showsFolderAlt[PROGRAM_SETUP_PATH_SIZE];   // its folder; empty = the Documents folder
    char folders[PROGRAM_SETUP_FOLDER_COUNT][PROGRAM_SETUP_PATH_SIZE];  // ProgramSetupFolder
    int32_t reserved3432;                                               // 0
    uint8_t channelEditorSpeed;                                         // SpinSpeed of the channel level editor
    uint8_t outputsViewSpeed;                                           // SpinSpeed of the outputs view
    uint8_t effectSubmasterSpeed;  // SpinSpeed of the effect editor and the submaster strips
    uint8_t reserved3439[525];     // 0
};
static_assert(sizeof(ProgramSetup2035) == PROGRAM_SETUP_2035_SIZE);
static_assert(offsetof(ProgramSetup2035, startAction) == 4 && offsetof(ProgramSetup2035, sound) == 6 &&
              offsetof(ProgramSetup2035, helpLastTopic) == 8 && offsetof(ProgramSetup2035, lastHelpTopic) == 12 &&
              offsetof(ProgramSetup2035, quitSaveShow) == 276 && offsetof(ProgramSetup2035, promptSaveShow) == 284 &&
              offsetof(ProgramSetup2035, reserved288) == 288 && offsetof(ProgramSetup2035, reserved292) == 292 &&
              offsetof(ProgramSetup2035, reserved296) == 296 && offsetof(ProgramSetup2035, lastShowNameAlt) == 300 &&
              offsetof(ProgramSetup2035, showsFolderAlt) == 561 && offsetof(ProgramSetup2035, folders) == 822 &&
              offsetof(ProgramSetup2035, reserved3432) == 3432 &&
              offsetof(ProgramSetup2035, channelEditorSpeed) == 3436 &&
              offsetof(ProgramSetup2035, outputsViewSpeed) == 3437 &&
              offsetof(ProgramSetup2035, effectSubmasterSpeed) == 3438 &&
              offsetof(ProgramSetup2035, reserved3439) == 3439);

// The older layout, as far as the conversion carries it; the rest is kept as bytes.
struct ProgramSetup2029 {
    int32_t autoSave;
    int32_t startWord;  // the start action, flags and sound bytes as one int32
    int32_t helpLastTopic;
    char lastHelpTopic[PROGRAM_SETUP_TOPIC_SIZE];
    int32_t quitSaveShow;
    int32_t promptDeleteCue;
    int32_t promptSaveShow;
    int32_t reserved288;
    char folders[PROGRAM_SETUP_FOLDER_COUNT][PROGRAM_SETUP_PATH_SIZE];  // the same ten fields
    uint8_t reserved2902[6];                                            // not carried
    int32_t reserved2908;                                               // carried to offset 292
    uint8_t reserved2912[524];                                          // not carried
};
static_assert(sizeof(ProgramSetup2029) == PROGRAM_SETUP_2029_SIZE);
static_assert(offsetof(ProgramSetup2029, lastHelpTopic) == 12 && offsetof(ProgramSetup2029, quitSaveShow) == 276 &&
              offsetof(ProgramSetup2029, reserved288) == 288 && offsetof(ProgramSetup2029, folders) == 292 &&
              offsetof(ProgramSetup2029, reserved2902) == 2902 && offsetof(ProgramSetup2029, reserved2908) == 2908 &&
              offsetof(ProgramSetup2029, reserved2912) == 2912);
