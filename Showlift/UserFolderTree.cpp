/*
 * Builds a record of the folder paths of one user's show data and does the disk work that record
 * describes. The construct exports fill the record from a show name and a main folder; the other
 * exports then take it to create or dress the tree, write version and setup records, unpack system
 * archives or delete leftover files. The tree has to exist before folders are dressed or filled.
 * Showlift() supplies the shared settings: version, install folder, icons and tips. Apart from the
 * construct calls, which return a path length, results are 1 for success and 0 for failure.
 * RefreshOldUserTree works without a record, from the registry.
 */
#include "Showlift/UserFolderTree.h"
#include "Showlift/SystemArchiveRestore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/RegistryRoutines.h"
#include "console/records/ShowName.h"
#include "console/showfile/ShowPaths.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "toolshared/ZipExtract.h"

namespace {

// Slots of the record.
enum Slot : int {
    // The numbers are positions in the record, so they must not be reordered. Slots 1 to 8 also
    // select their sub-folder as SUB_FOLDERS[slot - 1]: slot 3 takes entry 2, "System/AutoSave".
    SLOT_MAIN = 0,
    SLOT_SHOWS = 1,
    SLOT_SYSTEM = 2,
    SLOT_AUTOSAVE = 3,
    SLOT_GENERIC = 4,
    SLOT_LAST_BACKUP = 5,
    SLOT_WEBRED = 6,
    SLOT_APPLDATA = 7,
    SLOT_SETUP = 8,
    SLOT_SHOW_NAME = 9,
    SLOT_SHOW_FILE = 10,
    SLOT_SHOW_FOLDER = 11,
};

// Sub-folders of slots 1 to 8 below the main folder.
constexpr const char* SUB_FOLDERS[] = {
    "Shows",           "System", "System/AutoSave", "System/Generic", "System/LastBackup", "System/WebRed",
    "System/ApplData", "Setup"};

// Pairs a record slot, which gives the path, with the kind that selects the icon and tip. Several
// slots may share a kind, as the System folders do.
struct TreeFolder {
    int slot;
    int kind;
};
// The order in which the tree is created and dressed: each parent before its children.
constexpr TreeFolder TREE_ORDER[] = {
    {SLOT_MAIN, FOLDER_KIND_MAIN},          {SLOT_SETUP, FOLDER_KIND_SETUP},     {SLOT_SHOWS, FOLDER_KIND_SHOWS},
    {SLOT_SYSTEM, FOLDER_KIND_SYSTEM},      {SLOT_AUTOSAVE, FOLDER_KIND_SYSTEM}, {SLOT_GENERIC, FOLDER_KIND_SYSTEM},
    {SLOT_LAST_BACKUP, FOLDER_KIND_SYSTEM}, {SLOT_WEBRED, FOLDER_KIND_SYSTEM},   {SLOT_APPLDATA, FOLDER_KIND_SYSTEM},
};

// Ties an archive file name in the install folder to the record slot of the folder it is unpacked
// for.
struct SystemArchive {
    const char* archive;
    int slot;
};
constexpr SystemArchive SYSTEM_ARCHIVES[] = {
    {"ApplData.bin", SLOT_APPLDATA}, {"Generic.bin", SLOT_GENERIC}, {"WebRed.bin", SLOT_WEBRED}};

// Deletion does not descend into sub-folders, so each folder to be emptied needs its own entry.
// Shows, WebRed, ApplData and Setup are not listed, and their files stay.
constexpr int CLEANUP_SLOTS[] = {SLOT_MAIN, SLOT_AUTOSAVE, SLOT_GENERIC, SLOT_LAST_BACKUP, SLOT_SYSTEM};

// The row of the older trees that step D dresses.
constexpr int OLD_TREE_ICON_ROW = 11;
// 1 << 30 is 1,073,741,824 bytes, the size limit handed to the reader when a whole archive is
// loaded into memory.
constexpr std::size_t ARCHIVE_MAX_BYTES = std::size_t(1) << 30;

// Takes a file-system path, not a Windows-1252 one. stat follows links, so a link to a folder
// counts as a folder; any stat error reads as "no".
bool IsFolder(const std::string& osPath)
{
    struct stat st {};
    return stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& osPath)
{
    struct stat st {};
    return stat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// folder/name as a file-system path; empty when the bounded path does not fit.
std::string OsPathOf(std::string_view folder, std::string_view name)
{
    // Joined in a fixed buffer so that the length limit of the record's slots applies to these
    // paths too.
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, folder, name))
        return {};
    return ShowOsPath(path, sizeof path);
}

