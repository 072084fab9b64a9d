/*
 * Turns a three-word request into an exact ip argument list, or refuses it with a reason, and runs
 * such lists as a child process. CheckRequest tests the count, verb, interface, ip path and value
 * in that order, and the first failure decides the reason. It runs nothing itself: the caller
 * passes its result to RunWithPlainEnvironment, which hands the strings to execve with no shell
 * between.
 */
#include "configurators/syshelper/SysHelperRequest.h"

#include "netsvc/NetworkAdapters.h"

#include <net/if.h>
#include <sys/wait.h>
#include <unistd.h>

namespace syshelper {

namespace {

bool PlainInterfaceName(const std::string& name)
{
    // IF_NAMESIZE counts the terminating null, so a name of that length is already too long. The
    // two dot names need their own test because the loop below accepts dots.
    if (name.empty() || name.size() >= IF_NAMESIZE || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == '@'))
            return false;
    return true;
}

// Printable text without control characters, and not an option for ip.
bool PlainAlias(const std::string& alias)
{
    if (alias.empty() || alias.size() > ALIAS_LIMIT || alias[0] == '-')
        return false;
    // Unsigned, so bytes of 0x80 and above, as in UTF-8 text, pass; as a signed char they would be
    // negative and fail the test.
    for (unsigned char c : alias)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool StrictCidr(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    uint32_t address = 0;
    if (!netsvc::ParseIpv4(text.substr(0, slash), address) || address == 0)
        return false;
    const std::string prefix = text.substr(slash + 1);
    // "8" and "24" pass here, "08" and "128" do not; a lone "0" passes and is refused by the range
    // test below.
    if (prefix.empty() || prefix.size() > 2 || (prefix.size() == 2 && prefix[0] == '0'))
        return false;
    for (char c : prefix)
        if (c < '0' || c > '9')
            return false;
    // At most two digits are left by now, so stoi can neither throw nor overflow.
    const int bits = std::stoi(prefix);
    return bits >= 1 && bits <= 32;
}

}  // namespace

std::optional<std::vector<std::string>> CheckRequest(const std::vector<std::string>& args, const std::string& ipPath,
                                                     bool (*interfaceExists)(const std::string&), std::string& why)
{
    if (args.size() != 3) {
        why = "expected a verb and two arguments";
        return std::nullopt;
    }
    const std::string& verb = args[0];
    const std::string& interface = args[1];
    if (verb != "alias" && verb != "addr-add") {
        why = "unknown verb '" + verb + "' (alias, addr-add)";
        return std::nullopt;
    }
    // The name's form is tested first, so interfaceExists sees only plain names; a null callback
    // refuses every interface.
    if (!PlainInterfaceName(interface) || !interfaceExists || !interfaceExists(interface)) {
        why = "no such interface '" + interface + "'";
        return std::nullopt;
    }
    if (ipPath.empty()) {
        why = "ip is not installed";
        return std::nullopt;
    }
    if (verb == "alias") {
        if (!PlainAlias(args[2])) {
            why = "the alias must be 1 to 64 printable characters, not starting with '-'";
            return std::nullopt;
        }
        return std::vector<std::string>{ipPath, "link", "set", "dev", interface, "alias", args[2]};
    }
    if (!StrictCidr(args[2])) {
        why = "the address must be a.b.c.d/prefix, each octet 0 to 255, prefix 1 to 32";
        return std::nullopt;
    }
    return std::vector<std::string>{ipPath, "address", "add", args[2], "dev", interface};
}

int RunWithPlainEnvironment(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execve needs the closing null. The pointers borrow from command's strings, which must stay
    // alive and unchanged until the child has started.
    argv.push_back(nullptr);
    // A plain environment for the privileged child.
    char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execve(argv[0], argv.data(), environment);
        // Reached only when execve fails. _exit keeps the child from running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit code, so it counts as 1.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

std::string IpProgramPath()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

bool SystemHasInterface(const std::string& name)
{
    return if_nametoindex(name.c_str()) != 0;
}

}  // namespace syshelper
