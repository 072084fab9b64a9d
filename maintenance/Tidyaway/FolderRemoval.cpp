/*
 * Deletes an installed program by its list, or a folder with its whole content, working from open
 * descriptors instead of full paths. RemoveListedProgramFiles puts the list into children-first
 * order and passes each entry to RemoveEntry, which reaches the parent anew from the root
 * descriptor. RemoveFolderTree recurses through RemoveTreeContents and RemoveTreeItem instead.
 * Both ways open folders below the root with OpenBeneath and fill one RemovalResult, stopping at
 * the first failure. The list walk passes over a foreign mount point, while the tree walk fails on
 * it.
 */
#include "maintenance/Tidyaway/FolderRemoval.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "maintenance/Tidyaway/InstallManifest.h"
#include "platform/FileDescriptor.h"

namespace {

// Counts folder levels below the top one. The recursion keeps one descriptor open per level, so
// the limit also bounds those.
constexpr int TREE_DEPTH_LIMIT = 256;
constexpr int OPEN_RETRIES = 8;

// glibc has no wrapper for openat2.
int OpenBeneath(int dirFd, const char* path, uint64_t flags)
{
    // Zeroed because openat2 rejects a nonzero mode when no file is to be created.
    open_how how{};
    how.flags = flags | O_CLOEXEC | O_NOFOLLOW;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    // attempt starts at 0, so a path that keeps answering EAGAIN is tried nine times before the
    // error is returned.
    for (int attempt = 0;; ++attempt) {
        const long fd = syscall(SYS_openat2, dirFd, path, &how, sizeof how);
        // A rename elsewhere on the system makes the kernel ask for a retry.
        if (fd >= 0 || errno != EAGAIN || attempt == OPEN_RETRIES)
            return static_cast<int>(fd);
    }
}

// Reads errno, so it has to follow the failed call before anything else can change it.
std::string Failure(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

int Depth(const std::string& entry)
{
    return static_cast<int>(std::count(entry.begin(), entry.end(), '/'));
}

// The entries in removal order: deepest first, each once, without those handled apart.
std::vector<std::string> RemovalOrder(std::vector<std::string> entries, const std::vector<std::string>& apart)
{
    // unique drops only neighbouring duplicates, hence the sort before it.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::erase_if(entries,
                  [&](const std::string& e) { return std::find(apart.begin(), apart.end(), e) != apart.end(); });
    // Depth is the number of slashes: help/de/index.html has 2, help/de 1 and help 0, so they go
    // in that order and each folder has lost its listed content when its turn comes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    return entries;
}

// Removes one entry below rootFd. An entry that cannot be reached inside the tree (missing, or
// behind a link or a mount point) is left and is no failure; a folder that still holds something
// stays.
bool RemoveEntry(int rootFd, dev_t rootDevice, const std::string& entry, RemovalResult& result)
{
    const std::size_t slash = entry.rfind('/');
    const std::string base = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // Owns the descriptor that parentFd borrows, so it must live until the last call below. An
    // entry without a slash uses rootFd itself.
    platform::FileDescriptor parent;
    int parentFd = rootFd;
    if (slash != std::string::npos) {
        parent = platform::FileDescriptor(OpenBeneath(rootFd, entry.substr(0, slash).c_str(), O_PATH | O_DIRECTORY));
        if (!parent.IsOpen()) {
            // If help has become a link, help/index.html stops here with ELOOP and is skipped; the
            // entry help then removes the link itself.
            if (errno == ENOENT || errno == ELOOP || errno == EXDEV || errno == ENOTDIR)
                return true;
            result.error = Failure(entry);
            return false;
        }
        parentFd = parent.Get();
    }
    struct stat st {};
    if (fstatat(parentFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        result.error = Failure(entry);
        return false;
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (folder && st.st_dev != rootDevice)
        return true;  // a mount point: its file system is not ours to empty
    if (unlinkat(parentFd, base.c_str(), folder ? AT_REMOVEDIR : 0) == 0) {
        ++result.removed;
        return true;
    }
    // EBUSY covers a bind mount of the same file system, which has the same device number and so
    // passes the test above.
    if (errno == ENOENT || (folder && (errno == ENOTEMPTY || errno == EEXIST || errno == EBUSY)))
        return true;
    result.error = Failure(entry);
    return false;
}

bool RemoveTreeContents(int dirFd, dev_t device, int depth, const std::string& path, RemovalResult& result);

// Empties a subfolder through RemoveTreeContents before unlinking it by name in dirFd; links and
// files are unlinked directly. False ends the whole walk, and what was removed by then stays
// removed.
bool RemoveTreeItem(int dirFd, dev_t device, int depth, const std::string& path, const char* name,
                    RemovalResult& result)
{
    const std::string itemPath = path + "/" + name;
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        result.error = Failure(itemPath);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (st.st_dev != device) {
            // No system call failed here; errno is set by hand so that Failure has a reason to
            // print.
            errno = EXDEV;
            result.error = Failure(itemPath);
            return false;
        }
        platform::FileDescriptor child(OpenBeneath(dirFd, name, O_RDONLY | O_DIRECTORY));
        if (!child.IsOpen()) {
            result.error = Failure(itemPath);
            return false;
        }
        if (!RemoveTreeContents(child.Get(), device, depth + 1, itemPath, result))
            return false;
    }
    if (unlinkat(dirFd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        result.error = Failure(itemPath);
        return false;
    }
    ++result.removed;
    return true;
}

bool RemoveTreeContents(int dirFd, dev_t device, int depth, const std::string& path, RemovalResult& result)
{
    if (depth > TREE_DEPTH_LIMIT) {
        errno = ELOOP;
        result.error = Failure(path);
        return false;
    }
    // The listing reads its own descriptor; dirFd stays for the removals.
    DIR* listing = fdopendir(OpenBeneath(dirFd, ".", O_RDONLY | O_DIRECTORY));
    if (listing == nullptr) {
        result.error = Failure(path);
        return false;
    }
    // The names are collected before the first removal, so deleting cannot disturb the listing,
    // and no listing stays open during the recursion.
    std::vector<std::string> names;
    while (const dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        if (!RemoveTreeItem(dirFd, device, depth, path, name.c_str(), result))
            return false;
    }
    return true;
}

}  // namespace

RemovalResult RemoveListedProgramFiles(const std::string& folder, const std::string& ownName,
                                       const std::vector<std::string>& keep)
{
    RemovalResult result;
    const InstallManifest manifest = ReadInstallManifest(folder);
    if (!manifest.ok) {
        result.error = manifest.error;
        return result;
    }
    platform::FileDescriptor root(open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!root.IsOpen() || fstat(root.Get(), &st) != 0) {
        result.error = Failure(folder);
        return result;
    }
    // Taken out of the main loop even when the list names them, so that they can go last.
    std::vector<std::string> apart = keep;
    apart.push_back(INSTALL_MANIFEST_NAME);
    apart.push_back(ownName);
    for (const std::string& entry : RemovalOrder(manifest.entries, apart)) {
        if (!RemoveEntry(root.Get(), st.st_dev, entry, result))
            return result;
    }
    // Reached only when the loop above had no failure, which is how the list survives for another
    // run. ownName comes from the caller and must pass the same path check as a line of the list.
    for (const std::string& last : {std::string(INSTALL_MANIFEST_NAME), ownName}) {
        if (!last.empty() && IsManifestEntryBeneath(last) && !RemoveEntry(root.Get(), st.st_dev, last, result))
            return result;
    }
    root = platform::FileDescriptor();
    // Unlisted or kept files make rmdir fail. That is an expected outcome, so the result is still
    // ok and only the count differs.
    if (rmdir(folder.c_str()) == 0)
        ++result.removed;
    result.ok = true;
    return result;
}

RemovalResult RemoveFolderTree(const std::string& folder)
{
    RemovalResult result;
    // With O_NOFOLLOW a link in place of the folder fails with an error other than ENOENT, so it
    // is reported and not taken for a missing folder.
    platform::FileDescriptor root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.IsOpen()) {
        if (errno == ENOENT) {
            result.ok = true;
            return result;
        }
        result.error = Failure(folder);
        return result;
    }
    struct stat st {};
    if (fstat(root.Get(), &st) != 0) {
        result.error = Failure(folder);
        return result;
    }
    if (!RemoveTreeContents(root.Get(), st.st_dev, 0, folder, result))
        return result;
    root = platform::FileDescriptor();
    // Unlike the listed removal, a folder that is still there is a failure here, for instance when
    // a file was added during the walk.
    if (rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        result.error = Failure(folder);
        return result;
    }
    ++result.removed;
    result.ok = true;
    return result;
}
