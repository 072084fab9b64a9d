#pragma once
// The install folder's list of what scripts/install made there (InstallManifest.txt): one path a
// line, relative to the install folder. The uninstaller removes only what the list names, so a list
// that could name anything outside the folder is refused as a whole before anything goes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* INSTALL_MANIFEST_NAME = "InstallManifest.txt";
// A list larger than this is not one the installer wrote.
constexpr std::size_t INSTALL_MANIFEST_MAX_BYTES = 4 * 1024 * 1024;
// One entry longer than this cannot be opened below the folder anyway.
constexpr std::size_t INSTALL_MANIFEST_MAX_ENTRY = 4095;

struct InstallManifest {
    std::vector<std::string> entries;  // in the list's order, each checked
    bool ok = false;
    int badLine = 0;    // the first refused line (1-based), 0 when ok or the list as a whole failed
    std::string error;  // why, for the log
};

// True for a path that stays below the folder it is relative to: not empty, not absolute, no empty
// part (so no trailing slash), no "." or ".." part, no NUL byte, not too long.
bool IsManifestEntryBeneath(std::string_view entry);

// Reads the list's text. Lines end with LF (a CR before it is part of the line and refused with it);
// the last line may lack its LF. Any refused line refuses the whole list.
InstallManifest ParseInstallManifest(std::string_view text);

// Reads InstallManifest.txt of folder (never through a link) and parses it.
InstallManifest ReadInstallManifest(const std::string& folder);
