#pragma once
// The MH screen pack a window benchmark builds its dialogs from: found beside the benchmark's
// programs (build/lib) or in BREVANTOR_LIB, loaded, and its dialog table read.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/ResourceModule.h"

namespace benchpack {

inline std::string PackPath()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return std::string(dir) + "/libFacepack120MH.so";
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "lib" / "libFacepack120MH.so").string();
}

// False when the pack cannot be loaded or gives no dialog table; dialogs must hold the table.
inline bool LoadPack(ui::ResourceModule& pack, std::vector<int32_t>& dialogs)
{
    if (!pack.Load(PackPath()))
        return false;
    auto fill = reinterpret_cast<int (*)(int32_t*, int32_t*, int32_t*)>(pack.Symbol("FACEPACK_GetResourceIDs"));
    return fill && fill(dialogs.data(), nullptr, nullptr) == 1;
}

}  // namespace benchpack
