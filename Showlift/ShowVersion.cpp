// Which show a path names, of which known version, and whether it is current.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Showlift/ShowliftFrame.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSectionHeader.h"
#include "platform/FileDescriptor.h"
#include "platform/TextCodec.h"

const std::array<std::string_view, SHOW_VERSION_COUNT> ShowVersionTable = {
    "1.6.0.0", "1.8.0.0", "1.9.0.0", "1.9.0.1", "1.9.0.2", "1.9.0.3", "1.9.0.5", "1.9.0.7",
    "1.9.0.9", "2.0.0.1", "2.0.0.3", "2.0.0.5", "2.0.0.7", "2.0.0.9", "2.0.2.3", "2.0.2.5",
    "2.0.2.7", "2.0.2.9", "2.0.3.5", "2.0.4.1", "2.0.4.3", "2.0.4.5", "3.0.5.1", "4.3.5.1",
};

using platform::FileDescriptor;
using platform::ReadAll;

namespace {

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// gives false.
bool IsFolder(const std::string& osPath)
{
    struct stat st {};
    return stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFileOfAtLeast(const std::string& osPath, off_t minimumSize)
{
    struct stat st {};
    return stat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= minimumSize;
}

// folder/name[extension] as a file-system path; empty when the bounded path does not fit.
std::string ShowPathOf(std::string_view folder, std::string_view name, std::string_view extension = {})
{
    // The path is first built in a buffer of SETUP_PATH_SIZE, so a name that is too long is
    // refused instead of being cut to the path of some other show.
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, folder, name, extension))
        return {};
    return ShowOsPath(path, sizeof path);
}

// Reads into a local first, so ident keeps its old value when the file is missing or too short.
bool ReadFolderIdent(const std::string& osPath, SysIdent& ident)
{
    FileDescriptor fd(open(osPath.c_str(), O_RDONLY | O_CLOEXEC));
    SysIdent read{};
    if (fd.Get() < 0 || !ReadAll(fd.Get(), &read, sizeof read))
        return false;
    ident = read;
    return true;
}

int IndexOfVersion(const SysIdent& ident)
{
    const std::string_view version = FieldView(ident.versionText, sizeof ident.versionText);
    for (int i = 0; i < SHOW_VERSION_COUNT; ++i)
        if (ShowVersionTable[i] == version)
            return i;
    return -1;
}

bool IdentIs(const SysIdent& ident, std::string_view expected)
{
    return FieldView(ident.ident, sizeof ident.ident) == expected;
}

}  // namespace

