#pragma once
// Device templates as files: one template in a .dvt file (a 48-byte header and the record), and
// the .pac archive of several .dvt files beside an identification file. Here are the layouts, the
// header build and check, the checked readers, the export and the import of one .dvt into the
// library with the renaming of clashing names; the prompt that asks for new names and the archive's
// unpacking belong to the callers, which pass them in. No toolkit code here.
//
// User-interface thread only, as the library itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/devices/DeviceTemplates.h"

inline constexpr char DEVICE_TEMPLATE_FILE_TEXT[] = "Brevantor_Device_Template";
inline constexpr char DEVICE_TEMPLATE_FILE_EXTENSION[] = ".dvt";

struct DeviceTemplateFileHeader {
    char text[32];     // DEVICE_TEMPLATE_FILE_TEXT, zero-filled
    char version[16];  // the program's version text, cut to 15 characters
};
static_assert(sizeof(DeviceTemplateFileHeader) == 48);

struct DeviceTemplateFile {
    DeviceTemplateFileHeader header;
    DeviceTemplateRecord record;
};
static_assert(sizeof(DeviceTemplateFile) == 156276 && offsetof(DeviceTemplateFile, record) == 48);
inline constexpr std::size_t DEVICE_TEMPLATE_FILE_SIZE = sizeof(DeviceTemplateFile);

// The .pac archive: its root folder holds the identification file and the .dvt files.
inline constexpr char PACKED_TEMPLATE_FOLDER[] = "BrevantorPacDevTemplDir";
inline constexpr char PACKED_TEMPLATE_ID_FILE[] = "BrevantorPDTDirID.bin";
inline constexpr char PACKED_TEMPLATE_ID_TEXT[] = "Brevantor_Packed_Device_Personalities";
// What an archive may hold before anything of it is unpacked: the library's size in .dvt files, the
// identification file as it is read, and a bound on all it declares.
inline constexpr std::size_t PACKED_TEMPLATE_MAX_FILES = MAX_DEVICE_TEMPLATES;
inline constexpr std::size_t PACKED_TEMPLATE_ID_MAX_SIZE = 127;
inline constexpr uint64_t PACKED_TEMPLATE_MAX_TOTAL = uint64_t(128) << 20;

// The messages of the exchange; texts in Windows-1252.
inline constexpr char DEVICE_TEMPLATE_SELECTION_ERROR[] = "Erreur.\nS\xE9lection de Template.";
inline constexpr char DEVICE_TEMPLATE_WRITE_ERROR[] = "Erreur.\nEcriture de fichier.";
inline constexpr char DEVICE_TEMPLATE_READ_ERROR[] = "Erreur.\nLecture de fichier.";
inline constexpr char DEVICE_TEMPLATE_RENAME_MANUFACTURER[] = "Rename Device Manufacturer";
inline constexpr char DEVICE_TEMPLATE_RENAME_MODEL[] = "Rename Device Model";
inline constexpr char DEVICE_TEMPLATE_NAME_EXISTS[] = "%s\nCe nom existe d\xE9j\xE0.";
inline constexpr char PACKED_TEMPLATE_IMPORT_ERROR[] = "Erreur\nImportation de Device Template(s).";
inline constexpr char PACKED_TEMPLATE_IMPORTED[] = "\n%d  Device(s) Template(s) import\xE9s.";

// The header of a file this program writes: the text, and the version text cut to 15 characters.
DeviceTemplateFileHeader BuildDeviceTemplateFileHeader(const char* programVersionText);
// Whether a header is one this program reads: both texts terminated in their fields and equal to
// the program's, letter case ignored (the version compared cut as the header stores it).
bool CheckDeviceTemplateFileHeader(const DeviceTemplateFileHeader& header, const char* programVersionText);

// The template of a .dvt file's bytes: at least the header, at most a whole file, the header
// checked; a file that ends early leaves the rest of the record zero. False for anything else,
// and out is then untouched.
bool ParseDeviceTemplateFile(const void* bytes, std::size_t size, const char* programVersionText,
                             DeviceTemplateRecord& out);
// The same from a file: only a regular file (opened without ever blocking on a FIFO or device)
// of at most DEVICE_TEMPLATE_FILE_SIZE bytes is read.
bool ReadDeviceTemplateFile(const std::string& path, const char* programVersionText, DeviceTemplateRecord& out);
// Writes a whole .dvt file atomically: an old file stays whole when the write fails.
bool WriteDeviceTemplateFile(const std::string& path, const DeviceTemplateRecord& t, const char* programVersionText);

// The export of the library's template at index, with the library's boxes for its two errors.
// Returns 1 when written, else 0.
int ExportDeviceTemplateFile(const DeviceTemplateLibrary& library, const std::string& path, int index);

// Asks for a new name: caption, message, and name holding the initial text on entry and the
// entered one on OK (size bytes with the terminator). False on Cancel.
using TemplateRenamePrompt =
    std::function<bool(const char* caption, const char* message, char* name, std::size_t size)>;

// Imports one .dvt file through working (the template dialog's editing copy): -1 when the file
// cannot be read or is not a template file of this program (the read error shown, working and the
// library untouched); 0 when the template is refused by the library's checks (that check's
// message) before any name is asked, or a rename is cancelled; 1 when added. While the
// manufacturer and model name a library template the prompt asks for the manufacturer, then the
// model.
int ImportDeviceTemplateFile(DeviceTemplateLibrary& library, const std::string& path, DeviceTemplateRecord& working,
                             const TemplateRenamePrompt& prompt);
// The same after the read: the check, the rename loop and the add, with working holding the
// file's template.
int ImportDeviceTemplateRecord(DeviceTemplateLibrary& library, DeviceTemplateRecord& working,
                               const TemplateRenamePrompt& prompt);

// Whether an identification file's bytes are this program's: at most 127 bytes, first line the
// archive text and second the version text (cut to 15 as a header stores it), each ended by CR
// LF, letter case counting.
bool CheckPackedTemplateIdFile(const void* bytes, std::size_t size, const char* programVersionText);

// One entry of an archive's directory, as the archive declares it (name with "/" separators).
struct PackedTemplateEntry {
    std::string name;
    uint64_t size = 0;
};
// Whether an archive's directory may be unpacked: at most 768 .dvt files in the archive's folder,
// none over a whole file's size, an identification file of at most 127 bytes, and at most 128 MiB
// declared in all. "*.dvt" is matched without regard to letter case.
bool CheckPackedTemplateDirectory(const std::vector<PackedTemplateEntry>& entries);
// Whether a name of the unpacked folder is a .dvt file's, letter case ignored.
bool IsDeviceTemplateFileName(const std::string& name);
