#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"

namespace platform {
namespace {

std::string LockPath(const std::string& designName)
{
    return ObjectPath(designName, ".lock");
}

int OpenLockFile(const std::string& path, int flags)
{
    return OpenOwnObjectFile(path, flags, S_IFREG);
}

// True when path still names the file open on fd.
bool StillNamedBy(int fd, const std::string& path)
{
    struct stat atPath {
    }, open{};
    return lstat(path.c_str(), &atPath) == 0 && fstat(fd, &open) == 0 && atPath.st_dev == open.st_dev &&
           atPath.st_ino == open.st_ino;
}

struct LockHolder {
    bool held = false;
    pid_t pid = 0;  // 0 when the holder is not visible from here
};

// Who holds the exclusive lock on the file, as the kernel's table of locks tells it. A line reads
// "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF" (major and minor in hex); a
// waiter's line has "->" after the number and is passed over.
LockHolder FindHolder(dev_t device, ino_t inode)
{
    LockHolder holder;
    FILE* table = std::fopen("/proc/locks", "re");
    if (!table) {
        FailErrno("fopen", "/proc/locks");
        return holder;
    }
    char line[256];
    while (std::fgets(line, sizeof line, table)) {
        char kind[16] = {}, mode[16] = {}, access[16] = {};
        long pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long number = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &devMajor, &devMinor,
                        &number) != 7)
            continue;
        if (std::strcmp(kind, "FLOCK") != 0 || std::strcmp(access, "WRITE") != 0)
            continue;
        if (devMajor == major(device) && devMinor == minor(device) && number == inode) {
            holder.held = true;
            holder.pid = pid > 0 ? static_cast<pid_t>(pid) : 0;
            break;
        }
    }
    std::fclose(table);
    return holder;
}

// The holder of the named lock; reading it takes no lock, so watching never refuses a start.
LockHolder HolderOf(const std::string& designName)
{
    std::string path = LockPath(designName);
    if (path.empty())
        return {};
    int fd = OpenLockFile(path, O_RDONLY);
    if (fd < 0)
        return {};
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    return known ? FindHolder(st.st_dev, st.st_ino) : LockHolder{};
}

}  // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

bool InstanceLock::Acquire(const std::string& designName)
{
    Release();
    std::string path = LockPath(designName);
    if (path.empty())
        return false;
    int fd = -1;
    // A holder removes its file at release while it still holds it: a file opened just before
    // that is locked here after it left the folder, and the folder's new file is tried instead.
    for (int attempt = 0; fd < 0; ++attempt) {
        fd = OpenLockFile(path, O_RDWR | O_CREAT);
        if (fd < 0)
            return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            FailErrno("flock", path);
            close(fd);
            return false;
        }
        if (!StillNamedBy(fd, path)) {
            close(fd);
            fd = -1;
            if (attempt == 8)
                return FailBecause("flock", path, "the lock file was removed each time it was locked");
        }
    }
    // For a person reading the folder; HolderPid asks the kernel, since this write comes after
    // the lock and a holder killed without a word leaves its pid behind.
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        FailErrno("write", path);
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = std::move(path);
    return true;
}

void InstanceLock::Release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that nothing of the program stays in the runtime folder; a start
    // that opened the file before it went sees so once it holds the lock (Acquire).
    if (unlink(m_path.c_str()) != 0 && ftruncate(m_fd, 0) != 0) {
        // A pid left behind is harmless: HolderPid never reads it.
    }
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool InstanceLock::IsHeld(const std::string& designName)
{
    return HolderOf(designName).held;
}

pid_t InstanceLock::HolderPid(const std::string& designName)
{
    return HolderOf(designName).pid;
}

}  // namespace platform
