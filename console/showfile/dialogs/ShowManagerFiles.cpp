/*
 * Carries out the file commands of the shows manager on the paths of a folder set and reports each
 * outcome as a result value, without any window. A show name is first matched to a real directory
 * entry ignoring case, and the work then runs on that entry's own spelling. Copy, export and
 * upgrade write a whole temporary file beside the target and rename it into place, while a rename
 * refuses to replace. Extraction runs in two stages: a plan inspects the archive and the
 * destination, and unpacking goes ahead only with a plan marked ready.
 */
#include "console/showfile/dialogs/ShowManagerFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <minizip/unzip.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>
#include <vector>

#include "console/records/ShowName.h"
#include "console/showfile/ShowFileCounters.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "platform/FileDescriptor.h"
#include "platform/TextCodec.h"
#include "toolshared/ZipEntryCheck.h"

namespace {

std::string Join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

std::string ShowsFolderOf(const SetupFoldersNVX& folders)
{
    return ShowOsPath(folders.showsFolder);
}

// Folds ASCII letters only, so the bytes of accented UTF-8 letters pass through unchanged and the
// length stays the same.
std::string LowerText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// lstat does not follow links, so a dangling link counts as existing and its name as taken.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The show file of name as it stands in the shows folder (its own case), or empty.
std::string ShowFileOf(const SetupFoldersNVX& folders, std::string_view name)
{
    const std::string found =
        FindEntryIgnoringCase(ShowsFolderOf(folders), std::string(name) + SHOW_FILE_EXTENSION, true);
    return found.empty() ? std::string() : Join(ShowsFolderOf(folders), found);
}

// Takes the Windows-1252 name and gives the UTF-8 file name; the extension is added before the
// conversion.
std::string ShowFileNameOf(std::string_view name)
{
    return platform::Cp1252ToUtf8(std::string(name) + SHOW_FILE_EXTENSION);
}

// The kernel checks and renames in one step, so a file made under the new name since the caller's
// own check is not overwritten. On failure errno is left for the caller, which tells EEXIST from
// the rest.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// A file of its own beside target (target + ".part-XXXXXX") holding a whole copy of source, or
// empty. No lock is held on it, so that the identity writer may open it for its update.
std::string CopyBeside(const std::string& source, const std::string& target)
{
    // O_NOFOLLOW refuses a link in the last path step, and O_NONBLOCK keeps the open from hanging
    // on a named pipe; the fstat below then lets only regular files through.
    platform::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // The temporary file lies in the target's own folder because rename works only within one file
    // system. mkostemp replaces the six X characters in place, so part holds the real name
    // afterwards.
    std::string part = target + ".part-XXXXXX";
    platform::FileDescriptor out(::mkostemp(part.data(), O_CLOEXEC));
    if (out.Get() < 0)
        return {};
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero bytes mean the end of the source and a whole copy; a negative count is a read
            // error.
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked, so the rest is offered again from done. Of 65536
        // bytes with 40000 taken, the next call offers 25536.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out.Get(), buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    // mkostemp creates the file for its owner alone, so the source's permission bits are put back.
    // The fsync comes before the caller's rename, so that the new name does not reach the disk
    // ahead of the data.
    ok = ok && ::fchmod(out.Get(), st.st_mode & 07777) == 0 && ::fsync(out.Get()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return {};
    }
    return part;
}

// A rename or removal changes the directory, so the directory itself is synced to make that change
// last through a crash. This is best effort: a failure is not reported, as the command has already
// taken effect.
void SyncFolderOf(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    platform::FileDescriptor fd(::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

// Puts the identity of the show at path (UTF-8) under name.
bool StampFileIdentity(const ShowObject& show, const std::string& path, std::string_view name, const SystemTime& now)
{
    // The identity reader and writer take Windows-1252 paths, unlike the file calls around them.
    const std::string cp1252 = platform::Utf8ToCp1252(path);
    SysIdent identity{};
    // The identity is read first so that the fields the stamp does not set, such as the created
    // time, are written back unchanged.
    if (ReadShowFileSysIdent(show, cp1252.c_str(), &identity) != 1)
        return false;
    StampIdentityForName(identity, name, now);
    return WriteShowFileSysIdent(show, cp1252.c_str(), &identity) == 1;
}

bool HasPrefixIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && LowerText(text.substr(0, prefix.size())) == LowerText(prefix);
}

std::string RealFolderOf(const std::string& path)
{
    // Resolves the folder and not the file, since an archive about to be saved need not exist yet.
    // "a.zip" resolves ".", and "/a.zip" resolves "/".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// A list of the shows folder's ".bvw" regular files in the folder's own order: the titles the
// show-name rules accept.
std::vector<std::string> ShowTitlesInListingOrder(const std::string& folder)
{
    std::vector<std::string> titles;
    const std::vector<std::string> sorted = ListShowFiles(platform::Utf8ToCp1252(folder).c_str());
    // The sorted list serves only as a filter here: a title is kept when ListShowFiles accepted
    // it, and the scan supplies the order.
    const std::unordered_set<std::string> listed(sorted.begin(), sorted.end());
    // ListShowFiles sorts; the folder's order is the listing's, so the scan below keeps it.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = platform::Utf8ToCp1252(entry->d_name);
            constexpr std::size_t ext = sizeof SHOW_FILE_EXTENSION - 1;
            // Drops names too short to have a title before the extension, so a file called just
            // ".bvw" is skipped and the substr below cannot start out of range.
            if (name.size() <= ext || !SameShowName(name.substr(name.size() - ext), SHOW_FILE_EXTENSION))
                continue;
            name.resize(name.size() - ext);
            if (listed.count(name) != 0)
                titles.push_back(std::move(name));
        }
        ::closedir(dir);
    }
    return titles;
}

}  // namespace

