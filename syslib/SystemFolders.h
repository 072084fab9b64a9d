#pragma once
// The library's system folders: the user's profile folder (the boxes' default start folder) and the
// private temporary folder, kept between QZSYS_Initialize and QZSYS_Release; DeleteFolderTree,
// which empties and removes a folder without ever following a link; and the text rules the
// folder, box and archive exports share. No toolkit code here.
#include <string>
#include <string_view>

namespace panelkit {

// The longest path or name (in characters) a box, folder or archive export accepts or hands out.
constexpr std::size_t kMaxPathChars = 260;

// The user's registered settings key and the value that must name the user's main folder.
constexpr const char* kUserSettingsKeyPath = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr const char* kUserMainFolderValue = "UserMainFolder";
// A text value of the key is read into a buffer of this many bytes, its terminator included.
constexpr std::size_t kUserMainFolderCapacity = 4096;

struct SystemFolders {
    std::string profileFolder;                    // UTF-8 on disk
    std::string tempFolder;                       // UTF-8 on disk; empty before QZSYS_Initialize
    char tempFolderText[kMaxPathChars + 1] = {};  // the same in Windows-1252, as handed out
};

SystemFolders& Folders();

// Empties and removes folder (UTF-8). A missing folder or a path that is no folder (a link
// included) is a success and is left alone. Entries are listed in the order the file system gives;
// links are removed, never followed; the first entry that cannot be removed fails the whole call.
bool DeleteFolderTree(const std::string& folder);

// Windows-1252 text of a UTF-8 disk name, strictly: false when a character has no Windows-1252 form.
bool DiskNameToText(std::string_view utf8, std::string& cp1252);
// UTF-8 disk name of a Windows-1252 text.
std::string TextToDiskName(std::string_view cp1252);

// The private per-user folder that holds the temporary folder: $TMPDIR (default /tmp) and
// "brevantor-<uid>", made 0700 when missing. When that name is not a real folder of this user (a
// link, a FIFO, another owner's folder) it is never used nor touched: a folder of our own making,
// "brevantor-<uid>-XXXXXX", takes its place (said once on standard error) until
// ReleasePrivateUserFolder. Empty when no folder can be made.
std::string PrivateUserFolder();
// Removes the fallback folder, or the shared one when it is empty.
void ReleasePrivateUserFolder();

}  // namespace panelkit
