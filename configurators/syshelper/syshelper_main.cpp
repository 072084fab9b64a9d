// brevantor-syshelper: see SysHelperRequest.h and FtdiRule.h. Exit code: ip's or udevadm's, 64 when
// the request is refused.
#include "configurators/syshelper/FtdiRule.h"
#include "configurators/syshelper/SysHelperRequest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The udev rule takes no argument: its text, its folder and udevadm are all fixed.
    if (args.size() == 1 && args[0] == "ftdi-rule")
        return syshelper::InstallFtdiRule({"/etc/udev/rules.d", syshelper::UdevadmProgramPath()});
    std::string why;
    const auto command = syshelper::CheckRequest(args, syshelper::IpProgramPath(), &syshelper::SystemHasInterface, why);
    if (!command) {
        std::fprintf(stderr, "brevantor-syshelper: %s\n", why.c_str());
        return syshelper::SYSHELPER_USAGE;
    }
    std::vector<char*> argvIp;
    for (const std::string& a : *command)
        argvIp.push_back(const_cast<char*>(a.c_str()));
    argvIp.push_back(nullptr);
    // A plain environment for the privileged child.
    char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execve(argvIp[0], argvIp.data(), environment);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}
