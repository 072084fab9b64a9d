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

namespace platform {
namespace {

// A write's temporary file: the target's name, this suffix and six random characters.
constexpr char TEMP_SUFFIX[] = ".tmp-";

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
    if (path.empty() || path.back() == '/')
        return FailBecause("write", path, "not a file name");
    std::string temp = path + TEMP_SUFFIX + "XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FailErrno("mkostemp", temp);
    // The replacement keeps the access rights of the file it replaces: of that file itself, not
    // of what a link there points at, and never a set-user, set-group or sticky bit.
    struct stat old {};
    const bool replacesFile = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = (replacesFile ? old.st_mode : NewFileMode()) & 0777;
    bool ok = fchmod(fd, mode) == 0 || FailErrno("fchmod", temp);
    ok = ok && (produce([fd](const void* data, std::size_t size) { return WriteAll(fd, data, size); }) ||
                FailErrno("write", temp));
    ok = ok && (fsync(fd) == 0 || FailErrno("fsync", temp));
    ok = (close(fd) == 0 || FailErrno("close", temp)) && ok;
    ok = ok && (rename(temp.c_str(), path.c_str()) == 0 || FailErrno("rename", path));
    if (!ok) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename itself must reach the disk, or a power cut can bring the old file back.
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    return WriteFileAtomically(path, [&](const ChunkWriter& write) { return size == 0 || write(data, size); });
}

void RemoveLeftTemporaryFiles(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + TEMP_SUFFIX;
    DIR* dir = opendir(FolderOf(path).c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            unlinkat(dirfd(dir), e->d_name, 0);
    closedir(dir);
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
