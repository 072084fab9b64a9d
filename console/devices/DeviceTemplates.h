#pragma once
// The device template library: the personalities of the fixtures the console knows (at most 768),
// in memory in one fixed block and on disk in DeviceTemplate.bin of the System/Generic folder; the
// constant table of parameter kinds; the sort and name rules; the parameter-list check; and the
// one door through which a template enters the library (the template dialog and every import).
//
// User-interface thread only: the live device code reads copies of templates, never the library.
#include <cstdint>
#include <string>

#include "console/records/DeviceRecords.h"
#include "console/records/ShowRecords.h"

inline constexpr int PARAMETER_KINDS = 136;  // ParameterKind 0..135

// The family of a parameter kind; the palette pages each offer the kinds of one family.
enum ParameterFamily : uint8_t {
    FAMILY_NONE = 0,
    FAMILY_INTENSITY = 1,
    FAMILY_COLOR = 2,
    FAMILY_GOBOS = 3,
    FAMILY_FOCUS = 4,
    FAMILY_FRAME = 5,
    FAMILY_MOVE = 6,
    FAMILY_CONTROL = 7,
    FAMILY_EFFECT = 8,
    FAMILY_EXTRA = 9,
};

// One row of the kind table. Rows never move: their index is stored in every parameter record and
// palette entry, and the live device code looks for kinds 2, 3, 48, 49 and 50 by index.
struct ParameterKindEntry {
    const char* name;
    uint32_t defaultFlags;  // DEVPARAM_*
    uint8_t family;         // ParameterFamily
    uint8_t defaultMin;
    uint8_t defaultMax;
    uint8_t defaultHome;
};
inline constexpr ParameterKindEntry ParameterKindTable[PARAMETER_KINDS] = {
    {"", 0x0, 0, 0, 255, 0},                    // 0
    {"Shutter/Strobe", 0x109, 1, 0, 255, 255},  // 1
    {"Dimmer", 0x105, 1, 0, 255, 0},            // 2
    {"Dimmer Fine", 0x405, 1, 0, 255, 0},       // 3
    {"Red", 0x105, 2, 0, 255, 0},               // 4
    {"Red Fine", 0x405, 2, 0, 255, 0},          // 5
    {"Green", 0x105, 2, 0, 255, 0},             // 6
    {"Green Fine", 0x405, 2, 0, 255, 0},        // 7
    {"Blue", 0x105, 2, 0, 255, 0},              // 8
    {"Blue Fine", 0x405, 2, 0, 255, 0},         // 9
    {"White", 0x105, 2, 0, 255, 0},             // 10
    {"White Fine", 0x405, 2, 0, 255, 0},        // 11
    {"Amber", 0x105, 2, 0, 255, 0},             // 12
    {"Amber Fine", 0x405, 2, 0, 255, 0},        // 13
    {"Cyan", 0x105, 2, 0, 255, 0},              // 14
    {"Cyan Fine", 0x405, 2, 0, 255, 0},         // 15
    {"Magenta", 0x105, 2, 0, 255, 0},           // 16
    {"Magenta Fine", 0x405, 2, 0, 255, 0},      // 17
    {"Yellow", 0x105, 2, 0, 255, 0},            // 18
    {"Yellow Fine", 0x405, 2, 0, 255, 0},       // 19
    {"CTC", 0x105, 2, 0, 255, 0},               // 20
    {"CTC Fine", 0x405, 2, 0, 255, 0},          // 21
    {"Color Wheel", 0x10A, 2, 0, 255, 0},       // 22
    {"Gobos1 Select", 0x10A, 3, 0, 255, 0},     // 23
    {"Gobos1 Mov", 0x106, 3, 0, 255, 0},        // 24
    {"Gobos1 MovFine", 0x406, 3, 0, 255, 0},    // 25
    {"Gobos2 Select", 0x10A, 3, 0, 255, 0},     // 26
    {"Gobos2 Mov", 0x106, 3, 0, 255, 0},        // 27
    {"Gobos2 MovFine", 0x406, 3, 0, 255, 0},    // 28
    {"AnimWheel Rot.", 0x10A, 3, 0, 255, 0},    // 29
    {"AnimWheel Spd", 0x106, 3, 0, 255, 0},     // 30
    {"Frost", 0x105, 3, 0, 255, 0},             // 31
    {"Prism Rotate", 0x10A, 3, 0, 255, 0},      // 32
    {"Prism Speed", 0x106, 3, 0, 255, 0},       // 33
    {"Iris", 0x106, 3, 0, 255, 0},              // 34
    {"Zoom", 0x105, 4, 0, 255, 0},              // 35
    {"Zoom Fine", 0x405, 4, 0, 255, 0},         // 36
    {"Focus", 0x105, 4, 0, 255, 0},             // 37
    {"Focus Fine", 0x405, 4, 0, 255, 0},        // 38
    {"Blade1 Pos", 0x105, 5, 0, 255, 0},        // 39
    {"Blade1 Angle", 0x105, 5, 0, 255, 0},      // 40
    {"Blade2 Pos", 0x105, 5, 0, 255, 0},        // 41
    {"Blade2 Angle", 0x105, 5, 0, 255, 0},      // 42
    {"Blade3 Pos", 0x105, 5, 0, 255, 0},        // 43
    {"Blade3 Angle", 0x105, 5, 0, 255, 0},      // 44
    {"Blade4 Pos", 0x105, 5, 0, 255, 0},        // 45
    {"Blade4 Angle", 0x105, 5, 0, 255, 0},      // 46
    {"Frame Module", 0x105, 5, 0, 255, 0},      // 47
    {"Pan", 0x106, 6, 0, 255, 128},             // 48
    {"Pan Fine", 0x406, 6, 0, 255, 0},          // 49
    {"Tilt", 0x106, 6, 0, 255, 128},            // 50
    {"Tilt Fine", 0x406, 6, 0, 255, 0},         // 51
    {"Lamp On/Off", 0x109, 7, 0, 255, 0},       // 52
    {"Fan On/Off", 0x109, 7, 0, 255, 0},        // 53
    {"Fan Speed", 0x109, 7, 0, 255, 0},         // 54
    {"Dimmer Curve", 0x10A, 7, 0, 255, 0},      // 55
    {"Reset 1", 0x10A, 7, 0, 255, 0},           // 56
    {"Reset 2", 0x10A, 7, 0, 255, 0},           // 57
    {"CMY Mode", 0x10A, 7, 0, 255, 0},          // 58
    {"RGB Mode", 0x10A, 7, 0, 255, 0},          // 59
    {"Color Mode", 0x10A, 7, 0, 255, 0},        // 60
    {"Settings 1", 0x10A, 7, 0, 255, 0},        // 61
    {"Settings 2", 0x10A, 7, 0, 255, 0},        // 62
    {"Chaser1", 0x10A, 8, 0, 255, 0},           // 63
    {"Chaser1 Speed", 0x105, 8, 0, 255, 0},     // 64
    {"Chaser2", 0x10A, 8, 0, 255, 0},           // 65
    {"Chaser2 Speed", 0x105, 8, 0, 255, 0},     // 66
    {"Strobe", 0x105, 8, 0, 255, 0},            // 67
    {"Fx 1 Select", 0x109, 8, 0, 255, 0},       // 68
    {"Fx 1 Moves", 0x105, 8, 0, 255, 0},        // 69
    {"Fx 2 Select", 0x109, 8, 0, 255, 0},       // 70
    {"Fx 2 Moves", 0x105, 8, 0, 255, 0},        // 71
    {"Fx 3 Select", 0x109, 8, 0, 255, 0},       // 72
    {"Fx 3 Moves", 0x105, 8, 0, 255, 0},        // 73
    {"Fx 4 Select", 0x109, 8, 0, 255, 0},       // 74
    {"Fx 4 Moves", 0x105, 8, 0, 255, 0},        // 75
    {"Program 1", 0x109, 9, 0, 255, 0},         // 76
    {"Program 2", 0x109, 9, 0, 255, 0},         // 77
    {"Program 3", 0x109, 9, 0, 255, 0},         // 78
    {"Program 4", 0x109, 9, 0, 255, 0},         // 79
    {"ColorMacro 1", 0x109, 9, 0, 255, 0},      // 80
    {"ColorMacro 2", 0x109, 9, 0, 255, 0},      // 81
    {"ColorMacro 3", 0x109, 9, 0, 255, 0},      // 82
    {"ColorMacro 4", 0x109, 9, 0, 255, 0},      // 83
    {"MoveMacro 1", 0x109, 9, 0, 255, 0},       // 84
    {"MoveMacro 2", 0x109, 9, 0, 255, 0},       // 85
    {"MoveMacro 3", 0x109, 9, 0, 255, 0},       // 86
    {"MoveMacro 4", 0x109, 9, 0, 255, 0},       // 87
    {"ExtraFd 1", 0x105, 9, 0, 255, 0},         // 88
    {"ExtraFd 2", 0x105, 9, 0, 255, 0},         // 89
    {"ExtraFd 3", 0x105, 9, 0, 255, 0},         // 90
    {"ExtraFd 4", 0x105, 9, 0, 255, 0},         // 91
    {"ExtraSp 5", 0x10A, 9, 0, 255, 0},         // 92
    {"ExtraSp 6", 0x10A, 9, 0, 255, 0},         // 93
    {"ExtraSp 7", 0x10A, 9, 0, 255, 0},         // 94
    {"ExtraSp 8", 0x10A, 9, 0, 255, 0},         // 95
    {"Extra16bFd C1", 0x805, 9, 0, 255, 0},     // 96
    {"Extra16bFd F1", 0x405, 9, 0, 255, 0},     // 97
    {"Extra16bFd C2", 0x805, 9, 0, 255, 0},     // 98
    {"Extra16bFd F2", 0x405, 9, 0, 255, 0},     // 99
    {"Extra16bFd C3", 0x805, 9, 0, 255, 0},     // 100
    {"Extra16bFd F3", 0x405, 9, 0, 255, 0},     // 101
    {"Extra16bFd C4", 0x805, 9, 0, 255, 0},     // 102
    {"Extra16bFd F4", 0x405, 9, 0, 255, 0},     // 103
    {"Extra16bSp C5", 0x80A, 9, 0, 255, 0},     // 104
    {"Extra16bSp F5", 0x40A, 9, 0, 255, 0},     // 105
    {"Extra16bSp C6", 0x80A, 9, 0, 255, 0},     // 106
    {"Extra16bSp F6", 0x40A, 9, 0, 255, 0},     // 107
    {"ControlMove 1", 0x10A, 7, 0, 255, 0},     // 108
    {"ControlMove 2", 0x10A, 7, 0, 255, 0},     // 109
    {"ControlBeam 1", 0x10A, 7, 0, 255, 0},     // 110
    {"ControlBeam 2", 0x10A, 7, 0, 255, 0},     // 111
    {"Control 1", 0x10A, 7, 0, 255, 0},         // 112
    {"Control 2", 0x10A, 7, 0, 255, 0},         // 113
    {"Control 3", 0x10A, 7, 0, 255, 0},         // 114
    {"Control 4", 0x10A, 7, 0, 255, 0},         // 115
    {"Pulse", 0x105, 8, 0, 255, 0},             // 116
    {"FlashFreq", 0x105, 8, 0, 255, 0},         // 117
    {"FlashTime", 0x105, 8, 0, 255, 0},         // 118
    {"FlashFx", 0x10A, 8, 0, 255, 0},           // 119
    {"Hue", 0x105, 2, 0, 255, 0},               // 120
    {"Hue Fine", 0x405, 2, 0, 255, 0},          // 121
    {"Saturation", 0x105, 2, 0, 255, 0},        // 122
    {"Saturation Fine", 0x405, 2, 0, 255, 0},   // 123
    {"Luminance", 0x105, 2, 0, 255, 0},         // 124
    {"Luminance Fine", 0x405, 2, 0, 255, 0},    // 125
    {"Tint", 0x105, 2, 0, 255, 0},              // 126
    {"Tint Fine", 0x405, 2, 0, 255, 0},         // 127
    {"Tuning", 0x105, 2, 0, 255, 0},            // 128
    {"ColorXFade", 0x105, 2, 0, 255, 0},        // 129
    {"Lime", 0x105, 2, 0, 255, 0},              // 130
    {"Lime Fine", 0x405, 2, 0, 255, 0},         // 131
    {"Mint", 0x105, 2, 0, 255, 0},              // 132
    {"Mint Fine", 0x405, 2, 0, 255, 0},         // 133
    {"Indigo", 0x105, 2, 0, 255, 0},            // 134
    {"Indigo Fine", 0x405, 2, 0, 255, 0},       // 135
};

