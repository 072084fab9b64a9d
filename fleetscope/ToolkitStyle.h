#pragma once
// Style classes for controls the theme draws wider than the window's layout gives them (its
// padding and smallest widths are made for touch screens). The toolkit's calls are found at run
// time, so that no GTK headers are needed to build.
class wxWindow;

namespace fleetscope {

// Gives styleSheet to the screen (once per sheet, at the application's priority) and className to
// the control. Returns the toolkit's smallest width for the control afterwards; 0 when the
// toolkit does not tell (no screen, or not the GTK toolkit).
int StyleWithClass(wxWindow* control, const char* className, const char* styleSheet);

}  // namespace fleetscope