std::vector<ManagedShow> ListManagedShows(const SetupFoldersNVX& folders, const ShowManagerLibraries& libs)
{
    std::vector<ManagedShow> shows;
    for (std::string& title : ShowTitlesInListingOrder(ShowOsPath(folders.showsFolder))) {
        const std::string path = ShowFilePathOf(FieldView(folders.showsFolder, SETUP_PATH_SIZE), title);
        // Only an answer of 1 counts as current. A missing library call or an empty path gives 0,
        // so the show is still listed, but as one of another version.
        const int current =
            !path.empty() && libs.verifyShowVersion && libs.verifyShowVersion(path.c_str()) == 1 ? 1 : 0;
        shows.push_back({std::move(title), current});
    }
    return shows;
}

bool IsImportableShowName(std::string_view name)
{
    // The name commands run this check before they build a path from the new name.
    return name.size() <= SHOW_NAME_MAX_CHARS && IsUsableShowName(name) && !IsLastBackupShowName(name);
}

std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name, bool wantFile)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        // Entry names are UTF-8 and name is Windows-1252, so the entry is converted before
        // comparing. Where two spellings such as "Gala.bvw" and "gala.bvw" both exist, the first
        // one listed wins.
        if (entryName == "." || entryName == ".." || !SameShowName(platform::Utf8ToCp1252(entryName), name))
            continue;
        struct stat st {};
        // Looks at the entry itself and not at what a link points to, so a link matches neither as
        // a file nor as a folder. An entry that vanished since it was listed is passed over.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (wantFile ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) {
            found = entryName;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void StampIdentityForName(SysIdent& identity, std::string_view name, const SystemTime& now)
{
    // Clears the whole field first, so that no bytes of a longer old name remain behind a shorter
    // new one.
    std::memset(identity.showName, 0, sizeof identity.showName);
    platform::CopyToField(identity.showName, sizeof identity.showName, name);
    identity.lastModified = now;
    identity.lastUsed = now;
}

ShowFileResult RenameShowFile(const ShowObject& show, const SetupFoldersNVX& folders, std::string_view oldName,
                              std::string_view newName, const SystemTime& now)
{
    if (!IsImportableShowName(newName))
        return ShowFileResult::REFUSED;
    const std::string from = ShowFileOf(folders, oldName);
    if (from.empty())
        return ShowFileResult::NOT_FOUND;
    // Finds a show whose name differs only in case, which the rename itself would miss: on a
    // case-sensitive folder "gala.bvw" does not collide with "Gala.bvw".
    const std::string taken =
        FindEntryIgnoringCase(ShowsFolderOf(folders), std::string(newName) + SHOW_FILE_EXTENSION, true);
    // Only a change of case of the show's own name may find the show itself.
    if (!taken.empty() && Join(ShowsFolderOf(folders), taken) != from)
        return ShowFileResult::TAKEN;
    const std::string to = Join(ShowsFolderOf(folders), ShowFileNameOf(newName));
    // Giving a show exactly the name it has also ends as TAKEN, because the target then exists. A
    // change of case alone goes through, as the two file names differ.
    if (!RenameNoReplace(from, to))
        return errno == EEXIST ? ShowFileResult::TAKEN : ShowFileResult::FAILED;
    SyncFolderOf(to);
    // The stamp follows the rename and the rename is not undone, so a failed stamp leaves the file
    // under its new name.
    return StampFileIdentity(show, to, newName, now) ? ShowFileResult::DONE : ShowFileResult::FAILED;
}

