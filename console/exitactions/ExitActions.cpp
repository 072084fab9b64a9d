/*
 * Maps an exit action code either to a command line that is started detached or to a call to
 * logind over the system bus. RunExitAction is the entry for both: reboot and power-off go to
 * RequestSystemShutdown, every other code goes through ExitActionCommand, where an empty vector
 * means there is nothing to start. ExitActionMissingProgram searches the same tool table and
 * builds the same path, so a check made before leaving agrees with the later start.
 */
#include "console/exitactions/ExitActions.h"

#include "console/desktop/DesktopGlobals.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char* HANDBOOK_FILE = "Brevantor_4351_Handbook.pdf";
constexpr const char* WEB_PAGE_FILE = "WebRedirection.html";
constexpr const char* DOCUMENT_OPENER = "xdg-open";
constexpr int RESTART_PAUSE_MS = 500;
// logind answers at once; a bus that hangs must not keep the ended console alive for long.
constexpr uint64_t SHUTDOWN_CALL_TIMEOUT_US = 10'000'000;

// One row per tool; program is a bare file name that gets joined to the install folder, and
// parameter becomes a single argument of its own.
struct ToolAction {
    int32_t action;
    const char* program;
    const char* parameter;  // null: none
};

// The tools of the install folder, by action code.
constexpr ToolAction TOOL_ACTIONS[] = {
    {EXIT_ACTION_ARTNET_CONFIG, "Nodeward", nullptr},  {EXIT_ACTION_USB_DMX_TOOL, "Plugprobe", nullptr},
    {EXIT_ACTION_TOOLS_PAGE4, "Kitbench", "/4"},       {EXIT_ACTION_TOOLS_PAGE2, "Kitbench", "/2"},
    {EXIT_ACTION_CUE_EDITOR, "Cuequill", nullptr},     {EXIT_ACTION_TOOLS_PAGE1, "Kitbench", "/1"},
    {EXIT_ACTION_TOOLS_PAGE3, "Kitbench", "/3"},       {EXIT_ACTION_TOOLS_PAGE5, "Kitbench", "/5"},
    {EXIT_ACTION_MIDI_NOTE_CHART, "Tonepeg", nullptr}, {EXIT_ACTION_SACN_CONFIG, "Streamward", nullptr},
};

// A path given in folders wins over the lookup; a failed lookup yields an empty string, which
// makes the restart command empty too.
std::string SelfPath(const ExitActionFolders& folders)
{
    if (!folders.selfPath.empty())
        return folders.selfPath;
    // The executable as /proc names it, whatever argv[0] was: the restarter compares it exactly.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::vector<std::string> OpenDocument(const std::string& folder, const char* file)
{
    const std::string opener = platform::FindProgramOnPath(DOCUMENT_OPENER);
    if (opener.empty() || folder.empty())
        return {};
    return {opener, folder + "/" + file};
}

}  // namespace

// The tool table is searched first, then the switch takes the documents and the restart. With
// install folder "/opt/c", EXIT_ACTION_TOOLS_PAGE4 gives {"/opt/c/Kitbench", "/4"}. processId is
// used by the restart alone.
std::vector<std::string> ExitActionCommand(int32_t action, const ExitActionFolders& folders, int processId)
{
    for (const ToolAction& tool : TOOL_ACTIONS) {
        if (tool.action != action)
            continue;
        // Without this test an empty folder would turn the path into "/Nodeward", at the root of
        // the file system.
        if (folders.installFolder.empty())
            return {};
        std::vector<std::string> args{folders.installFolder + "/" + tool.program};
        if (tool.parameter)
            args.emplace_back(tool.parameter);
        return args;
    }
    switch (action) {
    case EXIT_ACTION_HANDBOOK:
        return OpenDocument(folders.installFolder, HANDBOOK_FILE);
    case EXIT_ACTION_WEB_PAGE:
        return OpenDocument(folders.webRedFolder, WEB_PAGE_FILE);
    case EXIT_ACTION_RESTART: {
        const std::string self = SelfPath(folders);
        if (folders.installFolder.empty() || self.empty())
            return {};
        return {folders.installFolder + "/Relauncher", self, std::to_string(processId)};
    }
    default:
        return {};
    }
}

// Returns the tool's bare name when it cannot be run. An empty result means the tool is there or
// the code is not in the table, so documents and the restart are not checked here.
std::string ExitActionMissingProgram(int32_t action, const ExitActionFolders& folders)
{
    for (const ToolAction& tool : TOOL_ACTIONS) {
        if (tool.action != action)
            continue;
        const std::string path = folders.installFolder + "/" + tool.program;
        std::error_code error;
        if (folders.installFolder.empty() || !std::filesystem::is_regular_file(path, error) ||
            access(path.c_str(), X_OK) != 0)
            return tool.program;
        return {};
    }
    return {};
}

bool RequestSystemShutdown(bool reboot)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        std::fprintf(stderr, "exit action: no system bus for the %s\n", reboot ? "reboot" : "power-off");
        return false;
    }
    // Must come before the call, which takes its time limit from the bus: 10,000,000 µs is 10
    // seconds.
    sd_bus_set_method_call_timeout(bus, SHUTDOWN_CALL_TIMEOUT_US);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Not interactive: logind refuses rather than asking for a password nobody will type.
    const int result =
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           reboot ? "Reboot" : "PowerOff", &error, &reply, "b", 0);
    if (result < 0)
        std::fprintf(stderr, "exit action: logind refused the %s: %s\n", reboot ? "reboot" : "power-off",
                     error.message ? error.message : "no answer");
    // Reached after success and failure alike; reply is still null after a failed call, which the
    // unref accepts.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return result >= 0;
}

void RunExitAction(int32_t action, const ExitActionFolders& folders)
{
    if (action == EXIT_ACTION_REBOOT || action == EXIT_ACTION_POWER_OFF) {
        RequestSystemShutdown(action == EXIT_ACTION_REBOOT);
        return;
    }
    const std::vector<std::string> args = ExitActionCommand(action, folders, static_cast<int>(getpid()));
    if (args.empty())
        return;
    if (platform::StartDetached(args, true) < 0)
        std::fprintf(stderr, "exit action %d: cannot start %s\n", action, args.front().c_str());
    // Only a restart holds the caller here, for 500 ms.
    if (action == EXIT_ACTION_RESTART)
        platform::WaitPumping(RESTART_PAUSE_MS);
}
