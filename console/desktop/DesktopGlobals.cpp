/*
 * Forwards the console key switch to the application object and reads it back there.
 */
#include "console/desktop/DesktopGlobals.h"

#include "ui/UiApp.h"

void SetConsoleKeysEnabled(bool enabled)
{
    ui::ExchangeConsoleKeysEnabled(enabled);
}

bool ConsoleKeysEnabled()
{
    const auto* app = dynamic_cast<const ui::UiApp*>(wxApp::GetInstance());
    return app != nullptr && app->ConsoleKeysEnabled();
}
