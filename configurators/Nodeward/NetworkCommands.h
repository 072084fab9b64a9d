#pragma once
// How Nodeward names an adapter and gives it an address. An adapter NetworkManager manages is
// changed through its connection (nmcli), so that NetworkManager keeps the change and does not undo
// it; any other adapter through the interface itself (its alias and an added address), by our small
// privileged helper brevantor-syshelper, started through pkexec (directly when we run as root).
// Every command is an argument array run hidden, never a shell line.
#include <optional>
#include <string>
#include <vector>

namespace nodeward {

using CommandArgs = std::vector<std::string>;

// A program name searched on PATH (a name holding '/' is taken as it stands); empty when none.
std::string FindProgram(const std::string& name);
// Runs the command hidden while the windows stay alive; 1 when it ended with exit code 0, else 0
// (also when it cannot be found or started).
int RunNetworkCommand(const CommandArgs& args);
// Runs the command and gives what it wrote on standard output; none when it cannot run, fails or
// takes longer than timeoutMs.
std::optional<std::string> CaptureCommandOutput(const CommandArgs& args, int timeoutMs);

// What NetworkManager tells of an interface.
struct ManagedConnection {
    bool managed = false;
    std::string uuid;
    std::string name;        // the connection's name: the adapter's friendly name
    std::string dhcpServer;  // the DHCP4 server option, empty when none
};
ManagedConnection AskNetworkManager(const std::string& interfaceName);
// Reads nmcli's terse answer (-g GENERAL.STATE,GENERAL.CONNECTION,GENERAL.CON-UUID,DHCP4.OPTION).
ManagedConnection ParseDeviceShow(const std::string& output);

struct NetworkTarget {
    bool managed = false;
    std::string uuid;           // managed: the connection
    std::string interfaceName;  // otherwise: the interface
    std::string helperPath;     // brevantor-syshelper
    bool asRoot = false;        // the helper runs directly, without pkexec
};

CommandArgs RenameCommand(const NetworkTarget& target, const std::string& newName);
// The step that lets the connection take addresses by DHCP besides its own; none for an interface
// NetworkManager does not manage.
std::optional<CommandArgs> DhcpCommand(const NetworkTarget& target);
// The commands that add local/prefix to the adapter, in order.
std::vector<CommandArgs> AddAddressCommands(const NetworkTarget& target, const std::string& local, int prefix);
// The prefix length of a dotted mask (the leading one bits); -1 for a text that is no mask.
int PrefixLength(const std::string& maskText);

}  // namespace nodeward
