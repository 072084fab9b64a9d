/*
 * Fills the library's one object from two machine registry texts, publishes the version in two
 * static records, and supplies the text, slot and path helpers that exports share. Either
 * SHLF_Initialize form runs CShowlift::Initialize and, on success, copies the version into its own
 * form's record, whose address the matching getter returns. UTF-16 input goes through one shared
 * buffer, so a text from ToNarrowText has to be used or copied before the next conversion.
 */
#include "Showlift/ShowliftFrame.h"

#include <cstring>
#include <new>

#include "platform/RegistryRoutines.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSectionHeader.h"
#include "platform/TextCodec.h"

namespace {

constinit CShowlift g_showlift;
constinit LibraryVersionRecord g_versionRecord = {};
constinit LibraryVersionRecordW g_versionRecordW = {};
// Shared by every W export; one thread at a time uses the library.
constinit char g_narrowBuffer[1024] = {};

// Reads a text value into field (fieldSize bytes); false when it is missing or longer than
// maxChars.
bool ReadMachineText(const char* valueName, char* field, std::size_t fieldSize, std::size_t maxChars)
{
    char text[REGISTRY_TEXT_CAPACITY] = {};
    if (!ReadRegistryString(SHOWLIFT_MACHINE_KEY, valueName, text, sizeof text))
        return false;
    const std::size_t length = std::strlen(text);
    if (length > maxChars || length >= fieldSize)
        return false;
    // Cleared only once the text is accepted, so a refused value leaves the field as it was.
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text, length);
    return true;
}

}  // namespace

CShowlift::~CShowlift()
{
    std::memset(versionText, 0, sizeof versionText);
}

std::string_view CShowlift::Version() const
{
    return FieldView(versionText, sizeof versionText);
}

bool CShowlift::Initialize()
{
    sectionHeaderSize = sizeof(ShowSectionHeader);
    if (!ReadMachineText("Version", versionText, sizeof versionText, VERSION_TEXT_MAX_CHARS) ||
        !ReadMachineText("InstallDirectory", installFolder, sizeof installFolder, SETUP_PATH_SIZE - 1))
        return false;
    // A folder of 256 characters passes the check above but fails here: the 10-character library
    // name brings it to at least 266, over the 260 that fit.
    if (!FormatShowPath(iconLibraryPath, sizeof iconLibraryPath, FieldView(installFolder, sizeof installFolder),
                        ICON_LIBRARY_NAME))
        return false;
    const FolderIconRow& row = FolderIconTable[SHOW_VERSION_COUNT - 1];
    for (int kind = 0; kind < FOLDER_KIND_COUNT; ++kind) {
        folderIcons[kind] = row.icons[kind];
        folderTips[kind] = row.tips[kind];
    }
    return true;
}

CShowlift& Showlift()
{
    return g_showlift;
}

int ShowliftDllMain(void*, uint32_t, void*)
{
    return 1;
}

const char* ToNarrowText(const char16_t* text)
{
    std::memset(g_narrowBuffer, 0, sizeof g_narrowBuffer);
    if (!text)
        return g_narrowBuffer;
    std::u16string_view wide(text);
    std::string narrow;
    // At most 1023 characters are copied, so a zero byte remains to end the text.
    if (platform::Utf16ToCp1252(wide, narrow) && narrow.size() < sizeof g_narrowBuffer)
        std::memcpy(g_narrowBuffer, narrow.data(), narrow.size());
    return g_narrowBuffer;
}

void NarrowSetupFolders(const SetupFoldersNVXW& wide, SetupFoldersNVX& narrow)
{
    std::memset(&narrow, 0, sizeof narrow);
    for (int slot = 0; slot < SETUP_FOLDER_SLOTS; ++slot) {
        // A slot without a terminator is not a path.
        const char16_t* path = wide.paths[slot];
        // ToNarrowText reads up to a terminator; without this check a full slot would run on into
        // the next one.
        if (std::char_traits<char16_t>::find(path, SETUP_PATH_SIZE, u'\0') == nullptr)
            continue;
        const char* text = ToNarrowText(path);
        const std::size_t length = std::strlen(text);
        if (length < SETUP_PATH_SIZE)
            std::memcpy(SetupSlot(narrow, slot), text, length);
    }
}

void WidenField(const char* field, std::size_t fieldSize, char16_t* out, std::size_t outUnits)
{
    if (outUnits == 0)
        return;
    std::u16string wide = platform::Cp1252ToUtf16(FieldView(field, fieldSize));
    // One unit is kept for the terminator, which the copy takes from c_str(). Units behind it are
    // not touched, so a caller that needs them zero clears out first.
    if (wide.size() > outUnits - 1)
        wide.resize(outUnits - 1);
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

char* SetupSlot(SetupFoldersNVX& folders, int slot)
{
    // Slots lie back to back, 261 bytes each: slot 2 starts at byte 522. The caller keeps slot
    // within 0 to 11.
    return reinterpret_cast<char*>(&folders) + static_cast<std::size_t>(slot) * SETUP_PATH_SIZE;
}

const char* SetupSlot(const SetupFoldersNVX& folders, int slot)
{
    return reinterpret_cast<const char*>(&folders) + static_cast<std::size_t>(slot) * SETUP_PATH_SIZE;
}

std::string_view SetupSlotText(const SetupFoldersNVX& folders, int slot)
{
    return FieldView(SetupSlot(folders, slot), SETUP_PATH_SIZE);
}

std::string_view RemoveExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder name: "/a.b/Gala" stays whole, while
    // "Gala.v2.bvw" loses just ".bvw".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

extern "C" {

int SHLF_InitializeA()
{
    return Guarded(0, [] {
        // Cleared before the attempt, so that a repeated call that fails does not leave the
        // earlier version in the record.
        std::memset(&g_versionRecord, 0, sizeof g_versionRecord);
        if (!g_showlift.Initialize())
            return 0;
        const std::string_view version = g_showlift.Version();
        std::memcpy(g_versionRecord.text, version.data(), version.size());
        return 1;
    });
}

int SHLF_InitializeW()
{
    return Guarded(0, [] {
        std::memset(&g_versionRecordW, 0, sizeof g_versionRecordW);
        if (!g_showlift.Initialize())
            return 0;
        WidenField(g_showlift.versionText, sizeof g_showlift.versionText, g_versionRecordW.text,
                   std::size(g_versionRecordW.text));
        return 1;
    });
}

const LibraryVersionRecord* SHLF_GetBrevantorVersionA()
{
    return &g_versionRecord;
}

const LibraryVersionRecordW* SHLF_GetBrevantorVersionW()
{
    return &g_versionRecordW;
}

}  // extern "C"
