#pragma once
// What the device palette pages need of the sheet that hosts them. The sheet owns the preview pair
// and the preview block; a page fills one of them, then hands the sheet the matching command. The
// pages never touch the device frame: every level they show on stage goes through the sheet.
#include "console/records/DeviceRecords.h"

#include <cstdint>

inline constexpr int PALETTE_MAX_ENTRIES = 64;

// The commands a page gives its sheet (WM_CONSOLE_COMMAND sub-codes of the sheet's window).
enum PaletteSheetCommand : int {
    CONSOLE_CMD_PAL_COLOR_LIST = 8721,   // posted: back from the RGB picker to the Color list page
    CONSOLE_CMD_PAL_COLOR_RGB = 8722,    // posted: from the Color list page to the RGB picker
    CONSOLE_CMD_PAL_PREVIEW_ONE = 8731,  // sent: apply the preview pair before the page goes on
    CONSOLE_CMD_PAL_PREVIEW_SET = 8732,  // posted: apply the preview block when handled
};

// lParam of the two preview commands: 1 makes the sheet light the device's intensity kinds
// (1 to 3) at 255 first; the Intensity page sends 0.
inline constexpr int PALETTE_PREVIEW_PLAIN = 0;
inline constexpr int PALETTE_PREVIEW_OPEN_INTENSITY = 1;

struct PalettePreviewPair {
    uint8_t kind;
    uint8_t value;
};
static_assert(sizeof(PalettePreviewPair) == 2);

// 64 kinds, then 64 values; pairs of kind 0 are skipped.
struct PalettePreviewBlock {
    uint8_t kind[PALETTE_MAX_ENTRIES];
    uint8_t value[PALETTE_MAX_ENTRIES];
};
static_assert(sizeof(PalettePreviewBlock) == 128 && offsetof(PalettePreviewBlock, value) == 64);

class DevicePalettePageHost {
public:
    virtual PalettePreviewPair& PalettePreviewEntry() = 0;
    virtual PalettePreviewBlock& PalettePreviewBuffer() = 0;

    // CONSOLE_CMD_PAL_PREVIEW_ONE: handled before the call returns, with the pair as it is now.
    virtual void SendPaletteCommand(int code, int lParam) = 0;
    // CONSOLE_CMD_PAL_COLOR_LIST, CONSOLE_CMD_PAL_COLOR_RGB, CONSOLE_CMD_PAL_PREVIEW_SET: queued to the
    // sheet's window and handled in posting order (a set reads the block when it is handled).
    virtual void PostPaletteCommand(int code, int lParam) = 0;

    // The dialog scale factor of the current screen-size class (1.0, 1.125, 1.25, 1.375): the list
    // pages size their columns by it.
    virtual double DialogScale() const = 0;

    // The console's warning box owned by the sheet (the 16-bit refusal: "\nPalettes 16 bits non
    // supportées.", text in UTF-8); modal, returns when closed.
    virtual void ShowWarningBox(const char* text) = 0;

protected:
    ~DevicePalettePageHost() = default;
};
