/*
 * Takes away the udev rule and the polkit action, each by way of one guarded delete that treats a
 * missing file as done and refuses anything but a plain file. The rule's removal ends with a udev
 * reload run through RunWithPlainEnvironment; the policy's goes on to the helper's own file, whose
 * path OwnProgramFile can supply.
 */
#include "configurators/syshelper/SysHelperRemoval.h"

#include "configurators/syshelper/FtdiRuleText.h"
#include "configurators/syshelper/SysHelperRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace syshelper {

namespace {

// Removes a plain file of ours; a link or anything but a plain file is refused.
bool RemoveOwnFile(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
    } else if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "brevantor-syshelper: %s is not a plain file: refused\n", path.c_str());
        return false;
    } else if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    // Reached with errno still as the failing lstat or unlink left it.
    std::fprintf(stderr, "brevantor-syshelper: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

int RemoveFtdiRule(const std::string& rulesFolder, const std::string& udevadm)
{
    const std::string path = rulesFolder + "/" + FTDI_RULE_NAME;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return 0;
    // Tested before the delete, so without udevadm the rule stays rather than going without a
    // reload.
    if (udevadm.empty()) {
        std::fprintf(stderr, "brevantor-syshelper: udevadm is not installed\n");
        return 1;
    }
    if (!RemoveOwnFile(path))
        return 1;
    return RunWithPlainEnvironment({udevadm, "control", "--reload"});
}

int RemovePolicy(const std::string& actionsFolder, const std::string& helperFile)
{
    if (!RemoveOwnFile(actionsFolder + "/" + SYSHELPER_POLICY_FILE))
        return 1;
    // An empty helperFile skips the second delete and gives 0.
    return helperFile.empty() || RemoveOwnFile(helperFile) ? 0 : 1;
}

std::string OwnProgramFile()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace syshelper
