#pragma once
// The file work of the shows manager, without windows: the list of the shows folder, rename, copy, delete, export and
// upgrade of a show file of the shows folder, the checks before an import, an archive and an extraction, and the
// extraction itself. The dialog asks its questions and shows the result boxes; everything that touches a file is here,
// so that the tests drive it directly.
//
// Names are Windows-1252 show names (no folder, no ".bvw"); folders and paths given as std::string
// are file-system paths (UTF-8). Linux names are matched without case by scanning the folder, as
// the show dialogs match them: "gala.bvw" stands for the show Gala.
#include <string>
#include <string_view>
#include <vector>

#include "console/records/ShowObject.h"
#include "console/showfile/SetupFolders.h"

// What a show file command ended with; the dialog turns each into its box.
enum class ShowFileResult {
    DONE,
    FAILED,     // the file system refused; nothing of the show is lost
    NOT_FOUND,  // no show file of that name
    TAKEN,      // the new name is already a show (perhaps made meanwhile): the file keeps its name
    REFUSED,    // a name that may not become a path
};

// The libraries' calls the commands make (Showlift's version checks and import, Panelkit's archives); the console
// fills them from its links, the tests with their own.
struct ShowManagerLibraries {
    int (*verifyShowVersion)(const char* showFilePath) = nullptr;             // Windows-1252
    int (*verifyRemoteShow)(const char* showPathWithoutExtension) = nullptr;  // Windows-1252
    int (*importAndUpgrade)(const SetupFoldersNVX* folders, const char* showPathWithoutExtension) = nullptr;
    const char* (*tempDir)() = nullptr;                                                // Windows-1252
    int (*restoreFolder)(const char* archivePath, const char* destination) = nullptr;  // Windows-1252
};

// A show file of the shows folder as the list shows it.
struct ManagedShow {
    std::string title;  // the file's name without ".bvw" (Windows-1252)
    int current = 0;    // 1 for a show of this version, 0 for another (or one that cannot be read)
};
// The show files of the shows folder of folders in the folder's own order (regular files whose
// names the show-name rules accept), each with the version check of libs.
std::vector<ManagedShow> ListManagedShows(const SetupFoldersNVX& folders, const ShowManagerLibraries& libs);

// A name read from a file or a box that may name a show file: the show-name rules as they stand
// (no blanks to strip), at most SHOW_NAME_MAX_CHARS characters, not the previous-session name.
bool IsImportableShowName(std::string_view name);

// The entry of folder whose name equals name but for case (a regular file when wantFile, else a
// folder, never following a link); empty when there is none.
std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name, bool wantFile);

// The identity of a show that took a new name: the name field cleared and set, the modified and
// last-access times now; the created time and the other fields kept.
void StampIdentityForName(SysIdent& identity, std::string_view name, const SystemTime& now);

// Renames the show file oldName to newName with its identity stamped. The rename never replaces:
// a show of the new name (any case, or one made meanwhile) gives TAKEN and both files stay as they
// were. FAILED after the rename means the file has its new name and its old identity.
ShowFileResult RenameShowFile(const ShowObject& show, const SetupFoldersNVX& folders, std::string_view oldName,
                              std::string_view newName, const SystemTime& now);

// Copies the show file name to newName, stamped (its created time kept). The copy is made whole
// beside the target and renamed onto it only then, so a failure leaves no cut show behind.
ShowFileResult CopyShowFileAs(const ShowObject& show, const SetupFoldersNVX& folders, std::string_view name,
                              std::string_view newName, const SystemTime& now);

// Deletes the show file name (NOT_FOUND when it is not a regular file). The show in memory, even
// when it is this one, is not touched.
ShowFileResult DeleteShowFile(const SetupFoldersNVX& folders, std::string_view name);

// The file of the export folder that an export of name would land on (ignoring case); empty when
// none: the dialog then asks before replacing.
std::string ExportTargetTaken(const std::string& exportFolder, std::string_view name);
// Copies the show file name into exportFolder, onto the file of that name in any case when there
// is one; a failed copy leaves an earlier export whole.
ShowFileResult ExportShowFile(const SetupFoldersNVX& folders, std::string_view name, const std::string& exportFolder);

// Copies the show file name into the libraries' temp folder and has Showlift bring it back into
// the shows folder in the current layout. The temp copy stays.
ShowFileResult UpgradeShowFile(const SetupFoldersNVX& folders, std::string_view name, const ShowManagerLibraries& libs);

// Whether an archive at archivePath would lie inside the user main folder it archives: its text
// holds the folder's anywhere (case ignored), or its real folder (links and ".." resolved) is at or
// below the folder's real path, case ignored.
bool ArchivePathRefused(const std::string& archivePath, const std::string& userMainFolder);

// The single top-level folder of a ZIP archive (the name under which a backup holds its folder);
// empty when the archive cannot be read, holds no top folder or several, a file at the top, or an
// entry whose name is not clean (a "../" step, an absolute name).
std::string ArchiveTopFolder(const std::string& archivePath);

// The checks of an extraction of archivePath into destination before anything is unpacked.
enum class ExtractCheck {
    READY,
    TARGET_EXISTS,  // the target folder or the archive's top folder already stands in destination
    BAD_ARCHIVE,    // no single top folder, or an unsafe entry
};
struct ExtractPlan {
    ExtractCheck check = ExtractCheck::BAD_ARCHIVE;
    std::string topFolder;  // the archive's top folder, in destination once unpacked
    std::string target;     // destination / the archive's name without its extension
};
ExtractPlan PlanExtraction(const std::string& archivePath, const std::string& destination);
// Unpacks a READY plan and renames its top folder to the target without replacing anything (a top
// folder named as the target stays as unpacked). False on any failure.
bool ExtractArchive(const std::string& archivePath, const std::string& destination, const ExtractPlan& plan,
                    const ShowManagerLibraries& libs);
