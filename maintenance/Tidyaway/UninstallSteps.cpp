/*
 * Holds the dialog's texts, the arithmetic on step flags and the removals, each of which reports
 * through a RemovalResult. Folder trees and the install list are handed to the shared removal
 * functions, while RunHelperRemovals starts one process per removal. Targets of the menu, user
 * data and helper removals that are already gone count as success, so these can be repeated after
 * a run that stopped halfway.
 */
#include "maintenance/Tidyaway/UninstallSteps.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"

namespace {

// The helper asks for the administrator's password through polkit: the user's time, not ours.
constexpr int HELPER_LIMIT_MS = 5 * 60 * 1000;

}  // namespace

const UninstallStepText UNINSTALL_STEP_TEXTS[UNINSTALL_STEP_COUNT] = {
    {" Uninstalling System Settings ...        Please wait ...", " Uninstall System Settings  SUCCESS.",
     " Uninstall System Settings ERROR."},
    {" Uninstalling Registry Entries ...        Please wait ...", " Uninstall Registry Entries  SUCCESS.",
     " Uninstall Registry Entries  ERROR."},
    {" Uninstalling Links & Shortcuts...        Please wait ...", " Uninstall Links & Shortcuts  SUCCESS.",
     " Uninstall Links & Shortcuts  ERROR."},
    {" Uninstalling Files & Folders...        Please wait ...", " Uninstall Files & Folders  SUCCESS.",
     " Uninstall Files & Folders  ERROR."},
    {" Uninstalling FTDI-USB Drivers...        Please wait ...", " Uninstall FTDI-USB Drivers  SUCCESS.",
     " Uninstall FTDI-USB Drivers  ERROR."},
    {" Uninstalling User Data ...        Please wait ...", " Uninstall User Data  SUCCESS.",
     " Uninstall User Data  ERROR."},
};

unsigned UninstallStepFlags(bool removeDrivers, bool removeUserData)
{
    // With only the user data box set this is 0x0F | 0x20 = 0x2F, which leaves out step 5.
    return UNINSTALL_STEPS_ALWAYS | (removeDrivers ? UNINSTALL_STEP_DRIVERS : 0u) |
           (removeUserData ? UNINSTALL_STEP_USER_DATA : 0u);
}

int ChosenStepCount(unsigned flags)
{
    int count = 0;
    // Bits above the sixth are not counted; 0x2F gives 5.
    for (int step = 0; step < UNINSTALL_STEP_COUNT; ++step)
        count += (flags >> step) & 1u;
    return count;
}

RemovalResult RemoveMenuAndDesktopEntries(const UninstallFolders& folders)
{
    // This result is carried on, so the desktop entry adds to the tree's removed count.
    RemovalResult result = RemoveFolderTree(folders.menuGroup);
    if (!result.ok || folders.desktopFolder.empty())
        return result;
    const std::string entry = folders.desktopFolder + "/Brevantor.desktop";
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0) {
        // Only ENOENT means there is nothing to do; another error leaves it unknown whether the
        // entry exists, so the step fails.
        if (errno != ENOENT) {
            result.ok = false;
            result.error = entry + ": " + std::strerror(errno);
        }
        return result;
    }
    // A folder with the entry's name is refused before unlink is tried, and the message then says
    // so instead of using errno.
    if (S_ISDIR(st.st_mode) || unlink(entry.c_str()) != 0) {
        result.ok = false;
        result.error = entry + ": " + (S_ISDIR(st.st_mode) ? "a folder" : std::strerror(errno));
        return result;
    }
    ++result.removed;
    return result;
}

RemovalResult RemoveProgramFilesStep(const UninstallFolders& folders, bool policyInstalled)
{
    std::vector<std::string> keep;
    if (policyInstalled)
        keep.emplace_back(SYSHELPER_PROGRAM_NAME);
    return RemoveListedProgramFiles(folders.installFolder, TIDYAWAY_PROGRAM_NAME, keep);
}

RemovalResult RemoveUserDataStep(const UninstallFolders& folders)
{
    RemovalResult result;
    struct stat st {};
    // Other lstat errors fall through to the check below, which refuses a folder it cannot
    // examine.
    if (lstat(folders.userDataFolder.c_str(), &st) != 0 && errno == ENOENT) {
        result.ok = true;
        return result;
    }
    if (!IsRemovableUserDataFolder(folders.userDataFolder, folders.homeFolder, folders.installFolder)) {
        result.error = folders.userDataFolder + ": not a folder of show data the uninstaller may remove";
        return result;
    }
    return RemoveFolderTree(folders.userDataFolder);
}

RemovalResult RunHelperRemovals(const std::string& pkexec, const std::string& helper,
                                const std::vector<HelperRemoval>& removals)
{
    RemovalResult result;
    for (const HelperRemoval& removal : removals) {
        struct stat st {};
        // Only a file known to be absent is skipped; on another error, such as a folder this user
        // may not search, the helper is still asked.
        if (lstat(removal.file.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        int exitCode = platform::PROCESS_STILL_ACTIVE;
        if (!platform::RunHiddenProcess({pkexec, helper, removal.command}, HELPER_LIMIT_MS, exitCode) ||
            exitCode != 0) {
            result.error = helper + " " + removal.command + ": exit code " + std::to_string(exitCode);
            return result;
        }
        ++result.removed;
    }
    // Reached only without a failure, so an empty list or one whose files are all gone succeeds
    // with nothing removed.
    result.ok = true;
    return result;
}
