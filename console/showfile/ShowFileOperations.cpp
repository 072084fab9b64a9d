/*
 * Creates, opens, saves and backs up shows by turning a folder tree into file paths and handing
 * the show object to the section readers and writers. Every save of a show goes through
 * WriteShowTo, which streams the sections into an atomic file write, and every open of a whole
 * show through ReadWholeShow. BuildShowPaths puts the new name and paths into the tree it is
 * given, so the choice between the tree in force and a copy decides where later saves go. Identity
 * changes come before the write, because the file takes them from the show object.
 */
#include "console/showfile/ShowFileOperations.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/records/LiveOutputState.h"
#include "console/showfile/ShowFileIo.h"
#include "console/records/ShowName.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSections.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace {

// Gives a view into the record, not a copy: it must not be used once folders.showName has been
// rebuilt.
std::string_view NameOf(const SetupFoldersNVX& folders)
{
    return FieldView(folders.showName, sizeof folders.showName);
}

std::string_view FolderView(const char (&field)[SETUP_PATH_SIZE])
{
    return FieldView(field, SETUP_PATH_SIZE);
}

// The three times of a write: last saved with changes only while the show is marked modified.
void StampWriteTimes(ShowObject& show)
{
    // One clock reading serves both fields, so a changed show gets two equal times. The modified
    // flag is only read here, not cleared.
    const SystemTime now = ShowClockNow();
    if (show.modified.load(std::memory_order_relaxed))
        show.identity.lastModified = now;
    show.identity.lastUsed = now;
}

int WriteShowTo(ShowObject& show, const char* pathField)
{
    const std::string path = ShowOsPath(pathField);
    if (path.empty())
        return 0;
    // The section writer's 1 becomes the true that tells the atomic writer the content is
    // complete.
    const bool written = platform::WriteFileAtomically(
        path, [&](const platform::ChunkWriter& write) { return WriteShowFileSections(show, write) == 1; });
    return written ? 1 : 0;
}

bool OpenShowFile(ShowFileSource& file, const char* pathField)
{
    const std::string path = ShowOsPath(pathField);
    return !path.empty() && file.Open(path);
}

// The file's steps 1 to 5 of an open: checked and read whole, then marked as used now.
int ReadWholeShow(ShowObject& show, const char* pathField)
{
    ShowFileSource file;
    if (!OpenShowFile(file, pathField) || !ReadShowFileSections(show, file))
        return 0;
    // Changes the show in memory only; the file keeps its old time until a save stamps a new one.
    show.identity.lastUsed = ShowClockNow();
    return 1;
}

bool ReadExactFile(const std::string& path, void* data, std::size_t size)
{
    ShowFileSource file;
    // The size has to match exactly, so a file that is shorter or longer than the record is
    // refused before a byte of it is copied.
    return file.Open(path) && file.Size() == size && file.Read(data, size);
}

// The previous session's selection comes back only for the show it was taken from.
void ApplyChannelSelectionFile(ShowObject& show, const SetupFoldersNVX& folders)
{
    ChannelSelectionFile block{};
    // Cleared first, so that a missing or unreadable file leaves no selection of an earlier show
    // in the block.
    std::memcpy(show.channelStateFileBlock, &block, sizeof block);
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), CHANNEL_SELECTION_FILE) ||
        !ReadExactFile(ShowOsPath(path), &block, sizeof block))
        return;
    // The name comes from a file and may fill its field without a terminator.
    block.showName[sizeof block.showName - 1] = '\0';
    for (int32_t& state : block.states)
        state &= ~CHF_TOUCHED;
    // Stored before the names are compared: the show keeps the block even when it belongs to
    // another show, and only channelStates depends on the name.
    std::memcpy(show.channelStateFileBlock, &block, sizeof block);
    if (!SameShowName(FieldView(block.showName, sizeof block.showName), NameOf(folders)))
        return;
    // Only the selected bit is taken from the file, and it replaces the show's: a channel selected
    // in the show but not in the file ends up unselected, with its other bits unchanged.
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        show.channelStates[channel] =
            (show.channelStates[channel] & ~CHF_SELECTED) | (block.states[channel] & CHF_SELECTED);
}

