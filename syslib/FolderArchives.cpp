// Folder archives over zlib and minizip: the user files archive (every file and folder below a
// folder, under the folder's own name), the flat archive (the plain files of one folder), and the
// restore that unpacks either, or any standard ZIP archive, below a destination folder.
//
// A backup is written to a temporary file beside the archive and renamed onto the archive's name
// only when whole; links in the backed-up tree are never followed. A restore is all or nothing:
// every entry is checked first (the shared entry checks of the ZIP layer), the archive is unpacked
// into a staging folder with each entry's declared size enforced, and only a whole unpacking is
// moved into place, never through a link that stands in the destination.
#include "syslib/Panelkit.h"
#include "syslib/SystemFolders.h"

#include "platform/TextCodec.h"
#include "toolshared/ZipEntryCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderListing.h"
#include "platform/TemporaryFile.h"
#include "syslib/ExportGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace panelkit {

using platform::FileDescriptor;
using platform::ListFolderNames;

namespace {

constexpr int kDeflateLevel = 8;
constexpr std::size_t kCopyBufferBytes = std::size_t(1) << 18;
constexpr uint64_t kMaxRestoreEntries = 65535;
constexpr unsigned long kMadeByUnix = (3ul << 8) | 20;
constexpr unsigned long kUtf8NameFlag = 0x800;
constexpr unsigned long kDosDirectory = 0x10;
constexpr unsigned long kDosReadOnly = 0x01;

std::size_t CharCount(std::string_view utf8)
{
    return platform::Utf8ToUtf16(utf8).size();
}

// The disk path of an export's Windows-1252 path text; false for none, an empty one or one over
// 260 characters.
bool DiskPathOf(const char* text, std::string& path)
{
    if (!text || !*text || std::strlen(text) > kMaxPathChars)
        return false;
    path = TextToDiskName(text);
    return true;
}

// Archives that are already compressed are stored as they are.
bool IsStoredName(std::string_view name)
{
    static constexpr const char* kStored[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* suffix : kStored) {
        const std::size_t n = std::strlen(suffix);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

zip_fileinfo FileInfoOf(const struct stat& st)
{
    zip_fileinfo info{};
    std::tm local{};
    const time_t mtime = st.st_mtime;
    localtime_r(&mtime, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(std::max(local.tm_year + 1900, 1980));
    info.external_fa = (static_cast<unsigned long>(st.st_mode) & 0xFFFF) << 16;
    if (S_ISDIR(st.st_mode))
        info.external_fa |= kDosDirectory;
    if (!(st.st_mode & S_IWUSR))
        info.external_fa |= kDosReadOnly;
    return info;
}

class ArchiveWriter {
public:
    explicit ArchiveWriter(zipFile zip) : m_zip(zip), m_buffer(kCopyBufferBytes) {}

    bool AddFolder(const std::string& name, const struct stat& st)
    {
        const std::string entry = name + "/";
        if (CharCount(entry) > kMaxPathChars)
            return false;
        const zip_fileinfo info = FileInfoOf(st);
        if (!Open(entry, info, 0, 0, false))
            return false;
        return zipCloseFileInZip(m_zip) == ZIP_OK;
    }

    // Adds the regular file leaf of dirFd as entry name; a link or anything but a plain file fails.
    bool AddFile(int dirFd, const std::string& leaf, const std::string& name)
    {
        if (CharCount(name) > kMaxPathChars)
            return false;
        FileDescriptor file(openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.Get() < 0 || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const zip_fileinfo info = FileInfoOf(st);
        const bool stored = IsStoredName(leaf);
        if (!Open(name, info, stored ? 0 : Z_DEFLATED, stored ? 0 : kDeflateLevel, st.st_size >= 0xFFFFFFFFLL))
            return false;
        bool ok = true;
        for (;;) {
            const ssize_t n = read(file.Get(), m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (zipWriteInFileInZip(m_zip, m_buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
                ok = false;
                break;
            }
        }
        return zipCloseFileInZip(m_zip) == ZIP_OK && ok;
    }

private:
    bool Open(const std::string& name, const zip_fileinfo& info, int method, int level, bool zip64)
    {
        // A backslash inside a name would read as a separator elsewhere: such a name is refused.
        if (name.find('\\') != std::string::npos)
            return false;
        const unsigned long flags = IsAscii(name) ? 0 : kUtf8NameFlag;
        return zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                       -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, flags,
                                       zip64 ? 1 : 0) == ZIP_OK;
    }

    zipFile m_zip;
    std::vector<char> m_buffer;
};

// Adds the entries of the folder open on dirFd under prefix: each plain file as prefix/file, and
// with tree each subfolder as the folder entry prefix/sub followed at once by its own entries.
// Links, devices and pipes are left out. The first entry that cannot be added stops everything.
bool AddFolderTreeToZip(ArchiveWriter& writer, int dirFd, const std::string& prefix, bool tree)
{
    std::vector<std::string> names;
    if (!ListFolderNames(dirFd, names))
        return false;
    for (const std::string& leaf : names) {
        struct stat st {};
        if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const std::string name = prefix.empty() ? leaf : prefix + "/" + leaf;
        if (S_ISREG(st.st_mode)) {
            if (!writer.AddFile(dirFd, leaf, name))
                return false;
        } else if (S_ISDIR(st.st_mode) && tree) {
            if (!writer.AddFolder(name, st))
                return false;
            FileDescriptor sub(openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Get() < 0 || !AddFolderTreeToZip(writer, sub.Get(), name, true))
                return false;
        }
    }
    return true;
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

std::string LastPartOf(const std::string& path)
{
    const std::string stripped = StripTrailingSeparators(path);
    const std::size_t slash = stripped.find_last_of('/');
    return slash == std::string::npos ? stripped : stripped.substr(slash + 1);
}

mode_t CreationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes a new archive of folder at archivePath: the user files archive (tree) or the flat one.
int WriteArchive(const char* archiveText, const char* folderText, bool tree)
{
    std::string archive;
    std::string folder;
    if (!DiskPathOf(archiveText, archive) || !DiskPathOf(folderText, folder))
        return 0;
    folder = StripTrailingSeparators(folder);
    const std::string top = tree ? LastPartOf(folder) : std::string();
    if (tree && (top.empty() || top == "/" || top == "." || top == ".."))
        return 0;

    // Held until it is renamed into place, so that the next write of the archive removes what a
    // killed one left.
    platform::TemporaryFile temp;
    if (!temp.Create(archive))
        return 0;
    fchmod(temp.Fd(), CreationMode());
    zipFile zip = zipOpen64(temp.Path().c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return 0;
    bool ok = true;
    {
        ArchiveWriter writer(zip);
        // A folder that cannot be opened or listed gives an empty archive.
        FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0)
            ok = AddFolderTreeToZip(writer, dir.Get(), top, tree);
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok && temp.CommitTo(archive) ? 1 : 0;
}

// --- Restore ---

struct RestoreEntry {
    std::string name;  // UTF-8, "/" between levels
    bool folder = false;
    uint64_t size = 0;
    unsigned long dosDate = 0;
    bool readOnly = false;
};

bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else if (c >= 0x80)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool ReadEntries(unzFile zip, std::vector<RestoreEntry>& entries, uint64_t& total)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > kMaxRestoreEntries)
        return false;
    entries.clear();
    total = 0;
    std::vector<char> name(65536);
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        if (i > 0 && unzGoToNextFile(zip) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        const std::string raw(name.data(),
                              strnlen(name.data(), std::min<std::size_t>(info.size_filename, name.size())));
        if (raw.size() != info.size_filename)
            return false;  // a NUL inside the stored name
        // Names are UTF-8 when flagged or when they read as UTF-8; others come from Windows tools.
        const std::string utf8 = (info.flag & kUtf8NameFlag) || IsValidUtf8(raw) ? raw : platform::Cp1252ToUtf8(raw);
        if (!IsValidUtf8(utf8))
            return false;
        const std::u16string wide = platform::Utf8ToUtf16(utf8);
        if (!IsZipNameClean(wide) || wide.size() > kMaxPathChars || IsZipLinkEntry(info.version, info.external_fa))
            return false;
        if ((info.flag & 1) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
            return false;
        RestoreEntry entry;
        entry.folder = utf8.back() == '/';
        entry.name = entry.folder ? utf8.substr(0, utf8.size() - 1) : utf8;
        entry.size = info.uncompressed_size;
        entry.dosDate = info.dosDate;
        const unsigned host = static_cast<unsigned>(info.version >> 8);
        entry.readOnly = (host == 0 || host == 7 || host == 11 || host == 14 || host == 10)
                             ? (info.external_fa & kDosReadOnly) != 0
                             : ((info.external_fa >> 16) != 0 && !((info.external_fa >> 16) & S_IWUSR));
        if (entry.folder && entry.size != 0)
            return false;
        if (total + entry.size < total)
            return false;
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    return true;
}

std::vector<std::string> LevelsOf(const std::string& name)
{
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        levels.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return levels;
}

// Opens (making it when missing) the folder of levels[0..count) below rootFd, never through a link.
int OpenLevels(int rootFd, const std::vector<std::string>& levels, std::size_t count)
{
    int dir = dup(rootFd);
    for (std::size_t i = 0; i < count && dir >= 0; ++i) {
        if (mkdirat(dir, levels[i].c_str(), 0755) != 0 && errno != EEXIST) {
            close(dir);
            return -1;
        }
        const int next = openat(dir, levels[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    return dir;
}

time_t TimeOfDos(unsigned long dos)
{
    std::tm local{};
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    local.tm_isdst = -1;
    return mktime(&local);
}

using platform::WriteAll;

// Unpacks the current entry of zip into the staging folder.
bool ExtractEntry(unzFile zip, int stagingFd, const RestoreEntry& entry, std::vector<char>& buffer)
{
    const std::vector<std::string> levels = LevelsOf(entry.name);
    const std::size_t folderLevels = entry.folder ? levels.size() : levels.size() - 1;
    FileDescriptor dir(OpenLevels(stagingFd, levels, folderLevels));
    if (dir.Get() < 0)
        return false;
    if (entry.folder)
        return true;
    FileDescriptor file(
        openat(dir.Get(), levels.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0 || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        written += static_cast<uint64_t>(n);
        // An entry that inflates past its declared size lies about itself.
        if (written > entry.size || !WriteAll(file.Get(), buffer.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    const int closed = unzCloseCurrentFile(zip);
    if (!ok || closed != UNZ_OK || written != entry.size)
        return false;
    const time_t mtime = TimeOfDos(entry.dosDate);
    if (mtime != static_cast<time_t>(-1)) {
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        futimens(file.Get(), times);
    }
    return fchmod(file.Get(), entry.readOnly ? 0444 : 0644) == 0;
}

// May the staged tree below stagedFd be moved over the destination folder destFd? Every name it
// brings must be missing there, or a real folder for a folder, or a plain file for a file; a link
// anywhere on the way refuses the whole restore.
bool CanMerge(int stagedFd, int destFd)
{
    std::vector<std::string> names;
    if (!ListFolderNames(stagedFd, names))
        return false;
    for (const std::string& name : names) {
        struct stat staged {};
        struct stat there {};
        if (fstatat(stagedFd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (fstatat(destFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        if (S_ISDIR(staged.st_mode)) {
            if (!S_ISDIR(there.st_mode))
                return false;
            FileDescriptor a(openat(stagedFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FileDescriptor b(openat(destFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (a.Get() < 0 || b.Get() < 0 || !CanMerge(a.Get(), b.Get()))
                return false;
        } else if (!S_ISREG(there.st_mode)) {
            return false;
        }
    }
    return true;
}

// Moves the staged tree into the destination: missing names whole, folders level by level, files
// replacing the file of their name.
bool Merge(int stagedFd, int destFd)
{
    std::vector<std::string> names;
    if (!ListFolderNames(stagedFd, names))
        return false;
    for (const std::string& name : names) {
        struct stat staged {};
        struct stat there {};
        if (fstatat(stagedFd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const bool exists = fstatat(destFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (S_ISDIR(staged.st_mode) && exists) {
            FileDescriptor a(openat(stagedFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FileDescriptor b(openat(destFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (a.Get() < 0 || b.Get() < 0 || !Merge(a.Get(), b.Get()))
                return false;
        } else if (renameat(stagedFd, name.c_str(), destFd, name.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

// The nearest folder of path that exists (path itself when it does).
std::string NearestExisting(std::string path)
{
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (path == "/" || path == ".")
            return path;
        path = ParentOf(path);
    }
    return path;
}

// Makes the missing folders of path, parents first, remembering each one made.
bool MakeFolders(const std::string& path, std::vector<std::string>& made)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path == "/" || path == ".")
        return false;
    if (!MakeFolders(ParentOf(path), made))
        return false;
    if (mkdir(path.c_str(), 0755) != 0)
        return false;
    made.push_back(path);
    return true;
}

class StagingFolder {
public:
    bool Make(const std::string& home)
    {
        std::string path = (home == "/" ? std::string() : home) + "/.brevantor-restore-XXXXXX";
        if (!mkdtemp(path.data()))
            return false;
        m_path = path;
        return true;
    }
    ~StagingFolder()
    {
        if (!m_path.empty())
            DeleteFolderTree(m_path);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool Restore(const std::string& archive, const std::string& destination)
{
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip)
        return false;
    struct Closer {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};

    std::vector<RestoreEntry> entries;
    uint64_t total = 0;
    if (!ReadEntries(zip, entries, total))
        return false;
    const std::string home = NearestExisting(destination);
    struct statvfs fs {};
    if (statvfs(home.c_str(), &fs) != 0 || total > uint64_t(fs.f_bavail) * fs.f_frsize)
        return false;

    StagingFolder staging;
    if (!staging.Make(home))
        return false;
    {
        FileDescriptor stagingFd(open(staging.Path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (stagingFd.Get() < 0 || unzGoToFirstFile(zip) != UNZ_OK)
            return false;
        std::vector<char> buffer(kCopyBufferBytes);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && unzGoToNextFile(zip) != UNZ_OK)
                return false;
            if (!ExtractEntry(zip, stagingFd.Get(), entries[i], buffer))
                return false;
        }
    }

    // Whole: now the destination (the caller's choice, which may be reached through a link).
    FileDescriptor staged(open(staging.Path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staged.Get() < 0)
        return false;
    {
        FileDescriptor dest(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dest.Get() >= 0 && !CanMerge(staged.Get(), dest.Get()))
            return false;
    }
    std::vector<std::string> made;
    bool merged = MakeFolders(destination, made);
    if (merged) {
        FileDescriptor dest(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        merged = dest.Get() >= 0 && Merge(staged.Get(), dest.Get());
    }
    if (!merged)
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
    return merged;
}

int RestoreArchive(const char* archiveText, const char* destinationText)
{
    std::string archive;
    std::string destination;
    if (!DiskPathOf(archiveText, archive) || !DiskPathOf(destinationText, destination))
        return 0;
    return Restore(archive, StripTrailingSeparators(destination)) ? 1 : 0;
}

using panelkit::Guarded;

}  // namespace

}  // namespace panelkit

extern "C" {

int QZSYS_BackupFolder(const char* archivePath, const char* folderPath)
{
    return panelkit::Guarded([&] { return panelkit::WriteArchive(archivePath, folderPath, true); });
}

int QZSYS_ZipAllFiles(const char* archivePath, const char* folderPath)
{
    return panelkit::Guarded([&] { return panelkit::WriteArchive(archivePath, folderPath, false); });
}

int EXTT_ZipAllFiles(const char* archivePath, const char* folderPath)
{
    return QZSYS_ZipAllFiles(archivePath, folderPath);
}

int QZSYS_RestoreFolder(const char* archivePath, const char* destinationPath)
{
    return panelkit::Guarded([&] { return panelkit::RestoreArchive(archivePath, destinationPath); });
}

// The same routine under its second name.
int QZSYS_UnzipAllFiles(const char* archivePath, const char* destinationPath)
    __attribute__((alias("QZSYS_RestoreFolder")));

int EXTT_UnzipDirectoryTree(const char* archivePath, const char* destinationPath)
{
    return QZSYS_RestoreFolder(archivePath, destinationPath);
}

}  // extern "C"
