#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string EnvOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

// A folder is safe when it is a real directory (not a symlink), ours, and closed to others.
// A folder of ours with looser rights is tightened rather than refused: a user's umask made it.
bool IsSafeFolder(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool MakeSafeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsSafeFolder(path);
}

// Last resort when the shared name is taken by someone else: a private folder of this process.
// Objects made there are not found by other processes, which then fail to open them (and say so)
// rather than talk to a stranger's objects.
std::string PrivateFallback(const std::string& parent, const char* what)
{
    std::string templ = parent + "/brevantor-" + std::to_string(getuid()) + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        return {};
    std::fprintf(stderr, "brevantor: %s folder under %s is not safe; using private %s\n", what, parent.c_str(),
                 templ.c_str());
    return templ;
}

std::string MakeRuntimeFolder()
{
    if (const char* forced = std::getenv("BREVANTOR_RUNTIME_DIR"); forced && *forced)
        return MakeSafeFolder(forced) ? std::string(forced) : std::string();
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && IsSafeFolder(xdg)) {
        std::string folder = std::string(xdg) + "/brevantor";
        if (MakeSafeFolder(folder))
            return folder;
    }
    // No session runtime folder (services, CI runs as root without a login): one per user under
    // the temporary folder, so that the console and its engines still find each other.
    std::string tmp = EnvOr("TMPDIR", "/tmp");
    std::string folder = tmp + "/brevantor-" + std::to_string(getuid()) + "-run";
    if (MakeSafeFolder(folder))
        return folder;
    return PrivateFallback(tmp, "runtime");
}

std::string MakePrivateTempFolder()
{
    if (const char* forced = std::getenv("BREVANTOR_TEMP_DIR"); forced && *forced)
        return MakeSafeFolder(forced) ? std::string(forced) : std::string();
    std::string tmp = EnvOr("TMPDIR", "/tmp");
    std::string folder = tmp + "/brevantor-" + std::to_string(getuid()) + "-temp";
    if (MakeSafeFolder(folder))
        return folder;
    return PrivateFallback(tmp, "temporary");
}

bool ClearBelow(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool allGone = true;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            allGone = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !ClearBelow(sub) || unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR) != 0)
                allGone = false;
        } else if (unlinkat(dirfd(dir), e->d_name, 0) != 0) {
            allGone = false;
        }
    }
    closedir(dir);
    return allGone;
}

}  // namespace

const std::string& RuntimeFolder()
{
    static const std::string folder = MakeRuntimeFolder();
    return folder;
}

std::string ObjectName(const std::string& designName)
{
    return "brevantor-" + std::to_string(getuid()) + "-" + designName;
}

bool IsValidDesignName(const std::string& designName)
{
    return !designName.empty() && designName.size() <= 200 && designName.find('/') == std::string::npos &&
           designName.find('\0') == std::string::npos;
}

std::string ObjectPath(const std::string& designName, const std::string& suffix)
{
    const std::string& folder = RuntimeFolder();
    if (folder.empty() || !IsValidDesignName(designName))
        return {};
    return folder + "/" + ObjectName(designName) + suffix;
}

const std::string& PrivateTempFolder()
{
    static const std::string folder = MakePrivateTempFolder();
    return folder;
}

bool ClearFolderNoFollow(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    return ClearBelow(fd);
}

int OpenOwnObjectFile(const std::string& path, int flags, mode_t fileType)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != fileType || st.st_uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace platform
