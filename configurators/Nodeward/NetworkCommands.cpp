/*
 * Finds and runs the system's network tools, and builds the argument lists for changing an
 * adapter. AskNetworkManager captures nmcli's answer and ParseDeviceShow turns it into a
 * connection record. The command builders choose by target.managed: a managed adapter is changed
 * through its NetworkManager connection, another one through the helper program where that is
 * possible. They only return arguments; RunNetworkCommand is what executes such a list.
 */
#include "configurators/Nodeward/NetworkCommands.h"

#include "netsvc/NetworkAdapters.h"
#include "platform/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace nodeward {

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    // A name with a slash is taken as a path and not searched for in PATH.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // In a shell an empty PATH entry means the current folder; here it is skipped, so the
        // working folder is not searched.
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Returns 1 for success and 0 for any failure, the reverse of an exit code: an empty list, a
// program not found, a failed run and a nonzero exit all give 0.
int RunNetworkCommand(const CommandArgs& args)
{
    if (args.empty())
        return 0;
    CommandArgs resolved = args;
    resolved[0] = FindProgram(args[0]);
    if (resolved[0].empty())
        return 0;
    int exitCode = platform::PROCESS_STILL_ACTIVE;
    // NetworkManager and pkexec answer within seconds; a minute bounds a hung one.
    if (!platform::RunHiddenProcess(resolved, 60000, exitCode))
        return 0;
    return exitCode == 0 ? 1 : 0;
}

std::optional<std::string> CaptureCommandOutput(const CommandArgs& args, int timeoutMs)
{
    if (args.empty())
        return std::nullopt;
    const std::string program = FindProgram(args[0]);
    if (program.empty())
        return std::nullopt;
    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy that dup2
    // makes on its standard output does not carry the flag and survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < args.size(); ++i)
        argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report the end of output after the
    // child exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }
    std::string output;
    // A fixed point on the steady clock bounds the whole reading, however many pieces arrive, and
    // changes of the system time do not move it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupting signal leads back to the top, where the remaining time is
        // worked out again.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Output past the limit is still read but thrown away, so the child does not block on a
        // full pipe. The last accepted piece may overshoot: at most 65535 + 4096 = 69631 bytes are
        // kept.
        if (output.size() < 65536)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // Killed before the wait below, which could otherwise last as long as the child runs. It has
    // not been reaped yet, so pid still belongs to it.
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Reads the first three lines by position as state, name and uuid, then searches the rest for the
// DHCP server. Without a uuid the connection does not count as managed, since the nmcli commands
// address it by uuid.
ManagedConnection ParseDeviceShow(const std::string& output)
{
    ManagedConnection c;
    std::stringstream lines(output);
    std::string state, line;
    std::getline(lines, state);
    std::getline(lines, c.name);
    std::getline(lines, c.uuid);
    while (std::getline(lines, line)) {
        // "dhcp_server_identifier = 192.168.1.1", possibly several options on one line with " | ".
        const std::string key = "dhcp_server_identifier = ";
        const std::size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        std::string value = line.substr(at + key.size());
        value = value.substr(0, value.find_first_of(" |"));
        uint32_t address = 0;
        if (netsvc::ParseIpv4(value, address))
            c.dhcpServer = value;
    }
    // "100 (connected)", "30 (disconnected)"; "10 (unmanaged)" and "20 (unavailable)" cannot take
    // a connection's settings.
    c.managed = !c.uuid.empty() && state.find("unmanaged") == std::string::npos &&
                state.find("unavailable") == std::string::npos;
    return c;
}

ManagedConnection AskNetworkManager(const std::string& interfaceName)
{
    // The field order must match the line order ParseDeviceShow expects.
    const std::optional<std::string> output =
        CaptureCommandOutput({"nmcli", "-g", "GENERAL.STATE,GENERAL.CONNECTION,GENERAL.CON-UUID,DHCP4.OPTION", "device",
                              "show", interfaceName},
                             5000);
    if (!output)
        return {};
    return ParseDeviceShow(*output);
}

namespace {

// Puts pkexec in front unless target.asRoot is set, giving for example pkexec, the helper's path,
// "alias", the interface and the new name.
CommandArgs HelperCommand(const NetworkTarget& target, CommandArgs verbAndArgs)
{
    CommandArgs args;
    if (!target.asRoot)
        args.push_back("pkexec");
    args.push_back(target.helperPath);
    args.insert(args.end(), verbAndArgs.begin(), verbAndArgs.end());
    return args;
}

}  // namespace

CommandArgs RenameCommand(const NetworkTarget& target, const std::string& newName)
{
    // Only the visible name changes; the uuid stays, so later commands still reach the same
    // connection.
    if (target.managed)
        return {"nmcli", "connection", "modify", target.uuid, "connection.id", newName};
    return HelperCommand(target, {"alias", target.interfaceName, newName});
}

std::optional<CommandArgs> DhcpCommand(const NetworkTarget& target)
{
    // There is no helper variant for DHCP, so an unmanaged adapter gets nullopt and the caller has
    // no command to run.
    if (!target.managed)
        return std::nullopt;
    return CommandArgs{"nmcli", "connection", "modify", target.uuid, "ipv4.method", "auto"};
}

// The prefix is not checked here, so a caller must first reject the -1 of PrefixLength. For a
// managed adapter the two commands must run in order: modify adds the address to the stored
// connection, and up then applies it.
std::vector<CommandArgs> AddAddressCommands(const NetworkTarget& target, const std::string& local, int prefix)
{
    const std::string cidr = local + "/" + std::to_string(prefix);
    if (target.managed)
        return {{"nmcli", "connection", "modify", target.uuid, "+ipv4.addresses", cidr},
                {"nmcli", "connection", "up", target.uuid}};
    return {HelperCommand(target, {"addr-add", target.interfaceName, cidr})};
}

int PrefixLength(const std::string& maskText)
{
    uint32_t mask = 0;
    if (!netsvc::ParseIpv4(maskText, mask))
        return -1;
    const uint32_t host = ntohl(mask);
    int bits = 0;
    while (bits < 32 && (host & (0x80000000u >> bits)))
        ++bits;
    if (bits < 32 && (host << bits) != 0)
        return -1;
    return bits;
}

}  // namespace nodeward
