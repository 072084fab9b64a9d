#pragma once
// The import of a .pac archive of device templates, without windows: the archive's directory read
// and checked before anything is unpacked, the unpacking into a fresh private folder that goes in
// every outcome, every .dvt read and checked before the first add, then each imported in the byte
// order of its name. The unpacking (Panelkit's EXTT_UnzipDirectoryTree) and the rename prompt are
// the caller's.
#include <functional>
#include <string>

#include "console/devices/DeviceTemplateFiles.h"

// Unpacks the archive below the destination folder, keeping its folder structure; false on failure.
using PackedTemplateUnpacker = std::function<bool(const std::string& archive, const std::string& destination)>;

// The work folders' name before their six random characters, under the private temporary folder.
inline constexpr char PACKED_TEMPLATE_WORK_PREFIX[] = "BrevantorPacDevTemplDir-";

// The names and sizes of the archive's entries as its directory declares them; false when the
// archive cannot be read as a ZIP archive.
bool ReadPackedTemplateDirectory(const std::string& archivePath, std::vector<PackedTemplateEntry>& entries);

// Imports every .dvt of the archive: the count added, or -1 when the archive, its directory, its
// identification file or any of its .dvt files is refused (nothing added then). A template the
// library refuses, or whose rename is cancelled, counts nothing and the import goes on.
int ImportPackedTemplates(DeviceTemplateLibrary& library, const std::string& archivePath,
                          const std::string& temporaryFolder, DeviceTemplateRecord& working,
                          const TemplateRenamePrompt& prompt, const PackedTemplateUnpacker& unpack);
