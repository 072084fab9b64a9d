#pragma once
// A descriptor owned by one object and closed once, when the object goes; and the reads and writes
// of a whole buffer that go on after a signal and a short transfer (every whole-buffer loop of the
// tree uses these two, so an interrupted read or write is handled in one place).
#include <cstddef>
#include <sys/types.h>
#include <utility>

namespace platform {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Writes all of data; false on a failed write (errno tells which) or a write that took nothing.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads until size bytes are in data, the file ends or a read fails: the bytes read, or -1 when a
// read failed (errno tells which; data then holds what came before).
ssize_t ReadUpTo(int fd, void* data, std::size_t size);

// Reads exactly size bytes; false when a read failed (errno tells which) or the file ended first
// (errno 0), so a caller can tell a damaged descriptor from a short file.
bool ReadAll(int fd, void* data, std::size_t size);

}  // namespace platform
