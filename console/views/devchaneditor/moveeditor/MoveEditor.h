#pragma once
// The move editor's opener: the modal editor of the show's move tables for one moving-light
// device, with the pan/tilt pad and the preview that plays the working move on the device.
#include "console/devices/MovePadShapes.h"

class ConsoleContext;
class wxWindow;
namespace ui {
class ResourceSource;
}

// Runs the editor for the device block (from MakeMoveDeviceBlock) over parent, built from the
// screen pack's template 144; returns when it has closed. context: with its core set (store,
// transport, clock) and a show attached; the editor reads and writes the show's move tables under
// the transport's guard, and keeps ConsoleKeysEnabled off while it is open.
void RunMoveEditor(wxWindow* parent, ConsoleContext& context, const ui::ResourceSource& pack,
                   const MoveDeviceBlock& block);
