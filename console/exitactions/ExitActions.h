#pragma once
// The action the console carries out once it has ended (ExitAction): a tool of the install folder
// started, the handbook or the web page opened, the console restarted, the machine rebooted or
// powered off. Every program starts detached with an argument array, never through a shell.
#include <cstdint>
#include <string>
#include <vector>

// The folders an action needs, as the start-up read them.
struct ExitActionFolders {
    std::string installFolder;  // the console's install folder, without a trailing '/'
    std::string webRedFolder;   // "System/WebRed" of the user's folders (SetupFoldersMain entry 6)
    std::string selfPath;       // this program's path for a restart; empty: /proc/self/exe
};

// Carries out the action: the listed codes do their work, every other value does nothing. A tool
// that cannot be started, or a shutdown the system refuses, leaves nothing behind and shows
// nothing (the start dialog asks ExitActionMissingProgram first and tells the operator). 815 returns after its 500 ms
// pause, pumping the window messages meanwhile.
void RunExitAction(int32_t action, const ExitActionFolders& folders);

// What an action starts, for the log and the tests: the argument array (program first) of a
// program or document action, empty for NONE, REBOOT, POWER_OFF and unknown codes. The restart's
// process id is the given one.
std::vector<std::string> ExitActionCommand(int32_t action, const ExitActionFolders& folders, int processId);

// The program of the install folder an action starts (a tool: "Nodeward") when it is not there as
// an executable file; empty when the action starts no such program or it is installed.
std::string ExitActionMissingProgram(int32_t action, const ExitActionFolders& folders);

// logind's Reboot (true) or PowerOff (false) over the system bus (DBUS_SYSTEM_BUS_ADDRESS when
// set). True when logind accepted; a refusal or a missing bus is false and does nothing more.
bool RequestSystemShutdown(bool reboot);
