#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"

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

// The entries of folder named prefix and exactly RANDOM_CHARS more.
std::vector<std::string> NamesWithPrefix(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir))
        if (std::strlen(e->d_name) == prefix.size() + RANDOM_CHARS &&
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

// Makes a new entry from the template with make (an open descriptor of it, or -1) and locks it;
// the descriptor, with the entry's name in made, or -1. Another process's sweep may take a new
// entry in the instant before it is locked: one gone once the lock is ours is made anew.
template <class Make> int MakeHeld(const std::string& templ, const char* call, std::string& made, Make make)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = templ;
        const int fd = make(name);
        if (fd < 0) {
            FailErrno(call, name);
            rmdir(name.c_str());  // a folder made but not opened; nothing else is removed here
            return -1;
        }
        if (flock(fd, LOCK_EX) != 0) {
            FailErrno("flock", name);
            remove(name.c_str());
            close(fd);
            return -1;
        }
        struct stat atName {
        }, open{};
        if (lstat(name.c_str(), &atName) == 0 && fstat(fd, &open) == 0 && SameFile(atName, open)) {
            made = std::move(name);
            return fd;
        }
        close(fd);
    }
    FailBecause(call, templ, "each new one was taken away by another process");
    return -1;
}

void RemoveFolder(const std::string& path)
{
    if (ClearFolderNoFollow(path))
        rmdir(path.c_str());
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
    const std::string folder = FolderOfPath(path);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    for (const std::string& name : NamesWithPrefix(folder, prefix))
        RemoveIfUnheld(dirFd, name.c_str());
    close(dirFd);
}

void RemoveLeftTemporaryFolders(const std::string& parent, const std::string& prefix)
{
    for (const std::string& name : NamesWithPrefix(parent, prefix)) {
        const std::string path = parent + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveFolder(path);
        close(fd);
    }
}

TemporaryFolder::~TemporaryFolder()
{
    Remove();
}

bool TemporaryFolder::Create(const std::string& parent, const std::string& prefix)
{
    Remove();
    RemoveLeftTemporaryFolders(parent, prefix);
    m_fd = MakeHeld(parent + "/" + prefix + std::string(RANDOM_CHARS, 'X'), "mkdtemp", m_path, [](std::string& name) {
        return mkdtemp(name.data()) ? open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    });
    return m_fd >= 0;
}

void TemporaryFolder::Remove()
{
    if (m_fd < 0)
        return;
    // Removed while still held: no other process's sweep takes part in it.
    RemoveFolder(m_path);
    close(m_fd);
    m_fd = -1;
    m_path.clear();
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
    m_fd = MakeHeld(target + TEMP_SUFFIX + std::string(RANDOM_CHARS, 'X'), "mkostemp", m_path,
                    [](std::string& name) { return mkostemp(name.data(), O_CLOEXEC); });
    return m_fd >= 0;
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
