/*
 * Reads a regular file through a descriptor that the object owns, with the size taken once in
 * Adopt and the position kept here, not in the kernel. Open hands its descriptor to Adopt, and
 * Read goes through ReadAt and moves the position only after success.
 */
#include "console/showfile/ShowFileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/AtomicFile.h"

ShowFileSource::ShowFileSource(ShowFileSource&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_position(other.m_position)
{
}

ShowFileSource& ShowFileSource::operator=(ShowFileSource&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_position = other.m_position;
    }
    return *this;
}

ShowFileSource::~ShowFileSource()
{
    Close();
}

bool ShowFileSource::Open(const std::string& osPath)
{
    Close();
    // A FIFO or device in a show file's place is refused, never waited on.
    const int fd = platform::OpenRegularFileForReading(osPath);
    return fd >= 0 && Adopt(fd);
}

bool ShowFileSource::Adopt(int fd)
{
    Close();
    struct stat st {};
    // The descriptor belongs to this object from the call on, so a refused one is closed as well.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_position = 0;
    return true;
}

void ShowFileSource::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_position = 0;
}

bool ShowFileSource::Read(void* data, std::size_t size)
{
    if (!ReadAt(m_position, data, size))
        return false;
    m_position += size;
    return true;
}

bool ShowFileSource::ReadAt(uint64_t offset, void* data, std::size_t size) const
{
    // Subtracting avoids the overflow that offset + size could have. In a 100-byte file, 5 bytes
    // at offset 96 are refused because 5 is more than 4.
    if (m_fd < 0 || offset > m_size || size > m_size - offset)
        return false;
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        // pread may deliver less than asked for, so the loop goes on until size reaches 0.
        const ssize_t got = ::pread(m_fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;  // an error, or the file shrank under us
        out += got;
        offset += static_cast<uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool ShowFileSource::LastWriteTime(int64_t& secondsSinceEpoch) const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return false;
    secondsSinceEpoch = st.st_mtim.tv_sec;
    return true;
}
