#pragma once
// What an id table (a pack's *.ids file) becomes at build time: the templates of the four screen-size
// classes, the bitmaps and the icons, each with the table entry that names it. The named constants
// (IDD_..., IDC_..., IDB_..., IDI_...) come in a header generated from the same file; see
// ui/idtable/README.md for the format.
#include "ui/DialogTemplate.h"

#include <cstdint>
#include <span>

namespace ui {

constexpr int kSizeClasses = 4;  // LO, ML, MH, HI

struct IdTableDialog {
    const char* name;                      // IDD_...
    int entry;                             // index in the pack's dialog table; -1 when named by none
    DialogTemplate byClass[kSizeClasses];  // the template of each size class
};

struct IdTablePicture {
    const char* name;                 // IDB_... or IDI_...
    int entry;                        // index in the pack's bitmap or icon table; -1 when named by none
    int32_t byClass[kSizeClasses];    // the id in each size class
    int width, height, bitsPerPixel;  // as designed for the smallest class; 0 when drawn to a computed size
};

struct IdTable {
    std::span<const IdTableDialog> dialogs;
    std::span<const IdTablePicture> bitmaps;
    std::span<const IdTablePicture> icons;
};

// The template of one class by id; null when the table has none (or the class is out of range).
inline const DialogTemplate* FindTableTemplate(const IdTable& table, int sizeClass, int id)
{
    if (sizeClass < 0 || sizeClass >= kSizeClasses)
        return nullptr;
    for (const IdTableDialog& d : table.dialogs)
        if (d.byClass[sizeClass].id == id)
            return &d.byClass[sizeClass];
    return nullptr;
}

}  // namespace ui
