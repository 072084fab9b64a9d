/*
 * Puts the udev rule file in place and makes the running udev act on it. InstallFtdiRule goes from
 * folder to file to commands and stops at the first failure, without undoing earlier steps: a
 * failed command leaves the rule installed.
 */
#include "configurators/syshelper/FtdiRule.h"

#include "configurators/syshelper/FtdiRuleText.h"
#include "configurators/syshelper/SysHelperRequest.h"
#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace syshelper {

namespace {

// The folder and its parents, as udev's own package makes them.
bool MakeFolders(const std::string& folder)
{
    // Starting at 1 skips the leading slash: "/etc/udev/rules.d" gives "/etc", "/etc/udev", then
    // the whole path.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes back for a plain file, so the end result must prove to be a folder.
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UdevadmProgramPath()
{
    for (const char* path : {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

std::vector<std::vector<std::string>> UdevadmCommands(const std::string& udevadm)
{
    // Reload comes first so that the triggered events meet the new rule.
    return {{udevadm, "control", "--reload"},
            {udevadm, "trigger", "--subsystem-match=usb", "--attr-match=idVendor=0403", "--attr-match=idProduct=6001"}};
}

int InstallFtdiRule(const FtdiRulePlaces& places)
{
    // Checked before anything is written, so a missing udevadm leaves the system unchanged.
    if (places.udevadm.empty()) {
        std::fprintf(stderr, "brevantor-syshelper: udevadm is not installed\n");
        return 1;
    }
    const std::string path = places.rulesFolder + "/" + FTDI_RULE_NAME;
    if (!MakeFolders(places.rulesFolder) ||
        !platform::WriteFileAtomically(path, FTDI_RULE_TEXT, std::strlen(FTDI_RULE_TEXT)) ||
        chmod(path.c_str(), 0644) != 0) {
        std::fprintf(stderr, "brevantor-syshelper: %s cannot be written\n", path.c_str());
        return 1;
    }
    for (const auto& command : UdevadmCommands(places.udevadm))
        if (const int code = RunWithPlainEnvironment(command); code != 0)
            return code;
    return 0;
}

}  // namespace syshelper
