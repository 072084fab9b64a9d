#pragma once
// The removals of the uninstaller's files step and user data step. Every path is opened below a
// folder the step already holds (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_XDEV), so no removal follows a link or crosses into another file system: a link is
// removed itself and what it points at stays.
#include <string>
#include <vector>

struct RemovalResult {
    bool ok = false;
    int removed = 0;    // files, links and folders removed
    std::string error;  // the first failure, for the log
};

// Removes the entries of folder's InstallManifest.txt: every line is checked before anything goes
// (a line naming a path outside the folder fails the whole step and removes nothing); then files
// and links, and folders once empty, deepest first; unlisted files stay, and so do the folders
// holding them. The entries of keep (relative paths) stay too. The list itself and ownName (the
// uninstaller's own file, in the folder's top) go last, then the folder when it is empty. On a
// failure the list stays, so the step can be run again.
RemovalResult RemoveListedProgramFiles(const std::string& folder, const std::string& ownName,
                                       const std::vector<std::string>& keep);

// Removes folder with everything in it, never through a link and never on another file system (a
// folder mounted inside fails the removal). A missing folder is success.
RemovalResult RemoveFolderTree(const std::string& folder);
