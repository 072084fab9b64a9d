#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/TemporaryFile.h"

namespace platform {
namespace {

// The mode a new file would get from open(0666): the umask read without changing it (umask()
// is process-wide and would race with other threads creating files).
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0)
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        std::fclose(f);
    }
    return 0666 & ~mask;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::function<bool(const ChunkWriter&)>& produce)
{
    TemporaryFile temp;
    if (!temp.Create(path))
        return false;
    const int fd = temp.Fd();
    // The replacement keeps the access rights of the file it replaces: of that file itself, not
    // of what a link there points at, and never a set-user, set-group or sticky bit.
    struct stat old {};
    const bool replacesFile = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = (replacesFile ? old.st_mode : NewFileMode()) & 0777;
    bool ok = fchmod(fd, mode) == 0 || FailErrno("fchmod", temp.Path());
    ok = ok && (produce([fd](const void* data, std::size_t size) { return WriteAll(fd, data, size); }) ||
                FailErrno("write", temp.Path()));
    return ok && temp.CommitTo(path);
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    return WriteFileAtomically(path, [&](const ChunkWriter& write) { return size == 0 || write(data, size); });
}

int OpenRegularFileForReading(const std::string& path)
{
    // Non-blocking, so that a FIFO or a device put where a file belongs cannot hang the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        FailErrno("open", path);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        FailErrno("fstat", path);
    } else if (!S_ISREG(st.st_mode)) {
        FailBecause("open", path, "not a regular file");
    } else {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return fd;
        FailErrno("fcntl", path);
    }
    close(fd);
    return -1;
}

bool ReadRecordFile(const std::string& path, void* out, std::size_t size, std::string& error)
{
    // Non-blocking, so that a FIFO or a device put in the record's place is refused at once, never
    // waited on; the flag changes nothing for the regular file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        FailErrno("open", path);
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Records are small: read on the stack, handed over only when whole.
    uint8_t small[4096];
    std::vector<uint8_t> large(size > sizeof small ? size : 0);
    uint8_t* record = size > sizeof small ? large.data() : small;
    struct stat st {};
    bool ok = false;
    if (fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        FailBecause("open", path, "not a regular file");
        error = "cannot open " + path + ": not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) != size) {
        error = path + " holds " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(size);
    } else {
        ok = ReadAll(fd, record, size);
        if (!ok)
            error = "cannot read " + path + " whole";
    }
    if (close(fd) != 0 && ok) {
        error = "cannot close " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok)
        std::memcpy(out, record, size);
    return ok;
}

namespace {

template <class Bytes> bool ReadWholeFileInto(const std::string& path, Bytes& out, std::size_t maxSize)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        FailErrno("fstat", path);
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        FailBecause("read", path, "larger than " + std::to_string(maxSize) + " bytes");
        close(fd);
        return false;
    }
    Bytes data(static_cast<std::size_t>(st.st_size), 0);
    const bool whole = ReadAll(fd, data.data(), data.size());
    if (!whole) {
        if (errno != 0)
            FailErrno("read", path);
        else
            FailBecause("read", path, "the file became shorter while it was read");
    }
    close(fd);
    if (!whole)
        return false;
    out = std::move(data);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::size_t maxSize)
{
    return ReadWholeFileInto(path, out, maxSize);
}

bool ReadWholeFile(const std::string& path, std::string& out, std::size_t maxSize)
{
    return ReadWholeFileInto(path, out, maxSize);
}

}  // namespace platform
