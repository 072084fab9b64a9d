#pragma once
// The choice dialog "DMX Interface Detection": when one USB device cannot be told apart, the
// operator picks what it is. Without a display the dialog cannot be shown and the choice counts as
// cancelled.
#include <cstdint>
#include <string>

#include "engines/detect/DetectProcess.h"

namespace detect {

// Runs the dialog modally over the console's window (ownerWindow, an X11 window id; 0 for none)
// in the dialog size of screenSizeClass. deviceText is the device's 8-bit description.
InterfaceChoice RunInterfaceChoiceDialog(uint64_t ownerWindow, int screenSizeClass, const std::string& deviceText);

}  // namespace detect