// The library file's header text.
inline constexpr char DEVICE_LIBRARY_FILE_TEXT[] = "Brevantor_Devices_Library";
inline constexpr char DEVICE_LIBRARY_FILE_NAME[] = "DeviceTemplate.bin";
// Beside the library file: a file the load refused, kept by the first write after that load.
inline constexpr char DEVICE_LIBRARY_REFUSED_SUFFIX[] = ".refused";
inline constexpr int DEVICE_LIBRARY_HEADER_SIZE = 84;  // text, version, write time, count

// The messages of the library; texts in Windows-1252.
inline constexpr char DEVICE_LIBRARY_LOAD_ERROR[] = "Erreur.\nChargement Dmx Device Template Library.";
inline constexpr char DEVICE_LIBRARY_SAVE_ERROR[] = "Erreur.\nSauvegarde Dmx Device Template Library.";
inline constexpr char DEVICE_TEMPLATE_ADD_ERROR[] = "Erreur.\nAjout de Device Template.";
inline constexpr char DEVICE_TEMPLATE_INVALID[] = "\nPersonality invalide.";
inline constexpr char DEVICE_TEMPLATE_BAD_PARAMETERS[] = "\nListe des param\xE8tres invalide.";

// The boxes the library shows its messages in (Panelkit's QZDC_WarnBox and QZDC_ErrorBox, set by
// the console once Panelkit is loaded). A missing one shows nothing.
struct DeviceTemplateBoxes {
    int (*warn)(const char* text) = nullptr;
    int (*error)(const char* text) = nullptr;
};

