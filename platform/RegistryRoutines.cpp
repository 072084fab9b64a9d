#include "platform/RegistryRoutines.h"

#include <cstring>

using platform::RegHive;
using platform::RegistryStore;
using platform::RegResult;
using platform::RegType;
using platform::RegValue;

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
