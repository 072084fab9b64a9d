#pragma once
// Kitbench's window-free work: which page a command line opens, which product-page addresses may
// be handed to the opener, and whether the system updates itself.
#include <cstddef>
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

// The machine part's key of the installed console (InstallDirectory, Version,
// MakerProductPageAddress), as the installer writes it.
inline constexpr const char* MACHINE_KEY_PATH = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
// The product page shows at most this many characters of the installed version.
inline constexpr std::size_t VERSION_TEXT_SHOWN = 31;

// A text value of the machine key, at most 4,096 bytes; false when the key or the value is missing,
// the value is not a plain text, or the store cannot be read.
bool ReadMachineText(const char* valueName, std::string& text);

// The installed version as the product page shows it: the machine key's Version, cut to
// VERSION_TEXT_SHOWN characters; false as ReadMachineText.
bool ReadInstalledVersion(std::string& version);

// 64 on a 64-bit kernel (whatever this program's own width), else 32.
int SystemWidthBits();

// The product page's text (Windows-1252) for a version and a width.
std::string ProductPageText(const std::string& version, int widthBits);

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