struct DeviceTemplateLibrary {
    DeviceTemplateRecord* templates = nullptr;  // MAX_DEVICE_TEMPLATES slots, not owned
    int32_t templateCount = 0;                  // 0..768; only slots below it are read
    SystemTime lastWriteTime{};                 // local time of the last read or written file
    std::string path;                           // the library file (file-system form)
    char libraryVersionText[32] = {};           // the program's version text
    DeviceTemplateBoxes boxes;
    // The last load refused an existing file: the next write keeps that file beside the new one.
    bool refusedFileOnDisk = false;
};

// The library's set-up as the main dialog opens: the block zeroed and attached, the path in the
// generic folder (System/Generic of the user folder tree, Windows-1252), the program's version
// text copied, the library empty.
void InitDeviceTemplateLibrary(DeviceTemplateLibrary& library, DeviceTemplateRecord* block, const char* genericFolder,
                               const char* programVersionText);

// Empties the library and reads the library file. A missing file (or a folder in its place)
// leaves the library empty without a message; any other failure, or a file that is not wholly a
// sound library of this version, shows the load error and leaves the library empty. When only the
// closing fails, the same error is shown and the templates read stay loaded.
void LoadDeviceTemplateLibrary(DeviceTemplateLibrary& library);
// Writes the whole library (the write time set first, even when the write then fails). The old
// file stays whole unless the new one was written completely. Returns 1 or 0.
int WriteDeviceTemplateLibrary(DeviceTemplateLibrary& library);
// The callers' form (quit, Save Now): the write, with the save error in an error box on failure.
int SaveDeviceTemplateLibrary(DeviceTemplateLibrary& library);