// Expects the BEGIN header, the SysIdent header and the identity directly after one another from
// the start of the file. It does not check the ident text, so callers that need a show file test
// it with IdentIs. On failure ident is left as it was.
bool ReadShowHead(const std::string& osPath, SysIdent& ident)
{
    // The owner's write bit is tested as well as opening for writing, because a privileged process
    // can open a read-only file for writing. Nothing is written here; a show that cannot be
    // changed is simply refused.
    struct stat st {};
    if (osPath.empty() || stat(osPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
        return false;
    FileDescriptor fd(open(osPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return false;
    ShowSectionHeader begin{};
    ShowSectionHeader identHeader{};
    SysIdent read{};
    if (!ReadAll(fd.Get(), &begin, sizeof begin) || !HeaderNameIs(begin, ShowSectionNames[SECTION_BEGIN]) ||
        !ReadAll(fd.Get(), &identHeader, sizeof identHeader) ||
        !HeaderNameIs(identHeader, ShowSectionNames[SECTION_SYS_IDENT]) || !ReadAll(fd.Get(), &read, sizeof read))
        return false;
    ident = read;
    return true;
}

// A folder called name takes precedence over a show file. If that folder has no identity file of
// full size the answer is SHOW_KIND_NONE, even with a good show file beside it. Only sizes and
// file types are examined, so a result other than none does not mean the show can be read.
int DetectShowKind(const SetupFoldersNVX& folders, std::string_view name)
{
    const std::string_view shows = SetupSlotText(folders, 1);
    const std::string folder = ShowPathOf(shows, name);
    if (folder.empty())
        return SHOW_KIND_NONE;
    if (IsFolder(folder)) {
        const std::string identFile =
            ShowPathOf(SetupSlotText(folders, 1), std::string(name) + "/" + SHOW_FOLDER_IDENT_FILE);
        return !identFile.empty() && IsFileOfAtLeast(identFile, sizeof(SysIdent)) ? SHOW_KIND_FOLDER : SHOW_KIND_NONE;
    }
    // The folder test used the name as given, but here its extension is replaced: "X.old" looks
    // for the folder X.old and then for the file X with SHOW_FILE_EXTENSION. The minimum of 0 lets
    // an empty file count as a show file, which fails later in ReadShowHead.
    const std::string file = ShowPathOf(shows, RemoveExtension(name), SHOW_FILE_EXTENSION);
    return !file.empty() && IsFileOfAtLeast(file, 0) ? SHOW_KIND_FILE : SHOW_KIND_NONE;
}

// Returns -1 when there is no show, when its identity cannot be read, when the ident text belongs
// to the other kind, and when the version is not in the table.
int GetShowVersionIndex(const SetupFoldersNVX& folders, std::string_view name)
{
    const std::string_view shows = SetupSlotText(folders, 1);
    SysIdent ident{};
    switch (DetectShowKind(folders, name)) {
    case SHOW_KIND_FOLDER: {
        const std::string identFile = ShowPathOf(shows, std::string(name) + "/" + SHOW_FOLDER_IDENT_FILE);
        if (identFile.empty() || !ReadFolderIdent(identFile, ident) || !IdentIs(ident, SYSIDENT_SHOW_FOLDER))
            return -1;
        break;
    }
    case SHOW_KIND_FILE: {
        const std::string file = ShowPathOf(shows, RemoveExtension(name), SHOW_FILE_EXTENSION);
        if (file.empty() || !ReadShowHead(file, ident) || !IdentIs(ident, SYSIDENT_SHOW))
            return -1;
        break;
    }
    default:
        return -1;
    }
    return IndexOfVersion(ident);
}

namespace {

// Passes the current version alone, unlike VerifyRemoteShowVersion, which accepts each version in
// the table. An empty current version gives 0, so it cannot match a blank version field.
int VerifyShowVersion(const char* path)
{
    SysIdent ident{};
    if (!path || !ReadShowHead(platform::Cp1252ToUtf8(path), ident))
        return 0;
    const std::string_view current = Showlift().Version();
    return IdentIs(ident, SYSIDENT_SHOW) && !current.empty() &&
                   FieldView(ident.versionText, sizeof ident.versionText) == current
               ? 1
               : 0;
}

int VerifyRemoteShowVersion(const char* path)
{
    if (!path)
        return 0;
    const std::string_view full(path);
    // The last slash splits the path: "/shows/Gala" gives the folder "/shows" and the name "Gala".
    // The length limit bounds the copy below, and the zeroed struct supplies the terminator.
    const std::size_t slash = full.rfind('/');
    if (slash == std::string_view::npos || full.size() >= SETUP_PATH_SIZE)
        return 0;
    SetupFoldersNVX folders{};
    std::memcpy(folders.showsFolder, full.data(), slash);
    // The extension is dropped before the folder test too, so "X.old" looks for the folder X here.
    // A path that ends in a slash leaves no name and gives 0.
    const std::string name(RemoveExtension(full.substr(slash + 1)));
    if (name.empty())
        return 0;
    const int kind = DetectShowKind(folders, name);
    return (kind == SHOW_KIND_FOLDER || kind == SHOW_KIND_FILE) && GetShowVersionIndex(folders, name) >= 0 ? 1 : 0;
}

// Reports whatever identity the head holds, including an unknown version or a folder's ident text.
// out is written on success only.
int GetShowIdent(const char* path, SysIdent* out)
{
    SysIdent ident{};
    if (!path || !out || !ReadShowHead(platform::Cp1252ToUtf8(path), ident))
        return 0;
    *out = ident;
    return 1;
}

int VerifyMainVersion(const SetupFoldersNVX* folders)
{
    if (!folders)
        return 0;
    // Slot 8 is the setup folder, as slot 1 is the shows folder.
    const std::string path = ShowPathOf(SetupSlotText(*folders, 8), MAIN_VERSION_FILE_NAME);
    if (path.empty())
        return 0;
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    MainVersionFile record{};
    if (fd.Get() < 0 || !ReadAll(fd.Get(), &record, sizeof record))
        return 0;
    const std::string_view current = Showlift().Version();
    // The mark and the version must both match, after a complete record has been read.
    return FieldView(record.mark, sizeof record.mark) == MAIN_VERSION_MARK && !current.empty() &&
                   FieldView(record.versionText, sizeof record.versionText) == current
               ? 1
               : 0;
}

}  // namespace

extern "C" {

int SHLF_VerifyShowVersionA(const char* showFilePath)
{
    return Guarded(0, [&] { return VerifyShowVersion(showFilePath); });
}

// The wide forms narrow their input and call the same worker as the narrow forms, so the rules
// live in one place.
int SHLF_VerifyShowVersionW(const char16_t* showFilePath)
{
    return Guarded(0, [&] { return VerifyShowVersion(ToNarrowText(showFilePath)); });
}

int SHLF_VerifyRemoteShowVersionA(const char* showPathWithoutExtension)
{
    return Guarded(0, [&] { return VerifyRemoteShowVersion(showPathWithoutExtension); });
}

int SHLF_VerifyRemoteShowVersionW(const char16_t* showPathWithoutExtension)
{
    return Guarded(0, [&] { return VerifyRemoteShowVersion(ToNarrowText(showPathWithoutExtension)); });
}

int SHLF_GetShowSYSIDENTA(const char* showFilePath, SysIdent* out)
{
    return Guarded(0, [&] { return GetShowIdent(showFilePath, out); });
}

int SHLF_GetShowSYSIDENTW(const char16_t* showFilePath, SysIdentW* out)
{
    return Guarded(0, [&] {
        // Read into a narrow local first, so out stays untouched on failure. The text fields need
        // widening one by one; the reserved value and the three times are copied as they are.
        SysIdent ident{};
        if (!out || !GetShowIdent(ToNarrowText(showFilePath), &ident))
            return 0;
        WidenField(ident.ident, sizeof ident.ident, out->ident, std::size(out->ident));
        WidenField(ident.versionText, sizeof ident.versionText, out->versionText, std::size(out->versionText));
        WidenField(ident.showName, sizeof ident.showName, out->showName, std::size(out->showName));
        out->reserved = ident.reserved;
        WidenField(ident.comment, sizeof ident.comment, out->comment, std::size(out->comment));
        out->created = ident.created;
        out->lastModified = ident.lastModified;
        out->lastUsed = ident.lastUsed;
        return 1;
    });
}

int SHLF_VerifyMainVersionA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return VerifyMainVersion(folders); });
}

int SHLF_VerifyMainVersionW(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] {
        if (!folders)
            return 0;
        // Zeroed before the narrowed paths go in, then checked like a narrow caller's struct.
        SetupFoldersNVX narrow{};
        NarrowSetupFolders(*folders, narrow);
        return VerifyMainVersion(&narrow);
    });
}

}  // extern "C"
