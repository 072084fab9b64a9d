#pragma once
// Paths of a show and of its previous-session companions. Every path is formatted into a bounded
// field and refused when it does not fit: a cut path would name another file.
#include <cstddef>
#include <string>
#include <string_view>

#include "console/showfile/SetupFolders.h"

inline constexpr char SHOW_FILE_EXTENSION[] = ".bvw";
inline constexpr char LAST_BACKUP_INFO_FILE[] = "[LastBackup].bin";
inline constexpr char CHANNEL_SELECTION_FILE[] = "LSChanST.bin";

// folder + "/" + name + extension into out[outSize]; false (and out empty) when it does not fit
// or when the folder is empty.
bool FormatShowPath(char* out, std::size_t outSize, std::string_view folder, std::string_view name,
                    std::string_view extension = {});

// The text of a fixed field up to its terminator or its end.
std::string_view FieldView(const char* field, std::size_t fieldSize);

// Clears the name, the show file path and the show sub-folder path, then sets them for name
// (Windows-1252). Refuses (leaving the three cleared) a name that fails the show-name rules, since
// names reach here from files too, and a path that does not fit its field.
bool BuildShowPaths(std::string_view name, SetupFoldersNVX& folders);

// A show file named by its path (UTF-8, ending in .bvw): its folder stands as the shows folder of
// folders and its name without the extension as the show's name (Windows-1252, into name), with
// the three show paths built for it. The other folders of the set are kept. False (the set's shows
// folder and show paths then cleared) for another extension, an empty name, a name that fails the
// show-name rules or a path that does not fit.
bool SetShowFilePath(std::string_view path, SetupFoldersNVX& folders, std::string& name);
