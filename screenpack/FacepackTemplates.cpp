// The templates of one pack. Every template keeps its identifier, caption and controls in every
// class; the class only changes the font (8 to 11 points), and with it the size of a dialog unit.
#include "screenpack/FacepackCatalog.h"

#include "ui/WindowMessages.h"

#include <array>
#include <map>
#include <vector>

namespace facepack {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;

constexpr uint32_t kVisible = ui::STYLE_VISIBLE;

// Three placeholders whose sizes decide the 128-cell layouts of the channel, patch and output grids.
const ControlTemplate kCellRectControls[] = {
    {ControlKind::Placeholder, kChanTemplatePlaceholder, 7, 7, 366, 182, kVisible, nullptr, 0},
    {ControlKind::Placeholder, kPatchTemplatePlaceholder, 7, 195, 366, 122, kVisible, nullptr, 0},
    {ControlKind::Placeholder, kOutTemplatePlaceholder, 7, 323, 366, 242, kVisible, nullptr, 0},
};

// The go-to-cue popup: the cue-number field and the list of cues.
const ControlTemplate kGoToCueControls[] = {
    {ControlKind::Edit, 1209, 4, 4, 112, 12, kVisible | ui::STYLE_BORDER, nullptr, 0},
    {ControlKind::ListBox, 1701, 4, 20, 112, 116, kVisible | ui::STYLE_BORDER, nullptr, 0},
};

struct Layout {
    int16_t cx, cy;
    const ControlTemplate* controls = nullptr;
    uint16_t count = 0;
};

Layout LayoutOf(const DialogEntry& d)
{
    switch (d.id) {
    case kCellRectTemplateId: return {380, 572, kCellRectControls, uint16_t(std::size(kCellRectControls))};
    case 394: return {120, 140, kGoToCueControls, uint16_t(std::size(kGoToCueControls))};
    case 129: return {780, 470};  // the main console dialog
    case 244: return {320, 214};  // the splash, around its 480 x 320 picture
    default: break;
    }
    switch (d.shape) {
    case Shape::Captioned: return {260, 160};
    case Shape::ChildPage: return {300, 200};
    case Shape::Popup: return {160, 60};
    }
    return {260, 160};
}

uint32_t StyleOf(Shape shape)
{
    switch (shape) {
    case Shape::Captioned:
        return ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_MODALFRAME | ui::STYLE_CENTER;
    case Shape::ChildPage:
        return ui::STYLE_CHILD;
    case Shape::Popup:
        return ui::STYLE_POPUP | ui::STYLE_MODALFRAME;
    }
    return ui::STYLE_POPUP;
}

struct ClassTemplates {
    std::map<int32_t, ui::DialogTemplate> byId;
};

ClassTemplates MakeTemplates(int sizeClass)
{
    ClassTemplates t;
    for (const DialogEntry& d : DialogEntries()) {
        Layout layout = LayoutOf(d);
        // Entry 119 is the one template drawn in the shell dialog face.
        const char* face = d.entry == 119 ? "MS Shell Dlg" : "Microsoft Sans Serif";
        t.byId[d.id] = ui::DialogTemplate{d.id, d.caption, face, int16_t(8 + sizeClass), layout.cx, layout.cy,
                                          StyleOf(d.shape), nullptr, layout.controls, layout.count};
    }
    return t;
}

}  // namespace

const ui::DialogTemplate* FindTemplate(int sizeClass, int id)
{
    if (sizeClass < 0 || sizeClass > 3)
        return nullptr;
    static const std::array<ClassTemplates, 4> classes = {MakeTemplates(0), MakeTemplates(1), MakeTemplates(2),
                                                          MakeTemplates(3)};
    const auto& byId = classes[sizeClass].byId;
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
}

}  // namespace facepack
