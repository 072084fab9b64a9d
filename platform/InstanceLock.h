#pragma once
// Single-instance lock: flock(LOCK_EX|LOCK_NB) on a lock file in the runtime folder.
// A crashed holder never blocks the next start (the kernel drops the lock with the process); a
// holder that releases its lock removes the file.
// Who holds a lock is read from the kernel's table of locks (/proc/locks), never by taking one:
// a probe that took even a shared lock for an instant would refuse a start at that instant.
#include <string>
#include <sys/types.h>

namespace platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; writes our pid into the lock file.
    bool Acquire(const std::string& designName);
    void Release();
    bool Held() const { return m_fd >= 0; }

    // True when some live process holds the named lock.
    static bool IsHeld(const std::string& designName);
    // The pid of the process holding the lock, as the kernel records it, or 0 when the lock is
    // free or its holder is not visible from here. The pid the holder writes into the file is
    // for people: it comes after the lock, and a killed holder leaves it behind.
    static pid_t HolderPid(const std::string& designName);

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace platform
