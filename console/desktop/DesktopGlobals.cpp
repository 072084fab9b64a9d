#include "console/desktop/DesktopGlobals.h"

#include "ui/UiApp.h"

void SetConsoleKeysEnabled(bool enabled)
{
    if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
        app->SetConsoleKeysEnabled(enabled);
}

bool ConsoleKeysEnabled()
{
    const auto* app = dynamic_cast<const ui::UiApp*>(wxApp::GetInstance());
    return app != nullptr && app->ConsoleKeysEnabled();
}
