#pragma once
// The system archives of the install folder (ApplData.bin, Generic.bin, WebRed.bin) restored into
// the user's tree all or nothing: each archive is checked whole and unpacked into a staging folder
// beside its folder first, and only when every one of them unpacked are the folders' files
// replaced. A damaged or crafted archive changes nothing in the tree.
#include <string>
#include <vector>

struct SystemArchiveTarget {
    std::string archive;  // file-system paths
    std::string folder;
};

// The most a system archive may declare: entries, bytes unpacked in all, and the expansion of one
// entry past a megabyte (a real record or show packs far less tightly than this).
inline constexpr uint64_t SYSTEM_ARCHIVE_MAX_ENTRIES = 4096;
inline constexpr uint64_t SYSTEM_ARCHIVE_MAX_BYTES = uint64_t(512) << 20;
inline constexpr uint64_t SYSTEM_ARCHIVE_MAX_RATIO = 200;
inline constexpr uint64_t SYSTEM_ARCHIVE_RATIO_FLOOR = uint64_t(1) << 20;

// 1 when every archive was checked, unpacked and put in place of its folder's files (Desktop.ini
// and sub-folders the archive does not hold stay); 0 otherwise, with every folder as it was, and
// the reason on standard error.
int RestoreSystemArchives(const std::vector<SystemArchiveTarget>& targets);