// The name Desktop.ini already has in folder (any case), or the usual one.
std::string DesktopIniNameIn(const std::string& osFolder)
{
    // On a case-sensitive file system, writing "Desktop.ini" beside an existing "desktop.ini"
    // would leave two files. Taking over the spelling found on disk makes the write replace the
    // old one.
    std::string found = DESKTOP_INI_NAME;
    if (DIR* dir = opendir(osFolder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (SameShowName(platform::Utf8ToCp1252(entry->d_name), DESKTOP_INI_NAME)) {
                // Converted back to Windows-1252 because the caller joins the name through
                // OsPathOf, which works on text in that encoding.
                found = platform::Utf8ToCp1252(entry->d_name);
                break;
            }
        closedir(dir);
    }
    return found;
}

// Walks TREE_ORDER and stops at the first failure, leaving the folders already handled as they
// are. With create false nothing is made, so a missing folder ends the walk with 0 when its
// Desktop.ini is written.
int DressTree(const SetupFoldersNVX& folders, bool create)
{
    for (const TreeFolder& folder : TREE_ORDER) {
        const std::string_view path = SetupSlotText(folders, folder.slot);
        const std::string os = ShowOsPath(path.data(), path.size());
        if (os.empty())
            return 0;
        // mkdir makes a single level, which is why parents must come first in TREE_ORDER. An
        // existing folder is accepted, so the call can be repeated on a partly built tree.
        if (create && !IsFolder(os) && mkdir(os.c_str(), 0755) != 0)
            return 0;
        if (!WriteFolderDesktopIni(path, folder.kind))
            return 0;
    }
    return 1;
}

// Stores the record's bytes exactly as they lie in memory, so the layout of the struct is the file
// format. An empty path, from a name that does not fit, gives 0 before anything is written.
int WriteSetupRecord(const SetupFoldersNVX& folders, const char* name, const void* record, std::size_t size)
{
    const std::string path = OsPathOf(SetupSlotText(folders, SLOT_SETUP), name);
    return !path.empty() && platform::WriteFileAtomically(path, record, size) ? 1 : 0;
}

int WriteMainVersion(const SetupFoldersNVX& folders)
{
    // Zeroed first so that the unused tail of the text, and any field not set below, reaches the
    // file as zeros.
    MainVersionFile record{};
    std::memcpy(record.mark, MAIN_VERSION_MARK, sizeof MAIN_VERSION_MARK);
    const std::string_view version = Showlift().Version();
    // Copying at most sizeof - 1 bytes leaves the last zero in place: a longer version text is
    // cut, never left unterminated.
    std::memcpy(record.versionText, version.data(), std::min(version.size(), sizeof record.versionText - 1));
    record.written = LocalSystemTimeNow();
    return WriteSetupRecord(folders, MAIN_VERSION_FILE_NAME, &record, sizeof record);
}

int WriteUserSetup(const SetupFoldersNVX& folders)
{
    UserSetupRecord record{};
    record.one = 1;
    record.written = LocalSystemTimeNow();
    const std::string_view version = Showlift().Version();
    std::memcpy(record.versionText, version.data(), std::min(version.size(), sizeof record.versionText - 1));
    return WriteSetupRecord(folders, USER_SETUP_FILE_NAME, &record, sizeof record);
}

// Every archive is checked and unpacked aside before any folder's files are replaced, so that a
// damaged or crafted archive loses none of the user's system files.
int CreateSystemFiles(const SetupFoldersNVX& folders)
{
    // Only gathers the archive and folder pairs; a path that is empty or does not fit returns 0
    // before any archive is touched. The restore gets all pairs in one call, since it has to see
    // them together to check them first.
    const CShowlift& lift = Showlift();
    std::vector<SystemArchiveTarget> targets;
    for (const SystemArchive& pair : SYSTEM_ARCHIVES) {
        char archive[SETUP_PATH_SIZE];
        const std::string_view target = SetupSlotText(folders, pair.slot);
        if (target.empty() || !FormatShowPath(archive, sizeof archive,
                                              FieldView(lift.installFolder, sizeof lift.installFolder), pair.archive))
            return 0;
        targets.push_back({platform::Cp1252ToUtf8(FieldView(archive, sizeof archive)), platform::Cp1252ToUtf8(target)});
    }
    return RestoreSystemArchives(targets);
}

int CleanupDirs(const SetupFoldersNVX& folders)
{
    // The first folder that fails ends the run, and those later in the list keep their files.
    for (int slot : CLEANUP_SLOTS)
        if (!DeleteFilesInFolder(SetupSlotText(folders, slot)))
            return 0;
    return 1;
}

// Builds the record of main folder and show name; 0 (the record zero) when a path does not fit.
int ConstructFolders(SetupFoldersNVX& out, std::string_view name, std::string_view main)
{
    // The zero fill also terminates the show name and main folder, which are copied below without
    // their end mark.
    std::memset(&out, 0, sizeof out);
    // A text of exactly SETUP_PATH_SIZE characters is refused as well, because its slot would have
    // no room for the terminating zero.
    if (name.size() >= SETUP_PATH_SIZE || main.size() >= SETUP_PATH_SIZE)
        return 0;
    std::memcpy(SetupSlot(out, SLOT_SHOW_NAME), name.data(), name.size());
    std::memcpy(SetupSlot(out, SLOT_MAIN), main.data(), main.size());
    bool fits = true;
    // Once fits is false, the && skips the remaining joins. The partly filled record is then wiped
    // below, so a caller never sees half a set of paths.
    for (int slot = SLOT_SHOWS; slot <= SLOT_SETUP; ++slot)
        fits = fits && FormatShowPath(SetupSlot(out, slot), SETUP_PATH_SIZE, main, SUB_FOLDERS[slot - 1]);
    // Views the Shows path the loop has just written, so the two show paths must be formed after
    // it.
    const std::string_view shows = SetupSlotText(out, SLOT_SHOWS);
    fits = fits && FormatShowPath(SetupSlot(out, SLOT_SHOW_FOLDER), SETUP_PATH_SIZE, shows, name) &&
           FormatShowPath(SetupSlot(out, SLOT_SHOW_FILE), SETUP_PATH_SIZE, shows, name, SHOW_FILE_EXTENSION);
    if (!fits) {
        std::memset(&out, 0, sizeof out);
        return 0;
    }
    // The length of the show file's path doubles as the success value, so callers should test for
    // nonzero rather than for 1.
    return static_cast<int>(SetupSlotText(out, SLOT_SHOW_FILE).size());
}

// The same in UTF-16, from UTF-16 texts: a name Windows-1252 cannot hold stays as it is here.
int ConstructFoldersW(SetupFoldersNVXW& out, std::u16string_view name, std::u16string_view main)
{
    std::memset(&out, 0, sizeof out);
    // Joins folder, "/", leaf and extension into one slot. Folder "/u/Shows" and leaf "Gig" give 8
    // + 1 + 3 = 12 units before the extension.
    const auto put = [&](int slot, std::u16string_view folder, std::u16string_view leaf,
                         std::u16string_view extension) {
        // The 1 is the separator, and >= keeps a unit free for the terminating zero copied below.
        // An empty folder is refused, so an empty main folder makes the whole construction fail.
        if (folder.empty() || folder.size() + 1 + leaf.size() + extension.size() >= SETUP_PATH_SIZE)
            return false;
        std::u16string path(folder);
        path.append(u"/").append(leaf).append(extension);
        std::memcpy(out.paths[slot], path.c_str(), (path.size() + 1) * sizeof(char16_t));
        return true;
    };
    if (name.size() >= SETUP_PATH_SIZE || main.size() >= SETUP_PATH_SIZE)
        return 0;
    std::memcpy(out.paths[SLOT_SHOW_NAME], name.data(), name.size() * sizeof(char16_t));
    std::memcpy(out.paths[SLOT_MAIN], main.data(), main.size() * sizeof(char16_t));
    bool fits = true;
    for (int slot = SLOT_SHOWS; slot <= SLOT_SETUP; ++slot)
        fits = fits && put(slot, main, platform::Cp1252ToUtf16(SUB_FOLDERS[slot - 1]), {});
    // Reads up to the zero that put wrote. If an earlier join failed this text may be empty, but
    // fits is then false and it is not used.
    const std::u16string shows(out.paths[SLOT_SHOWS]);
    fits = fits && put(SLOT_SHOW_FOLDER, shows, name, {}) &&
           put(SLOT_SHOW_FILE, shows, name, platform::Cp1252ToUtf16(SHOW_FILE_EXTENSION));
    if (!fits) {
        std::memset(&out, 0, sizeof out);
        return 0;
    }
    // Counted in UTF-16 units, so it can differ from the byte length of the same path in another
    // encoding.
    return static_cast<int>(std::u16string_view(out.paths[SLOT_SHOW_FILE]).size());
}

// Runs the A work of a W export on its converted folder record.
template <class Work> int WithNarrowFolders(const SetupFoldersNVXW* wide, Work work)
{
    if (!wide)
        return 0;
    // The converted record lives only for this call; work must not keep a pointer or view into it.
    SetupFoldersNVX narrow{};
    NarrowSetupFolders(*wide, narrow);
    return work(narrow);
}

}  // namespace

