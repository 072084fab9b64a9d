/*
 * Turns a command line, registry texts and the answers of system tools into plain values: a page,
 * a text, a state or an argument list. The functions that open something return the command
 * without running it, and an empty list means there is nothing to run. Only the update query runs
 * tools itself. The functions share no state and can be called in any order.
 */
#include "maintenance/Kitbench/KitbenchCore.h"

#include "platform/Process.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <sys/utsname.h>

namespace kitbench {
namespace {

constexpr const char* UPGRADE_TIMER = "apt-daily-upgrade.timer";
// apt-config prints this setting as a shell assignment to the variable named before it, here UU;
// an unset one prints nothing.
constexpr const char* UNATTENDED_UPGRADE_KEY = "APT::Periodic::Unattended-Upgrade";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The first line of a tool's answer, without its line break and trailing blanks.
std::string FirstLine(const std::string& output)
{
    std::string line = output.substr(0, output.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

}  // namespace

ToolPage PageFromArguments(int argc, const char* const* argv)
{
    // argc counts the program's own name, so 2 means one argument; the null checks must precede
    // strlen.
    if (argc != 2 || !argv || !argv[1] || std::strlen(argv[1]) != 2)
        return ToolPage::About;
    switch (argv[1][1]) {
    case '1':
        return ToolPage::SystemUpdate;
    case '2':
        return ToolPage::PowerConfig;
    case '3':
        return ToolPage::VirtualWifi;
    case '4':
        return ToolPage::ProductUpdate;
    case '5':
        return ToolPage::SoundSystem;
    default:
        return ToolPage::About;
    }
}

bool IsOpenableProductAddress(const std::string& address)
{
    // Refuses spaces, control characters, DEL and all bytes above it, so non-ASCII text passes
    // only percent-encoded.
    for (const unsigned char c : address)
        if (c <= ' ' || c >= 0x7f)
            return false;
    for (const char* scheme : {"http://", "https://"}) {
        if (!StartsWith(address, scheme))
            continue;
        const std::string rest = address.substr(std::strlen(scheme));
        // A host must follow: "http://" alone or "http:///path" names nothing to open.
        return !rest.empty() && rest.front() != '/';
    }
    return false;
}

std::vector<std::string> ProductPageCommand(const std::string& address)
{
    if (!IsOpenableProductAddress(address))
        return {};
    const std::string opener = platform::FindProgramOnPath("xdg-open");
    if (opener.empty())
        return {};
    return {opener, address};
}

bool ReadMachineText(const char* valueName, std::string& text)
{
    constexpr std::size_t MACHINE_TEXT_CAPACITY = 4096;
    std::string subkey;
    const auto hive = platform::SplitRegistryPath(MACHINE_KEY_PATH, subkey);
    platform::RegValue value;
    if (!hive || platform::RegistryStore::ReadValue(*hive, subkey, valueName, value) != platform::RegResult::Ok ||
        value.type != platform::RegType::String || value.data.size() > MACHINE_TEXT_CAPACITY)
        return false;
    // Set only after all checks, so a failed read leaves the caller's text as it was.
    text = value.AsString();
    return true;
}

bool ReadInstalledVersion(std::string& version)
{
    std::string stored;
    if (!ReadMachineText("Version", stored))
        return false;
    version = stored.substr(0, VERSION_TEXT_SHOWN);
    return true;
}

int SystemWidthBits()
{
    // The kernel's machine name, not this build's pointer size: a 64-bit kernel's name holds "64"
    // (x86_64, aarch64, ppc64le, riscv64), s390x alone excepted.
    utsname system{};
    if (uname(&system) != 0)
        return 32;
    const std::string machine = system.machine;
    // The whole || expression is the condition: x86_64 gives 64, i686 gives 32.
    return machine.find("64") != std::string::npos || machine == "s390x" ? 64 : 32;
}

std::string ProductPageText(const std::string& version, int widthBits)
{
    // The literal is split after \xe9 because a hex escape takes in all hex digits that follow,
    // and the next letter is an e.
    return "Version install\xe9"
           "e :  " +
           version + "  ( " + std::to_string(widthBits) +
           " bits )\n\nClic sur  [Brevantor Updates]  pour v\xe9rifier les mises \xe0 jour pour Brevantor.";
}

std::vector<std::string> SoundSettingsCommand()
{
    if (const std::string mixer = platform::FindProgramOnPath("pavucontrol"); !mixer.empty())
        return {mixer};
    if (const std::string panel = platform::FindProgramOnPath("gnome-control-center"); !panel.empty())
        return {panel, "sound"};
    return {};
}

int UnattendedUpgradePeriod(const std::string& aptConfigOutput)
{
    const std::string marker = "UU='";
    std::size_t at = 0;
    for (;;) {
        at = aptConfigOutput.find(marker, at);
        if (at == std::string::npos)
            return -1;
        // The name must start a line (or the output), not end a longer one.
        if (at == 0 || aptConfigOutput[at - 1] == '\n')
            break;
        // Steps past a refused match, or find would return it again without end: in "XUU='5'" the
        // match at 1 follows an X, and the next search finds nothing.
        at += marker.size();
    }
    const std::size_t first = at + marker.size();
    const std::size_t close = aptConfigOutput.find('\'', first);
    // Nine digits at most, so the largest value, 999,999,999, fits a 32-bit int.
    if (close == std::string::npos || close == first || close - first > 9)
        return -1;
    int value = 0;
    // A sign is no digit, so "-1" is refused as unreadable; "14" builds 1, then 1 * 10 + 4.
    for (std::size_t i = first; i < close; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(aptConfigOutput[i])))
            return -1;
        value = value * 10 + (aptConfigOutput[i] - '0');
    }
    return value;
}

UpdateState QueryAutomaticUpdateState(int timeoutMs)
{
    const std::string systemctl = platform::FindProgramOnPath("systemctl");
    const std::string aptConfig = platform::FindProgramOnPath("apt-config");
    if (systemctl.empty() || aptConfig.empty())
        return UpdateState::Failed;
    // timeoutMs limits each run separately, so the two together may take twice as long.
    int exitCode = 0;
    std::string timerState;
    // is-active answers "inactive" with a non-zero exit: the text decides, the code does not.
    if (!platform::RunHiddenProcessOutput({systemctl, "is-active", UPGRADE_TIMER}, timeoutMs, exitCode, timerState) ||
        FirstLine(timerState).empty())
        return UpdateState::Failed;
    // Any other answer, such as inactive or unknown, settles it without asking apt-config.
    if (FirstLine(timerState) != "active")
        return UpdateState::Disabled;
    std::string periodic;
    if (!platform::RunHiddenProcessOutput({aptConfig, "shell", "UU", UNATTENDED_UPGRADE_KEY}, timeoutMs, exitCode,
                                          periodic))
        return UpdateState::Failed;
    // An unset or unreadable period is -1 and so counts as Disabled, not Failed.
    return UnattendedUpgradePeriod(periodic) >= 1 ? UpdateState::Enabled : UpdateState::Disabled;
}

}  // namespace kitbench
