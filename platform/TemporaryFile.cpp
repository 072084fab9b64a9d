#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/LastError.h"

namespace platform {
namespace {

constexpr char TEMP_SUFFIX[] = ".tmp-";
constexpr std::size_t RANDOM_CHARS = 6;  // what mkostemp puts in place of its XXXXXX

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name, in the folder open on dirFd, is still the file open on fd.
bool NameStillNames(int dirFd, const char* name, int fd)
{
    struct stat atName {
    }, open{};
    return fstatat(dirFd, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 && SameFile(atName, open);
}

// Removes one left temporary file unless a live writer holds it. The lock is taken before the
// name is checked again, so that a writer whose file was made a moment ago (it locks, then checks
// its own name) and this sweep can never both go on with the same file.
void RemoveIfUnheld(int dirFd, const char* name)
{
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISREG(st.st_mode)) {
        unlinkat(dirFd, name, 0);  // no writer of ours makes anything but a plain file there
        return;
    }
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NameStillNames(dirFd, name, fd))
        unlinkat(dirFd, name, 0);
    close(fd);
}

}  // namespace

std::string FolderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void RemoveLeftTemporaryFiles(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + TEMP_SUFFIX;
    DIR* dir = opendir(FolderOfPath(path).c_str());
    if (!dir)
        return;
    std::vector<std::string> left;
    while (dirent* e = readdir(dir))
        if (std::strlen(e->d_name) == prefix.size() + RANDOM_CHARS &&
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            left.emplace_back(e->d_name);
    for (const std::string& name : left)
        RemoveIfUnheld(dirfd(dir), name.c_str());
    closedir(dir);
}

TemporaryFile::~TemporaryFile()
{
    Discard();
}

bool TemporaryFile::Create(const std::string& target)
{
    Discard();
    if (target.empty() || target.back() == '/')
        return FailBecause("write", target, "not a file name");
    RemoveLeftTemporaryFiles(target);
    const std::string folder = FolderOfPath(target);
    // Another writer's sweep may take a new file in the instant before it is locked: such a file is
    // gone once the lock is ours, and a fresh one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temp = target + TEMP_SUFFIX + std::string(RANDOM_CHARS, 'X');
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return FailErrno("mkostemp", temp);
        if (flock(fd, LOCK_EX) != 0) {
            FailErrno("flock", temp);
            unlink(temp.c_str());
            close(fd);
            return false;
        }
        struct stat atName {
        }, open{};
        if (lstat(temp.c_str(), &atName) == 0 && fstat(fd, &open) == 0 && SameFile(atName, open)) {
            m_fd = fd;
            m_path = std::move(temp);
            return true;
        }
        close(fd);
    }
    return FailBecause("mkostemp", target + TEMP_SUFFIX, "each new temporary file was taken away");
}

bool TemporaryFile::CommitTo(const std::string& target)
{
    if (m_fd < 0)
        return FailBecause("rename", target, "no temporary file");
    if (fsync(m_fd) != 0)
        return FailErrno("fsync", m_path);
    if (rename(m_path.c_str(), target.c_str()) != 0)
        return FailErrno("rename", target);
    // The data reached the disk with the fsync: a late close error changes nothing of the file.
    m_path.clear();
    close(m_fd);
    m_fd = -1;
    // The rename itself must reach the disk, or a power cut can bring the old file back.
    const int dir = open(FolderOfPath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void TemporaryFile::Discard()
{
    if (m_fd < 0)
        return;
    const int saved = errno;
    // Removed while still held, so that no sweep can take a name that is about to go anyway.
    if (!m_path.empty())
        unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_path.clear();
    errno = saved;
}

}  // namespace platform