bool IsShowFileName(const char* name)
{
    const std::size_t length = std::strlen(name);
    // sizeof counts the terminator, hence the - 1. A name that is nothing but the extension does
    // not count as a show file, and the comparison is case-sensitive.
    const std::size_t extension = sizeof SHOW_FILE_EXTENSION - 1;
    return length > extension && std::memcmp(name + length - extension, SHOW_FILE_EXTENSION, extension) == 0;
}

// The last-backup folder holds one show file: every other one goes once the new copy is safely
// on disk. Folders are left alone; a link is removed, never followed.
bool RemoveOtherShowFiles(const std::string& folder, const std::string& keptFileName)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool removedAll = true;
    while (const dirent* entry = readdir(dir)) {
        if (!IsShowFileName(entry->d_name) || keptFileName == entry->d_name)
            continue;
        // With AT_SYMLINK_NOFOLLOW a link to a folder is seen as a link, so it does not pass for a
        // folder and gets removed.
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        // A failure is remembered and the loop goes on, so one file that cannot be removed does
        // not keep the others in place.
        if (unlinkat(dirfd(dir), entry->d_name, 0) != 0)
            removedAll = false;
    }
    closedir(dir);
    return removedAll;
}

int WriteLastBackupInfo(const ShowObject& show, const SetupFoldersNVX& folders)
{
    // Zeroed because the whole record goes to disk, including the bytes behind its texts.
    LastBackupInfo info{};
    platform::CopyToField(info.versionText, sizeof info.versionText,
                          FieldView(show.versionText, sizeof show.versionText));
    platform::CopyToField(info.showName, sizeof info.showName, NameOf(folders));
    info.savedAt = ShowClockNow();
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), LAST_BACKUP_INFO_FILE))
        return 0;
    return platform::WriteFileAtomically(ShowOsPath(path), &info, sizeof info) ? 1 : 0;
}

int WriteChannelSelectionFile(ShowObject& show, const SetupFoldersNVX& folders)
{
    ChannelSelectionFile block{};
    platform::CopyToField(block.showName, sizeof block.showName, NameOf(folders));
    // Only the selected bit is kept; all other channel bits are 0 in the block.
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        block.states[channel] = show.channelStates[channel] & CHF_SELECTED;
    // The show's own block is set to what is about to be written, and it stays so even if the
    // write fails.
    std::memcpy(show.channelStateFileBlock, &block, sizeof block);
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), CHANNEL_SELECTION_FILE))
        return 0;
    return platform::WriteFileAtomically(ShowOsPath(path), &block, sizeof block) ? 1 : 0;
}