// Forms the text in memory without touching the disk. Each line ends in CR LF, including the last;
// an index of 3 gives the line "IconIndex=3".
std::string DesktopIniText(std::string_view iconFile, int iconIndex, std::string_view tip)
{
    std::string text = "[.ShellClassInfo]\r\nConfirmFileOp=0\r\nNoSharing=1\r\nIconFile=";
    text.append(iconFile).append("\r\nIconIndex=").append(std::to_string(iconIndex));
    text.append("\r\nInfoTip=").append(tip).append("\r\n");
    return text;
}

// Dresses an existing folder and never creates one: an empty or missing folder gives 0. The icon
// and tip come from the caller, which lets older trees use a different icon row than the current
// settings.
int WriteDesktopIni(std::string_view folder, std::string_view iconFile, int iconIndex, std::string_view tip)
{
    const std::string osFolder = platform::Cp1252ToUtf8(folder);
    if (folder.empty() || !IsFolder(osFolder))
        return 0;
    const std::string path = OsPathOf(folder, DesktopIniNameIn(osFolder));
    const std::string text = DesktopIniText(iconFile, iconIndex, tip);
    return !path.empty() && platform::WriteFileAtomically(path, text.data(), text.size()) ? 1 : 0;
}

int WriteFolderDesktopIni(std::string_view folder, int kind)
{
    // kind indexes the icon and tip arrays below, so it has to be checked before either is read.
    if (kind < 0 || kind >= FOLDER_KIND_COUNT)
        return 0;
    const CShowlift& lift = Showlift();
    // The system-folder mark has no counterpart here; a missing folder still fails it.
    if (folder.empty() || !IsFolder(platform::Cp1252ToUtf8(folder)))
        return 0;
    // A kind without a tip is written with an empty one; a null pointer must not be turned into a
    // string_view.
    const char* tip = lift.folderTips[kind] ? lift.folderTips[kind] : "";
    return WriteDesktopIni(folder, FieldView(lift.iconLibraryPath, sizeof lift.iconLibraryPath), lift.folderIcons[kind],
                           tip);
}

