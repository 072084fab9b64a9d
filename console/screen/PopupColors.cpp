/*
 * Turns a control's kind into an entry of the colour table and copies that entry's two colours; a
 * negative entry leaves colors untouched.
 */
#include "console/screen/PopupColors.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "ui/TemplateContent.h"

namespace {

constexpr int kPopupScheme = 4;

}  // namespace

bool SetPopupCtlColor(ui::CtlColors& colors, int ctlColorKind)
{
    const int entry = SchemeEntryOfKind(ctlColorKind);
    if (entry < 0)
        return false;
    const ColorBrush& e = TheColorBrushTable().At(kPopupScheme, entry);
    colors.back = ui::FromColorRef(e.back);
    colors.text = ui::FromColorRef(e.text);
    return true;
}
