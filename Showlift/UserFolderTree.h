#pragma once
// The user folder tree: its folders dressed with Desktop.ini files, the two small user files, the
// system archives unpacked into it, old files cleared, and the two upgrade steps that dress an
// older tree. The exports are in Showlift.h; these are the pieces the upgrade chain also uses.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Showlift/ShowliftFrame.h"

inline constexpr char DESKTOP_INI_NAME[] = "Desktop.ini";

// The Desktop.ini text for an icon file, an icon index and an info tip.
std::string DesktopIniText(std::string_view iconFile, int iconIndex, std::string_view tip);
// Writes (replacing) the Desktop.ini of folder, whatever the case of the existing file's name;
// the folder is not marked. 1/0.
int WriteDesktopIni(std::string_view folder, std::string_view iconFile, int iconIndex, std::string_view tip);
// Marks folder as a system folder (nothing to mark here, but the folder must exist), then writes
// its Desktop.ini with the library's icon file and the icon and tip of kind. 1/0.
int WriteFolderDesktopIni(std::string_view folder, int kind);
// Removes every entry of folder that is not a folder and not Desktop.ini (any case): read-only
// files too, a link itself and never its target. 1 also when the folder cannot be listed; 0 at
// the first entry that cannot be removed.
// Entries named in keep (file-system names) stay too.
int DeleteFilesInFolder(std::string_view folder, const std::set<std::string>* keep = nullptr);
// Extracts every item of the archive below folder, each under its made-safe stored name. 1/0.
int UnzipArchiveToFolder(std::string_view archivePath, std::string_view folder);
// The same for an archive read into bytes, writing at most writeLimit bytes in all.
int UnzipBytesToFolder(const std::vector<uint8_t>& bytes, std::string_view folder,
                       uint64_t writeLimit = uint64_t(1) << 30);

// Upgrade step A: dresses an old show folder as a Shows folder.
int WriteShowFolderDesktopIni(std::string_view showFolder);
// Upgrade step D: dresses the tree of UserMainFolder with the icons and tips the older versions
// gave it. Without <main>/QZVER.bin there is no such tree and nothing to do (1).
int RefreshOldUserTree();
// Gives every sub-folder of shows that holds a SysIdent.bin the Desktop.ini of a Shows folder
// (icon and tip of kind 2 of row). 1/0.
int MarkShowFolders(std::string_view shows, const FolderIconRow& row);
