/*
 * Answers template lookups by searching the id table shared by the packs.
 */
#include "screenpack/FacepackCatalog.h"

namespace facepack {

const ui::DialogTemplate* FindTemplate(int sizeClass, int id)
{
    return ui::FindTableTemplate(Table(), sizeClass, id);
}

}  // namespace facepack
