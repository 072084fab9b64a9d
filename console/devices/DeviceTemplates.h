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
extern const ParameterKindEntry ParameterKindTable[PARAMETER_KINDS];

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

// Whether a template could stand in the library: what AddDeviceTemplate demands, and every text
// terminated inside its field. The load checks every record of the file with it.
bool IsSoundDeviceTemplate(const DeviceTemplateRecord& t);
