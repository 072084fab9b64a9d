/*
 * Gathers the folders of the running install and returns them only after checking that they fit
 * together. CurrentUninstallFolderSources reads raw paths from the process, the store and the
 * environment; ResolveUninstallFolders judges only what it is handed, together with the file
 * system. The user data folder merely has to be named there, so IsRemovableUserDataFolder must
 * approve it before it is deleted.
 */
#include "maintenance/Tidyaway/UninstallFolders.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "maintenance/Tidyaway/InstallManifest.h"
#include "platform/RegistryRoutines.h"
#include "platform/UserFolders.h"

namespace {

// realpath fails for a path that does not exist, so a result also shows that the path was there at
// that moment.
std::optional<std::string> RealPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

bool IsPlainFile(const std::string& path)
{
    struct stat st {};
    // lstat looks at the entry itself, so a link to a regular file does not count.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when inner is outer or lies below it (both real paths).
bool IsSameOrBelow(const std::string& inner, const std::string& outer)
{
    // Root needs its own case: the test below would look for a slash at inner[1], which "/home"
    // does not have there.
    if (outer == "/")
        return true;
    // The slash test keeps /opt/ab from counting as below /opt/a.
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/');
}

std::string ReadStoreText(const char* path, const char* name)
{
    char text[PATH_MAX] = {};
    return ReadRegistryString(path, name, text, sizeof text) == 1 ? std::string(text) : std::string();
}

}  // namespace

std::optional<UninstallFolders> ResolveUninstallFolders(const UninstallFolderSources& sources)
{
    const auto program = RealPath(sources.programFolder);
    const auto install = RealPath(sources.installDirectory);
    if (!program || !install || *program != *install || *install == "/")
        return std::nullopt;
    if (!IsPlainFile(*install + "/" + INSTALL_MANIFEST_NAME))
        return std::nullopt;
    if (sources.userMainFolder.empty() || sources.homeFolder.empty() || sources.homeFolder.front() != '/')
        return std::nullopt;
    UninstallFolders folders;
    folders.installFolder = *install;
    folders.userDataFolder = sources.userMainFolder;
    folders.homeFolder = sources.homeFolder;
    // A relative XDG_DATA_HOME is ignored like an empty one; home /home/u then gives
    // /home/u/.local/share.
    folders.dataHome = sources.dataHome.empty() || sources.dataHome.front() != '/'
                           ? sources.homeFolder + "/.local/share"
                           : sources.dataHome;
    folders.menuGroup = folders.dataHome + "/applications/Kelmarin";
    folders.desktopFolder = sources.desktopFolder;
    return folders;
}

UninstallFolderSources CurrentUninstallFolderSources()
{
    UninstallFolderSources sources;
    // If the link cannot be read, programFolder stays empty and the resolution returns nothing.
    if (const auto self = RealPath("/proc/self/exe"))
        sources.programFolder = self->substr(0, self->rfind('/'));
    sources.installDirectory =
        ReadStoreText("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion", "InstallDirectory");
    sources.userMainFolder =
        ReadStoreText("HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "UserMainFolder");
    sources.homeFolder = platform::UserHomeFolder();
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"))
        sources.dataHome = dataHome;
    sources.desktopFolder = platform::UserDesktopFolder();
    return sources;
}

bool IsRemovableUserDataFolder(const std::string& folder, const std::string& homeFolder,
                               const std::string& installFolder)
{
    struct stat st {};
    if (folder.empty() || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;  // a link to a folder is not the folder
    const auto real = RealPath(folder);
    const auto home = RealPath(homeFolder);
    const auto install = RealPath(installFolder);
    if (!real || !home || !install || *real == "/")
        return false;
    if (IsSameOrBelow(*home, *real))
        return false;  // the home folder or one above it
    // Both directions matter: a folder above the install would take the program with it, one below
    // would take a part of it.
    if (IsSameOrBelow(*install, *real) || IsSameOrBelow(*real, *install))
        return false;
    return IsPlainFile(*real + "/Setup/QZVER.bin");
}
