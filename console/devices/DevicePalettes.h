#pragma once
// Device palettes: the show's palette table and its four operations, the rule by which a palette
// reaches a device's outputs, the bounds every reader of a palette keeps, and the .dvp file of one
// palette (a 48-byte header and the record) with its checked reader, its export and the import of
// one palette into the table with the renaming of a clashing name. The prompt that asks for a new
// name belongs to the caller, which passes it in. No toolkit code here.
//
// User-interface thread only, as the show's tables. Writes into a device frame are the caller's to
// place between ticks (the console core's palette preview does).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "console/devices/DeviceTemplates.h"
#include "console/records/ShowObject.h"

inline constexpr int PALETTE_RECORD_ENTRIES = 64;
inline constexpr int32_t PALETTE_ALL_FAMILIES = 255;
inline constexpr int32_t PALETTE_COLOR_LIST_FORM = 0x80;
inline constexpr int32_t PALETTE_COLOR_RGB_FORM = 0x81;
inline constexpr int32_t PALETTE_RGB_MAX_MODE = 8;

inline constexpr char DEVICE_PALETTE_FILE_TEXT[] = "Brevantor_Device_Palette";
inline constexpr char DEVICE_PALETTE_FILE_EXTENSION[] = ".dvp";

struct DevicePaletteFileHeader {
    char text[32];     // DEVICE_PALETTE_FILE_TEXT, zero-filled
    char version[16];  // the program's version text, cut to 15 characters
};
static_assert(sizeof(DevicePaletteFileHeader) == 48);

struct DevicePaletteFile {
    DevicePaletteFileHeader header;
    DevicePaletteRecord record;
};
static_assert(sizeof(DevicePaletteFile) == 348 && offsetof(DevicePaletteFile, record) == 48);
inline constexpr std::size_t DEVICE_PALETTE_FILE_SIZE = sizeof(DevicePaletteFile);

// The messages of the table and the exchange; texts in Windows-1252.
inline constexpr char PALETTE_CREATE_ERROR[] = "Erreur\nCr\xE9"
                                               "ation de palette.";
inline constexpr char PALETTE_MODIFY_ERROR[] = "Erreur\nModification de palette.";
inline constexpr char PALETTE_REMOVE_ERROR[] = "Erreur\nSuppression de palette.";
inline constexpr char PALETTE_SELECTION_ERROR[] = "Erreur.\nS\xE9lection de Palette.";
inline constexpr char PALETTE_LOAD_ERROR[] = "Erreur.\nchargement de palette";
inline constexpr char PALETTE_DEVICE_LOAD_ERROR[] = "Erreur.\nchargement de device";
inline constexpr char PALETTE_WRITE_ERROR[] = "Erreur.\nEcriture de fichier.";
inline constexpr char PALETTE_READ_ERROR[] = "Erreur.\nLecture de fichier.";
inline constexpr char PALETTE_RENAME_CAPTION[] = "Rename Palette";
inline constexpr char PALETTE_NAME_EXISTS[] = "%s\nCe nom existe d\xE9j\xE0.";

// ---------------------------------------------------------------------------------------------
// The table. Valid indexes are 0 to count - 1; record 0 stands for no palette and is never
// replaced or removed.

// 1 and record copied out when 0 <= index < count, else 0 and record untouched.
int GetDevicePalette(const ShowObject& show, int index, DevicePaletteRecord& record);
// Copies record to position count; the new index, or -1 when the table is full (nothing changed).
int AppendDevicePalette(ShowObject& show, const DevicePaletteRecord& record);
// Overwrites the record at index for 1 <= index < count: 1, else 0 (nothing changed).
int ReplaceDevicePalette(ShowObject& show, int index, const DevicePaletteRecord& record);
// Removes index for 1 <= index < count: the records behind it move down one place and the last
// used slot is zeroed. 1, else 0 (nothing changed).
int RemoveDevicePalette(ShowObject& show, int index);
// The show's count as a reader may trust it: 1 to MAX_DEVICE_PALETTES (0 without a table).
int BoundedPaletteCount(const ShowObject& show);

