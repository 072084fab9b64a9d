#pragma once
// brevantor-syshelper: the two interface changes Nodeward asks for an adapter NetworkManager does
// not manage, run with administrator rights (through pkexec). It is a privileged program, so every
// argument is checked strictly before anything runs: an interface that exists, a plain alias, a
// strict dotted address with a prefix length; ip runs from a fixed path with an argument array.
//
//   brevantor-syshelper alias <interface> <name>
//   brevantor-syshelper addr-add <interface> <a.b.c.d>/<prefix>
//   brevantor-syshelper ftdi-rule                    (see FtdiRule.h)
#include <optional>
#include <string>
#include <vector>

namespace syshelper {

inline constexpr int SYSHELPER_USAGE = 64;  // a refused request: nothing ran
inline constexpr std::size_t ALIAS_LIMIT = 64;

// The ip command a request stands for (program first); none, with the reason, when any argument
// is refused. interfaceExists tells whether the system has that interface.
std::optional<std::vector<std::string>> CheckRequest(const std::vector<std::string>& args, const std::string& ipPath,
                                                     bool (*interfaceExists)(const std::string&), std::string& why);
// Runs the command (its program a full path) with only a fixed PATH in its environment and waits for
// it: its exit code, 127 when it cannot run, 1 when it dies.
int RunWithPlainEnvironment(const std::vector<std::string>& command);
// The first of the fixed places of ip that holds it; empty when none.
std::string IpProgramPath();
bool SystemHasInterface(const std::string& name);

}  // namespace syshelper
