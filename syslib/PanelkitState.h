#pragma once
// The library's process-wide state: its colour theme, the stored caption and main window, the box
// resources of the current screen-size class, the open tip, warning window and mask layer. Touched
// only on the console's user-interface thread.
#include "syslib/Panelkit.h"
#include "ui/DrawingObjects.h"
#include "ui/WindowHandle.h"

#include <array>
#include <cstdint>
#include <string>

namespace panelkit {

// One control type's colours and the solid brush of its background.
struct ColorBrush {
    uint32_t back = 0;
    uint32_t text = 0;
    ui::OwnedBrush brush;
};

// Control-type order of the box backgrounds.
enum BoxBackground { BACK_GENERAL, BACK_DIALOG, BACK_EDIT, BACK_LISTBOX, BACK_MSGBOX, BACK_SCROLLBAR, BACK_STATIC };

struct BoxColorTheme {
    // Kind colours by colour slot: default, warning, error, question, silver; each with its frame brush.
    std::array<uint32_t, 5> kindColour{};
    std::array<ui::OwnedBrush, 5> frameBrush;
    std::array<uint32_t, 7> background{};
    std::array<ui::OwnedBrush, 7> backgroundBrush;
    ui::OwnedBrush tipBrush;
};

struct LibraryColorTheme {
    // dialog, edit, list box, message box, scroll bar, static (the adapter information dialog).
    std::array<ColorBrush, 6> adapterDialog;
    BoxColorTheme box;
};

constexpr uint32_t kTipBack = 0x00E0E0;
constexpr uint32_t kWarningText = 0x00C0D0;

struct PanelkitState {
    LibraryColorTheme theme;
    std::string caption;  // at most 127 characters (Windows-1252)
    ui::WindowHandle mainWindow = ui::kNoWindow;
    int sizeClass = 0;
    bool boxClassReady = false;
    ui::OwnedIcon classIcon;
    std::array<ui::OwnedBitmap, 8> boxBitmaps;
    ui::WindowHandle tipWindow = ui::kNoWindow;
    ui::WindowHandle tipReference = ui::kNoWindow;
    ui::WindowHandle warningWindow = ui::kNoWindow;
    ui::WindowHandle maskLayer = ui::kNoWindow;
    ui::WindowHandle maskOwner = ui::kNoWindow;
    int maskAlpha = 0;
    char formatBuffer[1024] = {};
};

PanelkitState& State();

bool BuildTheme();
void ReleaseTheme();
bool LoadBoxResources(int sizeClass);
void ReleaseBoxResources();

// Colour slot of a kind's low part: 2 and 6 warning, 3 and 7 error, 4 question, 8 silver, else default.
int ColourSlotOfKind(int kind);

// Boxes and windows of this library.
int RunBox(const char* text, int kind);
int StartWarningWindow(const char* text);
int StopWarningWindow();
int ShowTip(const char* text, ui::WindowHandle window);
void DestroyTip(bool fromItsOwnHandler = false);
const char* FormatToBoxWidth(const char* text, int flags);
ui::WindowHandle CreateMaskLayer(ui::WindowHandle owner, int alpha);
void MoveMaskLayer();
void DestroyMaskLayer();

// The owner of a box: the active window when the main window has been registered and still
// exists; otherwise none.
wxWindow* BoxOwner();

// Fits text into width pixels as the box text control would draw it, shortening per the flags.
std::string ShortenToWidth(const std::string& utf8, int widthPx, int flags, const class wxFont& font);

}  // namespace panelkit
