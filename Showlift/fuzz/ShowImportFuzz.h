#pragma once
// The input form of the import fuzz target: after its first byte (bit 0 set: an old show folder,
// else a show file), a folder is a list of files, each one byte naming it (modulo the list below),
// a little-endian uint32 length and its bytes; a length beyond the input takes the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace showlift_fuzz {

inline constexpr const char* FOLDER_FILES[] = {
    "SysIdent.bin",   "Setup.bin",     "Patch.bin",  "Cues.bin",    "Groups.bin", "Effects.bin", "Subs.bin",
    "Extensions.bin", "ChTGroups.bin", "Macros.bin", "NetCmds.bin", "VSeq.bin",   "RGBData.bin", "LayerChan.bin",
};
inline constexpr std::size_t FOLDER_FILE_COUNT = std::size(FOLDER_FILES);

struct FolderFile {
    std::size_t index;
    const uint8_t* data;
    std::size_t size;
};

inline std::vector<FolderFile> SplitFolder(const uint8_t* data, std::size_t size)
{
    std::vector<FolderFile> files;
    std::size_t at = 0;
    while (at + 5 <= size) {
        const std::size_t index = data[at] % FOLDER_FILE_COUNT;
        uint32_t length = 0;
        std::memcpy(&length, data + at + 1, 4);
        at += 5;
        const std::size_t take = std::min<std::size_t>(length, size - at);
        files.push_back({index, data + at, take});
        at += take;
    }
    return files;
}

inline void AppendFile(std::vector<uint8_t>& input, std::size_t index, const std::vector<uint8_t>& bytes)
{
    input.push_back(static_cast<uint8_t>(index));
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const auto* l = reinterpret_cast<const uint8_t*>(&length);
    input.insert(input.end(), l, l + 4);
    input.insert(input.end(), bytes.begin(), bytes.end());
}

}  // namespace showlift_fuzz
