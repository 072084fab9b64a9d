#pragma once
// The per-user runtime folder and the names of per-user objects.
//
// Every named object (shared block, event, lock, message port) lives per user: the design name
// prefixed with "brevantor-<uid>-". Files of those objects live in the runtime folder,
// $XDG_RUNTIME_DIR/brevantor, mode 0700, checked with lstat to be ours and not a symlink before
// any use. Without a session runtime folder (a service, a CI run as root) it is
// $TMPDIR/brevantor-<uid>-run, checked the same way, so that the console and its engines still
// meet. When someone else holds that name (another user made it first, or put a link there), the
// process makes a private mkdtemp folder and hands it to every process it starts (see
// FolderEnvironment), so that they still agree; the last process using such a folder removes it,
// and one whose users all died is swept by the next process that needs one.
//
// Failures here and in every object of this layer are told by platform::LastError().
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The runtime folder, created on first use; empty when it cannot be made or is not safe.
// BREVANTOR_RUNTIME_DIR overrides the location (tests).
const std::string& RuntimeFolder();

// "NAME=value" entries that hand this process's private fallback folders (runtime, temporary) to
// a process it starts; empty when it uses the shared per-user ones, which a child finds itself,
// or has not needed its folders yet. ChildProcess::Spawn adds them.
std::vector<std::string> FolderEnvironment();

// "brevantor-<uid>-" + designName.
std::string ObjectName(const std::string& designName);

// A design name can name an object: not empty, at most 200 bytes, no '/' and no NUL.
bool IsValidDesignName(const std::string& designName);

// RuntimeFolder() + "/" + ObjectName(designName) + suffix; empty when there is no runtime folder
// or the name is not valid.
std::string ObjectPath(const std::string& designName, const std::string& suffix = "");

// Opens the object file at path without following a symlink (O_CLOEXEC added, 0600 when flags
// create it); -1 unless it is of fileType (S_IFREG, S_IFIFO) and belongs to this user.
int OpenOwnObjectFile(const std::string& path, int flags, mode_t fileType);

// The per-user private temporary folder (created 0700 on first use); empty on failure.
// $TMPDIR/brevantor-<uid>-temp; BREVANTOR_TEMP_DIR overrides the location (tests).
const std::string& PrivateTempFolder();

// The system's temporary folder: $TMPDIR when it is an absolute path, else /tmp; no trailing '/'.
std::string TemporaryFolderBase();

// Makes path (0700) when missing; true when it is then a real folder of this user, not a link,
// closed to others (a looser mode of our own folder is tightened). Failures by LastError().
bool MakePrivateFolder(const std::string& path);

// Removes every entry below folder without following symlinks; true when all went.
bool ClearFolderNoFollow(const std::string& folder);

}  // namespace platform
