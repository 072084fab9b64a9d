#pragma once
// The engine common library (libRelaybase.so): the engines' info dialog and quit warning in the
// four screen sizes, their status bitmaps and colour theme. Engines load it at start and call
// these four entry points; no exception leaves them.
#include <cstdint>

#include "engines/common/contract/DmxRecords.h"

inline constexpr int RLYB_IDOK = 1;
inline constexpr int RLYB_IDCANCEL = 2;

extern "C" {
// 1 when the colour table and the eight status bitmaps exist, else 0.
int RLYB_Initialize();
// Frees the bitmaps and the colour table; 1.
int RLYB_Release();
// Modal engine info dialog; returns its end code. statusOk non-zero shows "Status  :  OK".
int RLYB_InfoDialogBox(uint64_t ownerWindow, int screenSizeClass, int statusOk, const char* infoText,
                       const char* driverText);
// Quit warning, normal or critical; RLYB_IDOK or RLYB_IDCANCEL.
int RLYB_WarnDialogBox(uint64_t ownerWindow, int screenSizeClass, int critical);
// The engine's tray icon, where the engine may show itself on screen and the display has a system
// tray: its menu posts {0x0111, id, 0} to the message port bound under portName. 1 when the icon
// is shown, 0 when there is no tray (the menu commands then only arrive as posted messages).
int RLYB_AddTrayIcon(const char* portName);
// Takes the tray icon away; 1. RLYB_Release does so too.
int RLYB_RemoveTrayIcon();
}

using RlybInitializeFn = int (*)();
using RlybReleaseFn = int (*)();
using RlybInfoDialogBoxFn = int (*)(uint64_t, int, int, const char*, const char*);
using RlybWarnDialogBoxFn = int (*)(uint64_t, int, int);
using RlybAddTrayIconFn = int (*)(const char*);
using RlybRemoveTrayIconFn = int (*)();

// Resource numbers of one screen-size class: the dialogs and their bitmaps.
struct EngineDialogSizes {
    int logoBitmap;
    int warningBitmap;
    int okStatusBitmap;
    int errorStatusBitmap;
    int infoDialog;
    int warningDialog;
    int logoSide;  // pixels
    int warningSide;
    int statusSide;
    int fontPoints;
};
inline constexpr EngineDialogSizes EngineDialogSizeTable[SCREEN_SIZE_CLASS_COUNT] = {
    {101, 102, 103, 104, 145, 144, 48, 64, 128, 8},
    {105, 106, 107, 108, 147, 146, 54, 72, 144, 9},
    {109, 110, 111, 112, 149, 148, 60, 80, 160, 10},
    {113, 114, 115, 116, 151, 150, 66, 88, 176, 11},
};

// Colours of the dark theme, 0x00BBGGRR as the dialogs' colour table holds them.
enum EngineCtlKind : int { CTL_MSGBOX, CTL_EDIT, CTL_LISTBOX, CTL_DIALOG, CTL_SCROLLBAR, CTL_STATIC, CTL_KIND_COUNT };
struct EngineCtlColors {
    uint32_t background;
    uint32_t text;
};
inline constexpr EngineCtlColors EngineInfoColors[CTL_KIND_COUNT] = {
    {0x000000, 0xA0A0A0}, {0x404040, 0xC0C0C0}, {0x404040, 0xC0C0C0},
    {0x000000, 0xA0A0A0}, {0x000000, 0xA0A0A0}, {0x000000, 0xA0A0A0},
};
inline constexpr EngineCtlColors EngineWarnColors[CTL_KIND_COUNT] = {
    {0x000000, 0x00C0D0}, {0x500000, 0x00C0D0}, {0x500000, 0x00C0D0},
    {0x000000, 0x00C0D0}, {0x000000, 0x00C0D0}, {0x000000, 0x00C0D0},
};

inline constexpr const char* ENGINE_INFO_CAPTION = "DMX Engine Info";
inline constexpr const char* ENGINE_WARN_CAPTION = "Brevantor DMX Engine    -    Quit";
inline constexpr const char* ENGINE_CRITICAL_WARN_CAPTION = "Brevantor DMX Engine    -    Critical Quit";
inline constexpr const char* ENGINE_WARN_TEXT = "Cette operation va arr\xEAter le signal DMX.\nContinuer ?";
inline constexpr const char* ENGINE_STATUS_OK_TEXT = "Status  :  OK";
inline constexpr const char* ENGINE_STATUS_ERROR_TEXT = "Status  :  ERROR";
