#pragma once
// The screen resource pack of the screen-size class and the console's list font: chosen, loaded
// and installed at start-up, released at exit.
#include <string>

struct StartupRecords;
struct DesktopValues;

namespace ui {
class ResourceModule;
}

// The automatic screen-size class of the primary screen (0..3), -1 when the display cannot be
// classified (see ChooseScreenSizeClassForHeight).
int ChooseScreenSizeClass();

// Reads the values' GlobalScreenSize, installs the list font from the install folder, chooses the
// class, loads the class's pack from the install folder, fills the records' class, three identifier
// tables, ScreenResources and ConsoleListFont: 1 on success, 0 on failure.
int LoadScreenResourcePack(StartupRecords& records, DesktopValues& desktop);
// The loaded pack (valid after LoadScreenResourcePack returned 1, until FreeScreenResourcePack).
ui::ResourceModule& ScreenPack();
// Removes the list font and unloads the pack.
void FreeScreenResourcePack(StartupRecords& records);

// The pack file of a class ("libFacepack120LO.so" ...); empty outside 0..3.
std::string ScreenPackFileName(int sizeClass);

// Adds a font file to this process's fonts under the family name given (whatever the file calls
// itself), and tells the toolkit's font map; false when fontconfig refuses the file.
bool AddProcessFont(const std::string& path, const std::string& family);
// Removes every font AddProcessFont added.
void RemoveProcessFonts();