bool PathIsFree(const char* pathField)
{
    struct stat st {};
    return stat(ShowOsPath(pathField).c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

// Steps 3 to 5 of a save under another name: a new identity goes into the written file only; the
// show in memory keeps its own whatever happens.
int WriteUnderNewIdentity(ShowObject& show, SetupFoldersNVX& folderCopy, std::string_view newName)
{
    // InitSysIdent works on the show itself and the writer takes the identity from there, so the
    // new one is put in, written and taken out again. folderCopy is not restored: it keeps the new
    // name and paths.
    const SysIdent kept = show.identity;
    int result = 0;
    if (BuildShowPaths(newName, folderCopy)) {
        InitSysIdent(show, folderCopy);
        result = WriteShowTo(show, folderCopy.showFilePath);
    }
    show.identity = kept;
    return result;
}

bool IsEmptyShowsMainPage(const ShowObject& show)
{
    // The count is tested first, so that page 1 exists when its name is read. Page 0 is not looked
    // at.
    return show.subMasterPageCount == 2 && show.subMasterPages &&
           FieldView(show.subMasterPages[1].name, sizeof show.subMasterPages[1].name) == SUBMASTER_PAGE_MAIN_NAME;
}

// A part can need more than the section it is named after: cues bring the channel states and park
// levels with them, independents the channel states, and the patch the user dimmer curve.
constexpr ShowSectionIndex PART_CUES[] = {SECTION_CUES, SECTION_CHANNEL_STATE, SECTION_PARK_LEVELS};
constexpr ShowSectionIndex PART_GROUPS[] = {SECTION_GROUPS};
constexpr ShowSectionIndex PART_SUBMASTERS[] = {SECTION_SUBMASTERS};
constexpr ShowSectionIndex PART_INDEPENDENTS[] = {SECTION_CHANNEL_STATE, SECTION_INDEPENDENTS};
constexpr ShowSectionIndex PART_PATCH[] = {SECTION_PATCH, SECTION_DIMMERS_USER_CURVE};
constexpr ShowSectionIndex PART_EFFECTS[] = {SECTION_EFFECTS};
constexpr ShowSectionIndex PART_VIRTUAL_SEQS[] = {SECTION_VIRTUAL_SEQS};
constexpr ShowSectionIndex PART_OSC_MESSAGES[] = {SECTION_OSC_MESSAGES};

// The span points at the arrays above, which live as long as the program. An empty span makes
// ReadShowSections return 0 before it opens a file.
std::span<const ShowSectionIndex> SectionsOfPart(int partKind)
{
    switch (partKind) {
    case SHOW_PART_CUES:
        return PART_CUES;
    case SHOW_PART_GROUPS:
        return PART_GROUPS;
    case SHOW_PART_SUBMASTERS:
        return PART_SUBMASTERS;
    case SHOW_PART_INDEPENDENTS:
        return PART_INDEPENDENTS;
    case SHOW_PART_PATCH:
        return PART_PATCH;
    case SHOW_PART_EFFECTS:
        return PART_EFFECTS;
    case SHOW_PART_VIRTUAL_SEQUENCES:
        return PART_VIRTUAL_SEQS;
    case SHOW_PART_OSC_MESSAGES:
        return PART_OSC_MESSAGES;
    default:
        return {};  // the RGB settings and auto-only cues of older layouts, or no kind at all
    }
}

}  // namespace

int WriteNewShowFile(ShowObject& show, SetupFoldersNVX& folders, std::string_view name)
{
    // The device table has to exist because it is cleared as a whole below. When it is missing the
    // call fails, but folders already names the new show.
    if (!BuildShowPaths(name, folders) || !show.deviceSubMasters)
        return 0;
    InitSysIdent(show, folders);
    // Has to come before the page step, which sets setup.currentSubMasterPage; the defaults would
    // otherwise overwrite that choice.
    show.setup = DefaultSetupShow();
    LoadFixedDimmerCurves(show);
    std::memset(show.deviceSubMasters, 0, sizeof(DeviceSubMasterEntry) * MAX_DEVICE_SUBMASTERS);
    // The count is the full capacity, so every zeroed entry counts as present.
    show.deviceSubMasterCount = MAX_DEVICE_SUBMASTERS;
    // The empty show of the core may already carry the main page as its page 1.
    if (IsEmptyShowsMainPage(show)) {
        // With two pages and the main page at index 1 it only needs selecting; adding it would
        // make a third page with the same name.
        show.setup.currentSubMasterPage = 1;
    } else if (!AddMainSubMasterPage(show)) {
        return 0;
    }
    return WriteShowTo(show, folders.showFilePath);
}

int ReadShowFile(ShowObject& show, SetupFoldersNVX& folders, std::string_view name)
{
    // The paths are built before the read, so after a failed read folders still names the show
    // that was asked for.
    if (!BuildShowPaths(name, folders) || !ReadWholeShow(show, folders.showFilePath))
        return 0;
    // Comes after the read, because it changes the channel states just loaded, and after the
    // paths, because it compares the name in folders.
    ApplyChannelSelectionFile(show, folders);
    return 1;
}

int WriteShowFile(ShowObject& show, const SetupFoldersNVX& folders)
{
    // The stamped times stay in the show even when the write fails.
    StampWriteTimes(show);
    return WriteShowTo(show, folders.showFilePath);
}

int WriteShowBackupCopy(ShowObject& show, const SetupFoldersNVX& folders)
{
    StampWriteTimes(show);
    char path[SETUP_PATH_SIZE];
    // The copy goes to the last-backup folder under the show's own name, so the file at
    // showFilePath is not touched.
    if (!IsUsableShowName(NameOf(folders)) ||
        !FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), NameOf(folders), SHOW_FILE_EXTENSION))
        return 0;
    return WriteShowTo(show, path);
}

