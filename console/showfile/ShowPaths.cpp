/*
 * Builds the bounded path fields of a show from a folder and a name. SetShowFilePath splits a file
 * path into both and passes the name to BuildShowPaths, which formats the two paths with
 * FormatShowPath. On failure the affected fields are cleared, so no stale path survives.
 */
#include "console/showfile/ShowPaths.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "console/records/ShowName.h"
#include "platform/TextCodec.h"

// Fields hold Windows-1252, while the system's paths are UTF-8.
std::string ShowOsPath(const char* field, std::size_t fieldSize)
{
    return platform::Cp1252ToUtf8(FieldView(field, fieldSize));
}

std::string_view FieldView(const char* field, std::size_t fieldSize)
{
    // The search stops at fieldSize, so a full field without terminator gives all its bytes.
    const void* end = std::memchr(field, 0, fieldSize);
    return {field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : fieldSize};
}

bool FormatShowPath(char* out, std::size_t outSize, std::string_view folder, std::string_view name,
                    std::string_view extension)
{
    // Cleared first, so folder and name must not point into out.
    std::memset(out, 0, outSize);
    const std::size_t length = folder.size() + 1 + name.size() + extension.size();
    // length leaves out the terminator, hence >=: "/s", "Gala" and ".bvw" make 11 and need 12
    // bytes.
    if (folder.empty() || length >= outSize)
        return false;
    std::string path;
    path.reserve(length);
    path.append(folder).append("/").append(name).append(extension);
    std::memcpy(out, path.data(), path.size());
    return true;
}

bool BuildShowPaths(std::string_view name, SetupFoldersNVX& folders)
{
    std::memset(folders.showName, 0, sizeof folders.showName);
    std::memset(folders.showFilePath, 0, sizeof folders.showFilePath);
    std::memset(folders.showSubFolderPath, 0, sizeof folders.showSubFolderPath);
    if (!IsUsableShowName(name) || name.size() >= sizeof folders.showName)
        return false;
    const std::string_view shows = FieldView(folders.showsFolder, sizeof folders.showsFolder);
    // Both paths are formed locally first, so that a refusal of the second leaves no field half
    // set.
    char filePath[SETUP_PATH_SIZE];
    char subFolderPath[SETUP_PATH_SIZE];
    if (!FormatShowPath(filePath, sizeof filePath, shows, name, SHOW_FILE_EXTENSION) ||
        !FormatShowPath(subFolderPath, sizeof subFolderPath, shows, name))
        return false;
    // No terminator is copied; the clearing above provides it.
    std::memcpy(folders.showName, name.data(), name.size());
    std::memcpy(folders.showFilePath, filePath, sizeof filePath);
    std::memcpy(folders.showSubFolderPath, subFolderPath, sizeof subFolderPath);
    return true;
}

bool SetShowFilePath(std::string_view path, SetupFoldersNVX& folders, std::string& name)
{
    std::memset(folders.showsFolder, 0, sizeof folders.showsFolder);
    name.clear();
    const std::filesystem::path file{std::string(path)};
    if (file.extension() != SHOW_FILE_EXTENSION || file.stem().empty()) {
        // An empty name is refused after the clearing, which is all this call is for.
        BuildShowPaths({}, folders);
        return false;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    const std::string folder = platform::Utf8ToCp1252(absolute.parent_path().string());
    if (error || folder.empty() || folder.size() >= sizeof folders.showsFolder) {
        BuildShowPaths({}, folders);
        return false;
    }
    platform::CopyToField(folders.showsFolder, sizeof folders.showsFolder, folder);
    name = platform::Utf8ToCp1252(file.stem().string());
    if (!BuildShowPaths(name, folders)) {
        // The folder was already stored, because BuildShowPaths reads it, and must be taken back.
        std::memset(folders.showsFolder, 0, sizeof folders.showsFolder);
        name.clear();
        return false;
    }
    return true;
}
