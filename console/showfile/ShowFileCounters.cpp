#include "console/showfile/ShowFileCounters.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/showfile/SetupFolders.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"

namespace {

std::string OsPathOf(const char* showFilePath)
{
    return showFilePath ? ShowOsPath(showFilePath, std::strlen(showFilePath)) : std::string();
}

// The first header of the file must be the current layout's BEGIN header; the file then stands
// just behind it, where the section search starts.
bool ReadBeginHeader(ShowFileSource& file)
{
    ShowSectionHeader header{};
    file.SeekTo(0);
    return file.Read(&header, sizeof header) && HeaderNameIs(header, ShowSectionNames[SECTION_BEGIN]);
}

// Finds the section and reads its header; on success the file stands at the section's payload.
bool FindSection(const ShowObject& show, ShowFileSource& file, ShowSectionIndex index, ShowSectionHeader& header)
{
    header = ShowSectionHeader{};
    return ReadBeginHeader(file) && SeekShowSection(show, file, index) && file.Read(&header, sizeof header) &&
           HeaderNameIs(header, ShowSectionNames[index]);
}

// The count of a table section. A count above the table's capacity marks a damaged file: the show
// would not open, and the number would mean nothing to the operator.
int ReadSectionCount(const ShowObject& show, const char* showFilePath, ShowSectionIndex index, uint32_t* count)
{
    const ShowSectionLayout* layout = FindShowSectionLayout(index);
    ShowFileSource file;
    ShowSectionHeader header;
    uint32_t read = 0;
    if (!count || !layout || !file.Open(OsPathOf(showFilePath)) || !FindSection(show, file, index, header) ||
        !file.Read(&read, sizeof read) || read > layout->capacity)
        return 0;
    *count = read;
    return 1;
}

// Closes the descriptor, and tells whether everything written through it reached the file.
bool CloseWritten(int fd)
{
    return ::close(fd) == 0;
}

bool WriteAllAt(int fd, const void* data, std::size_t size, uint64_t offset)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        offset += static_cast<uint64_t>(put);
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Opens an existing regular file for reading and writing, held against a second writer; -1 when
// it cannot be had.
int OpenForUpdate(const std::string& path)
{
    if (path.empty())
        return -1;
    // Non-blocking, so that a FIFO put where the show belongs is refused, never waited on.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int ReadShowFileCueCount(const ShowObject& show, const char* showFilePath, uint32_t* count)
{
    return ReadSectionCount(show, showFilePath, SECTION_CUES, count);
}

int ReadShowFileGroupCount(const ShowObject& show, const char* showFilePath, uint32_t* count)
{
    return ReadSectionCount(show, showFilePath, SECTION_GROUPS, count);
}

int ReadShowFileSubPageCount(const ShowObject& show, const char* showFilePath, uint32_t* count)
{
    return ReadSectionCount(show, showFilePath, SECTION_SUBMASTERS, count);
}

int ReadShowFileEffectCount(const ShowObject& show, const char* showFilePath, uint32_t* count)
{
    return ReadSectionCount(show, showFilePath, SECTION_EFFECTS, count);
}

int ReadShowFileSysIdent(const ShowObject& show, const char* showFilePath, SysIdent* identity)
{
    ShowFileSource file;
    ShowSectionHeader header;
    SysIdent read;
    if (!identity || !file.Open(OsPathOf(showFilePath)) || !FindSection(show, file, SECTION_SYS_IDENT, header) ||
        !file.Read(&read, sizeof read))
        return 0;
    std::memcpy(identity, &read, sizeof read);
    return 1;
}

int WriteShowFileSysIdent(const ShowObject& show, const char* showFilePath, const SysIdent* identity)
{
    if (!identity)
        return 0;
    const int fd = OpenForUpdate(OsPathOf(showFilePath));
    if (fd < 0)
        return 0;
    bool found = false;
    uint64_t payload = 0;
    {
        ShowFileSource file;
        ShowSectionHeader header;
        const int readFd = ::dup(fd);
        if (readFd >= 0 && file.Adopt(readFd) && FindSection(show, file, SECTION_SYS_IDENT, header) &&
            header.payloadLength == sizeof(SysIdent) && file.Remaining() >= sizeof(SysIdent)) {
            found = true;
            payload = file.Position();
        }
    }
    const bool written = found && WriteAllAt(fd, identity, sizeof *identity, payload) && ::fdatasync(fd) == 0;
    return CloseWritten(fd) && written ? 1 : 0;
}

void TerminateSysIdentTexts(SysIdent& identity)
{
    identity.ident[sizeof identity.ident - 1] = '\0';
    identity.versionText[sizeof identity.versionText - 1] = '\0';
    identity.showName[sizeof identity.showName - 1] = '\0';
    identity.comment[sizeof identity.comment - 1] = '\0';
}
