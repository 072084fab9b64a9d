// The upgrade dispatcher: one fixed chain of steps from an old show folder to the current show
// file, entered at the step of the show's version, and the two exports that lead to it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "Showlift/ShowUpgrade.h"
#include "Showlift/UserFolderTree.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowPaths.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace showlift {
namespace {

enum Step : int { A, B, C, D, E, F, G, S1, S2, S3, S4, S5, S6, STEP_COUNT };

// The order the steps run in. B's stamp claims the levels converted and the old tree dressed (a
// stamped folder enters at E), so it comes after C and D: a chain that stops before it keeps the
// folder's old version and runs C and D again. C only stages its files; B commits them once its
// stamp is written (and E commits whatever a stop between the two left staged), so that the levels
// are converted exactly once whatever the moment of a stop.
constexpr Step CHAIN_ORDER[] = {A, C, D, B, E, F, G, S1, S2, S3, S4, S5, S6};
static_assert(std::size(CHAIN_ORDER) == STEP_COUNT);

// The first step of the chain for each version index; the chain runs every later step to S6 (in
// CHAIN_ORDER), except that indexes 5 to 13 pass over the steps their folders never needed.
struct EntryRow {
    int first;
    bool levels;  // C
    bool tree;    // D
};
constexpr EntryRow ENTRY_TABLE[SHOW_VERSION_COUNT - 1] = {
    {A, true, true},    {A, true, true},   {A, true, true},   {A, true, true},  // 0 to 3
    {B, true, true},                                                            // 4
    {B, false, true},   {B, false, true},  {B, false, true},  {B, false, true},
    {B, false, true},   {B, false, true},                      // 5 to 10
    {B, false, false},  {B, false, false}, {B, false, false},  // 11 to 13
    {E, false, false},                                         // 14
    {F, false, false},                                         // 15
    {G, false, false},                                         // 16
    {S1, false, false},                                        // 17
    {S2, false, false},                                        // 18
    {S3, false, false},                                        // 19
    {S4, false, false},                                        // 20
    {S5, false, false},                                        // 21
    {S6, false, false},                                        // 22
};

using StageFn = int (*)(const SetupFoldersNVX&, std::string_view);
constexpr StageFn STAGES[] = {ConvertShowStage1, ConvertShowStage2, ConvertShowStage3,
                              ConvertShowStage4, ConvertShowStage5, ConvertShowStage6};

int RunStep(int step, const SetupFoldersNVX& folders, std::string_view name, std::string_view fileName)
{
    const std::string folder = std::string(SetupSlotText(folders, 1)) + "/" + std::string(name);
    switch (step) {
    case A:
        return WriteShowFolderDesktopIni(folder);
    case B:
        return StampFolderSysIdent(folder) && CommitFolderLevels(folder) ? 1 : 0;
    case C:
        return StageFolderLevelsToDmx(folder);
    case D:
        return RefreshOldUserTree();
    case E:
        return ConvertShowFolderToFile(folders, name);
    case F:
        return StampShowVersion(folders, fileName, ShowVersionTable[16]);
    case G:
        return StampShowVersion(folders, fileName, ShowVersionTable[17]);
    default: {
        const int stage = step - S1;
        const std::string_view stamp = stage == 5 ? Showlift().Version() : ShowVersionTable[18 + stage];
        return STAGES[stage](folders, fileName) && StampShowVersion(folders, fileName, stamp) ? 1 : 0;
    }
    }
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a file whole into target, replacing it atomically.
bool CopyFile(const std::string& source, const std::string& target)
{
    ShowFileSource in;
    if (!in.Open(source))
        return false;
    return platform::WriteFileAtomically(target, [&](const platform::ChunkWriter& write) {
        std::vector<uint8_t> chunk(1 << 20);
        while (in.Remaining() > 0) {
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), in.Remaining()));
            if (!in.Read(chunk.data(), n) || !write(chunk.data(), n))
                return false;
        }
        return true;
    });
}

