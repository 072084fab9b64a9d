#pragma once
// Cursors, icons and bitmaps that many windows share, loaded once after the display check from the
// screen pack (by its bitmap and icon tables) and from the console program's own pictures.
#include "ui/DrawingObjects.h"
#include "ui/ResourceModule.h"

#include <wx/cursor.h>

#include <array>
#include <cstdint>
#include <vector>

struct UiImageTable {
    wxCursor arrowCursor;
    wxCursor layerStripCursor;                    // program cursor 596
    std::array<ui::OwnedIcon, 8> dialogIcons;     // pack icons 1 to 8
    std::array<ui::OwnedBitmap, 4> dmxStatus;     // pack bitmaps 16, 13, 17, 15
    std::array<ui::OwnedBitmap, 2> saveShow;      // pack bitmaps 43, 42
    std::array<ui::OwnedBitmap, 2> showLists;     // pack bitmaps 37, 38
    std::vector<uint8_t> asciiBuffer;             // 64,000 bytes for the ASCII import and export
    std::array<ui::OwnedBitmap, 4> setupPages;    // pack bitmaps 25, 26, 27, 28
    std::array<ui::OwnedBitmap, 3> quit;          // pack bitmaps 10, 11, 12
    std::array<ui::OwnedBitmap, 2> desktopFrame;  // program bitmaps 779, 777
    ui::OwnedBitmap menuMark;                     // program bitmap 771
    ui::OwnedBitmap setupPage44;                  // pack bitmap 44
    std::array<ui::OwnedBitmap, 5> setupPages5;   // pack bitmaps 0 to 4
    std::array<ui::OwnedBitmap, 4> setupPages32;  // pack bitmaps 32 to 35
    std::array<ui::OwnedBitmap, 4> tapTempo;      // pack bitmaps 48, 49, 51, 50
    std::array<ui::OwnedBitmap, 2> panelMenus;    // program bitmaps 778, 780
    std::array<ui::OwnedIcon, 59> viewIcons;      // pack icons 9 to 60 in view order
};

UiImageTable& TheUiImageTable();

// The pack icon indexes of the 59 view icons, in the order the views use them.
inline constexpr std::array<int, 59> ViewIconIndexes = {
    9,  10, 11, 12, 13, 14,                                      // channel, editor and cue grids
    15, 16, 17, 18, 19, 20,                                      // cue list header
    44, 21, 22, 44, 25, 24, 26, 23, 44, 30, 31, 28, 44, 32, 33,  // status line
    44, 35, 38, 36, 37, 44, 40, 43, 41, 42, 44, 49, 48, 47, 46, 45,
    44, 50, 51, 44, 52, 53, 44, 55, 56, 54, 44, 57, 44, 58, 60, 59};

// Loads the whole table; 1 only when every handle and the buffer exist.
int LoadUiImages(const ui::ResourceSource& pack, const int32_t* bitmapIdTable, const int32_t* iconIdTable);
// Destroys the view icons and zeroes their handles.
void FreeUiImages();
// Releases everything LoadUiImages made (the application's exit).
void ReleaseUiImages();

// The console program's own pictures (cursor 596, bitmaps 771, 777 to 780), drawn in code.
const ui::ResourceSource& ProgramPictures();
