#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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
    int fd = OpenLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FailErrno("flock", path);
        close(fd);
        return false;
    }
    // The pid lets a later start stop a hung holder (after checking who it is).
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
    // The file stays: removing it while another start has it open would let two holders exist.
    if (ftruncate(m_fd, 0) != 0) {
        // The pid left behind is harmless: HolderPid reads it only while the lock is held.
    }
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool InstanceLock::IsHeld(const std::string& designName)
{
    std::string path = LockPath(designName);
    if (path.empty())
        return false;
    int fd = OpenLockFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    // A probe with a shared lock: it fails only while someone holds the exclusive one. For the
    // instant it is held, a concurrent Acquire would be refused; starts are rare enough.
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

pid_t InstanceLock::HolderPid(const std::string& designName)
{
    if (!IsHeld(designName))
        return 0;
    int fd = OpenLockFile(LockPath(designName), O_RDONLY);
    if (fd < 0)
        return 0;
    char text[32] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    return (end != text && pid > 0) ? static_cast<pid_t>(pid) : 0;
}

}  // namespace platform
