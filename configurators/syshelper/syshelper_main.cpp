// brevantor-syshelper: see SysHelperRequest.h and FtdiRule.h. Exit code: ip's or udevadm's, 64 when
// the request is refused.
#include "configurators/syshelper/FtdiRule.h"
#include "configurators/syshelper/SysHelperRemoval.h"
#include "configurators/syshelper/SysHelperRequest.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The udev rule takes no argument: its text, its folder and udevadm are all fixed.
    if (args.size() == 1 && args[0] == "ftdi-rule")
        return syshelper::InstallFtdiRule({"/etc/udev/rules.d", syshelper::UdevadmProgramPath()});
    // The uninstaller's removals take none either.
    if (args.size() == 1 && args[0] == "remove-ftdi-rule")
        return syshelper::RemoveFtdiRule("/etc/udev/rules.d", syshelper::UdevadmProgramPath());
    if (args.size() == 1 && args[0] == "remove-policy")
        return syshelper::RemovePolicy(syshelper::POLKIT_ACTIONS_FOLDER, syshelper::OwnProgramFile());
    std::string why;
    const auto command = syshelper::CheckRequest(args, syshelper::IpProgramPath(), &syshelper::SystemHasInterface, why);
    if (!command) {
        std::fprintf(stderr, "brevantor-syshelper: %s\n", why.c_str());
        return syshelper::SYSHELPER_USAGE;
    }
    return syshelper::RunWithPlainEnvironment(*command);
}