// The order of two templates: their "%s < %s" texts (manufacturer, model) compared without regard
// to letter case. Below, equal to or above 0.
int CompareTemplateNames(const DeviceTemplateRecord& a, const DeviceTemplateRecord& b);
// The "%s < %s" text of a template, as the template dialog lists it.
std::string TemplateListText(const DeviceTemplateRecord& t);
// Sorts the slots below templateCount in place by CompareTemplateNames.
void SortDeviceTemplateLibrary(DeviceTemplateLibrary& library);
// 1 when a template of the library has exactly these names (letter case counts), else 0.
int FindDeviceTemplateByNames(const DeviceTemplateLibrary& library, const char* manufacturer, const char* model);
// 1 when the parameter list is valid; else 0 with the index of the first invalid parameter.
int CheckParameterList(const DeviceTemplateRecord& t, int* invalidIndex);
// The Mode column text of a parameter: "H F 8b", "L F 16bC" and the like.
std::string FormatParameterModeText(uint32_t flags);

// Appends a copy of working, every text terminated. Refuses with a warning a template without
// names, without parameters or with more than 64, with a kind above 135, more than 96
// sub-functions or a home sub-function that names none ("\nPersonality invalide."), or with an
// invalid parameter list ("\nListe des paramètres invalide.", the parameter's index in
// invalidIndex when given); refuses with an error a full library. Returns 1 when added, else 0.
int AddDeviceTemplate(DeviceTemplateLibrary& library, const DeviceTemplateRecord& working, int* invalidIndex = nullptr);

// The checks of AddDeviceTemplate without the add, every text also terminated inside its field:
// 1 when the template may enter the library, else 0 with that check's message shown (an
// unterminated text counts as an invalid personality). Every replacement and import passes here.
int CheckDeviceTemplate(const DeviceTemplateLibrary& library, const DeviceTemplateRecord& t,
                        int* invalidIndex = nullptr);

// Whether a template could stand in the library: what AddDeviceTemplate demands, and every text
// terminated inside its field. The load checks every record of the file with it.
bool IsSoundDeviceTemplate(const DeviceTemplateRecord& t);
