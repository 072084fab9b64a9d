#pragma once
// The folders the uninstaller works on, resolved once at its start, and the check that the user data
// step may remove the folder the settings name.
#include <optional>
#include <string>

struct UninstallFolders {
    std::string installFolder;   // real path, holding InstallManifest.txt
    std::string userDataFolder;  // the settings' UserMainFolder (checked only by the user data step)
    std::string menuGroup;       // $XDG_DATA_HOME/applications/Kelmarin
    std::string desktopFolder;   // the user's desktop, may be empty when the user has none
    std::string homeFolder;
    std::string dataHome;  // $XDG_DATA_HOME or ~/.local/share
};

// What the resolution starts from; the program fills it from itself, the store and the environment.
struct UninstallFolderSources {
    std::string programFolder;     // the folder of the running program
    std::string installDirectory;  // the store's InstallDirectory
    std::string userMainFolder;    // the store's UserMainFolder
    std::string homeFolder;
    std::string dataHome;  // empty: ~/.local/share
    std::string desktopFolder;
};

// The install folder is the program's own folder when it is the real path of InstallDirectory and
// holds InstallManifest.txt; with any folder missing or not matching, none (the program then stops).
std::optional<UninstallFolders> ResolveUninstallFolders(const UninstallFolderSources& sources);

// The sources of the running program: /proc/self/exe, the settings store, HOME, XDG_DATA_HOME and the
// user's desktop folder.
UninstallFolderSources CurrentUninstallFolderSources();

// True when folder may be removed as the user's show data: a real folder holding Setup/QZVER.bin,
// neither "/" nor the home folder nor a folder above it, nor the install folder nor one above or
// below it.
bool IsRemovableUserDataFolder(const std::string& folder, const std::string& homeFolder,
                               const std::string& installFolder);
