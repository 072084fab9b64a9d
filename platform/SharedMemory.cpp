#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/RuntimeFolder.h"

namespace platform {
namespace {

std::string ShmName(const std::string& designName)
{
    return "/" + ObjectName(designName);
}

}  // namespace

SharedMemory::~SharedMemory()
{
    Close();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_name(std::move(other.m_name)),
      m_owner(std::exchange(other.m_owner, false)),
      m_inode(std::exchange(other.m_inode, 0))
{
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_name = std::move(other.m_name);
        m_owner = std::exchange(other.m_owner, false);
        m_inode = std::exchange(other.m_inode, 0);
    }
    return *this;
}

bool SharedMemory::Create(const std::string& designName, std::size_t size)
{
    Close();
    if (!IsValidDesignName(designName) || size == 0)
        return false;
    const std::string name = ShmName(designName);
    // A block left by a killed console of this user would otherwise be reused with stale
    // contents (or refused by O_EXCL): start from a fresh one.
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    void* p = MAP_FAILED;
    struct stat st {};
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 && fstat(fd, &st) == 0)
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        shm_unlink(name.c_str());
        return false;
    }
    m_data = p;
    m_size = size;
    m_name = name;
    m_owner = true;
    m_inode = st.st_ino;
    return true;
}

bool SharedMemory::Open(const std::string& designName, std::size_t size)
{
    Close();
    if (!IsValidDesignName(designName) || size == 0)
        return false;
    const std::string name = ShmName(designName);
    int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    void* p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_uid == getuid() && static_cast<std::size_t>(st.st_size) >= size)
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    m_name = name;
    m_owner = false;
    return true;
}

void SharedMemory::Close()
{
    if (m_data)
        munmap(m_data, m_size);
    if (m_owner) {
        // A console started again may have made the name anew meanwhile; that block stays.
        int fd = shm_open(m_name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_ino == m_inode)
            shm_unlink(m_name.c_str());
        if (fd >= 0)
            close(fd);
    }
    m_data = nullptr;
    m_size = 0;
    m_name.clear();
    m_owner = false;
    m_inode = 0;
}

bool SharedMemory::Exists(const std::string& designName)
{
    if (!IsValidDesignName(designName))
        return false;
    int fd = shm_open(ShmName(designName).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void SharedMemory::Remove(const std::string& designName)
{
    if (IsValidDesignName(designName))
        shm_unlink(ShmName(designName).c_str());
}

}  // namespace platform
