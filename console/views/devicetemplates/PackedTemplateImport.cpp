/*
 * Adds the device templates of a ZIP archive to the library in stages, each of which must pass
 * before the next begins. The archive's directory is listed and checked while everything is still
 * packed; then the archive is unpacked into a work folder, where the identification file and the
 * template files are checked. The adding starts after that, one file at a time, and the return
 * value is the sum of what the single imports report. A refusal before the adding gives -1 with
 * the library untouched.
 */
#include "console/views/devicetemplates/PackedTemplateImport.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderListing.h"
#include "platform/TemporaryFile.h"

namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// The .dvt names of the unpacked archive folder in byte order; false when the folder cannot be
// listed (a link in its place among them).
bool ListTemplateFiles(const std::string& folder, std::vector<std::string>& names)
{
    // O_DIRECTORY refuses a plain file unpacked under the folder's name, and O_NOFOLLOW refuses a
    // link.
    const platform::FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> all;
    if (!dir.IsOpen() || !platform::ListFolderNames(dir.Get(), all))
        return false;
    for (const std::string& name : all)
        if (IsDeviceTemplateFileName(name))
            names.push_back(name);
    // A folder lists its names in no fixed order; sorting gives the same order of adding on each
    // run.
    std::sort(names.begin(), names.end());
    return true;
}

bool IdFileAccepted(const std::string& folder, const char* programVersionText)
{
    std::vector<uint8_t> bytes;
    return platform::ReadWholeFile(folder + "/" + PACKED_TEMPLATE_ID_FILE, bytes, PACKED_TEMPLATE_ID_MAX_SIZE) &&
           CheckPackedTemplateIdFile(bytes.data(), bytes.size(), programVersionText);
}

// Every file read and its header checked, so that a damaged archive adds nothing.
bool AllTemplateFilesReadable(const DeviceTemplateLibrary& library, const std::string& folder,
                              const std::vector<std::string>& names)
{
    // The record read here is not used: the next file overwrites it, and the import is given the
    // path again later.
    auto scratch = std::make_unique<DeviceTemplateRecord>();
    for (const std::string& name : names)
        if (!ReadDeviceTemplateFile(folder + "/" + name, library.libraryVersionText, *scratch)) {
            if (library.boxes.error)
                library.boxes.error(DEVICE_TEMPLATE_READ_ERROR);
            return false;
        }
    return true;
}

}  // namespace

bool ReadPackedTemplateDirectory(const std::string& archivePath, std::vector<PackedTemplateEntry>& entries)
{
    const std::unique_ptr<void, ZipCloser> zip(unzOpen64(archivePath.c_str()));
    if (!zip)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry > 65535)
        return false;
    // The list grows as the walk goes on, so after a false result it may hold a part of the
    // entries and must not be used.
    entries.clear();
    for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(zip.get())) {
        if (status != UNZ_OK)
            return false;
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        std::string text(name);
        // One separator for the check of the names: a\..\b is judged as a/../b.
        std::replace(text.begin(), text.end(), '\\', '/');
        entries.push_back({text, info.uncompressed_size});
    }
    return true;
}

int ImportPackedTemplates(DeviceTemplateLibrary& library, const std::string& archivePath,
                          const std::string& temporaryFolder, DeviceTemplateRecord& working,
                          const TemplateRenamePrompt& prompt, const PackedTemplateUnpacker& unpack)
{
    std::vector<PackedTemplateEntry> entries;
    if (!ReadPackedTemplateDirectory(archivePath, entries) || !CheckPackedTemplateDirectory(entries))
        return -1;
    // A folder of this import's own, never a fixed name another process could have put a link at.
    platform::TemporaryFolder work;
    // The unpacker runs after the directory check, so it never gets an archive that the check
    // refuses.
    if (!work.Create(temporaryFolder, PACKED_TEMPLATE_WORK_PREFIX) || !unpack || !unpack(archivePath, work.Path()))
        return -1;
    const std::string folder = work.Path() + "/" + PACKED_TEMPLATE_FOLDER;
    std::vector<std::string> names;
    // The order matters: the second test fills the list that the last two read. An archive without
    // a template is refused here instead of returning 0.
    if (!IdFileAccepted(folder, library.libraryVersionText) || !ListTemplateFiles(folder, names) || names.empty() ||
        !AllTemplateFilesReadable(library, folder, names))
        return -1;
    int count = 0;
    for (const std::string& name : names) {
        const int result = ImportDeviceTemplateFile(library, folder + "/" + name, working, prompt);
        if (result < 0)
            return -1;
        count += result;
    }
    return count;
}
