#pragma once
// The ZIP extraction layer the maintenance tools share: an archive that lies in memory, read by
// minizip through ZipMemorySource, its items listed as ZipItemInfo records and written to files
// below a base folder. Item names are made safe before anyone sees them (no drive, no leading
// separator, no parent-folder step), a link is never followed nor made, and the folder walk
// below the base never leaves it. Results are the codes below, 0 for success.
//
// Paths are UTF-16 (char16_t), "\" and "/" both separate, and they become UTF-8 at the file
// system. Attributes become mode bits (read-only: no write bits; hidden and system have no
// counterpart here), and a file's creation time cannot be set on Linux: only its access and
// modification times are restored.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ZIP_RESULT_OK = 0;
inline constexpr uint32_t ZIP_RESULT_CREATE_FAILED = 0x200;  // opening the archive or creating a file
inline constexpr uint32_t ZIP_RESULT_WRITE_FAILED = 0x400;
inline constexpr uint32_t ZIP_RESULT_BAD_LOCAL_HEADER = 0x700;  // local header differs from its entry
inline constexpr uint32_t ZIP_RESULT_BAD_EXTRA_FIELD = 0x800;
inline constexpr uint32_t ZIP_RESULT_ENCRYPTED = 0x1000;
inline constexpr uint32_t ZIP_RESULT_BAD_ARGUMENT = 0x10000;    // no handle, or an index out of range
inline constexpr uint32_t ZIP_RESULT_NOT_EXTRACTION = 0x80000;  // a handle of another mode
inline constexpr uint32_t ZIP_RESULT_STATE_IN_USE = 0x1000000;
inline constexpr uint32_t ZIP_RESULT_INFLATE_FAILED = 0x5000000;  // also a CRC mismatch at the item's end

// Windows file-attribute bits of ZipItemInfo::attributes.
inline constexpr uint32_t ZIP_ATTRIBUTE_READONLY = 0x1;
inline constexpr uint32_t ZIP_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr uint32_t ZIP_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr uint32_t ZIP_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t ZIP_ATTRIBUTE_ARCHIVE = 0x20;

inline constexpr std::size_t ZIP_NAME_UNITS = 260;  // with the terminator
inline constexpr uint32_t ZIP_EXTRACTION_MODE = 1;
// Guards against crafted archives: more items than this fail the open, and one handle writes at
// most this many bytes in all (an item past it fails with ZIP_RESULT_WRITE_FAILED).
inline constexpr uint64_t ZIP_MAX_ITEMS = 65536;
inline constexpr uint64_t ZIP_DEFAULT_WRITE_LIMIT = uint64_t(1) << 30;

// The bytes minizip reads through; never owns them.
struct ZipMemorySource {
    const uint8_t* data;
    uint64_t length;
    uint64_t position;
};

struct ZipItemInfo {
    int32_t index;                  // the item's place; for index -1 the number of items
    char16_t name[ZIP_NAME_UNITS];  // stored name, made safe, terminated
    uint32_t attributes;            // ZIP_ATTRIBUTE_*
    uint64_t accessTime;            // Windows file times: 100 ns since 1601, UTC
    uint64_t creationTime;
    uint64_t modificationTime;
    int32_t compressedSize;
    int32_t uncompressedSize;
};
static_assert(sizeof(ZipItemInfo) == 560 && offsetof(ZipItemInfo, name) == 4 &&
              offsetof(ZipItemInfo, attributes) == 524 && offsetof(ZipItemInfo, accessTime) == 528 &&
              offsetof(ZipItemInfo, modificationTime) == 544 && offsetof(ZipItemInfo, compressedSize) == 552 &&
              offsetof(ZipItemInfo, uncompressedSize) == 556);

struct ZipExtractState;

struct ZipExtractHandle {
    uint32_t mode;           // ZIP_EXTRACTION_MODE
    ZipExtractState* state;  // owned; freed by CloseZipArchive
};

// The result of the most recent open, item information, base folder or close (process-wide; the
// tools use the layer from one thread).
extern uint32_t ZipLastResult;

// minizip's archive object (an unzFile) reading through source, which must outlive it; none when
// the bytes are no archive. For the checks that read an archive's directory beside this layer.
void* OpenMinizipOnMemory(ZipMemorySource* source);

// Opens the archive of length bytes at bytes, which must stay valid until the close. The base
// folder starts as the current folder. None (and ZipLastResult 0x200) when it is no archive.
ZipExtractHandle* OpenZipFromMemory(const void* bytes, uint64_t length);
// Fills info for item index, or the item count for index -1.
uint32_t ReadZipItemInfo(ZipExtractHandle* handle, int32_t index, ZipItemInfo* info);
// The folder items are written below; a separator is added when it has none at its end.
uint32_t SetZipExtractFolder(ZipExtractHandle* handle, const char16_t* folder);
// Writes item index to target, below the base folder unless target is absolute.
uint32_t ExtractZipItemToFile(ZipExtractHandle* handle, int32_t index, const char16_t* target);
// Makes sure base (when given) and every level of relative below it exist, without following a
// link below base. Failures surface later, when a file cannot be created.
void EnsureFolderPath(const char16_t* base, const char16_t* relative);
uint32_t CloseZipArchive(ZipExtractHandle* handle);
// Lowers (or raises) the bytes one handle may write in all.
uint32_t SetZipExtractWriteLimit(ZipExtractHandle* handle, uint64_t bytes);
