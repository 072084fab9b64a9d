#pragma once
// The colours of the console's small popups (a submaster strip's settings, the cue editor's panes):
// the popup scheme of the ColorBrushTable, one entry per control type.
#include "ui/WindowMessages.h"

namespace ui {
struct CtlColors;
}

// The popup's colour answer for a control of kind (ui::CtlColorKind): button, dialog, edit, list
// box, message box, scroll bar and static take the popup scheme's entries in that order. False for
// any other kind, whose colours stay the toolkit's.
bool SetPopupCtlColor(ui::CtlColors& colors, int ctlColorKind);
