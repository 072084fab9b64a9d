#pragma once
// What every screen pack carries, by table entry: the template, bitmap and icon identifiers with the
// captions and picture sizes of the low-resolution pack. The larger packs scale from these.
#include "ui/DialogTemplate.h"

#include <cstdint>
#include <span>

namespace facepack {

enum class Shape { Captioned, ChildPage, Popup };

struct DialogEntry {
    int entry;
    int32_t id;
    const char* caption;
    Shape shape;
};

struct PictureEntry {
    int entry;  // -1: carried by the pack but named by no table entry
    int32_t id;
    int width, height, bitsPerPixel;
};

std::span<const DialogEntry> DialogEntries();
std::span<const PictureEntry> BitmapEntries();  // the table entries, then the unnamed extras
std::span<const PictureEntry> IconEntries();

// Template of the pack of one class; null when the pack has no template of that id.
const ui::DialogTemplate* FindTemplate(int sizeClass, int id);
// Picture size in this class's pack (bitmaps grow with the screen; icons keep their size).
bool FindPicture(int sizeClass, bool icon, int id, ui::ImageInfo& info);
bool RenderPicture(int sizeClass, bool icon, int id, uint8_t* rgba, std::size_t bytes);

// Template identifiers of the cell-layout template dialog and its three placeholders.
constexpr int32_t kCellRectTemplateId = 109;
constexpr int kChanTemplatePlaceholder = 1016;
constexpr int kPatchTemplatePlaceholder = 1017;
constexpr int kOutTemplatePlaceholder = 1018;

}  // namespace facepack
