#pragma once
// The virtual WiFi network through which tablets and phones reach the console: an access point
// profile of NetworkManager, kept in memory only and never connected by itself, started on the
// first Wi-Fi device that can be an access point. Window-free: the WiFi page shows the results.
#include <string>

namespace kitbench {

inline constexpr const char* HOSTED_NETWORK_NAME = "WiFiShimmerwave";
inline constexpr const char* HOSTED_NETWORK_KEY_PATH = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Kitbench";
inline constexpr const char* HOSTED_NETWORK_KEY_DEFAULT = "zepharinodu";

// The network key of the user's settings (HostedNetworkKey), else the built-in one.
std::string HostedNetworkKey();

// A WPA2 pass phrase: 8 to 63 printable ASCII characters.
bool IsUsableNetworkKey(const std::string& key);

enum class WifiResult { Done, SystemError, CreationError, DeletionError };

struct WifiOptions {
    int timeoutMs = 30000;  // each call to NetworkManager
};

// Stops and removes any earlier profile of the name, adds the new one and starts it. A key that is
// not usable is the creation error before NetworkManager is asked anything; without NetworkManager
// (or a system bus), the system error.
WifiResult CreateHostedNetwork(const std::string& key, const WifiOptions& options = {});

// Stops the network (stopping one that does not run succeeds), then removes its profile (removing
// a missing one succeeds). A refused stop is the deletion error and keeps the profile.
WifiResult DeleteHostedNetwork(const WifiOptions& options = {});

enum class WifiState { Unknown, Active, Idle, Unavailable };

// Active when the profile runs; idle when it exists and an access-point device is there;
// unavailable otherwise; unknown without NetworkManager (the page keeps its text).
WifiState QueryHostedNetworkState();

}  // namespace kitbench
