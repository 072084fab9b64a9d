#pragma once
// Kitbench's window-free work: which page a command line opens, which product-page addresses may
// be handed to the opener, and whether the system updates itself.
#include <string>
#include <vector>

namespace kitbench {

// The pages, by the number the console passes ("/1" to "/5"); 0 is About.
enum class ToolPage { About, SystemUpdate, PowerConfig, VirtualWifi, ProductUpdate, SoundSystem };

// The page of the command line: only a lone argument of exactly two characters chooses one, by its
// second character ("/3" and "x3" alike); any other command line opens About.
ToolPage PageFromArguments(int argc, const char* const* argv);

// Only a printable http:// or https:// address with a host is given to the opener: a stored text
// such as "file:///etc/passwd" or "-x" (an option to the opener) never is.
bool IsOpenableProductAddress(const std::string& address);

// What opens the product page: the desktop's opener (found on the PATH) with the address as its
// only argument; empty when the address may not be opened or no opener is installed.
std::vector<std::string> ProductPageCommand(const std::string& address);

// What opens the sound settings: the PulseAudio mixer when installed, else the desktop's sound
// panel; empty when neither is.
std::vector<std::string> SoundSettingsCommand();

enum class UpdateState { Enabled, Disabled, Failed };

// Automatic updates are on when the daily upgrade timer is active and unattended upgrades run at
// least once a day's period (UU='n', n >= 1). A tool missing from the PATH, or no answer from the
// timer's query, is Failed. The tools are run hidden, with a time limit, never through a shell.
UpdateState QueryAutomaticUpdateState(int timeoutMs = 30000);

// The n of "UU='n'" in apt-config's shell output; -1 when it holds none.
int UnattendedUpgradePeriod(const std::string& aptConfigOutput);

}  // namespace kitbench
