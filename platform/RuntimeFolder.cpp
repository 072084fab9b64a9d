#include "platform/RuntimeFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <ctime>
#include <unistd.h>

#include "platform/LastError.h"

namespace platform {
namespace {

bool ClearBelow(int dirFd);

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
    if (lstat(path.c_str(), &st) != 0)
        return FailErrno("lstat", path);
    if (!S_ISDIR(st.st_mode))
        return FailBecause("lstat", path, "not a folder (a link or a file stands there)");
    if (st.st_uid != getuid())
        return FailBecause("lstat", path, "belongs to user " + std::to_string(st.st_uid));
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return FailErrno("chmod", path);
    return true;
}

bool MakeSafeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return FailErrno("mkdir", path);
    return IsSafeFolder(path);
}

// ---- private fallback folders -------------------------------------------------------------
//
// When the shared per-user name under the temporary folder is held by someone else, a process
// makes a private folder with mkdtemp ("<stem>-XXXXXX") and hands it to every process it starts
// through the folder's environment variable, so that the console, its engines and helpers still
// meet. Each process using such a folder holds a shared flock on its MARK file; the last one to
// leave removes the folder, and a folder whose every user died is swept by the next process that
// makes one.

constexpr char MARK[] = ".in-use";

struct Fallback {
    std::string folder;                 // empty when this process uses none
    const char* envName;                // the variable that hands it down
    int markFd = -1;                    // our shared lock on the mark
    std::atomic<bool> handDown{false};  // set once folder is final: this process made it
};

Fallback g_runtimeFallback{{}, "BREVANTOR_RUNTIME_DIR"};
Fallback g_tempFallback{{}, "BREVANTOR_TEMP_DIR"};

// Removes the folder name below parentFd unless a process holds its mark (markFd, -1 for none).
void RemoveFolderIfUnused(int parentFd, const std::string& name, int markFd)
{
    if (markFd >= 0 && flock(markFd, LOCK_EX | LOCK_NB) != 0)
        return;  // still in use
    int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ClearBelow(fd))
        unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Removes fallback folders of ours named "<stem>-XXXXXX" under parent that no process uses.
void SweepUnusedFallbacks(const std::string& parent, const std::string& stem)
{
    int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    DIR* dir = fdopendir(parentFd);
    if (!dir) {
        close(parentFd);
        return;
    }
    const std::string prefix = stem + "-";
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != getuid())
            continue;
        const std::string mark = name + "/" + MARK;
        int markFd = openat(dirfd(dir), mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (markFd < 0) {
            // A folder without its mark is being made right now, or its maker died before marking
            // it: only an old one is swept.
            if (errno == ENOENT && st.st_mtime + 60 < std::time(nullptr))
                RemoveFolderIfUnused(dirfd(dir), name, -1);
            continue;
        }
        RemoveFolderIfUnused(dirfd(dir), name, markFd);
        close(markFd);
    }
    closedir(dir);
}

// Takes our shared hold on a fallback folder; false, with the refusing call recorded, when it is
// not one.
bool HoldFallback(Fallback& fb, const std::string& folder)
{
    const std::string mark = folder + "/" + MARK;
    int fd = open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FailErrno("open", mark);
    struct stat st {};
    bool held = false;
    if (fstat(fd, &st) != 0)
        FailErrno("fstat", mark);
    else if (!S_ISREG(st.st_mode) || st.st_uid != getuid())
        FailBecause("open", mark, "not a regular file of this user");
    else if (flock(fd, LOCK_SH) != 0)
        FailErrno("flock", mark);
    else
        held = true;
    if (!held) {
        close(fd);
        return false;
    }
    fb.folder = folder;
    fb.markFd = fd;
    return true;
}

// At exit: the last process using the folder removes it.
void LeaveFallback(Fallback& fb)
{
    if (fb.markFd < 0)
        return;
    const std::size_t slash = fb.folder.rfind('/');
    const std::string parent = slash == 0 ? "/" : fb.folder.substr(0, slash);
    int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        RemoveFolderIfUnused(parentFd, fb.folder.substr(slash + 1), fb.markFd);
        close(parentFd);
    }
    close(fb.markFd);
    fb.markFd = -1;
}

void LeaveFallbacks()
{
    LeaveFallback(g_runtimeFallback);
    LeaveFallback(g_tempFallback);
}

