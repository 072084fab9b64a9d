#include "console/core/RegistryRoutines.h"

#include <cstring>

using platform::RegHive;
using platform::RegistryStore;
using platform::RegResult;
using platform::RegType;
using platform::RegValue;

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

RegistryRootKey SplitRegistryPath(const std::string& path, std::string& subkey)
{
    subkey.clear();
    // No caller builds a longer path; one that is longer names nothing rather than a cut key.
    if (path.size() >= REGISTRY_PATH_CAPACITY)
        return std::nullopt;
    const std::size_t slash = path.find('\\');
    const std::string root = path.substr(0, slash);
    if (slash != std::string::npos)
        subkey = path.substr(slash + 1);
    for (const RootName& r : ROOT_NAMES)
        if (root == r.name)
            return r.hive;
    return std::nullopt;
}

RegistryRootKey SplitRegistryPath(const char* path, char* subkey)
{
    std::string sub;
    RegistryRootKey root = path ? SplitRegistryPath(std::string(path), sub) : std::nullopt;
    if (subkey)
        std::memcpy(subkey, sub.c_str(), sub.size() + 1);  // sub is shorter than the path
    return root;
}

int ReadRegistryString(const char* path, const char* valueName, char* out, std::size_t outSize)
{
    if (!path || !valueName || !out)
        return 0;
    std::string subkey;
    RegistryRootKey root = SplitRegistryPath(path, subkey);
    if (!root)
        return 0;
    RegValue value;
    if (RegistryStore::ReadValue(*root, subkey, valueName, value) != RegResult::Ok || value.type != RegType::String)
        return 0;
    // As a query into the zeroed buffer gives it: the whole value with its terminator must fit
    // the buffer, and the caller gets the text up to its first NUL.
    const bool terminated = !value.data.empty() && value.data.back() == 0;
    if (value.data.size() + (terminated ? 0 : 1) > REGISTRY_TEXT_CAPACITY)
        return 0;
    const std::string text(reinterpret_cast<const char*>(value.data.data()),
                           strnlen(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
    if (text.size() + 1 > outSize)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int WriteUserSettingDword(const char* valueName, uint32_t value)
{
    if (!valueName)
        return 0;
    return RegistryStore::WriteValue(RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, valueName,
                                     RegValue::FromDword(value)) == RegResult::Ok
               ? 1
               : 0;
}