// ---------------------------------------------------------------------------------------------
// Reading a palette. A palette from a show is taken as stored; these keep every reader inside it.

// The entries a reader takes: entryCount held to 0..64.
int BoundedPaletteEntryCount(const DevicePaletteRecord& palette);
// Whether a kind may be written from a palette: 1 to 135.
bool IsPaletteKind(int kind);
// Whether a kind is refused in a palette: a 16-bit row of the kind table (or no row at all).
bool IsSixteenBitKind(int kind);
// Whether a record keeps every rule of a palette: a terminated name, a family 1 to 9 or 255, an
// entry count 0 to 64, used kinds 0 to 135 and none of them 16-bit.
bool IsSoundDevicePalette(const DevicePaletteRecord& palette);

// Writes value into every parameter of the device whose kind is kind: frame index universe x 512 +
// the parameter's address. Parameters past 64, universes past 1 and addresses past 511 are never
// written. Returns how many bytes were written.
int WriteKindOnDevice(const LiveDeviceRecord& device, int kind, uint8_t value, uint8_t* frame);
// Applies a palette to one device: entries in index order (a later entry of a kind wins), each
// through WriteKindOnDevice; entries past the bounded count and kinds outside 1..135 are skipped.
// Returns the bytes written.
int ApplyPaletteToDevice(const DevicePaletteRecord& palette, const LiveDeviceRecord& device, uint8_t* frame);

// ---------------------------------------------------------------------------------------------
// The .dvp file.

// The header of a file this program writes: the text, and the version text cut to 15 characters.
DevicePaletteFileHeader BuildDevicePaletteFileHeader(const char* programVersionText);
// Whether a header is one this program reads: both texts terminated in their fields and equal to
// the program's, letter case ignored (the version compared cut as the header stores it).
bool CheckDevicePaletteFileHeader(const DevicePaletteFileHeader& header, const char* programVersionText);
// The palette of a .dvp file's bytes: at least the header, at most a whole file, the header
// checked, a shorter file's rest zero, the record sound (IsSoundDevicePalette); entries past the
// count are zeroed. False for anything else, and out is then untouched.
bool ParseDevicePaletteFile(const void* bytes, std::size_t size, const char* programVersionText,
                            DevicePaletteRecord& out);
// The same from a file: only a regular file (opened without ever blocking on a FIFO or device) of
// at most DEVICE_PALETTE_FILE_SIZE bytes is read.
bool ReadDevicePaletteFile(const std::string& path, const char* programVersionText, DevicePaletteRecord& out);
// Writes a whole .dvp file atomically: an old file stays whole when the write fails.
bool WriteDevicePaletteFile(const std::string& path, const DevicePaletteRecord& palette,
                            const char* programVersionText);

// The boxes the exchange shows; each may be empty.
using PaletteErrorBox = std::function<void(const char* text)>;
// Asks for a new name: caption, message, and name holding the initial text on entry and the
// entered one on OK (size bytes with the terminator). False on Cancel.
using PaletteRenamePrompt = std::function<bool(const char* caption, const char* message, char* name, std::size_t size)>;

// The export of the palette at index (1 to count - 1): the selection error for any other index,
// the write error when the file cannot be written. 1 when written, else 0.
int ExportDevicePalette(const ShowObject& show, int index, const std::string& path, const char* programVersionText,
                        const PaletteErrorBox& error);
// The import of one .dvp file: the read error (and -1) when it cannot be read or is refused; while
// its name equals one of the table's, the prompt asks for another (0 on Cancel, nothing added);
// then the append, the create error on a full table (0). The new index on success.
int ImportDevicePalette(ShowObject& show, const std::string& path, const char* programVersionText,
                        const PaletteRenamePrompt& prompt, const PaletteErrorBox& error);
// The same after the read: the rename loop and the append, record holding the file's palette.
int ImportDevicePaletteRecord(ShowObject& show, DevicePaletteRecord& record, const PaletteRenamePrompt& prompt,
                              const PaletteErrorBox& error);