// Copies a folder tree into target (created when missing): files replace files, links are copied
// as links and never followed, other kinds of entries are left out.
bool CopyTree(const std::string& source, const std::string& target, int depth = 0)
{
    if (depth > 32 || (mkdir(target.c_str(), 0755) != 0 && !(errno == EEXIST && IsDirectory(target))))
        return false;
    DIR* dir = opendir(source.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        const std::string from = source + "/" + name;
        const std::string to = target + "/" + name;
        struct stat st {};
        if (lstat(from.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            if (!CopyTree(from, to, depth + 1))
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> link(4096);
            const ssize_t n = readlink(from.c_str(), link.data(), link.size() - 1);
            if (n < 0)
                return false;
            link[static_cast<std::size_t>(n)] = 0;
            unlink(to.c_str());
            if (symlink(link.data(), to.c_str()) != 0)
                return false;
        } else if (S_ISREG(st.st_mode)) {
            if (!CopyFile(from, to))
                return false;
        }
    }
    return true;
}

bool EndsWithShowExtension(std::string_view name)
{
    constexpr std::string_view extension = SHOW_FILE_EXTENSION;
    if (name.size() <= extension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool SamePlace(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int UpgradeShow(const SetupFoldersNVX& folders, std::string_view name, int versionIndex)
{
    return Guarded(0, [&] {
        if (versionIndex < 0 || versionIndex >= SHOW_VERSION_COUNT)
            return 0;
        if (versionIndex == SHOW_VERSION_COUNT - 1)
            return 1;
        const EntryRow& row = ENTRY_TABLE[versionIndex];
        // A folder keeps its whole name as the show file's; a file loses its extension.
        const std::string fileName(row.first <= E ? name : RemoveExtension(name));
        for (const Step step : CHAIN_ORDER) {
            if (step < row.first || (step == C && !row.levels) || (step == D && !row.tree))
                continue;
            if (!RunStep(step, folders, name, fileName))
                return 0;
        }
        return 1;
    });
}

int ImportShow(const SetupFoldersNVX& user, std::string_view showPath)
{
    return Guarded(0, [&] {
        const std::size_t slash = showPath.rfind('/');
        if (slash == std::string_view::npos || slash + 1 >= showPath.size() || showPath.size() >= SETUP_PATH_SIZE)
            return 0;
        SetupFoldersNVX source{};
        std::memcpy(source.showsFolder, showPath.data(), slash);
        const std::string name(RemoveExtension(showPath.substr(slash + 1)));
        const int kind = DetectShowKind(source, name);
        if ((kind != SHOW_KIND_FOLDER && kind != SHOW_KIND_FILE) || GetShowVersionIndex(source, name) < 0)
            return 0;
        const std::string_view shows = SetupSlotText(user, 1);
        char target[SETUP_PATH_SIZE];
        if (kind == SHOW_KIND_FOLDER) {
            if (!FormatShowPath(target, sizeof target, shows, name))
                return 0;
            const std::string from = platform::Cp1252ToUtf8(std::string(showPath.substr(0, slash)) + "/" + name);
            const std::string to = ShowOsPath(target);
            if (!SamePlace(from, to) && !CopyTree(from, to))
                return 0;
        } else {
            if (!FormatShowPath(target, sizeof target, shows, name, SHOW_FILE_EXTENSION))
                return 0;
            const std::string from =
                platform::Cp1252ToUtf8(std::string(showPath.substr(0, slash)) + "/" + name + SHOW_FILE_EXTENSION);
            const std::string to = ShowOsPath(target);
            if (!SamePlace(from, to) && !CopyFile(from, to))
                return 0;
        }
        const int index = GetShowVersionIndex(user, name);
        return index < 0 ? 0 : UpgradeShow(user, name, index);
    });
}

int UpgradeAllShows(const SetupFoldersNVX& folders)
{
    return Guarded(0, [&] {
        const std::string shows = ShowOsPath(SetupSlot(folders, 1));
        DIR* dir = SetupSlotText(folders, 1).empty() ? nullptr : opendir(shows.c_str());
        if (!dir)
            return 0;
        // The whole listing first: a folder the chain turns into a file is not met twice.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string narrow;
            // A name Windows-1252 cannot hold names no show.
            if (platform::Utf16ToCp1252(platform::Utf8ToUtf16(entry->d_name), narrow) &&
                narrow.size() < SETUP_PATH_SIZE)
                names.push_back(std::move(narrow));
        }
        closedir(dir);
        int upgraded = 0;
        for (const std::string& name : names) {
            // A file is a show only under its own name: "Gala.txt" beside "Gala.bvw" is not Gala
            // a second time.
            struct stat st {};
            const std::string entry = shows + "/" + platform::Cp1252ToUtf8(name);
            if (lstat(entry.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !EndsWithShowExtension(name))
                continue;
            const int index = GetShowVersionIndex(folders, name);
            if (index >= 0 && UpgradeShow(folders, name, index) == 1)
                ++upgraded;
        }
        return upgraded;
    });
}

}  // namespace showlift

extern "C" {

int SHLF_ImportAndFullUpgradeOneShowA(const SetupFoldersNVX* folders, const char* showPath)
{
    return Guarded(0, [&] { return folders && showPath ? showlift::ImportShow(*folders, showPath) : 0; });
}

int SHLF_ImportAndFullUpgradeOneShowW(const SetupFoldersNVXW* folders, const char16_t* showPath)
{
    return Guarded(0, [&] {
        if (!folders || !showPath)
            return 0;
        SetupFoldersNVX narrow{};
        NarrowSetupFolders(*folders, narrow);
        const std::string path = ToNarrowText(showPath);
        return path.empty() ? 0 : showlift::ImportShow(narrow, path);
    });
}

int SHLF_Enum_UpgradeAllShowsA(const SetupFoldersNVX* folders)
{
    return Guarded(0, [&] { return folders ? showlift::UpgradeAllShows(*folders) : 0; });
}

int SHLF_Enum_UpgradeAllShowsW(const SetupFoldersNVXW* folders)
{
    return Guarded(0, [&] {
        if (!folders)
            return 0;
        SetupFoldersNVX narrow{};
        NarrowSetupFolders(*folders, narrow);
        return showlift::UpgradeAllShows(narrow);
    });
}

}  // extern "C"
