#include "console/devices/DeviceTemplateFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace {

constexpr std::size_t HEADER_SIZE = sizeof(DeviceTemplateFileHeader);
constexpr std::size_t VERSION_CHARS = sizeof(DeviceTemplateFileHeader::version) - 1;

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The text of a field when it is terminated inside it; npos length otherwise.
bool FieldText(const char* field, std::size_t size, std::string_view& text)
{
    const void* end = std::memchr(field, 0, size);
    if (!end)
        return false;
    text = std::string_view(field, static_cast<const char*>(end) - field);
    return true;
}

// The version text as a header stores it: at most 15 characters.
std::string_view StoredVersion(const char* programVersionText)
{
    const std::string_view version = programVersionText ? programVersionText : "";
    return version.substr(0, VERSION_CHARS);
}

void Error(const DeviceTemplateLibrary& library, const char* text)
{
    if (library.boxes.error)
        library.boxes.error(text);
}

// Asks for one new name in place of field; false on Cancel.
bool AskNewName(const TemplateRenamePrompt& prompt, const char* caption, char* field, std::size_t fieldSize)
{
    char message[80];
    std::snprintf(message, sizeof message, DEVICE_TEMPLATE_NAME_EXISTS, field);
    char name[80] = {};
    std::snprintf(name, sizeof name, "%s", field);
    if (!prompt || !prompt(caption, message, name, sizeof name))
        return false;
    name[sizeof name - 1] = 0;
    std::memset(field, 0, fieldSize);
    std::memcpy(field, name, std::min(std::strlen(name), fieldSize - 1));
    return true;
}

bool IsPackedEntryOfFolder(const std::string& name, std::string& leaf)
{
    const std::string prefix = std::string(PACKED_TEMPLATE_FOLDER) + "/";
    if (name.size() <= prefix.size() || !EqualIgnoringCase(std::string_view(name).substr(0, prefix.size()), prefix))
        return false;
    leaf = name.substr(prefix.size());
    return leaf.find('/') == std::string::npos;
}

}  // namespace

DeviceTemplateFileHeader BuildDeviceTemplateFileHeader(const char* programVersionText)
{
    DeviceTemplateFileHeader header{};
    std::memcpy(header.text, DEVICE_TEMPLATE_FILE_TEXT, sizeof DEVICE_TEMPLATE_FILE_TEXT);
    const std::string_view version = StoredVersion(programVersionText);
    std::memcpy(header.version, version.data(), version.size());
    return header;
}

bool CheckDeviceTemplateFileHeader(const DeviceTemplateFileHeader& header, const char* programVersionText)
{
    std::string_view text;
    std::string_view version;
    return FieldText(header.text, sizeof header.text, text) &&
           FieldText(header.version, sizeof header.version, version) &&
           EqualIgnoringCase(text, DEVICE_TEMPLATE_FILE_TEXT) &&
           EqualIgnoringCase(version, StoredVersion(programVersionText));
}

bool ParseDeviceTemplateFile(const void* bytes, std::size_t size, const char* programVersionText,
                             DeviceTemplateRecord& out)
{
    if (!bytes || size < HEADER_SIZE || size > DEVICE_TEMPLATE_FILE_SIZE)
        return false;
    DeviceTemplateFileHeader header;
    std::memcpy(&header, bytes, HEADER_SIZE);
    if (!CheckDeviceTemplateFileHeader(header, programVersionText))
        return false;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, static_cast<const uint8_t*>(bytes) + HEADER_SIZE, size - HEADER_SIZE);
    return true;
}

bool ReadDeviceTemplateFile(const std::string& path, const char* programVersionText, DeviceTemplateRecord& out)
{
    const platform::FileDescriptor fd(platform::OpenRegularFileForReading(path));
    struct stat st {};
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > DEVICE_TEMPLATE_FILE_SIZE)
        return false;
    // One byte past a whole file tells a file that grew since the stat.
    std::vector<uint8_t> bytes(DEVICE_TEMPLATE_FILE_SIZE + 1);
    const ssize_t got = platform::ReadUpTo(fd.Get(), bytes.data(), bytes.size());
    if (got < 0)
        return false;
    return ParseDeviceTemplateFile(bytes.data(), static_cast<std::size_t>(got), programVersionText, out);
}

