#include "console/maindialog/SystemFilesBackup.h"

#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

SystemFileFolders g_folders;

}  // namespace

void SetSystemFileFolders(const SystemFileFolders& folders)
{
    g_folders = folders;
}

const SystemFileFolders& CurrentSystemFileFolders()
{
    return g_folders;
}

bool CopyFileAtomically(const std::string& source, const std::string& target)
{
    const int in = platform::OpenRegularFileForReading(source);
    if (in < 0)
        return false;
    bool readFailed = false;
    const bool written = platform::WriteFileAtomically(target, [&](const platform::ChunkWriter& write) {
        std::vector<char> chunk(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(in, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                readFailed = true;
                return false;
            }
            if (got == 0)
                return true;
            if (!write(chunk.data(), static_cast<std::size_t>(got)))
                return false;
        }
    });
    ::close(in);
    return written && !readFailed;
}

namespace {

// The folder the copies go into is a real folder of this user: a link there would carry the
// network and device files wherever it points.
bool IsOwnFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

bool BackupSystemFiles(const SystemFileFolders& folders)
{
    if (folders.backupFolder.empty())
        return false;
    // The first quit after an install makes the folder (in the user's Documents folder, which is
    // there); a folder that cannot be made fails the copies below.
    std::error_code made;
    std::filesystem::create_directory(folders.backupFolder, made);
    if (!IsOwnFolder(folders.backupFolder))
        return false;
    const struct {
        const std::string& from;
        const char* name;
    } copies[] = {
        {folders.networkFolder, "ArtNetInit.bin"},
        {folders.networkFolder, "sACNInit.bin"},
        {folders.deviceFolder, "DeviceTemplate.bin"},
    };
    bool all = true;
    for (const auto& copy : copies) {
        if (copy.from.empty() ||
            !CopyFileAtomically(copy.from + "/" + copy.name, folders.backupFolder + "/" + copy.name))
            all = false;
    }
    return all;
}
