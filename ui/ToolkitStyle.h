#pragma once

// What wxWidgets does not tell or set of a control's native widget: the toolkit's own smallest
// size, and a style class with its style sheet. Both are GTK's; callers stay free of its headers.

#include <wx/window.h>

#include <string>

namespace ui {

// The toolkit's smallest width and height of the control as it lays it out (its label or content
// with the theme's padding and border); 0 while the control has no native widget.
int ToolkitSmallestWidth(wxWindow* control);
int ToolkitSmallestHeight(wxWindow* control);

// Adds a style class to the control's widget. The class's style sheet is given to the screen the
// first time the class is named, at the application's priority; later calls only add the class.
// False when there is no widget or no screen to style.
bool AddToolkitStyleClass(wxWindow* control, const std::string& className, const std::string& styleSheet);

}  // namespace ui
