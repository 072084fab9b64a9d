#include "console/keys/ConsoleKeys.h"

#include "console/desktop/DesktopGlobals.h"
#include "ui/UiApp.h"

void DisableConsoleKeys()
{
    ConsoleKeysEnabled.store(false);
    if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
        app->SetConsoleKeysEnabled(false);
}
