#pragma once
// Registry paths as the console and its tools name them: a root key name, a backslash and the
// subkey path ("HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion"). One splitter
// for every caller, over the settings store's hives.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/RegistryStore.h"

namespace platform {

// A registry path is at most 260 characters; the subkey buffer of a split holds 261.
constexpr std::size_t REGISTRY_PATH_CAPACITY = 261;

// Splits a path at its first backslash: the root key named before it (HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS or HKEY_CURRENT_CONFIG, compared exactly, case
// included) and the subkey after it. A path without a backslash is a root name alone with an empty
// subkey. None for any other root name, and for a path of REGISTRY_PATH_CAPACITY characters or more
// (it names nothing rather than a cut key).
std::optional<RegHive> SplitRegistryPath(const std::string& path, std::string& subkey);
// The same into a caller's buffer of REGISTRY_PATH_CAPACITY bytes (subkey may be null).
std::optional<RegHive> SplitRegistryPath(const char* path, char* subkey);

}  // namespace platform
