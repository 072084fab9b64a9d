#include "syslib/SystemFolders.h"
#include "syslib/Panelkit.h"

#include "platform/RuntimeFolder.h"
#include "platform/FolderListing.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"
#include "platform/TemporaryFile.h"
#include "platform/TextCodec.h"
#include "syslib/ExportGuard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace panelkit {

namespace {

// Empties the folder open on dirFd; the first entry that cannot be removed fails it.
bool EmptyFolderAt(int dirFd)
{
    std::vector<std::string> names;
    if (!platform::ListFolderNames(dirFd, names))
        return false;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            int sub = openat(dirFd, name.c_str(), kFlags);
            // A folder its owner cannot read is opened up to its owner (the attributes set to normal).
            if (sub < 0 && errno == EACCES && fchmodat(dirFd, name.c_str(), 0700, 0) == 0)
                sub = openat(dirFd, name.c_str(), kFlags);
            if (sub < 0)
                return false;
            if ((st.st_mode & 0700) != 0700)
                fchmod(sub, 0700);
            const bool emptied = EmptyFolderAt(sub);
            close(sub);
            if (!emptied || unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                return false;
        } else if (unlinkat(dirFd, name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

SystemFolders& Folders()
{
    static SystemFolders folders;
    return folders;
}

bool DeleteFolderTree(const std::string& folder)
{
    struct stat st {};
    if (folder.empty() || lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT || folder.empty();
    if (!S_ISDIR(st.st_mode))
        return true;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if ((st.st_mode & 0700) != 0700)
        fchmod(fd, 0700);
    const bool emptied = EmptyFolderAt(fd);
    close(fd);
    return emptied && rmdir(folder.c_str()) == 0;
}

bool DiskNameToText(std::string_view utf8, std::string& cp1252)
{
    const std::u16string wide = platform::Utf8ToUtf16(utf8);
    // A malformed sequence came back as U+FFFD, which has no Windows-1252 form either.
    return platform::Utf16ToCp1252(wide, cp1252);
}

std::string TextToDiskName(std::string_view cp1252)
{
    return platform::Cp1252ToUtf8(cp1252);
}

namespace {

// The folder PrivateUserFolder settled on: the shared name, or a fallback of our own making that a
// lock holds while it is used (a later run can tell it from one a killed console left).
struct UserFolderChoice {
    std::string path;
    platform::TemporaryFolder fallback;
};

UserFolderChoice& Chosen()
{
    static UserFolderChoice chosen;
    return chosen;
}

// A real folder of this user, closed to everyone else.
bool IsOwnPrivateFolder(const std::string& folder)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Nobody else may look into it or plant anything in it.
    return (st.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

std::string PrivateUserFolder()
{
    UserFolderChoice& chosen = Chosen();
    if (!chosen.path.empty() && IsOwnPrivateFolder(chosen.path))
        return chosen.path;
    const std::string base = platform::TemporaryFolderBase();
    const std::string stem = "brevantor-" + std::to_string(geteuid());
    const std::string folder = base + "/" + stem;
    mkdir(folder.c_str(), 0700);
    if (IsOwnPrivateFolder(folder)) {
        chosen.path = folder;
        return folder;
    }
    // Another user (or a link) holds the name: it is never used, nor touched.
    if (!chosen.fallback.Create(base, stem + "-") || !IsOwnPrivateFolder(chosen.fallback.Path())) {
        chosen.fallback.Remove();
        return {};
    }
    std::fprintf(stderr, "brevantor: %s is not a private folder of this user; using %s\n", folder.c_str(),
                 chosen.fallback.Path().c_str());
    chosen.path = chosen.fallback.Path();
    return chosen.path;
}

void ReleasePrivateUserFolder()
{
    UserFolderChoice& chosen = Chosen();
    if (chosen.path.empty())
        return;
    if (chosen.fallback.Fd() >= 0) {
        DeleteFolderTree(chosen.path);  // opens up folders their owner cannot read, as at start
        chosen.fallback.Remove();
    } else if (IsOwnPrivateFolder(chosen.path)) {
        // Only when empty: what another console of this user keeps there stays.
        rmdir(chosen.path.c_str());
    }
    chosen.path.clear();
}

}  // namespace panelkit

using namespace panelkit;

namespace {

bool UserMainFolderIsRegistered()
{
    std::string subkey;
    const std::optional<platform::RegHive> hive = platform::SplitRegistryPath(kUserSettingsKeyPath, subkey);
    if (!hive || !platform::RegistryStore::KeyExists(*hive, subkey))
        return false;
    platform::RegValue value;
    if (platform::RegistryStore::ReadValue(*hive, subkey, kUserMainFolderValue, value) != platform::RegResult::Ok)
        return false;
    // A plain text that fits the buffer with its terminator; nothing of it is kept.
    const bool terminated = !value.data.empty() && value.data.back() == 0;
    return value.type == platform::RegType::String &&
           value.data.size() + (terminated ? 0 : 1) <= kUserMainFolderCapacity;
}

std::string ProfileFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

using panelkit::Guarded;

}  // namespace

extern "C" {

int QZSYS_Initialize()
{
    return Guarded([] {
        SystemFolders& folders = Folders();
        if (!UserMainFolderIsRegistered())
            return 0;
        std::string profileText;
        const std::string profile = ProfileFolder();
        if (profile.empty() || !DiskNameToText(profile, profileText) || profileText.size() > kMaxPathChars)
            return 0;
        folders.profileFolder = profile;

        const std::string userFolder = PrivateUserFolder();
        if (userFolder.empty())
            return 0;
        const std::string temp = userFolder + "/Brevantor";
        std::string tempText;
        if (!DiskNameToText(temp, tempText) || tempText.size() > kMaxPathChars)
            return 0;
        struct stat st {};
        if (lstat(temp.c_str(), &st) == 0) {
            const bool cleared = S_ISDIR(st.st_mode) ? DeleteFolderTree(temp) : unlink(temp.c_str()) == 0;
            if (!cleared)
                return 0;
        }
        if (mkdir(temp.c_str(), 0700) != 0)
            return 0;
        folders.tempFolder = temp;
        platform::CopyToField(folders.tempFolderText, sizeof folders.tempFolderText, tempText);
        return 1;
    });
}

int QZSYS_Release()
{
    return Guarded([] {
        SystemFolders& folders = Folders();
        const bool removed = DeleteFolderTree(folders.tempFolder);
        folders.tempFolder.clear();
        ReleasePrivateUserFolder();
        return removed ? 1 : 0;
    });
}

const char* QZSYS_GetTempDir()
{
    return Folders().tempFolderText;
}

}  // extern "C"
