#include "console/desktop/DesktopGlobals.h"

std::atomic<bool> ConsoleKeysEnabled{true};
