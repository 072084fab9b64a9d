// The four screen packs as test cases, and the loading of one, for the tests of the packs and of the
// windows built from them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"

struct PackCase {
    const char* suffix;
    int sizeClass;
};

inline void PrintTo(const PackCase& c, std::ostream* os)
{
    *os << c.suffix << " (size class " << c.sizeClass << ")";
}

inline constexpr PackCase kPackCases[] = {{"LO", 0}, {"ML", 1}, {"MH", 2}, {"HI", 3}};

// Names a parameterised case by its pack.
inline std::string PackCaseName(const PackCase& c)
{
    return c.suffix;
}

inline std::string PackPath(const char* suffix)
{
    return ui::testing::LibraryDir() + "/libFacepack120" + suffix + ".so";
}

// Loads the pack of one class and has it fill its identifier tables (a null table is left out).
// Returns what failed, or an empty text.
inline std::string LoadPackWithIds(ui::ResourceModule& pack, const char* suffix, int32_t* dialogs, int32_t* bitmaps,
                                   int32_t* icons)
{
    if (!pack.Load(PackPath(suffix)))
        return pack.Error();
    auto fill = reinterpret_cast<int (*)(int32_t*, int32_t*, int32_t*)>(pack.Symbol("FACEPACK_GetResourceIDs"));
    if (!fill)
        return "the pack has no FACEPACK_GetResourceIDs";
    if (fill(dialogs, bitmaps, icons) != 1)
        return "FACEPACK_GetResourceIDs failed";
    return {};
}
