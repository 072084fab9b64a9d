#pragma once
// Dialog templates: what a dialog holds, laid out in dialog units, so one template serves every
// screen-size class (the font of the class decides how large a dialog unit is). The screen packs and
// the system library carry them as constant data; this header includes no toolkit code.
#include <cstddef>
#include <cstdint>

namespace ui {

enum class ControlKind : uint16_t {
    PushButton,
    DefPushButton,  // the button Enter presses
    CheckBox,
    RadioButton,
    GroupBox,
    Text,     // static text
    Picture,  // static holding a bitmap (imageId)
    Edit,
    ListBox,
    ComboBox,
    Slider,
    Progress,
    Spin,
    ReportList,
    Placeholder,  // a hidden static that only marks where a custom view goes
};

// Style bits of a template or of a control; ours, shaped after what the dialogs need.
enum TemplateStyle : uint32_t {
    STYLE_VISIBLE = 0x0001,
    STYLE_CHILD = 0x0002,  // dialog: a page inside another window, no frame of its own
    STYLE_POPUP = 0x0004,
    STYLE_CAPTION = 0x0008,
    STYLE_SYSMENU = 0x0010,  // dialog: close box
    STYLE_CENTER = 0x0020,
    STYLE_MODALFRAME = 0x0040,
    STYLE_HIDDEN = 0x0080,  // control: created hidden
    STYLE_DISABLED = 0x0100,
    STYLE_ALIGN_LEFT = 0x0200,
    STYLE_ALIGN_CENTER = 0x0400,
    STYLE_ALIGN_RIGHT = 0x0800,
    STYLE_READONLY = 0x1000,
    STYLE_MULTILINE = 0x2000,
    STYLE_BORDER = 0x4000,
    STYLE_VERTICAL = 0x8000,       // slider, progress, spin
    STYLE_NOCLOSE = 0x10000,       // dialog: the close box does nothing (the window stays)
    STYLE_GROUP = 0x20000,         // radio button: starts a group (so does a radio after any other kind)
    STYLE_PUSHLIKE = 0x40000,      // check box, radio button: drawn as a button that stays pressed
    STYLE_UNCHECKABLE = 0x80000,   // radio button: a group of its own that can be left unchecked
    STYLE_OWNERDATA = 0x100000,    // report list: rows asked of the dialog as they are shown
    STYLE_OWNERDRAW = 0x200000,    // list box, combo box: items painted by the dialog
    STYLE_MINIMIZEBOX = 0x400000,  // dialog: the caption's minimise button
    STYLE_MAXIMIZEBOX = 0x800000,  // dialog: the caption's maximise button (the window may resize)
};

struct ControlTemplate {
    ControlKind kind;
    int32_t id;
    int16_t x, y, cx, cy;  // dialog units
    uint32_t style;
    const char* text;  // UTF-8; may be null
    int32_t imageId;   // Picture: bitmap resource id of the same module (0 none)
};

struct DialogTemplate {
    int32_t id;
    const char* caption;  // UTF-8; null for captionless pages and popups
    const char* fontFace;
    int16_t pointSize;
    int16_t cx, cy;  // client size in dialog units
    uint32_t style;
    const char* windowClass;  // null: the ordinary dialog class
    const ControlTemplate* controls;
    uint16_t controlCount;
};

// A bitmap or icon carried as code: the module renders it on request, so no picture file ships.
struct ImageInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;  // 1, 24 or 32 as designed; pixels are always handed out as 8-bit RGBA
};

}  // namespace ui
