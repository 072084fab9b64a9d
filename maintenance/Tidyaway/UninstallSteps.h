#pragma once
// The uninstaller's steps that touch only files, and the texts the dialog shows for every step.
#include <string>
#include <vector>

#include "maintenance/Tidyaway/FolderRemoval.h"
#include "maintenance/Tidyaway/UninstallFolders.h"

constexpr int UNINSTALL_STEP_COUNT = 6;
constexpr unsigned UNINSTALL_STEPS_ALWAYS = 0x0F;
constexpr unsigned UNINSTALL_STEP_DRIVERS = 0x10;
constexpr unsigned UNINSTALL_STEP_USER_DATA = 0x20;
// The uninstaller's own file in the install folder, which goes last.
constexpr const char* TIDYAWAY_PROGRAM_NAME = "Tidyaway";
// The privileged helper stays while its polkit action is installed: the helper's own removal of the
// action removes it then.
constexpr const char* SYSHELPER_PROGRAM_NAME = "brevantor-syshelper";
constexpr const char* SYSHELPER_POLICY_NAME = "org.brevantor.syshelper.policy";

struct UninstallStepText {
    const char* running;
    const char* success;
    const char* error;
};

// One row per step, in step order.
extern const UninstallStepText UNINSTALL_STEP_TEXTS[UNINSTALL_STEP_COUNT];

// Steps 1 to 4 always, 5 with the drivers' box, 6 with the user data's box.
unsigned UninstallStepFlags(bool removeDrivers, bool removeUserData);
int ChosenStepCount(unsigned flags);

// Step 3's files: the menu group folder and Brevantor.desktop on the user's desktop (a link there is
// removed itself). Missing ones are success.
RemovalResult RemoveMenuAndDesktopEntries(const UninstallFolders& folders);

// Step 4: the install list's entries (see RemoveListedProgramFiles); the helper stays while
// policyInstalled.
RemovalResult RemoveProgramFilesStep(const UninstallFolders& folders, bool policyInstalled);

// One privileged removal: the helper's command, run only when file (what it removes) exists.
struct HelperRemoval {
    std::string command;  // "remove-ftdi-rule", "remove-policy"
    std::string file;
};

// Step 5 (and the policy part of step 1): each removal through pkexec and the helper, in order;
// the step succeeds only when each that ran ended with exit code 0.
RemovalResult RunHelperRemovals(const std::string& pkexec, const std::string& helper,
                                const std::vector<HelperRemoval>& removals);

// Step 6: the user's show data, only a folder IsRemovableUserDataFolder accepts; a folder that is
// not there is success.
RemovalResult RemoveUserDataStep(const UninstallFolders& folders);
