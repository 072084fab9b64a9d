#pragma once
// The library's inside: its one object, the conversions of the W forms, the version table and the
// helpers the exports share. Tests link the same code statically and call these directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Showlift/Showlift.h"

inline constexpr char SHOWLIFT_MACHINE_KEY[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
inline constexpr char SHOWLIFT_USER_KEY[] = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";
inline constexpr char ICON_LIBRARY_NAME[] = "QZRSRC.dll";
// The version text lands in 8-byte record fields.
inline constexpr std::size_t VERSION_TEXT_MAX_CHARS = 7;

// Folder kinds of the icon table.
enum FolderKind : int {
    FOLDER_KIND_MAIN = 0,
    FOLDER_KIND_SETUP = 1,
    FOLDER_KIND_SHOWS = 2,
    FOLDER_KIND_SYSTEM = 3,
    FOLDER_KIND_OLD = 4,
    FOLDER_KIND_COUNT = 5,
};

struct FolderIconRow {
    int32_t icons[FOLDER_KIND_COUNT];
    const char* tips[FOLDER_KIND_COUNT];
};

class CShowlift {
public:
    constexpr CShowlift() = default;
    virtual ~CShowlift();

    // Reads Version and InstallDirectory from the machine key and fills the object; false at the
    // first value that is missing, not a text, or longer than its field.
    bool Initialize();

    int32_t sectionHeaderSize = 0;
    int32_t folderIcons[FOLDER_KIND_COUNT] = {};
    const char* folderTips[FOLDER_KIND_COUNT] = {};
    char iconLibraryPath[SETUP_PATH_SIZE] = {};
    char installFolder[SETUP_PATH_SIZE] = {};
    char versionText[128] = {};

    std::string_view Version() const;
};

// Runs an export's work; an exception (no memory) becomes the failure result, so that none
// crosses the C boundary.
template <class Result, class Work> Result Guarded(Result failure, Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// The library object, zero until SHLF_Initialize succeeds.
CShowlift& Showlift();

// The entry point of the Windows form of this library, kept for its contract: nothing runs at load.
int ShowliftDllMain(void* module, uint32_t reason, void* reserved);

// W forms. The narrow text of a UTF-16 text, in the library's 1024-byte buffer (zeroed first);
// empty when a unit has no Windows-1252 form or the text does not fit.
const char* ToNarrowText(const char16_t* text);
// Each slot through ToNarrowText into a zeroed record.
void NarrowSetupFolders(const SetupFoldersNVXW& wide, SetupFoldersNVX& narrow);
// The UTF-16 form of a Windows-1252 field (read within the field), copied with its terminator into
// out (outUnits); a text longer than outUnits - 1 is cut.
void WidenField(const char* field, std::size_t fieldSize, char16_t* out, std::size_t outUnits);

// Slot i of the folder record as a field.
char* SetupSlot(SetupFoldersNVX& folders, int slot);
const char* SetupSlot(const SetupFoldersNVX& folders, int slot);
std::string_view SetupSlotText(const SetupFoldersNVX& folders, int slot);

// The versions the library knows, oldest first; index 23 is the current one.
inline constexpr int SHOW_VERSION_COUNT = 24;
extern const std::array<std::string_view, SHOW_VERSION_COUNT> ShowVersionTable;
extern const std::array<FolderIconRow, SHOW_VERSION_COUNT> FolderIconTable;

enum ShowKind : int { SHOW_KIND_NONE = 0, SHOW_KIND_FOLDER = 1, SHOW_KIND_FILE = 2 };
inline constexpr char SHOW_FOLDER_IDENT_FILE[] = "SysIdent.bin";

// Old show folder (1), show file (2) or neither (0) for name in the Shows slot.
int DetectShowKind(const SetupFoldersNVX& folders, std::string_view name);
// The ShowVersionTable index of the show, or -1.
int GetShowVersionIndex(const SetupFoldersNVX& folders, std::string_view name);
// Reads the identity at the head of a show file (file-system path). A file whose owner write bit
// is clear is refused, as the show is opened for writing everywhere else.
bool ReadShowHead(const std::string& osPath, SysIdent& ident);

// path with "." and the rest of its last component removed ("Gala.bvw" -> "Gala").
std::string_view RemoveExtension(std::string_view name);
