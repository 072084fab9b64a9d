/*
 * Splits a path at its first backslash and looks the root name up in a fixed table. The buffer
 * overload goes through the string one, so both share its rules.
 */
#include "platform/RegistryPath.h"

#include <cstring>

namespace platform {
namespace {

struct RootName {
    const char* name;
    RegHive hive;
};

// In this order; the first exact match wins.
constexpr RootName ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", RegHive::ClassesRoot},     {"HKEY_CURRENT_USER", RegHive::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegHive::LocalMachine},   {"HKEY_USERS", RegHive::Users},
    {"HKEY_CURRENT_CONFIG", RegHive::CurrentConfig},
};

}  // namespace

std::optional<RegHive> SplitRegistryPath(const std::string& path, std::string& subkey)
{
    subkey.clear();
    // 260 characters pass, since they and the terminator fill the 261 bytes.
    if (path.size() >= REGISTRY_PATH_CAPACITY)
        return std::nullopt;
    const std::size_t slash = path.find('\\');
    const std::string root = path.substr(0, slash);
    if (slash != std::string::npos)
        subkey = path.substr(slash + 1);
    for (const RootName& r : ROOT_NAMES)
        if (root == r.name)
            return r.hive;
    // The subkey stays filled in for an unknown root name.
    return std::nullopt;
}

std::optional<RegHive> SplitRegistryPath(const char* path, char* subkey)
{
    std::string sub;
    std::optional<RegHive> root = path ? SplitRegistryPath(std::string(path), sub) : std::nullopt;
    // Also runs on failure: a null or overlong path leaves an empty string.
    if (subkey)
        std::memcpy(subkey, sub.c_str(), sub.size() + 1);  // sub is shorter than the path
    return root;
}

}  // namespace platform
