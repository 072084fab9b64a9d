/*
 * Shares memory between processes of one user by mapping a file in the runtime folder. Create
 * makes a fresh file, sizes it, maps it and owns its name; the two Open calls go through
 * OpenMapped and map a file that is already there. The object keeps the mapping and the path but
 * no descriptor. Close undoes either case, and runs before a new block is taken on, on move
 * assignment and on destruction.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"

namespace platform {
namespace {

// The block's file in the runtime folder: only its owner can make names there (0700), so no one
// else can take a block's name before the console makes it.
std::string BlockPath(const std::string& designName)
{
    return ObjectPath(designName, ".shm");
}

// lstat does not follow a link, so a symlink fails the regular-file test. On success st describes
// the file, which Close needs for its inode check.
bool IsOurBlockFile(const std::string& path, struct stat& st)
{
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
}

}  // namespace

SharedMemory::~SharedMemory()
{
    Close();
}

// The source is left without mapping or ownership, so its destructor neither unmaps nor unlinks
// what moved here.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_name(std::move(other.m_name)), m_owner(std::exchange(other.m_owner, false)),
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
    if (size == 0)
        return FailBecause("create", designName, "a block of no bytes");
    const std::string path = BlockPath(designName);
    if (path.empty())
        return false;
    // A block left by a killed console of this user would otherwise be reused with stale
    // contents (or refused by O_EXCL): start from a fresh one.
    struct stat st {};
    // unlink takes away only the name: a process that still maps the old file keeps its memory,
    // apart from the new block.
    if (lstat(path.c_str(), &st) == 0)
        unlink(path.c_str());
    const int fd = OpenOwnObjectFile(path, O_RDWR | O_CREAT | O_EXCL, S_IFREG);
    if (fd < 0)
        return false;
    void* p = MAP_FAILED;
    // The first step that fails leaves p at MAP_FAILED, so one test below covers them all. The new
    // file is empty and must grow before use, since touching a mapped page past the file's end
    // raises SIGBUS.
    if (fchmod(fd, 0600) != 0)
        FailErrno("fchmod", path);
    else if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        FailErrno("ftruncate", path);
    else if (fstat(fd, &st) != 0)
        FailErrno("fstat", path);
    else if ((p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED)
        FailErrno("mmap", path);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (p == MAP_FAILED) {
        unlink(path.c_str());
        return false;
    }
    m_data = p;
    m_size = size;
    m_name = path;
    m_owner = true;
    m_inode = st.st_ino;
    return true;
}

bool SharedMemory::Open(const std::string& designName, std::size_t size)
{
    return OpenMapped(designName, size, false);
}

bool SharedMemory::OpenReadOnly(const std::string& designName, std::size_t size)
{
    return OpenMapped(designName, size, true);
}

bool SharedMemory::OpenMapped(const std::string& designName, std::size_t size, bool readOnly)
{
    Close();
    if (size == 0)
        return FailBecause("open", designName, "a block of no bytes");
    const std::string path = BlockPath(designName);
    if (path.empty())
        return false;
    const int fd = OpenOwnObjectFile(path, readOnly ? O_RDONLY : O_RDWR, S_IFREG);
    if (fd < 0)
        return false;
    struct stat st {};
    void* p = MAP_FAILED;
    // A shared writable mapping needs a descriptor opened for writing, so protection follows the
    // open mode.
    const int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    // A larger file is accepted and mapped in part: with 8192 bytes in the file, a size of 4096
    // maps the first 4096, while 16384 is refused.
    if (fstat(fd, &st) != 0)
        FailErrno("fstat", path);
    else if (static_cast<std::size_t>(st.st_size) < size)
        FailBecause("open", path,
                    "holds " + std::to_string(st.st_size) + " bytes, " + std::to_string(size) + " expected");
    else if ((p = mmap(nullptr, size, protection, MAP_SHARED, fd, 0)) == MAP_FAILED)
        FailErrno("mmap", path);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    m_name = path;
    // Closing an opened block unmaps it but leaves the name for others.
    m_owner = false;
    return true;
}

void SharedMemory::Close()
{
    if (m_data)
        munmap(m_data, m_size);
    if (m_owner) {
        // A console started again may have made the name anew meanwhile; that block stays.
        struct stat st {};
        if (IsOurBlockFile(m_name, st) && st.st_ino == m_inode)
            unlink(m_name.c_str());
    }
    // With the fields reset, a second Close, such as the destructor's, does nothing.
    m_data = nullptr;
    m_size = 0;
    m_name.clear();
    m_owner = false;
    m_inode = 0;
}

bool SharedMemory::Exists(const std::string& designName)
{
    const std::string path = BlockPath(designName);
    struct stat st {};
    return !path.empty() && IsOurBlockFile(path, st);
}

void SharedMemory::Remove(const std::string& designName)
{
    const std::string path = BlockPath(designName);
    struct stat st {};
    // Works without a mapping or ownership; processes that have the block mapped keep it, but Open
    // no longer finds it.
    if (!path.empty() && IsOurBlockFile(path, st))
        unlink(path.c_str());
}

}  // namespace platform