// Deletes the non-folder entries directly inside folder, sparing Desktop.ini in any case and the
// names in keep. Names in keep are compared with the raw on-disk name, so they must match it
// exactly, including case.
int DeleteFilesInFolder(std::string_view folder, const std::set<std::string>* keep)
{
    const std::string osFolder = platform::Cp1252ToUtf8(folder);
    // Listing, checking and deleting all go through this one descriptor, so they act on the same
    // folder even if its path is renamed meanwhile. O_DIRECTORY refuses anything that is not a
    // folder.
    const int dirFd = open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as having nothing to delete, so a cleanup run
    // continues past a sub-folder that does not exist.
    if (dirFd < 0)
        return 1;
    // On success the stream owns dirFd and closedir closes it. On failure ownership stays here,
    // hence the explicit close.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 1;
    }
    // Names are collected first because removing entries while readdir is running leaves it
    // unspecified what the rest of the listing returns.
    std::vector<std::string> doomed;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // A link is an entry of its own: it goes, its target stays.
        if (name == "." || name == ".." || fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(st.st_mode) || SameShowName(platform::Utf8ToCp1252(name), DESKTOP_INI_NAME) ||
            (keep && keep->count(name) != 0))
            continue;
        doomed.push_back(name);
    }
    int result = 1;
    // ENOENT means the entry has already gone, which is the wanted outcome. Any other error stops
    // the loop with 0; files removed before it stay removed.
    for (const std::string& name : doomed)
        if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            result = 0;
            break;
        }
    // Must follow the deletions, since closing the stream also closes the descriptor that unlinkat
    // uses.
    closedir(dir);
    return result;
}

