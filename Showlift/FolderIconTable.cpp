/*
 * Holds the folder icons and tips for each show version as constant rows, picked by plain
 * indexing. Versions that look alike share a row, so editing one row changes every index that uses
 * it.
 */
#include "Showlift/ShowliftFrame.h"

namespace {

constexpr FolderIconRow EMPTY_ROW = {{0, 0, 0, 0, 0}, {"", "", "", "", ""}};
constexpr FolderIconRow FIRST_ROW = {{10, 9, 8, 13, 12},
                                     {"MAIN Brevantor", "SHOWS", "SYSTEM", "Brevantor Show", "System"}};
// Same tips as the row before, with other icon numbers; stands at indexes 3 to 10.
constexpr FolderIconRow SECOND_ROW = {{4, 2, 1, 7, 6},
                                      {"MAIN Brevantor", "SHOWS", "SYSTEM", "Brevantor Show", "System"}};
constexpr FolderIconRow THIRD_ROW = {{12, 10, 9, 15, 14},
                                     {"Brevantor Main Folder", "Brevantor Shows Folder", "Brevantor System Folder",
                                      "Brevantor Show", "Brevantor System"}};
// Icons and tips pair by position, so icon 7 belongs to "Old Stuff"; used from index 15 on.
constexpr FolderIconRow CURRENT_ROW = {
    {1, 2, 3, 4, 7}, {"Brevantor Main", "Brevantor Setup", "Brevantor Shows", "Brevantor System", "Old Stuff"}};

}  // namespace

// One row per ShowVersionTable index: the icons and tips each version gave its folders.
const std::array<FolderIconRow, SHOW_VERSION_COUNT> FolderIconTable = {
    EMPTY_ROW,   EMPTY_ROW,   FIRST_ROW,   SECOND_ROW,  SECOND_ROW,  SECOND_ROW,  SECOND_ROW,  SECOND_ROW,
    SECOND_ROW,  SECOND_ROW,  SECOND_ROW,  THIRD_ROW,   THIRD_ROW,   THIRD_ROW,   THIRD_ROW,   CURRENT_ROW,
    CURRENT_ROW, CURRENT_ROW, CURRENT_ROW, CURRENT_ROW, CURRENT_ROW, CURRENT_ROW, CURRENT_ROW, CURRENT_ROW,
};
