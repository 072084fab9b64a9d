#pragma once
// The screen resource packs: one shared library per screen-size class (libFacepack120LO.so,
// ...ML, ...MH, ...HI) carrying the console's dialog templates, bitmaps and icons. The console loads
// the pack of its class, asks it for its three identifier tables and then creates every dialog,
// bitmap and icon from the pack by the identifier found at the table entry its code names.
#include <cstdint>

// Entries the pack writes; the console's arrays are longer (132, 56 and 64) and keep the rest.
constexpr int kFacepackDialogEntries = 129;
constexpr int kFacepackBitmapEntries = 56;
constexpr int kFacepackIconEntries = 61;

// Console array sizes.
constexpr int kDialogIdTableSize = 132;
constexpr int kBitmapIdTableSize = 56;
constexpr int kIconIdTableSize = 64;

extern "C" {
// Writes the 129 dialog, 56 bitmap and 61 icon identifiers and returns 1; reads and writes nothing else.
int FACEPACK_GetResourceIDs(int32_t* dialogTable, int32_t* bitmapTable, int32_t* iconTable);
// The pack's version block, by key ("CompanyName", "FileDescription", "FileVersion",
// "ProductVersion", "InternalName", "OriginalFilename", "ProductName"); null for another key.
const char* FACEPACK_GetVersionValue(const char* key);
}

// The window class every pack registers while it is loaded; a second pack in one process is refused.
constexpr const char* kPackViewWindowClass = "QZ_CLDXVIEWWNDCLASS";
