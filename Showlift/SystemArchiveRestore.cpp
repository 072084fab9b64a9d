/*
 * Puts the contents of zip archives into their folders in two passes. The first reads, checks and
 * unpacks each archive into its own staging folder and stops at the first refusal, before a target
 * has been touched. The second renames the staged entries into the targets, then has the old files
 * deleted except those whose names the archive brought. Each StagedArchive keeps its staging
 * folder from one pass to the other, so the second pass has nothing left to read or unpack.
 */
#include "Showlift/SystemArchiveRestore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "Showlift/UserFolderTree.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryFile.h"
#include "platform/TextCodec.h"
#include "toolshared/ZipArchiveCheck.h"

namespace {

constexpr char STAGING_MARK[] = ".staging-";
constexpr std::size_t ARCHIVE_FILE_MAX_BYTES = std::size_t(1) << 30;

std::string LeafOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> NamesIn(int dirFd)
{
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and
    // dirFd stays open for the caller.
    const int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return names;
    }
    // The duplicate shares its read position with dirFd. PutInPlace has the staging folder listed
    // twice, and without the rewind the second listing would start at the end and find nothing to
    // move.
    rewinddir(dir);
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

// A folder an archive is unpacked into before anything of its target changes, beside the target.
struct StagedArchive {
    const SystemArchiveTarget* target = nullptr;
    platform::TemporaryFolder staging;
};

bool Fail(const SystemArchiveTarget& target, const std::string& why)
{
    std::fprintf(stderr, "Showlift: system archive %s refused: %s\n", target.archive.c_str(), why.c_str());
    return false;
}

bool Stage(const SystemArchiveTarget& target, platform::TemporaryFolder& staging)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(target.archive, bytes, ARCHIVE_FILE_MAX_BYTES))
        return Fail(target, "cannot be read");
    const ZipArchiveLimits limits{SYSTEM_ARCHIVE_MAX_ENTRIES, SYSTEM_ARCHIVE_MAX_BYTES, SYSTEM_ARCHIVE_MAX_RATIO,
                                  SYSTEM_ARCHIVE_RATIO_FLOOR};
    ZipArchiveSummary summary;
    std::string why;
    if (!CheckZipArchive(bytes.data(), bytes.size(), limits, summary, why))
        return Fail(target, why);
    // For a target /user/System the staging folder is made in /user under a name that starts with
    // .System.staging-. The common parent matters because renameat cannot move an entry to another
    // file system.
    if (!staging.Create(platform::FolderOfPath(target.folder), "." + LeafOf(target.folder) + STAGING_MARK))
        return Fail(target, "no staging folder beside " + target.folder);
    if (!UnzipBytesToFolder(bytes, platform::Utf8ToCp1252(staging.Path()), summary.totalBytes))
        return Fail(target, "cannot be unpacked into " + staging.Path());
    return true;
}

// Moves every entry of the folder open on fromFd into the one open on toFd: a file over the file of
// its name, a folder into the folder of its name, entry by entry.
bool MoveEntries(int fromFd, int toFd)
{
    for (const std::string& name : NamesIn(fromFd)) {
        struct stat from {
        }, to{};
        if (fstatat(fromFd, name.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // Only a folder that meets a folder is merged. The rest is a single rename: a folder the
        // target lacks moves with all it holds, and a folder that meets a file makes the rename
        // fail.
        const bool intoFolder =
            S_ISDIR(from.st_mode) && fstatat(toFd, name.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(to.st_mode);
        if (!intoFolder) {
            if (renameat(fromFd, name.c_str(), toFd, name.c_str()) != 0)
                return false;
            continue;
        }
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int subFrom = openat(fromFd, name.c_str(), kFlags);
        const int subTo = openat(toFd, name.c_str(), kFlags);
        const bool moved = subFrom >= 0 && subTo >= 0 && MoveEntries(subFrom, subTo);
        if (subFrom >= 0)
            close(subFrom);
        if (subTo >= 0)
            close(subTo);
        if (!moved)
            return false;
    }
    return true;
}

bool PutInPlace(StagedArchive& staged)
{
    const std::string& folder = staged.target->folder;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    const int toFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (toFd < 0)
        return false;
    // Read before the move, which takes the entries out of the staging folder; afterwards these
    // names tell the new files from the old ones.
    const std::vector<std::string> names = NamesIn(staged.staging.Fd());
    const bool moved = MoveEntries(staged.staging.Fd(), toFd);
    close(toFd);
    const std::set<std::string> kept(names.begin(), names.end());
    // The deletion runs only after a complete move, so a failed one leaves the old files that were
    // not yet replaced.
    return moved && DeleteFilesInFolder(platform::Utf8ToCp1252(folder), &kept);
}

}  // namespace

int RestoreSystemArchives(const std::vector<SystemArchiveTarget>& targets)
{
    std::vector<StagedArchive> staged(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        staged[i].target = &targets[i];
        if (!Stage(targets[i], staged[i].staging))
            return 0;
    }
    for (StagedArchive& archive : staged) {
        if (!PutInPlace(archive)) {
            Fail(*archive.target, "cannot be put in place of " + archive.target->folder);
            return 0;
        }
    }
    return 1;
}
