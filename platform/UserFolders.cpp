/*
 * Finds the home folder first, since it serves both to expand "$HOME" in the user-dirs file and as
 * the answer when that file gives nothing usable. Documents and desktop differ only in the key
 * they look up. The environment and the file are read afresh on each call, with nothing cached.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace platform {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlash(std::string path)
{
    // Stops at one character so that the root folder "/" does not become empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The value of one key (XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR) in the user-dirs file: a quoted text,
// "$HOME/..." or absolute.
std::string FolderFromUserDirs(const std::string& home, std::string_view key)
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (!home.empty())
        config = home + "/.config";
    else
        return {};
    // A file that cannot be opened yields no lines, so the result is empty and the caller falls
    // back to the home folder.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        // The key must be followed directly by '='. The first compare also proves that the key
        // fits in the line, which keeps the second one's position in range.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0 ||
            line.compare(start + key.size(), 1, "=") != 0)
            continue;
        std::string_view value(line);
        value.remove_prefix(start + key.size() + 1);
        // The first line with the key decides: a malformed value ends the search, and later lines
        // are not tried.
        if (value.size() < 2 || value.front() != '"')
            return {};
        const std::size_t close = value.find('"', 1);
        if (close == std::string_view::npos)
            return {};
        value = value.substr(1, close - 1);
        constexpr std::string_view homeMark = "$HOME";
        // The character after "$HOME" must be '/' or the end, so "$HOMEX/a" is not expanded. With
        // home "/home/u", "$HOME/Docs" gives "/home/u/Docs".
        if (value.substr(0, homeMark.size()) == homeMark && (value.size() == homeMark.size() || value[5] == '/'))
            return home.empty() ? std::string() : home + std::string(value.substr(homeMark.size()));
        if (!value.empty() && value.front() == '/')
            return std::string(value);
        return {};
    }
    return {};
}

}  // namespace

std::string UserHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return WithoutTrailingSlash(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // The call can succeed with found null when the user has no entry. pw_dir points into buffer,
    // so it is copied into a string before returning.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return WithoutTrailingSlash(found->pw_dir);
    return {};
}

namespace {

// The folder the user-dirs file names for key, else the home folder.
std::string UserDirsFolderElseHome(std::string_view key)
{
    const std::string home = UserHomeFolder();
    std::string folder = WithoutTrailingSlash(FolderFromUserDirs(home, key));
    // The desktop writes the home folder itself when the user has no such folder.
    if (!folder.empty() && folder != home && IsFolder(folder))
        return folder;
    return home;
}

}  // namespace

std::string UserDocumentsFolder()
{
    return UserDirsFolderElseHome("XDG_DOCUMENTS_DIR");
}

std::string UserDesktopFolder()
{
    return UserDirsFolderElseHome("XDG_DESKTOP_DIR");
}

}  // namespace platform
