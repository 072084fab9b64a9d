#pragma once
// The way a console window below the desktop frame reaches the quick help: the frame installs its
// ShowQuickHelp as the route once it exists, and the windows ask through it, so that they need not
// link the frame (which sits above them). Without a route, a request does nothing.
class wxWindow;

using QuickHelpRoute = void (*)(wxWindow* window, int page);
// UI thread; null removes the route.
void SetQuickHelpRoute(QuickHelpRoute route);
QuickHelpRoute GetQuickHelpRoute();
// The quick-help popup of page (0..27) for window, through the route.
void RequestQuickHelp(wxWindow* window, int page);
// F1 in window (the caption's help button of the console's dialogs) asks for page.
void BindQuickHelpKey(wxWindow* window, int page);
