/*
 * Turns the application's key flag off through the shared desktop globals.
 */
#include "console/keys/ConsoleKeys.h"

#include "console/desktop/DesktopGlobals.h"

void DisableConsoleKeys()
{
    SetConsoleKeysEnabled(false);
}
