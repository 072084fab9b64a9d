#pragma once
// The temporary file a whole-file write builds beside its target: the target's name, ".tmp-" and six
// random characters. Its writer holds an exclusive flock on it from the moment it is made until it
// is renamed into place or removed, so that a later writer tells a temporary file a killed writer
// left (no holder: the kernel dropped the lock with the process) from one a live writer is still
// filling, and removes only the former.
#include <string>

namespace platform {

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();  // removes the file unless it was renamed into place
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Removes the temporary files of target that no live writer holds, then makes a new one, held,
    // with mode 0600; false with platform::LastError() when it cannot be made.
    bool Create(const std::string& target);
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // fsync, rename over target, fsync of the folder; the hold lasts until the rename is done.
    bool CommitTo(const std::string& target);
    // Removes the file and lets go of it.
    void Discard();

private:
    int m_fd = -1;
    std::string m_path;
};

// Removes the temporary files of path (path + ".tmp-" + six characters) that no live writer holds:
// what writers killed mid-write left beside it. A temporary file a running writer holds stays.
void RemoveLeftTemporaryFiles(const std::string& path);

// A private folder made among others of its kind under parent (prefix and six random characters,
// mode 0700), held by an flock on the folder itself for as long as it is used, so that the next
// one made under the same prefix removes those whose process died and never one in use.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();  // removes the folder with everything in it
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool Create(const std::string& parent, const std::string& prefix);
    const std::string& Path() const { return m_path; }
    int Fd() const { return m_fd; }
    void Remove();

private:
    int m_fd = -1;
    std::string m_path;
};

// Removes the folders of this user named prefix + six characters under parent that no live
// process holds, with everything in them, never following a link.
void RemoveLeftTemporaryFolders(const std::string& parent, const std::string& prefix);

// The folder part of path ("." when it has none).
std::string FolderOfPath(const std::string& path);

}  // namespace platform