// Loads the whole archive, up to ARCHIVE_MAX_BYTES, and leaves the unpacking to
// UnzipBytesToFolder. An unreadable archive or an empty folder name gives 0.
int UnzipArchiveToFolder(std::string_view archivePath, std::string_view folder)
{
    std::vector<uint8_t> bytes;
    if (folder.empty() || !platform::ReadWholeFile(platform::Cp1252ToUtf8(archivePath), bytes, ARCHIVE_MAX_BYTES))
        return 0;
    return UnzipBytesToFolder(bytes, folder);
}

// Unpacks in a fixed order: write limit, item count, base folder, then the items. result gates
// every step, so the first error skips the rest. Items extracted before an error are not removed
// here.
int UnzipBytesToFolder(const std::vector<uint8_t>& bytes, std::string_view folder, uint64_t writeLimit)
{
    if (folder.empty())
        return 0;
    ZipExtractHandle* handle = OpenZipFromMemory(bytes.data(), bytes.size());
    if (!handle)
        return 0;
    ZipItemInfo info{};
    uint32_t result = SetZipExtractWriteLimit(handle, writeLimit);
    if (result == ZIP_RESULT_OK)
        result = ReadZipItemInfo(handle, -1, &info);
    // Item -1 stands for the archive as a whole, and index then holds the number of items. It must
    // be saved now because the loop reuses info; a count of 3 extracts items 0, 1 and 2.
    const int count = info.index;
    if (result == ZIP_RESULT_OK)
        result = SetZipExtractFolder(handle, platform::Cp1252ToUtf16(folder).c_str());
    for (int i = 0; i < count && result == ZIP_RESULT_OK; ++i) {
        result = ReadZipItemInfo(handle, i, &info);
        // The layer keeps every made-safe name below the base; an absolute one would not be.
        if (result == ZIP_RESULT_OK && (info.name[0] == u'/' || info.name[0] == u'\\'))
            result = ZIP_RESULT_CREATE_FAILED;
        if (result == ZIP_RESULT_OK)
            result = ExtractZipItemToFile(handle, i, info.name);
    }
    // Reached on every path once the archive is open, so the handle is released after errors too.
    // A failed close also makes the result 0.
    const uint32_t closed = CloseZipArchive(handle);
    return result == ZIP_RESULT_OK && closed == ZIP_RESULT_OK ? 1 : 0;
}

