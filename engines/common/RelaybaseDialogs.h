#pragma once
// The engine dialogs on screen (wxWidgets), built and run modally on the library's toolkit thread
// (RelaybaseUi.h) while the calling thread waits for the answer. The toolkit starts with the first
// thing shown, so an engine that never shows one never touches the display.
//
// An engine shows its dialogs on screen only when the console that started it asked for it
// (ENGINE_DIALOGS_VARIABLE = ENGINE_DIALOGS_ON_SCREEN) and a display is there: a modal dialog
// stops the engine's command loop until someone answers it, which only a console's operator can. Nothing here when
// there is no display: the callers then log the dialog instead.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engines/common/EngineStatusBitmaps.h"

class wxBitmap;

inline constexpr const char* ENGINE_DIALOGS_VARIABLE = "BREVANTOR_ENGINE_DIALOGS";
inline constexpr const char* ENGINE_DIALOGS_ON_SCREEN = "screen";

bool EngineDialogsOnScreen();

// A drawn picture (side by side pixels, RGB rows) as a toolkit bitmap; on the toolkit thread only.
wxBitmap ToBitmap(int side, const std::vector<uint8_t>& rgb);

struct EngineInfoDialogContent {
    int screenSizeClass = 0;
    bool statusOk = false;
    std::string infoText;  // 8-bit Windows-1252, as the engine built it
    std::string driverText;
    const EngineStatusBitmap* statusBitmap = nullptr;
    uint64_t ownerWindow = 0;  // the console window the dialog stays above (X11 id; 0: none)
};

// The modal info dialog's end code, or nothing when no dialog can be shown here.
std::optional<int> ShowEngineInfoDialog(const EngineInfoDialogContent& content);
// RLYB_IDOK or RLYB_IDCANCEL, or nothing when no dialog can be shown here.
std::optional<int> ShowEngineWarnDialog(int screenSizeClass, const std::string& caption);
