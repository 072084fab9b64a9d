#pragma once
// What every screen pack carries: its id table (screenpack/Facepack.ids), from which the build makes
// the templates of the four classes, the bitmap and icon lists with their table entries, and the
// named ids of screenpack/FacepackIds.h. The larger packs scale their bitmaps from the sizes given.
#include "screenpack/FacepackIds.h"
#include "ui/DialogTemplate.h"
#include "ui/IdTable.h"

#include <cstddef>
#include <cstdint>

namespace facepack {

inline const ui::IdTable& Table()
{
    return GeneratedIdTable();
}

// Template of the pack of one class; null when the pack has no template of that id.
const ui::DialogTemplate* FindTemplate(int sizeClass, int id);
// Picture size in this class's pack (bitmaps grow with the screen; icons keep their size).
bool FindPicture(int sizeClass, bool icon, int id, ui::ImageInfo& info);
bool RenderPicture(int sizeClass, bool icon, int id, uint8_t* rgba, std::size_t bytes);

}  // namespace facepack