int WriteLastBackup(ShowObject& show, const SetupFoldersNVX& folders)
{
    StampWriteTimes(show);
    // Set before the copy is written, because the copy carries the identity with it.
    platform::CopyToField(show.identity.versionText, sizeof show.identity.versionText,
                          FieldView(show.versionText, sizeof show.versionText));
    // The new copy is written before the old one goes, so that a failed save still leaves the
    // previous session behind.
    if (!WriteShowBackupCopy(show, folders) || !WriteLastBackupInfo(show, folders) ||
        !WriteChannelSelectionFile(show, folders))
        return 0;
    // Directory entries are compared in UTF-8 while the record holds Windows-1252. Without the
    // conversion a name such as "Fête" would not match its own new file, which would then be
    // removed as an old one.
    const std::string keptFileName = platform::Cp1252ToUtf8(NameOf(folders)) + SHOW_FILE_EXTENSION;
    // An old file that cannot be removed gives 0 although the new backup is already complete on
    // disk.
    return RemoveOtherShowFiles(ShowOsPath(folders.lastBackupFolder), keptFileName) ? 1 : 0;
}

int ReadShowFileFromFolder(ShowObject& show, std::string_view name, SetupFoldersNVX& folders)
{
    char path[SETUP_PATH_SIZE];
    if (!IsUsableShowName(name) ||
        !FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), name, SHOW_FILE_EXTENSION) ||
        !ReadWholeShow(show, path))
        return 0;
    // The paths come from the name stored inside the show, not from the name of the file read, so
    // later saves go to the shows folder and not to the backup. The show is already loaded here,
    // so a 0 from this line does not mean it is unchanged.
    return BuildShowPaths(FieldView(show.identity.showName, sizeof show.identity.showName), folders) ? 1 : 0;
}

int SaveShowAsVersion(ShowObject& show, SetupFoldersNVX& folderCopy)
{
    // Copied into a string because %s needs a terminator, which a view does not promise.
    const std::string base(NameOf(folderCopy));
    const std::string_view shows = FolderView(folderCopy.showsFolder);
    // Takes the first free number: for "Hamlet" with version 1 on disk, the copy becomes "Hamlet_[
    // v02 ]". With all 99 taken the result is 0.
    for (int version = 1; version <= 99; ++version) {
        char name[SETUP_PATH_SIZE];
        char path[SETUP_PATH_SIZE];
        const int length = std::snprintf(name, sizeof name, "%s_[ v%02d ]", base.c_str(), version);
        // snprintf returns the length it would have needed, so a name that was cut is refused. The
        // suffix takes 8 characters: a base of 252 gives 260 and fits, one of 253 gives 261 and
        // fails.
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof name ||
            !FormatShowPath(path, sizeof path, shows, name, SHOW_FILE_EXTENSION))
            return 0;
        if (PathIsFree(path))
            return WriteUnderNewIdentity(show, folderCopy, name);
    }
    return 0;
}