// Gives a single show's folder the same icon and tip as the Shows folder, using the current
// settings.
int WriteShowFolderDesktopIni(std::string_view showFolder)
{
    return WriteFolderDesktopIni(showFolder, FOLDER_KIND_SHOWS);
}

// Dresses every sub-folder of shows that holds the SHOW_FOLDER_IDENT_FILE; other folders are
// passed over. Icon and tip come from row, not from the current settings. An unreadable shows
// folder gives 0, one without show folders gives 1.
int MarkShowFolders(std::string_view shows, const FolderIconRow& row)
{
    const std::string iconFile(FieldView(Showlift().iconLibraryPath, sizeof Showlift().iconLibraryPath));
    DIR* dir = opendir(platform::Cp1252ToUtf8(shows).c_str());
    if (!dir)
        return 0;
    // Collected first so that the listing is finished and closed before new files are written.
    std::vector<std::string> showFolders;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = platform::Utf8ToCp1252(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // This joined path is for the file-system checks only. The list keeps the Windows-1252
        // name, which FormatShowPath needs in the second loop.
        const std::string folder = OsPathOf(shows, name);
        if (!folder.empty() && IsFolder(folder) && IsFile(folder + "/" + SHOW_FOLDER_IDENT_FILE))
            showFolders.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : showFolders) {
        char folder[SETUP_PATH_SIZE];
        if (!FormatShowPath(folder, sizeof folder, shows, name) ||
            !WriteDesktopIni(FieldView(folder, sizeof folder), iconFile, row.icons[FOLDER_KIND_SHOWS],
                             row.tips[FOLDER_KIND_SHOWS]))
            return 0;
    }
    return 1;
}

// Dresses a tree laid out by older versions, found through the registry. It returns 1 both when
// the tree was dressed and when it is not an old one, and 0 when the registry value is missing or
// too long or a folder cannot be dressed.
int RefreshOldUserTree()
{
    const FolderIconRow& row = FolderIconTable[OLD_TREE_ICON_ROW];
    char main[REGISTRY_TEXT_CAPACITY] = {};
    // The registry buffer has its own capacity, so a text that was read whole can still be too
    // long for a path buffer.
    if (!ReadRegistryString(SHOWLIFT_USER_KEY, "UserMainFolder", main, sizeof main) ||
        std::strlen(main) >= SETUP_PATH_SIZE)
        return 0;
    // The main folder's version file is what the older versions kept there; the current tree
    // keeps it in Setup and needs no dressing from here.
    const std::string versionFile = OsPathOf(main, MAIN_VERSION_FILE_NAME);
    if (versionFile.empty() || !IsFile(versionFile))
        return 1;
    const std::string iconFile(FieldView(Showlift().iconLibraryPath, sizeof Showlift().iconLibraryPath));
    struct OldFolder {
        const char* sub;  // nullptr: the main folder itself
        int kind;
    };
    // Every folder listed must exist, since WriteDesktopIni refuses a missing one and that ends
    // the refresh with 0.
    constexpr OldFolder OLD_TREE[] = {{nullptr, FOLDER_KIND_MAIN},
                                      {"Shows", FOLDER_KIND_SHOWS},
                                      {"System", FOLDER_KIND_SYSTEM},
                                      {"System/AutoSave", FOLDER_KIND_SYSTEM},
                                      {"System/Generic", FOLDER_KIND_SYSTEM},
                                      {"System/LastBackup", FOLDER_KIND_SYSTEM}};
    for (const OldFolder& old : OLD_TREE) {
        char folder[SETUP_PATH_SIZE] = {};
        // The main folder is copied as it stands, because joining it with a name would change the
        // path. The sub-folders go through the bounded join.
        if (old.sub ? !FormatShowPath(folder, sizeof folder, main, old.sub) : std::strlen(main) >= sizeof folder)
            return 0;
        if (!old.sub)
            std::memcpy(folder, main, std::strlen(main));
        const std::string_view path = FieldView(folder, sizeof folder);
        if (!WriteDesktopIni(path, iconFile, row.icons[old.kind], row.tips[old.kind]))
            return 0;
        // The individual shows are dressed right after their parent, before the walk moves on to
        // System.
        if (old.kind == FOLDER_KIND_SHOWS && !MarkShowFolders(path, row))
            return 0;
    }
    return 1;
}

