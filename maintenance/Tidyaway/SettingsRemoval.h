#pragma once
// Step 2 of the uninstaller: the console's keys in the settings store, its file type and the user
// part of the store itself.
#include <string>

#include "maintenance/Tidyaway/FolderRemoval.h"

constexpr int UNINSTALL_KEY_COUNT = 10;
// In removal order; the last is normally gone with the third.
extern const char* const UNINSTALL_KEYS[UNINSTALL_KEY_COUNT];

// 1 when the key at path ("HKEY_...\\...") exists in the store, else 0. A hive without a file holds
// no key.
int RegistryKeyExists(const std::string& path);
// Deletes the key at path with all below it; 1 on success.
int DeleteRegistryTree(const std::string& path);

// The keys (a missing one is skipped, a failed deletion fails the step; the machine part is written
// for the deletions only), then dataHome/mime/packages/Kelmarin-Brevantor.xml with mimeUpdater
// (update-mime-database's path; empty: not run) on dataHome/mime, then the user part's file, its
// lock and its folder when empty.
RemovalResult RemoveSettingsStep(const std::string& dataHome, const std::string& mimeUpdater);
