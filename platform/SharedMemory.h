#pragma once
// Named shared memory: a block of fixed size shared between processes of one user by name. The
// block is a file in the user's runtime folder ("<object name>.shm"), mapped shared: only its
// owner can make names there, so no other user can take a block's name first.
// Failures are told by platform::LastError().
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // Creates the block anew (a stale block of the same name and user is removed first), zero-filled.
    bool Create(const std::string& designName, std::size_t size);
    // Opens an existing block; fails when there is none or it is smaller than size.
    bool Open(const std::string& designName, std::size_t size);
    // Opens an existing block for reading only (an observer): a write through it faults, so an
    // observer can never disturb the block's owners.
    bool OpenReadOnly(const std::string& designName, std::size_t size);
    // Unmaps; the creator also removes the name.
    void Close();

    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    bool IsOpen() const { return m_data != nullptr; }

    template <class T> T* As() const { return static_cast<T*>(m_data); }

    static bool Exists(const std::string& designName);
    static void Remove(const std::string& designName);

private:
    bool OpenMapped(const std::string& designName, std::size_t size, bool readOnly);

    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_name;  // the block file
    bool m_owner = false;
    uint64_t m_inode = 0;  // of the block we created: Close removes that one, not a newer one
};

}  // namespace platform