extern "C" {

// A null argument gives 0 and leaves out untouched. Otherwise the record is cleared first, so
// earlier contents do not survive a failure.
int SHLF_ConstructSetupFoldersNVXA(SetupFoldersNVX* out, const char* showName, const char* mainFolder)
{
    return Guarded(0, [&] { return out && showName && mainFolder ? ConstructFolders(*out, showName, mainFolder) : 0; });
}

// Builds its paths directly in UTF-16 rather than converting the narrow result, so characters
// outside Windows-1252 are kept in the record.
int SHLF_ConstructSetupFoldersNVXW(SetupFoldersNVXW* out, const char16_t* showName, const char16_t* mainFolder)
{
    return Guarded(0,
                   [&] { return out && showName && mainFolder ? ConstructFoldersW(*out, showName, mainFolder) : 0; });
}

// Creates missing folders and writes every Desktop.ini; the update exports do the same without
// creating.
int SHLF_CreateUserDirectoriesTreeA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? DressTree(*folders, true) : 0; });
}

// Works on a Windows-1252 copy of the record, so the folders made are those of the converted
// paths.
int SHLF_CreateUserDirectoriesTreeW(const SetupFoldersNVXW* folders)
{
    return Guarded(
        0, [&] { return WithNarrowFolders(folders, [](const SetupFoldersNVX& f) { return DressTree(f, true); }); });
}

// For a tree that already exists: the first missing folder ends it with 0.
int SHLF_UpdateUserDirectoriesTreeA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? DressTree(*folders, false) : 0; });
}

int SHLF_UpdateUserDirectoriesTreeW(const SetupFoldersNVXW* folders)
{
    return Guarded(
        0, [&] { return WithNarrowFolders(folders, [](const SetupFoldersNVX& f) { return DressTree(f, false); }); });
}

int SHLF_WriteMainVersionFileA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? WriteMainVersion(*folders) : 0; });
}

int SHLF_WriteMainVersionFileW(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] { return WithNarrowFolders(folders, WriteMainVersion); });
}

int SHLF_WriteUserSetupInfoFileA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? WriteUserSetup(*folders) : 0; });
}

int SHLF_WriteUserSetupInfoFileW(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] { return WithNarrowFolders(folders, WriteUserSetup); });
}

// Needs the ApplData, Generic and WebRed slots filled in the record, and the three archives in the
// install folder.
int SHLF_CreateUserSystemFilesA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? CreateSystemFiles(*folders) : 0; });
}

int SHLF_CreateUserSystemFilesW(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] { return WithNarrowFolders(folders, CreateSystemFiles); });
}

// Empties the folders in CLEANUP_SLOTS of plain files, keeping each Desktop.ini and all
// sub-folders, so the dressed tree itself remains.
int SHLF_CleanupDirsTo2025A(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? CleanupDirs(*folders) : 0; });
}

int SHLF_CleanupDirsTo2025W(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] { return WithNarrowFolders(folders, CleanupDirs); });
}

}  // extern "C"
