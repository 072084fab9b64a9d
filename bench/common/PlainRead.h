// The baseline of the benchmarks that load a file into a block: the bare system calls.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace bench {

// The whole file into memory mapped afresh, as a load's zeroed block is.
inline bool PlainRead(const std::string& path, std::size_t size)
{
    void* buffer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = buffer != MAP_FAILED && fd >= 0;
    std::size_t got = 0;
    while (ok && got < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + got, size - got);
        ok = n > 0;
        got += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (fd >= 0)
        close(fd);
    if (buffer != MAP_FAILED)
        munmap(buffer, size);
    return ok;
}

}  // namespace bench
