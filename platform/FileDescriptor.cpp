/*
 * Closes an owned descriptor and moves whole buffers through read and write, going on after
 * signals and short transfers.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing ends the loop too, which could otherwise spin without
        // progress.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t ReadUpTo(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file is no failure here: the caller gets the smaller count.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool ReadAll(int fd, void* data, std::size_t size)
{
    const ssize_t got = ReadUpTo(fd, data, size);
    if (got < 0)
        return false;
    if (static_cast<std::size_t>(got) != size) {
        // Clears any older errno, so that 0 reliably means the file ended early.
        errno = 0;
        return false;
    }
    return true;
}

}  // namespace platform
