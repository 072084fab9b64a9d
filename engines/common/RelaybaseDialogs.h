#pragma once
// The engine dialogs on screen (wxWidgets). The toolkit starts on the first dialog only, so an
// engine that never shows one never touches the display; once started it stays up until the
// process ends (GTK starts only once per process). Nothing here when there is no display:
// the callers then log the dialog instead.
#include <optional>
#include <string>

#include "engines/common/EngineStatusBitmaps.h"

struct EngineInfoDialogContent {
    int screenSizeClass = 0;
    bool statusOk = false;
    std::string infoText;    // 8-bit Windows-1252, as the engine built it
    std::string driverText;
    const EngineStatusBitmap* statusBitmap = nullptr;
};

// The modal info dialog's end code, or nothing when no dialog can be shown here.
std::optional<int> ShowEngineInfoDialog(const EngineInfoDialogContent& content);
// RLYB_IDOK or RLYB_IDCANCEL, or nothing when no dialog can be shown here.
std::optional<int> ShowEngineWarnDialog(int screenSizeClass, const std::string& caption);
