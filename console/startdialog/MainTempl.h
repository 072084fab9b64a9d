#pragma once
// The main layout template: a window of the main console dialog's size, made hidden only to measure
// the rectangle the main dialog will have (MainTemplateRect), then destroyed.
#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"
#include "ui/TemplateDialog.h"

class CMainTempl : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry
};

// Makes the template hidden as a child of parent from the screen's pack, stores its window rectangle
// in mainTemplateRect and destroys it; false (mainTemplateRect untouched) when it cannot be made.
bool MeasureMainTemplate(wxWindow* parent, const StartupScreen& screen, TemplateRect& mainTemplateRect);
// The same from the desktop frame's pack (SetDesktopPack), without a parent.
bool CreateMainTemplate(TemplateRect& mainTemplateRect);