ShowFileResult CopyShowFileAs(const ShowObject& show, const SetupFoldersNVX& folders, std::string_view name,
                              std::string_view newName, const SystemTime& now)
{
    if (!IsImportableShowName(newName))
        return ShowFileResult::REFUSED;
    const std::string from = ShowFileOf(folders, name);
    if (from.empty())
        return ShowFileResult::NOT_FOUND;
    const std::string existing =
        FindEntryIgnoringCase(ShowsFolderOf(folders), std::string(newName) + SHOW_FILE_EXTENSION, true);
    // An existing show of the new name is replaced under the spelling its file already has, so no
    // second file differing only in case appears. The identity still takes newName as given.
    const std::string to = Join(ShowsFolderOf(folders), existing.empty() ? ShowFileNameOf(newName) : existing);
    const std::string part = CopyBeside(from, to);
    if (part.empty())
        return ShowFileResult::FAILED;
    // The stamp goes into the temporary file, so the target appears with its new identity already
    // in it. If either step fails, the temporary file is removed and an earlier target stays as it
    // was.
    if (!StampFileIdentity(show, part, newName, now) || ::rename(part.c_str(), to.c_str()) != 0) {
        ::unlink(part.c_str());
        return ShowFileResult::FAILED;
    }
    SyncFolderOf(to);
    return ShowFileResult::DONE;
}

ShowFileResult DeleteShowFile(const SetupFoldersNVX& folders, std::string_view name)
{
    const std::string path = ShowFileOf(folders, name);
    if (path.empty())
        return ShowFileResult::NOT_FOUND;
    // Makes the file writable for its owner before removing it; a refused chmod ends the command
    // with the file still in place.
    if (::chmod(path.c_str(), 0644) != 0 || ::unlink(path.c_str()) != 0)
        return ShowFileResult::FAILED;
    SyncFolderOf(path);
    return ShowFileResult::DONE;
}

std::string ExportTargetTaken(const std::string& exportFolder, std::string_view name)
{
    const std::string found = FindEntryIgnoringCase(exportFolder, std::string(name) + SHOW_FILE_EXTENSION, true);
    return found.empty() ? std::string() : Join(exportFolder, found);
}

ShowFileResult ExportShowFile(const SetupFoldersNVX& folders, std::string_view name, const std::string& exportFolder)
{
    const std::string from = ShowFileOf(folders, name);
    if (from.empty())
        return ShowFileResult::NOT_FOUND;
    // Lands on an earlier export in whatever case it was written: exporting Gala over "gala.bvw"
    // replaces that file and keeps its spelling.
    std::string to = ExportTargetTaken(exportFolder, name);
    if (to.empty())
        to = Join(exportFolder, ShowFileNameOf(name));
    // The copy is not stamped, so the exported file keeps the show's identity and times unchanged.
    const std::string part = CopyBeside(from, to);
    if (part.empty())
        return ShowFileResult::FAILED;
    if (::rename(part.c_str(), to.c_str()) != 0) {
        ::unlink(part.c_str());
        return ShowFileResult::FAILED;
    }
    SyncFolderOf(to);
    return ShowFileResult::DONE;
}

ShowFileResult UpgradeShowFile(const SetupFoldersNVX& folders, std::string_view name, const ShowManagerLibraries& libs)
{
    const std::string from = ShowFileOf(folders, name);
    if (from.empty())
        return ShowFileResult::NOT_FOUND;
    const char* temp = libs.tempDir ? libs.tempDir() : nullptr;
    // All the calls are checked before anything is copied, so a missing library leaves no file in
    // the temp folder.
    if (!temp || !*temp || !libs.verifyRemoteShow || !libs.importAndUpgrade)
        return ShowFileResult::FAILED;
    // Under the name the file has, which Showlift finds it by.
    const std::string fileName = from.substr(from.rfind('/') + 1);
    const std::string tempFolder = platform::Cp1252ToUtf8(temp);
    const std::string to = Join(tempFolder, fileName);
    const std::string part = CopyBeside(from, to);
    // The rename replaces a copy that an earlier upgrade of the same show left in the temp folder.
    if (part.empty() || ::rename(part.c_str(), to.c_str()) != 0) {
        if (!part.empty())
            ::unlink(part.c_str());
        return ShowFileResult::FAILED;
    }
    // The library calls take the path without its extension: "Old.bvw" has 7 characters, and
    // dropping 4 leaves "Old". The sizeof counts the closing zero, hence the minus one.
    const std::string source = platform::Utf8ToCp1252(
        Join(tempFolder, fileName.substr(0, fileName.size() - (sizeof SHOW_FILE_EXTENSION - 1))));
    // The version check runs first, and its refusal keeps the import from being tried. Both calls
    // signal failure with 0.
    if (libs.verifyRemoteShow(source.c_str()) == 0 || libs.importAndUpgrade(&folders, source.c_str()) == 0)
        return ShowFileResult::FAILED;
    return ShowFileResult::DONE;
}