// Last resort when the shared name is taken by someone else: a private folder, handed down.
std::string PrivateFallback(Fallback& fb, const std::string& parent, const std::string& stem, const char* what)
{
    const PlatformError refused = LastError();
    SweepUnusedFallbacks(parent, stem);
    std::string templ = parent + "/" + stem + "-XXXXXX";
    if (!mkdtemp(templ.data())) {
        FailErrno("mkdtemp", templ);
        return {};
    }
    int mark = open((templ + "/" + MARK).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0) {
        FailErrno("open", templ + "/" + MARK);
        rmdir(templ.c_str());
        return {};
    }
    close(mark);
    if (!HoldFallback(fb, templ)) {
        unlink((templ + "/" + MARK).c_str());
        rmdir(templ.c_str());
        return {};
    }
    fb.handDown.store(true, std::memory_order_release);
    static const bool registered = std::atexit(LeaveFallbacks) == 0;
    (void)registered;
    std::fprintf(stderr, "brevantor: %s folder under %s is not safe (%s); using private %s\n", what, parent.c_str(),
                 refused.Text().c_str(), templ.c_str());
    return templ;
}

// A folder named by its variable: the test's, or one handed down by the process that started us.
std::string ForcedFolder(Fallback& fb, const char* forced)
{
    if (!MakeSafeFolder(forced))
        return {};
    if (HoldFallback(fb, forced)) {
        static const bool registered = std::atexit(LeaveFallbacks) == 0;
        (void)registered;
    }
    return forced;
}

std::string MakeRuntimeFolder()
{
    if (const char* forced = std::getenv("BREVANTOR_RUNTIME_DIR"); forced && *forced)
        return ForcedFolder(g_runtimeFallback, forced);
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && IsSafeFolder(xdg)) {
        std::string folder = std::string(xdg) + "/brevantor";
        if (MakeSafeFolder(folder))
            return folder;
    }
    // No session runtime folder (services, CI runs as root without a login): one per user under
    // the temporary folder, so that the console and its engines still find each other.
    std::string tmp = EnvOr("TMPDIR", "/tmp");
    const std::string stem = "brevantor-" + std::to_string(getuid()) + "-run";
    std::string folder = tmp + "/" + stem;
    if (MakeSafeFolder(folder))
        return folder;
    return PrivateFallback(g_runtimeFallback, tmp, stem, "runtime");
}

std::string MakePrivateTempFolder()
{
    if (const char* forced = std::getenv("BREVANTOR_TEMP_DIR"); forced && *forced)
        return ForcedFolder(g_tempFallback, forced);
    std::string tmp = EnvOr("TMPDIR", "/tmp");
    const std::string stem = "brevantor-" + std::to_string(getuid()) + "-temp";
    std::string folder = tmp + "/" + stem;
    if (MakeSafeFolder(folder))
        return folder;
    return PrivateFallback(g_tempFallback, tmp, stem, "temporary");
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

std::string TemporaryFolderBase()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

bool MakePrivateFolder(const std::string& path)
{
    return MakeSafeFolder(path);
}

const std::string& RuntimeFolder()
{
    static const std::string folder = MakeRuntimeFolder();
    static const PlatformError why = LastError();
    if (folder.empty())
        FailBecause("runtime folder", "", why.Text());
    return folder;
}

std::vector<std::string> FolderEnvironment()
{
    // Only folders already settled: asking here would make them in every process that starts
    // any program.
    std::vector<std::string> env;
    for (const Fallback* fb : {&g_runtimeFallback, &g_tempFallback})
        if (fb->handDown.load(std::memory_order_acquire))
            env.push_back(std::string(fb->envName) + "=" + fb->folder);
    return env;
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
    if (folder.empty())
        return {};
    if (!IsValidDesignName(designName)) {
        FailBecause("name", designName, "not a valid object name");
        return {};
    }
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
        return FailErrno("open", folder);
    return ClearBelow(fd);
}

int OpenOwnObjectFile(const std::string& path, int flags, mode_t fileType)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FailErrno("open", path);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        FailErrno("fstat", path);
    } else if ((st.st_mode & S_IFMT) != fileType) {
        FailBecause("open", path, fileType == S_IFIFO ? "not a FIFO" : "not a regular file");
    } else if (st.st_uid != getuid()) {
        FailBecause("open", path, "belongs to user " + std::to_string(st.st_uid));
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace platform
