#pragma once
// The frame painter of the dialogs whose size can change (the direct mover panel, the device
// control window): the frame follows the window's current client area on every paint.
#include "console/screen/DialogLook.h"

class wxDC;

// Takes the frame's window's current client rectangle as the frame's first rectangle and the
// other three inset by 1, 2 and 3 pixels, then draws as many of them as the frame's thickness
// (1..4) in the frame's colour on dc. Nothing for a frame that is not set up.
void RepaintDialogFrame(DialogFrame* frame, wxDC& dc);
