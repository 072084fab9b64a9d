// The exports of one screen pack; built once per screen-size class (FACEPACK_SIZE_CLASS 0 to 3).
#include "screenpack/Facepack.h"
#include "screenpack/FacepackCatalog.h"

#include "ui/WindowClass.h"

#include <cstring>

#ifndef FACEPACK_SIZE_CLASS
#error "FACEPACK_SIZE_CLASS must name the screen-size class of this pack"
#endif

namespace {

constexpr int kSizeClass = FACEPACK_SIZE_CLASS;

struct VersionValue {
    const char* key;
    const char* value;
};

const char* OriginalFilename()
{
    static const char* names[4] = {"libFacepack120LO.so", "libFacepack120ML.so", "libFacepack120MH.so",
                                   "libFacepack120HI.so"};
    return names[kSizeClass];
}

const char* InternalName()
{
    static const char* names[4] = {"Facepack120LO", "Facepack120ML", "Facepack120MH", "Facepack120HI"};
    return names[kSizeClass];
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int FACEPACK_GetResourceIDs(int32_t* dialogTable, int32_t* bitmapTable,
                                                                   int32_t* iconTable)
{
    // A constant fill in entry order; entries past the pack's own are the console's and stay as they are.
    // A table the caller does not pass is skipped rather than written through a null pointer.
    const ui::IdTable& table = facepack::Table();
    if (dialogTable)
        for (const ui::IdTableDialog& d : table.dialogs)
            if (d.entry >= 0)
                dialogTable[d.entry] = d.byClass[kSizeClass].id;
    if (bitmapTable)
        for (const ui::IdTablePicture& b : table.bitmaps)
            if (b.entry >= 0)
                bitmapTable[b.entry] = b.byClass[kSizeClass];
    if (iconTable)
        for (const ui::IdTablePicture& i : table.icons)
            if (i.entry >= 0)
                iconTable[i.entry] = i.byClass[kSizeClass];
    return 1;
}

__attribute__((visibility("default"))) const char* FACEPACK_GetVersionValue(const char* key)
{
    if (!key)
        return nullptr;
    const VersionValue values[] = {
        {"CompanyName", "Kelmarin"},      {"FileDescription", "Brevantor Main Screen Resources Library"},
        {"FileVersion", "4.3.5.1"},       {"ProductVersion", "4.3.5.1"},
        {"InternalName", InternalName()}, {"OriginalFilename", OriginalFilename()},
        {"ProductName", "Brevantor"},
    };
    for (const VersionValue& v : values)
        if (std::strcmp(v.key, key) == 0)
            return v.value;
    return nullptr;
}

// Attach: the pack's window class; a process that already has it (another pack) refuses this one.
__attribute__((visibility("default"))) int RESMOD_Attach()
{
    ui::WindowClassInfo info{kPackViewWindowClass,
                             ui::CLASS_NOCLOSE | ui::CLASS_DBLCLKS | ui::CLASS_HREDRAW | ui::CLASS_VREDRAW,
                             ui::ClassCursor::Arrow, 0x000000, 30};
    return ui::RegisterWindowClass(info) ? 1 : 0;
}

__attribute__((visibility("default"))) void RESMOD_Detach()
{
    ui::UnregisterWindowClass(kPackViewWindowClass);
}

__attribute__((visibility("default"))) const ui::DialogTemplate* RESMOD_FindTemplate(int id)
{
    return facepack::FindTemplate(kSizeClass, id);
}

__attribute__((visibility("default"))) int RESMOD_GetImageInfo(int kind, int id, ui::ImageInfo* info)
{
    return info && facepack::FindPicture(kSizeClass, kind == 1, id, *info) ? 1 : 0;
}

__attribute__((visibility("default"))) int RESMOD_RenderImage(int kind, int id, uint8_t* rgba, std::size_t bytes)
{
    return facepack::RenderPicture(kSizeClass, kind == 1, id, rgba, bytes) ? 1 : 0;
}

}  // extern "C"

static_assert(kSizeClass >= 0 && kSizeClass <= 3);
