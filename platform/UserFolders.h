#pragma once
// The user's own folders as the desktop names them.
#include <string>

namespace platform {

// The user's Documents folder: XDG_DOCUMENTS_DIR of the user-dirs file ($XDG_CONFIG_HOME, else
// ~/.config, "user-dirs.dirs") when it names an existing folder other than the home folder itself,
// else the home folder ($HOME, else the password database's). Empty when neither is known. UTF-8,
// without a trailing '/'.
std::string UserDocumentsFolder();

// The user's desktop folder: XDG_DESKTOP_DIR by the same rule as UserDocumentsFolder, else the home
// folder; empty when neither is known.
std::string UserDesktopFolder();

// The user's home folder ($HOME when absolute, else the password database's); empty when unknown.
std::string UserHomeFolder();

}  // namespace platform
