#pragma once
// The engine's tray icon: where a system tray exists on the display the engine may show itself on,
// an icon with the engine's menu. A menu choice is posted to the engine's own message port as
// {WM_ENGINE_COMMAND, id, 0}, exactly what a posted menu command from outside is, so the engine
// serves both through one path. Where no tray exists nothing is shown and the posted messages
// remain the only road.
#include <string>

#include "engines/common/EngineStatusBitmaps.h"

inline constexpr const char* ENGINE_TRAY_TIP = "Brevantor DMX Engine";

// Shows the icon (once; a second call keeps the first icon). True when it is in a tray.
bool ShowEngineTrayIcon(const std::string& portName, const EngineStatusBitmap& picture);
// Takes the icon out of the tray; nothing when none is shown.
void RemoveEngineTrayIcon();
