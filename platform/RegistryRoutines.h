#pragma once
// Registry paths as the console names them, a root key name, a backslash and the subkey path
// ("HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion"), and the two value
// routines built on them, over the settings store. None of them shows a message: failure is
// only their result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

// The splitter is the platform's, one routine for the console and the tools.
using platform::REGISTRY_PATH_CAPACITY;
using platform::SplitRegistryPath;
// A text value is queried into a buffer of this many bytes, its terminator included.
constexpr std::size_t REGISTRY_TEXT_CAPACITY = 1024;
// The key of the console's per-user settings (StartOptions, GlobalScreenSize, MainIntrfPos...).
constexpr const char* BREVANTOR_USER_SETTINGS_KEY = "Software\\Kelmarin\\Brevantor\\CurrentVersion";

// The predefined key a path starts from; none when the root name is not one of the five, so that
// opening the key fails.
using RegistryRootKey = std::optional<platform::RegHive>;

// Copies the text value valueName of the key at path into out (outSize bytes, terminated) and
// returns 1. Returns 0 and leaves out untouched for a missing key or value, a value that is not
// a plain text (an expandable text or a number included), a text of REGISTRY_TEXT_CAPACITY bytes
// or more, or one that does not fit out.
int ReadRegistryString(const char* path, const char* valueName, char* out, std::size_t outSize);

// Sets valueName of the per-user settings key as a 4-byte number; 1 on success. The key is never
// created: without it the result is 0.
int WriteUserSettingDword(const char* valueName, uint32_t value);
