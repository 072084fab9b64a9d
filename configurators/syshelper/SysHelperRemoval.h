#pragma once
// brevantor-syshelper's removals for the uninstaller: remove-ftdi-rule takes our udev rule away
// (then udev reloads its rules), remove-policy takes the helper's polkit action away and with it
// the helper's own file, which the uninstaller cannot remove while the action names it. Neither
// takes an argument: the names are fixed. A link at a fixed name is refused (it is not ours); a
// missing file is success.
#include <string>

namespace syshelper {

inline constexpr const char* POLKIT_ACTIONS_FOLDER = "/usr/share/polkit-1/actions";
inline constexpr const char* SYSHELPER_POLICY_FILE = "org.brevantor.syshelper.policy";

// 0 when the rule is gone (or was not there) and udev reloaded; 1 or udevadm's code otherwise.
int RemoveFtdiRule(const std::string& rulesFolder, const std::string& udevadm);

// 0 when the action and then helperFile are gone (or were not there); 1 otherwise (the helper's
// file stays when the action could not be removed).
int RemovePolicy(const std::string& actionsFolder, const std::string& helperFile);

// The running helper's own file.
std::string OwnProgramFile();

}  // namespace syshelper