// Takes the name as given, without looking for a file that already has it; that question is left
// to the caller.
int SaveShowCopy(ShowObject& show, SetupFoldersNVX& folderCopy, std::string_view newName)
{
    return WriteUnderNewIdentity(show, folderCopy, newName);
}

int ReadShowSections(ShowObject& show, const SetupFoldersNVX& source, int partKind)
{
    const std::span<const ShowSectionIndex> sections = SectionsOfPart(partKind);
    ShowFileSource file;
    if (sections.empty() || !OpenShowFile(file, source.showFilePath))
        return 0;
    return ReadChosenShowSections(show, file, sections);
}

// Leaves lastUsed as the file has it, unlike the open of a whole show.
int ReadSysIdentOnly(ShowObject& show, const SetupFoldersNVX& folders)
{
    ShowFileSource file;
    return OpenShowFile(file, folders.showFilePath) && ReadShowIdentitySections(show, file) ? 1 : 0;
}

std::string GetShowTitleText(const SetupFoldersNVX& folders)
{
    ShowFileSource file;
    int64_t written = 0;
    // The time comes from the file system, not from the identity stored in the show.
    if (!OpenShowFile(file, folders.showFilePath) || !file.LastWriteTime(written))
        return {};
    const time_t seconds = static_cast<time_t>(written);
    tm local{};
    char date[64];
    char clock[16];
    // The length of %x depends on the locale. strftime gives 0 when the text does not fit, and the
    // title is then empty.
    if (!localtime_r(&seconds, &local) || std::strftime(date, sizeof date, "%x", &local) == 0 ||
        std::strftime(clock, sizeof clock, "%H:%M", &local) == 0)
        return {};
    std::string title(NameOf(folders));
    title.append("    [ ").append(date).append("  @  ").append(clock).append(" ]");
    return title;
}

int AddMainSubMasterPage(ShowObject& show)
{
    // The new page goes to the index equal to the count, so the count must still be below the
    // capacity.
    if (!show.subMasterPages || show.subMasterPageCount < 0 || show.subMasterPageCount >= MAX_SUBMASTER_PAGES)
        return 0;
    SubMasterPage& page = show.subMasterPages[show.subMasterPageCount];
    std::memset(&page, 0, sizeof page);
    platform::CopyToField(page.name, sizeof page.name, SUBMASTER_PAGE_MAIN_NAME);
    ++show.subMasterPageCount;
    // Selects the first page with the main name, which need not be the one just added: with main
    // pages at 1 and 3, page 1 becomes current.
    show.setup.currentSubMasterPage = -1;
    for (int i = 0; i < show.subMasterPageCount; ++i) {
        if (FieldView(show.subMasterPages[i].name, sizeof page.name) == SUBMASTER_PAGE_MAIN_NAME) {
            show.setup.currentSubMasterPage = i;
            break;
        }
    }
    return 1;
}

void FreeShowObject(ShowObject* show)
{
    if (!show)
        return;
    // Has to run while the object still exists, since it works on the show's tables.
    DetachShowTables(*show);
    delete show;
}

int ReadLastBackupInfo(const SetupFoldersNVX& folders, LastBackupInfo& info)
{
    char path[SETUP_PATH_SIZE];
    // Read into a local record, so that info changes only after every check has passed.
    LastBackupInfo read{};
    if (!FormatShowPath(path, sizeof path, FolderView(folders.lastBackupFolder), LAST_BACKUP_INFO_FILE) ||
        !ReadExactFile(ShowOsPath(path), &read, sizeof read))
        return 0;
    read.versionText[sizeof read.versionText - 1] = '\0';
    // A version text that fills its field is merely cut by one character, but a name without a
    // terminator is refused, since a shortened name would stand for a different file.
    if (!std::memchr(read.showName, 0, sizeof read.showName) ||
        !IsUsableShowName(FieldView(read.showName, sizeof read.showName)))
        return 0;
    info = read;
    return 1;
}