bool WriteDeviceTemplateFile(const std::string& path, const DeviceTemplateRecord& t, const char* programVersionText)
{
    // Built on the heap: the record is 156 KB.
    auto file = std::make_unique<DeviceTemplateFile>();
    file->header = BuildDeviceTemplateFileHeader(programVersionText);
    std::memcpy(&file->record, &t, sizeof t);
    return platform::WriteFileAtomically(path, file.get(), sizeof *file);
}

int ExportDeviceTemplateFile(const DeviceTemplateLibrary& library, const std::string& path, int index)
{
    if (!library.templates || index < 0 || index >= library.templateCount) {
        Error(library, DEVICE_TEMPLATE_SELECTION_ERROR);
        return 0;
    }
    if (!WriteDeviceTemplateFile(path, library.templates[index], library.libraryVersionText)) {
        Error(library, DEVICE_TEMPLATE_WRITE_ERROR);
        return 0;
    }
    return 1;
}

int ImportDeviceTemplateRecord(DeviceTemplateLibrary& library, DeviceTemplateRecord& working,
                               const TemplateRenamePrompt& prompt)
{
    // A damaged template is refused before its names are compared or shown.
    if (!CheckDeviceTemplate(library, working))
        return 0;
    while (FindDeviceTemplateByNames(library, working.manufacturer, working.model)) {
        if (!AskNewName(prompt, DEVICE_TEMPLATE_RENAME_MANUFACTURER, working.manufacturer, sizeof working.manufacturer))
            return 0;
        if (!AskNewName(prompt, DEVICE_TEMPLATE_RENAME_MODEL, working.model, sizeof working.model))
            return 0;
    }
    return AddDeviceTemplate(library, working);
}

int ImportDeviceTemplateFile(DeviceTemplateLibrary& library, const std::string& path, DeviceTemplateRecord& working,
                             const TemplateRenamePrompt& prompt)
{
    if (!ReadDeviceTemplateFile(path, library.libraryVersionText, working)) {
        Error(library, DEVICE_TEMPLATE_READ_ERROR);
        return -1;
    }
    return ImportDeviceTemplateRecord(library, working, prompt);
}

bool CheckPackedTemplateIdFile(const void* bytes, std::size_t size, const char* programVersionText)
{
    if (!bytes || size > PACKED_TEMPLATE_ID_MAX_SIZE)
        return false;
    const std::string_view text(static_cast<const char*>(bytes), size);
    const std::size_t firstEnd = text.find("\r\n");
    if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != PACKED_TEMPLATE_ID_TEXT)
        return false;
    const std::string_view rest = text.substr(firstEnd + 2);
    const std::string_view second = rest.substr(0, rest.find("\r\n"));
    return !second.empty() && second == StoredVersion(programVersionText);
}

bool IsDeviceTemplateFileName(const std::string& name)
{
    const std::size_t n = sizeof DEVICE_TEMPLATE_FILE_EXTENSION - 1;
    return name.size() > n &&
           EqualIgnoringCase(std::string_view(name).substr(name.size() - n), DEVICE_TEMPLATE_FILE_EXTENSION);
}

bool CheckPackedTemplateDirectory(const std::vector<PackedTemplateEntry>& entries)
{
    std::size_t templates = 0;
    uint64_t total = 0;
    for (const PackedTemplateEntry& entry : entries) {
        if (entry.size > PACKED_TEMPLATE_MAX_TOTAL - total)
            return false;
        total += entry.size;
        std::string leaf;
        if (!IsPackedEntryOfFolder(entry.name, leaf))
            continue;
        if (leaf == PACKED_TEMPLATE_ID_FILE && entry.size > PACKED_TEMPLATE_ID_MAX_SIZE)
            return false;
        if (IsDeviceTemplateFileName(leaf) &&
            (++templates > PACKED_TEMPLATE_MAX_FILES || entry.size > DEVICE_TEMPLATE_FILE_SIZE))
            return false;
    }
    return true;
}
