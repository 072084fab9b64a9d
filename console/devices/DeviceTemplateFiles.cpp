/*
 * Converts device templates between library records and .dvt bytes, and judges the identification
 * file and directory of a packed archive. An import passes through file read, header check,
 * library check, rename loop and add, and a failure at one step ends it there. The caller's
 * working record carries the template through these steps, and the library gains it in the final
 * add. An export puts a header with the library's version text before the record and writes both
 * as one block.
 */
#include "console/devices/DeviceTemplateFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#include "console/devices/DeviceFileText.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::size_t HEADER_SIZE = sizeof(DeviceTemplateFileHeader);

using devicefile::EqualIgnoringCase;

std::string_view StoredVersion(const char* programVersionText)
{
    return devicefile::StoredVersion(programVersionText, sizeof(DeviceTemplateFileHeader::version) - 1);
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
    // The added text takes 20 characters, so a name of up to 59 fits whole, and snprintf cuts a
    // longer one instead of overrunning. The field must be terminated, which the library's check
    // has settled before the import gets here.
    std::snprintf(message, sizeof message, DEVICE_TEMPLATE_NAME_EXISTS, field);
    char name[80] = {};
    std::snprintf(name, sizeof name, "%s", field);
    // An empty std::function would throw when called, so it counts as Cancel.
    if (!prompt || !prompt(caption, message, name, sizeof name))
        return false;
    name[sizeof name - 1] = 0;
    // The whole field is cleared so that no tail of a longer old name stays behind the new one.
    // The copy stops one byte short to keep the terminator.
    std::memset(field, 0, fieldSize);
    std::memcpy(field, name, std::min(std::strlen(name), fieldSize - 1));
    return true;
}

bool IsPackedEntryOfFolder(const std::string& name, std::string& leaf)
{
    const std::string prefix = std::string(PACKED_TEMPLATE_FOLDER) + "/";
    // An entry for the folder itself is just the prefix and fails on the length.
    if (name.size() <= prefix.size() || !EqualIgnoringCase(std::string_view(name).substr(0, prefix.size()), prefix))
        return false;
    leaf = name.substr(prefix.size());
    return leaf.find('/') == std::string::npos;
}

}  // namespace

DeviceTemplateFileHeader BuildDeviceTemplateFileHeader(const char* programVersionText)
{
    return devicefile::BuildHeader<DeviceTemplateFileHeader>(DEVICE_TEMPLATE_FILE_TEXT, programVersionText);
}

bool CheckDeviceTemplateFileHeader(const DeviceTemplateFileHeader& header, const char* programVersionText)
{
    return devicefile::CheckHeader(header, DEVICE_TEMPLATE_FILE_TEXT, programVersionText);
}

bool ParseDeviceTemplateFile(const void* bytes, std::size_t size, const char* programVersionText,
                             DeviceTemplateRecord& out)
{
    // The lower bound keeps size - HEADER_SIZE from wrapping, and the upper one limits the copy to
    // the 156228 bytes of a record.
    if (!bytes || size < HEADER_SIZE || size > DEVICE_TEMPLATE_FILE_SIZE)
        return false;
    DeviceTemplateFileHeader header;
    std::memcpy(&header, bytes, HEADER_SIZE);
    if (!CheckDeviceTemplateFileHeader(header, programVersionText))
        return false;
    // Clearing comes before the copy for files that end early: 148 bytes fill 100 of the record
    // and leave 156128 zero.
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, static_cast<const uint8_t*>(bytes) + HEADER_SIZE, size - HEADER_SIZE);
    return true;
}

bool ReadDeviceTemplateFile(const std::string& path, const char* programVersionText, DeviceTemplateRecord& out)
{
    std::vector<uint8_t> bytes;
    return devicefile::ReadWholeSmallFile(path, DEVICE_TEMPLATE_FILE_SIZE, bytes) &&
           ParseDeviceTemplateFile(bytes.data(), bytes.size(), programVersionText, out);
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
    // Both names are asked in each round, even when the new manufacturer alone would free the
    // pair. The next lookup sees the names as cut to their fields.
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
    // Without a second CR LF, find gives npos and substr takes all that is left, so the last line
    // may end with the file.
    const std::string_view second = rest.substr(0, rest.find("\r\n"));
    return !second.empty() && second == StoredVersion(programVersionText);
}

bool IsDeviceTemplateFileName(const std::string& name)
{
    const std::size_t n = sizeof DEVICE_TEMPLATE_FILE_EXTENSION - 1;
    // The strict comparison refuses a bare ".dvt", which has no name before the extension.
    return name.size() > n &&
           EqualIgnoringCase(std::string_view(name).substr(name.size() - n), DEVICE_TEMPLATE_FILE_EXTENSION);
}

bool CheckPackedTemplateDirectory(const std::vector<PackedTemplateEntry>& entries)
{
    std::size_t templates = 0;
    uint64_t total = 0;
    for (const PackedTemplateEntry& entry : entries) {
        // The total stays within the limit, so the subtraction cannot wrap, while a sum with a
        // huge declared size could. Entries outside the folder count too.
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