bool ArchivePathRefused(const std::string& archivePath, const std::string& userMainFolder)
{
    if (userMainFolder.empty())
        return true;
    // The plain text test comes first and needs no file system. It is broad on purpose of its
    // find: for "/home/a/User" it also refuses "/home/a/UserBackup/x.zip".
    if (LowerText(archivePath).find(LowerText(userMainFolder)) != std::string::npos)
        return true;
    char* mainReal = ::realpath(userMainFolder.c_str(), nullptr);
    if (!mainReal)
        return false;
    const std::string main(mainReal);
    std::free(mainReal);
    const std::string folder = RealFolderOf(archivePath);
    // A folder that cannot be resolved cannot be written into either; the save would fail.
    if (folder.empty())
        return false;
    // The character after the prefix has to be a slash or the end, so that for a real folder
    // "/mnt/User" the sibling "/mnt/Users" does not count as inside.
    return HasPrefixIgnoringCase(folder, main) && (folder.size() == main.size() || folder[main.size()] == '/');
}

std::string ArchiveTopFolder(const std::string& archivePath)
{
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip)
        return {};
    std::set<std::string> tops;
    bool clean = true;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && clean; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name) {
            clean = false;
            break;
        }
        const std::string entry(name);
        const std::size_t slash = entry.find('/');
        // A file at the top, or a name that would leave the destination.
        if (!IsZipNameClean(platform::Utf8ToUtf16(entry)) || slash == std::string::npos || slash == 0 ||
            IsZipLinkEntry(info.version, info.external_fa)) {
            clean = false;
            break;
        }
        // "User/a.txt" and "User/b/c.txt" both add "User", leaving one top folder; a further
        // "Other/d.txt" makes two, and the result is empty.
        tops.insert(entry.substr(0, slash));
    }
    unzClose(zip);
    return clean && tops.size() == 1 ? *tops.begin() : std::string();
}

ExtractPlan PlanExtraction(const std::string& archivePath, const std::string& destination)
{
    ExtractPlan plan;
    std::string title = archivePath.substr(archivePath.rfind('/') + 1);
    // Only the last extension goes: "User.old.zip" gives "User.old". A leading dot is not taken
    // for an extension, so ".zip" stays whole.
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.resize(dot);
    plan.target = Join(destination, title);
    plan.topFolder = ArchiveTopFolder(archivePath);
    // The plan starts out as BAD_ARCHIVE, so returning here reports the archive as unusable.
    if (plan.topFolder.empty() || title.empty())
        return plan;
    const std::string top = Join(destination, plan.topFolder);
    // Two tests are needed: the scan finds folders in any case, while Exists also finds a file or
    // link of exactly that name.
    const bool targetTaken =
        !FindEntryIgnoringCase(destination, platform::Utf8ToCp1252(title), false).empty() || Exists(plan.target);
    // The archive unpacks under its own top folder before the rename to the target, so that name
    // has to be free as well, or the unpacked files would mix with those already there.
    const bool topTaken =
        !FindEntryIgnoringCase(destination, platform::Utf8ToCp1252(plan.topFolder), false).empty() || Exists(top);
    plan.check = targetTaken || topTaken ? ExtractCheck::TARGET_EXISTS : ExtractCheck::READY;
    return plan;
}

bool ExtractArchive(const std::string& archivePath, const std::string& destination, const ExtractPlan& plan,
                    const ShowManagerLibraries& libs)
{
    // A plan that is not ready is turned down here too, so calling this without looking at the
    // check unpacks nothing.
    if (plan.check != ExtractCheck::READY || !libs.restoreFolder)
        return false;
    if (libs.restoreFolder(platform::Utf8ToCp1252(archivePath).c_str(), platform::Utf8ToCp1252(destination).c_str()) !=
        1)
        return false;
    const std::string top = Join(destination, plan.topFolder);
    if (top == plan.target)
        return true;
    // The unpacked folder is not removed when this rename is refused; it stays in the destination
    // under the archive's own top name.
    if (!RenameNoReplace(top, plan.target))
        return false;
    SyncFolderOf(plan.target);
    return true;
}
