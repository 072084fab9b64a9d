// The templates of one pack. Every template keeps its identifier, caption and controls in every
// class; the class only changes the font (8 to 11 points), and with it the size of a dialog unit.
#include "screenpack/FacepackCatalog.h"

#include "ui/WindowMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace facepack {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;

// Table rows below read kind, identifier, x, y, width, height, style, text and, last, the bitmap
// of a picture (607 on the setup pages) or 0. Positions and sizes are dialog units, so one table
// serves the four classes.
constexpr uint32_t kVisible = ui::STYLE_VISIBLE;

// Three placeholders whose sizes decide the 128-cell layouts of the channel, patch and output grids.
const ControlTemplate kCellRectControls[] = {
    {ControlKind::Placeholder, kChanTemplatePlaceholder, 7, 7, 366, 182, kVisible, nullptr, 0},
    {ControlKind::Placeholder, kPatchTemplatePlaceholder, 7, 195, 366, 122, kVisible, nullptr, 0},
    {ControlKind::Placeholder, kOutTemplatePlaceholder, 7, 323, 366, 242, kVisible, nullptr, 0},
};

// The go-to-cue popup: the cue-number field and the list of cues.
const ControlTemplate kGoToCueControls[] = {
    {ControlKind::Edit, 1209, 4, 4, 112, 12, kVisible | ui::STYLE_BORDER, nullptr, 0},
    {ControlKind::ListBox, 1701, 4, 20, 112, 116, kVisible | ui::STYLE_BORDER, nullptr, 0},
};

// Added to kVisible with a bitwise or, never used alone: a row styled just kCentre would lack the
// visible flag.
constexpr uint32_t kCentre = ui::STYLE_ALIGN_CENTER;
constexpr uint32_t kBorder = ui::STYLE_BORDER;
// Stands in place of kVisible, not beside it. Rows with it are placeholders that only mark a
// rectangle, or controls that start unseen, such as the splash's lamp and Quit key.
constexpr uint32_t kHidden = ui::STYLE_HIDDEN;

// The in-place edit popups (child 132, modal 17001) and the one-field popups over list cells.
const ControlTemplate kEditPopupControls[] = {
    {ControlKind::Edit, 1003, 0, 0, 40, 14, kVisible | kBorder, nullptr, 0},
};
// The field starts at 0,0 and is 40 x 14, exactly the size LayoutOf gives template 17015, so it
// fills the popup. Change the two sizes together, or the field leaves its window or stops short of
// the edge.
const ControlTemplate kDmxValuePopupControls[] = {
    {ControlKind::Edit, 1121, 0, 0, 40, 14, kVisible | kBorder | kCentre, nullptr, 0},
};
// Drawn like the table above, but kept apart because its field has its own identifier, 1122
// instead of 1121; code that looks the control up by number depends on that.
const ControlTemplate kDmxAddressPopupControls[] = {
    {ControlKind::Edit, 1122, 0, 0, 40, 14, kVisible | kBorder | kCentre, nullptr, 0},
};
// Three times as wide as the two popups above and without kCentre; LayoutOf repeats the 120 x 14
// for template 17018.
const ControlTemplate kDmxTextPopupControls[] = {
    {ControlKind::Edit, 1128, 0, 0, 120, 14, kVisible | kBorder, nullptr, 0},
};
// The 100 is the height of the opened list. Closed, a combo box stands 14 units high like an edit
// field, so it ends at 2 + 14 = 16 and fits the 18-unit window LayoutOf gives it.
const ControlTemplate kPaletteSelectControls[] = {
    {ControlKind::ComboBox, 1276, 2, 2, 116, 100, kVisible, nullptr, 0},
};

// Identifier -1 marks a control that no code can pick out by number, here the fixed label. Text
// 1146 has an identifier and no text, so it starts empty. The top text, the field and Cancel share
// the right edge 212 (8 + 204, 60 + 152, 162 + 50), which leaves a margin of 8 in the 220-unit
// window.
const ControlTemplate kRenameControls[] = {
    {ControlKind::Text, 1146, 8, 8, 204, 20, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 8, 36, 50, 10, kVisible, "New Name :", 0},
    {ControlKind::Edit, 1145, 60, 34, 152, 14, kVisible | kBorder, nullptr, 0},
    {ControlKind::DefPushButton, ui::IDOK, 108, 58, 50, 14, kVisible, "OK", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 162, 58, 50, 14, kVisible, "Cancel", 0},
};

// The system-initialisation window: its progress, its list of steps and its picture.
const ControlTemplate kSysInitControls[] = {
    {ControlKind::Picture, 1751, 8, 8, 48, 48, kVisible, nullptr, 0},
    {ControlKind::Progress, 1264, 64, 8, 220, 10, kVisible, nullptr, 0},
    {ControlKind::ListBox, 1266, 64, 24, 220, 96, kVisible | kBorder, nullptr, 0},
};

// A device master panel: the device submaster above, the mover panel below.
const ControlTemplate kDeviceMasterFrameControls[] = {
    {ControlKind::Placeholder, 1253, 2, 2, 56, 150, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 1254, 2, 154, 56, 60, kHidden, nullptr, 0},
};

// Placeholder 1910 has the 366 x 182 of the channel row in kCellRectControls, so keep the two
// equal. The right column is 80 wide, and Insert and Delete split it as 38 + 4 + 38. The unnamed
// group box (376 to 456, 6 to 30) holds text 1912 whole, which the layout test requires before it
// accepts the two as overlapping.
const ControlTemplate kLayerEditorControls[] = {
    {ControlKind::Placeholder, 1910, 4, 6, 366, 182, kVisible, nullptr, 0},
    {ControlKind::GroupBox, -1, 376, 6, 80, 24, kVisible, nullptr, 0},
    {ControlKind::Text, 1912, 380, 14, 72, 10, kVisible | kCentre, "0", 0},
    {ControlKind::PushButton, 1923, 376, 36, 80, 14, kVisible, "Clear Channels Layer", 0},
    {ControlKind::PushButton, 1911, 376, 54, 80, 14, kVisible, "Get Channels from Show", 0},
    {ControlKind::Edit, 1918, 376, 80, 80, 14, kVisible | kBorder, nullptr, 0},
    {ControlKind::DefPushButton, 1913, 376, 98, 38, 14, kVisible, "Insert", 0},
    {ControlKind::PushButton, 1914, 418, 98, 38, 14, kVisible, "Delete", 0},
    {ControlKind::PushButton, ui::IDOK, 376, 172, 80, 16, kVisible, "OK / Apply", 0},
};

// The list box may start at 26 although the combo box above it is given 80 units from 8: closed,
// the combo ends at 8 + 14 = 22. The rest of its height is used only by the opened list.
const ControlTemplate kMidiNotesControls[] = {
    {ControlKind::ComboBox, 2089, 8, 8, 120, 80, kVisible, nullptr, 0},
    {ControlKind::ListBox, 1697, 8, 26, 244, 126, kVisible | kBorder, nullptr, 0},
};

// DMX device setup: one row per setting (frame rate, break, mark after break).
const ControlTemplate kDmxSetupControls[] = {
    {ControlKind::Text, 1638, 8, 8, 200, 10, kVisible, nullptr, 0},
    {ControlKind::Text, 1639, 8, 20, 200, 10, kVisible, nullptr, 0},
    {ControlKind::Text, 1643, 8, 32, 200, 10, kVisible, nullptr, 0},
    {ControlKind::Text, 1636, 8, 44, 200, 10, kVisible, nullptr, 0},
    {ControlKind::Picture, 1637, 220, 8, 32, 32, kVisible, nullptr, 0},
    {ControlKind::GroupBox, 1772, 8, 60, 292, 36, kVisible, " Frame Rate ", 0},
    {ControlKind::Slider, 17000, 14, 72, 150, 16, kVisible, nullptr, 0},
    {ControlKind::Text, 17009, 14, 86, 30, 8, kVisible, nullptr, 0},
    {ControlKind::Text, 17010, 134, 86, 30, 8, kVisible | ui::STYLE_ALIGN_RIGHT, nullptr, 0},
    {ControlKind::GroupBox, 1999, 168, 68, 50, 18, kVisible, nullptr, 0},
    {ControlKind::Text, 17006, 172, 74, 42, 10, kVisible | kCentre, nullptr, 0},
    {ControlKind::Text, 1769, 222, 74, 30, 10, kVisible, "f / Sec", 0},
    {ControlKind::PushButton, 17003, 256, 72, 40, 14, kVisible, "Default", 0},
    {ControlKind::GroupBox, 1773, 8, 100, 292, 36, kVisible, " Break ", 0},
    {ControlKind::Slider, 17001, 14, 112, 150, 16, kVisible, nullptr, 0},
    {ControlKind::Text, 17011, 14, 126, 30, 8, kVisible, nullptr, 0},
    {ControlKind::Text, 17012, 134, 126, 30, 8, kVisible | ui::STYLE_ALIGN_RIGHT, nullptr, 0},
    {ControlKind::GroupBox, 2000, 168, 108, 50, 18, kVisible, nullptr, 0},
    {ControlKind::Text, 17007, 172, 114, 42, 10, kVisible | kCentre, nullptr, 0},
    {ControlKind::Text, 1770, 222, 114, 30, 10, kVisible, "uSec", 0},
    {ControlKind::PushButton, 17004, 256, 112, 40, 14, kVisible, "Default", 0},
    {ControlKind::GroupBox, 1774, 8, 140, 292, 36, kVisible, " MAB ", 0},
    {ControlKind::Slider, 17002, 14, 152, 150, 16, kVisible, nullptr, 0},
    {ControlKind::Text, 17013, 14, 166, 30, 8, kVisible, nullptr, 0},
    {ControlKind::Text, 17014, 134, 166, 30, 8, kVisible | ui::STYLE_ALIGN_RIGHT, nullptr, 0},
    {ControlKind::GroupBox, 2001, 168, 148, 50, 18, kVisible, nullptr, 0},
    {ControlKind::Text, 17008, 172, 154, 42, 10, kVisible | kCentre, nullptr, 0},
    {ControlKind::Text, 1771, 222, 154, 30, 10, kVisible, "uSec", 0},
    {ControlKind::PushButton, 17005, 256, 152, 40, 14, kVisible, "Default", 0},
    {ControlKind::PushButton, 1644, 8, 184, 70, 14, kVisible, "Driver Info ...", 0},
    {ControlKind::DefPushButton, ui::IDOK, 176, 184, 60, 14, kVisible, "Set values ...", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 240, 184, 60, 14, kVisible, "Close", 0},
};

// The key captioned "Rescan DMX" carries IDOK, so code for this dialog meets the rescan under the
// OK identifier. Both texts have no caption here and start empty.
const ControlTemplate kDmxScanControls[] = {
    {ControlKind::Text, 1004, 8, 8, 204, 10, kVisible, nullptr, 0},
    {ControlKind::Text, 1006, 8, 22, 204, 10, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, ui::IDOK, 96, 40, 56, 14, kVisible, "Rescan DMX", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 156, 40, 56, 14, kVisible, "Cancel", 0},
};

// The message text runs from 8 to 32, taller than the one-line texts of the neighbouring dialogs,
// and the keys start at 40; a longer message needs both the keys and the height in LayoutOf moved
// down.
const ControlTemplate kDmxPromptControls[] = {
    {ControlKind::Text, 1645, 8, 8, 204, 24, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, ui::IDOK, 108, 40, 50, 14, kVisible, "OK", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 162, 40, 50, 14, kVisible, "Cancel", 0},
};

// There is no button here, so the template itself offers neither OK nor Cancel while the restart
// is announced. Text 2055 starts empty above the fixed line.
const ControlTemplate kDmxRestartControls[] = {
    {ControlKind::Text, 2055, 8, 8, 204, 10, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 8, 24, 204, 10, kVisible, "Restarting DMX Device ...        Please Wait ...", 0},
};

// The main console dialog: the views lie over placeholders (channel header and grid, cue list header
// and list, status line, submaster page header and strips, level editor), the desk's keys below.
const ControlTemplate kMainDialogControls[] = {
    {ControlKind::Placeholder, 1028, 3, 4, 384, 14, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1010, 3, 20, 384, 225, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1029, 3, 249, 384, 14, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1012, 3, 264, 384, 96, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1524, 391, 4, 186, 118, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1046, 391, 126, 186, 12, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 2113, 391, 140, 186, 220, kVisible, nullptr, 0},
    {ControlKind::Placeholder, 1241, 3, 404, 574, 12, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1212, 3, 364, 55, 36, kVisible, "GO", 0},
    {ControlKind::PushButton, 1008, 61, 364, 38, 17, kVisible, "Hold", 0},
    {ControlKind::PushButton, 1009, 61, 383, 38, 17, kVisible, "Back", 0},
    {ControlKind::PushButton, 1038, 102, 364, 38, 17, kVisible, "Seq+", 0},
    {ControlKind::PushButton, 1007, 102, 383, 38, 17, kVisible, "Seq-", 0},
    {ControlKind::PushButton, 1052, 143, 364, 38, 17, kVisible, "Seq Restart", 0},
    {ControlKind::PushButton, 1039, 143, 383, 38, 17, kVisible, "Goto", 0},
    {ControlKind::PushButton, 1047, 184, 364, 38, 17, kVisible, "Next", 0},
    {ControlKind::PushButton, 1245, 184, 383, 38, 17, kVisible, "Record ...", 0},
    {ControlKind::PushButton, 1248, 225, 364, 38, 17, kVisible, "Load ...", 0},
    {ControlKind::PushButton, 1291, 225, 383, 38, 17, kVisible, "Clear", 0},
    {ControlKind::PushButton, 1292, 266, 364, 38, 17, kVisible, "Park", 0},
    {ControlKind::PushButton, 1521, 266, 383, 38, 17, kVisible, "Groups", 0},
    {ControlKind::PushButton, 1522, 307, 364, 38, 17, kVisible, "Outputs", 0},
    {ControlKind::PushButton, 1044, 307, 383, 38, 17, kVisible, "New ...", 0},
    {ControlKind::PushButton, 1050, 348, 364, 38, 17, kVisible, "List ...", 0},
    {ControlKind::PushButton, 1249, 348, 383, 38, 17, kVisible, "Devices", 0},
    {ControlKind::PushButton, 1033, 391, 364, 44, 17, kVisible, "Palettes ...", 0},
    {ControlKind::PushButton, 1925, 391, 383, 20, 17, kVisible, ">>", 0},
    {ControlKind::Slider, 1369, 438, 366, 139, 16, kVisible, nullptr, 0},
};

// The start dialog: a picture at the top, five coloured frames behind the hover buttons, the status.
const ControlTemplate kStartControls[] = {
    {ControlKind::Picture, -1, 4, 4, 232, 60, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 8, 68, 100, 10, kVisible, "Select Option", 0},
    {ControlKind::Text, 1763, 6, 80, 228, 20, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1714, 8, 82, 180, 16, kVisible, "Run  Brevantor", 0},
    {ControlKind::PushButton, 2197, 192, 82, 40, 16, kVisible, nullptr, 0},
    {ControlKind::Text, 1764, 6, 102, 228, 20, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1716, 8, 104, 224, 16, kVisible, "User Manual  (pdf)", 0},
    {ControlKind::Text, 1765, 6, 124, 228, 38, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1719, 8, 126, 224, 16, kVisible, "ArtNet - DMX Device  Setup", 0},
    {ControlKind::PushButton, 1720, 8, 144, 224, 16, kVisible, "sACN  Setup", 0},
    {ControlKind::Text, 1662, 6, 164, 228, 20, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1717, 8, 166, 224, 16, kVisible, "Tools", 0},
    {ControlKind::Text, 1766, 6, 186, 228, 20, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1718, 8, 188, 224, 16, kVisible, "Quit", 0},
    {ControlKind::Text, 1715, 4, 210, 232, 20, kVisible, nullptr, 0},
};

// The closed combo box ends at 44 + 14 = 58, clear of the keys at 70; its 80 units count only for
// the opened list. It shares the right edge 224 with Cancel (104 + 120 and 168 + 56).
const ControlTemplate kStartOptionsControls[] = {
    {ControlKind::CheckBox, 1626, 10, 10, 200, 12, kVisible, "Topmost Window", 0},
    {ControlKind::CheckBox, 1294, 10, 26, 200, 12, kVisible, "Use Windows FilePaths (Open/Save)", 0},
    {ControlKind::Text, -1, 10, 46, 90, 10, kVisible, "Adjust to Screen Size :", 0},
    {ControlKind::ComboBox, 2241, 104, 44, 120, 80, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, ui::IDOK, 104, 70, 60, 14, kVisible, "OK / Apply", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 168, 70, 56, 14, kVisible, "Cancel", 0},
};

// The default key has its own identifier, 1866, and no control carries IDOK or IDCANCEL, so a
// handler for those two finds no button behind it here. List and key share the bottom edge 128 (8
// + 120 and 114 + 14).
const ControlTemplate kToolsControls[] = {
    {ControlKind::ListBox, 2075, 8, 8, 120, 120, kVisible | kBorder, nullptr, 0},
    {ControlKind::Text, 1865, 134, 8, 118, 100, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, 1866, 192, 114, 60, 14, kVisible, "Execute", 0},
};

// The layout test measures this dialog: combo 1674 must be 180 x 14 units when closed and must end
// above the OK key. It ends at 38 + 14 = 52 and the keys start at 62, so there are 10 units to
// spare. Moving either control, or narrowing the combo, has to keep to that test.
const ControlTemplate kQuitControls[] = {
    {ControlKind::Picture, 1675, 8, 8, 48, 48, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 64, 8, 180, 24, kVisible,
     "Quitter Brevantor va interrompre la sortie DMX et provoquer un blackout sur les sorties.", 0},
    {ControlKind::ComboBox, 1674, 64, 38, 180, 80, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, ui::IDOK, 130, 62, 56, 14, kVisible, "Quit", 0},
    {ControlKind::PushButton, ui::IDCANCEL, 190, 62, 56, 14, kVisible, "Cancel", 0},
};

// The splash: the 480 x 320 picture, the messages, the DMX status lamp and a Quit shown on errors.
const ControlTemplate kSplashControls[] = {
    {ControlKind::Picture, -1, 0, 0, 320, 150, kVisible, nullptr, 242},
    {ControlKind::Text, 1470, 8, 154, 260, 52, kVisible, nullptr, 0},
    {ControlKind::Picture, 1474, 272, 158, 24, 24, kHidden, nullptr, 0},
    {ControlKind::PushButton, ui::IDCANCEL, 270, 194, 46, 14, kHidden, "Quit", 0},
};

// The grand master panel: its fader, the percent above it, and the XoutBO, BlackOut and Freeze keys.
const ControlTemplate kGrandMasterControls[] = {
    {ControlKind::Text, 1498, 4, 4, 47, 8, kVisible | kCentre, "100%", 0},
    {ControlKind::Slider, 1497, 13, 14, 28, 112, kVisible | ui::STYLE_VERTICAL, nullptr, 0},
    {ControlKind::PushButton, 1501, 4, 130, 12, 10, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 18, 131, 34, 8, kVisible, "XoutBO", 0},
    {ControlKind::PushButton, 1499, 4, 144, 12, 10, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 18, 145, 34, 8, kVisible, "BlackOut", 0},
    {ControlKind::PushButton, 1500, 4, 158, 12, 10, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 18, 159, 34, 8, kVisible, "Freeze", 0},
};

// The independents window: eight placeholders for the eight panels.
const ControlTemplate kIndependentsControls[] = {
    {ControlKind::Placeholder, 2042, 4, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2043, 30, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2044, 56, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2045, 82, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2046, 108, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2047, 134, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2048, 160, 4, 24, 96, kHidden, nullptr, 0},
    {ControlKind::Placeholder, 2049, 186, 4, 24, 96, kHidden, nullptr, 0},
};

// One independent: label, level cell, fader and its key, in a grey frame.
const ControlTemplate kIndependentPanelControls[] = {
    {ControlKind::GroupBox, -1, 0, 0, 24, 96, kVisible, nullptr, 0},
    {ControlKind::Text, 2035, 2, 2, 20, 8, kVisible | kCentre, nullptr, 0},
    {ControlKind::Placeholder, 2034, 2, 11, 20, 12, kHidden, nullptr, 0},
    {ControlKind::Slider, 2040, 2, 22, 20, 60, kVisible | ui::STYLE_VERTICAL, nullptr, 0},
    {ControlKind::PushButton, 2041, 2, 83, 20, 12, kVisible, "00", 0},
};

// As wide as one independent panel (24), and as high as its level cell and its key (12). The field
// fills the whole window that LayoutOf gives template 367.
const ControlTemplate kIndependentNameControls[] = {
    {ControlKind::Edit, 1591, 0, 0, 24, 12, kVisible | kBorder | kCentre, nullptr, 0},
};

// The two group boxes must hold their rows whole, or the layout test reports an overlap. The first
// spans 4 to 52, and its closed combo ends at 35 + 14 = 49. The second spans 56 to 192, and its
// last row, the progress bar, ends at 174. Check box 2142 carries its own caption, while 2143 has
// none and is labelled by text 2152 beside it, so changing that label means changing the text.
const ControlTemplate kTapTempoControls[] = {
    {ControlKind::GroupBox, -1, 4, 4, 195, 48, kVisible, "TapTempo", 0},
    {ControlKind::CheckBox, 2142, 10, 14, 120, 10, kVisible, " Enable TapTempo", 0},
    {ControlKind::Text, 2149, 10, 26, 80, 8, kVisible, "Select Control :", 0},
    {ControlKind::ComboBox, 2144, 10, 35, 120, 60, kVisible, nullptr, 0},
    {ControlKind::GroupBox, -1, 4, 56, 195, 136, kVisible, "VUmeter", 0},
    {ControlKind::CheckBox, 2143, 10, 66, 12, 10, kVisible, nullptr, 0},
    {ControlKind::Text, 2152, 24, 67, 100, 8, kVisible, " Enable VUmeter", 0},
    {ControlKind::Text, 2150, 10, 80, 80, 8, kVisible, "Select Control :", 0},
    {ControlKind::ComboBox, 2145, 10, 89, 120, 60, kVisible, nullptr, 0},
    {ControlKind::Text, 2154, 10, 106, 80, 8, kVisible, "Select Source :", 0},
    {ControlKind::ComboBox, 2153, 10, 115, 120, 60, kVisible, nullptr, 0},
    {ControlKind::Text, 2151, 10, 134, 80, 8, kVisible, "Trigger :", 0},
    {ControlKind::Slider, 2146, 10, 143, 183, 16, kVisible, nullptr, 0},
    {ControlKind::Progress, 2147, 10, 164, 183, 10, kVisible, nullptr, 0},
    {ControlKind::Picture, 2155, 4, 196, 24, 24, kVisible, nullptr, 0},
    {ControlKind::DefPushButton, 2148, 139, 202, 60, 16, kVisible, "Record", 0},
};

// The patch editor: the channel grid over 1381 and the dimmer grid over 1382, sized as the cell
// layouts of the patch and output templates; the command field and the patch keys on the right.
const ControlTemplate kPatchControls[] = {
    {ControlKind::GroupBox, -1, 4, 2, 374, 140, kVisible, "Channels", 0},
    {ControlKind::Placeholder, 1381, 8, 14, 366, 122, kHidden, nullptr, 0},
    {ControlKind::GroupBox, -1, 4, 144, 374, 258, kVisible, "Dimmers", 0},
    {ControlKind::Placeholder, 1382, 8, 156, 366, 242, kHidden, nullptr, 0},
    {ControlKind::Edit, 1859, 384, 6, 132, 14, kVisible | kBorder, nullptr, 0},
    {ControlKind::PushButton, 1383, 384, 26, 30, 14, kVisible, "<<", 0},
    {ControlKind::PushButton, 1384, 418, 26, 30, 14, kVisible, ">>", 0},
    {ControlKind::PushButton, 1385, 452, 26, 30, 14, kVisible, "<<", 0},
    {ControlKind::PushButton, 1331, 486, 26, 30, 14, kVisible, ">>", 0},
    {ControlKind::Text, -1, 384, 48, 40, 8, kVisible, "Univrs : ", 0},
    {ControlKind::ComboBox, 1034, 426, 46, 40, 60, kVisible, nullptr, 0},
    {ControlKind::CheckBox, 1388, 384, 64, 80, 10, kVisible, "Live Check", 0},
    {ControlKind::Text, 1387, 384, 80, 132, 8, kVisible, "Channel :", 0},
    {ControlKind::Text, -1, 384, 94, 20, 8, kVisible, "To :", 0},
    {ControlKind::Edit, 1390, 406, 92, 110, 14, kVisible | kBorder | ui::STYLE_READONLY, nullptr, 0},
    {ControlKind::PushButton, 1389, 384, 112, 64, 14, kVisible, "Clear All", 0},
    {ControlKind::PushButton, 1332, 452, 112, 64, 14, kVisible, "Set  1 : 1", 0},
    {ControlKind::PushButton, 1335, 384, 130, 132, 14, kVisible, "Patch Group ...", 0},
    {ControlKind::PushButton, 1333, 384, 148, 132, 14, kVisible, "Connect Dimmer(s) to Channel", 0},
    {ControlKind::PushButton, 1334, 384, 166, 132, 14, kVisible, "Disconnect Dimmer(s) from Channel", 0},
    {ControlKind::GroupBox, -1, 380, 186, 140, 118, kVisible, "Dimmer Params", 0},
    {ControlKind::Text, -1, 386, 200, 50, 8, kVisible, "Max Level :", 0},
    {ControlKind::Edit, 1386, 440, 198, 40, 14, kVisible | kBorder, nullptr, 0},
    {ControlKind::Text, -1, 386, 218, 50, 8, kVisible, "Curve :", 0},
    {ControlKind::ComboBox, 1211, 440, 216, 74, 80, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1598, 386, 236, 128, 14, kVisible, "Edit User Curve", 0},
    {ControlKind::PushButton, 1391, 386, 254, 128, 14, kVisible, "Set Dimmer Params", 0},
    {ControlKind::PushButton, 1392, 386, 272, 128, 14, kVisible, "Default Dimmer Params", 0},
    {ControlKind::PushButton, 1832, 384, 312, 132, 14, kVisible, "List ...", 0},
    {ControlKind::PushButton, 1831, 384, 330, 132, 14, kVisible, "Restore Previous Patch", 0},
};

// Patch is the default key but has its own identifier, 2079, not IDOK. The rows are 18 units apart
// (8, 26, 44), and each label sits 2 units below the top of its field to line up with the text
// inside.
const ControlTemplate kPatchGroupControls[] = {
    {ControlKind::Text, -1, 8, 10, 64, 8, kVisible, "First Channel :", 0},
    {ControlKind::Edit, 2076, 76, 8, 36, 14, kVisible | kBorder | kCentre, nullptr, 0},
    {ControlKind::Text, -1, 8, 28, 64, 8, kVisible, "Last Channel :", 0},
    {ControlKind::Edit, 2077, 76, 26, 36, 14, kVisible | kBorder | kCentre, nullptr, 0},
    {ControlKind::Text, -1, 8, 46, 64, 8, kVisible, "First Dimmer :", 0},
    {ControlKind::Edit, 2078, 76, 44, 36, 14, kVisible | kBorder | kCentre, nullptr, 0},
    {ControlKind::DefPushButton, 2079, 122, 8, 50, 14, kVisible, "Patch", 0},
    {ControlKind::PushButton, 2081, 122, 26, 50, 14, kVisible, "Unpatch", 0},
};

// One list with a margin of 6 on every side: 6 + 348 + 6 = 360 and 6 + 240 + 6 = 252, the size
// LayoutOf gives template 632.
const ControlTemplate kPatchListControls[] = {
    {ControlKind::ReportList, 1996, 6, 6, 348, 240, kVisible | kBorder, nullptr, 0},
};

// Direct mover: the device list, where pan and tilt stand, and their Min, Max and Home keys.
const ControlTemplate kDirectMoverControls[] = {
    {ControlKind::ComboBox, 1260, 8, 8, 180, 80, kVisible, nullptr, 0},
    {ControlKind::Text, -1, 8, 30, 50, 8, kVisible, "X ( Pan ) :", 0},
    {ControlKind::Text, 1261, 60, 30, 40, 8, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1263, 104, 28, 26, 12, kVisible, "Min", 0},
    {ControlKind::PushButton, 1264, 132, 28, 26, 12, kVisible, "Max", 0},
    {ControlKind::PushButton, 1267, 160, 28, 28, 12, kVisible, "Home", 0},
    {ControlKind::Text, -1, 8, 46, 50, 8, kVisible, "Y ( Tilt  ) :", 0},
    {ControlKind::Text, 1262, 60, 46, 40, 8, kVisible, nullptr, 0},
    {ControlKind::PushButton, 1265, 104, 44, 26, 12, kVisible, "Min", 0},
    {ControlKind::PushButton, 1266, 132, 44, 26, 12, kVisible, "Max", 0},
    {ControlKind::PushButton, 1268, 160, 44, 28, 12, kVisible, "Home", 0},
};

// The setup sheet: seven page keys, the corner where every page goes and a frame around the pages.
const ControlTemplate kSetupControls[] = {
    {ControlKind::RadioButton, 1001, 4, 4, 50, 14, kVisible, "Program", 0},
    {ControlKind::RadioButton, 1002, 56, 4, 50, 14, kVisible, "Show", 0},
    {ControlKind::RadioButton, 1003, 108, 4, 50, 14, kVisible, "Misc", 0},
    {ControlKind::RadioButton, 1004, 160, 4, 50, 14, kVisible, "Midi", 0},
    {ControlKind::RadioButton, 1005, 212, 4, 50, 14, kVisible, "Network", 0},
    {ControlKind::RadioButton, 1006, 264, 4, 50, 14, kVisible, "RmtCtrl", 0},
    {ControlKind::RadioButton, 1007, 316, 4, 50, 14, kVisible, "About", 0},
    {ControlKind::GroupBox, -1, 2, 20, 354, 246, kVisible, nullptr, 0},
    {ControlKind::Text, 1008, 6, 22, 4, 4, kHidden, nullptr, 0},
};

// Every setup page starts with the same title picture (bitmap 607, 600 x 48 in this class).
const ControlTemplate kSetupPageControls[] = {
    {ControlKind::Picture, -1, 0, 0, 343, 30, kVisible, nullptr, 607},
};

// What LayoutOf hands to MakeTemplates: a window size and, where there is one, the table of
// controls to put in it.
struct Layout {
    // Client size in dialog units, the same in every class.
    int16_t cx, cy;
    // Points at one of the constant tables above and does not own it. These live as long as the
    // program, so templates may keep the pointer. The null default lets a bare size such as {260,
    // 160} mean a window without controls.
    const ControlTemplate* controls = nullptr;
    // Must match the table behind the pointer, because readers walk the controls by this number;
    // WithControls takes it from the array type, so that a row added to a table is counted by
    // itself.
    uint16_t count = 0;
};

// A template's size with its table of controls, counted from the table itself.
template <std::size_t N>
constexpr Layout WithControls(int16_t cx, int16_t cy, const ControlTemplate (&controls)[N])
{
    // Without this, the cast below would wrap silently: a table of 65536 rows would be counted as
    // 0 and its window built empty.
    static_assert(N <= UINT16_MAX);
    // N is deduced from the array reference; a table passed as a plain pointer would not match
    // this function at all.
    return {cx, cy, controls, uint16_t(N)};
}

// Picks size and controls in two steps: by identifier where a template has its own table,
// otherwise by shape. Identifier 440 gives 252 x 84 with the five quit controls; an identifier not
// listed, with Shape::Popup, gives 160 x 60 and no controls. Each size here has to enclose its
// table, since the layout test fails for any control outside its window.
Layout LayoutOf(const DialogEntry& d)
{
    switch (d.id) {
    // The size follows from the three stacked rows and a margin of 7: 7 + 366 + 7 = 380 wide and
    // 323 + 242 + 7 = 572 high.
    case kCellRectTemplateId: return WithControls(380, 572, kCellRectControls);
    case 394: return WithControls(120, 140, kGoToCueControls);
    // Two identifiers share one table, so an edit to it changes both popups. They still become two
    // templates, each with the caption and shape of its own entry.
    case 132:
    case 17001: return WithControls(40, 14, kEditPopupControls);
    case 17015: return WithControls(40, 14, kDmxValuePopupControls);
    case 17016: return WithControls(40, 14, kDmxAddressPopupControls);
    case 17018: return WithControls(120, 14, kDmxTextPopupControls);
    // Leaves 2 units around the closed combo box: 2 + 116 + 2 = 120 and 2 + 14 + 2 = 18.
    case 237: return WithControls(120, 18, kPaletteSelectControls);
    case 124: return WithControls(220, 80, kRenameControls);
    case 154: return WithControls(292, 128, kSysInitControls);
    case 172: return WithControls(60, 216, kDeviceMasterFrameControls);
    case 594: return WithControls(462, 193, kLayerEditorControls);
    case 467: return WithControls(260, 160, kMidiNotesControls);
    // Template and control numbers are separate sets: 17000 is this template and also the
    // frame-rate slider inside it, and 17001 is both an edit popup above and the break slider.
    case 17000: return WithControls(308, 206, kDmxSetupControls);
    case 107: return WithControls(220, 62, kDmxScanControls);
    case 405: return WithControls(220, 62, kDmxPromptControls);
    case 642: return WithControls(220, 44, kDmxRestartControls);
    case 302: return WithControls(55, 173, kGrandMasterControls);
    // The eight placeholders are 24 wide and 26 apart, so the last one starts at 4 + 7 * 26 = 186
    // and ends at 210, inside the 215.
    case 366: return WithControls(215, 103, kIndependentsControls);
    // Exactly the 24 x 96 of each placeholder in kIndependentsControls, so a panel set on one
    // covers it and keeps the gap of 2 to the next. Resize the two together.
    case 637: return WithControls(24, 96, kIndependentPanelControls);
    case 367: return WithControls(24, 12, kIndependentNameControls);
    case 697: return WithControls(203, 223, kTapTempoControls);
    case 469: return WithControls(240, 234, kStartControls);
    case 726: return WithControls(234, 92, kStartOptionsControls);
    case 575: return WithControls(260, 136, kToolsControls);
    case 659: return WithControls(180, 66, kPatchGroupControls);
    case 632: return WithControls(360, 252, kPatchListControls);
    case 231: return WithControls(196, 64, kDirectMoverControls);
    case 603: return WithControls(372, 270, kSetupControls);
    // The pages share one size because they share one place: from the corner at 6,22 in
    // kSetupControls a page reaches 6 + 346 = 352 and 22 + 240 = 262, inside the frame that ends
    // at 356 and 266. A larger page would cross that frame.
    case 606:
    case 609:
    case 610:
    case 611:
    case 618:
    case 660:
    case 608:
    case 104: return WithControls(346, 240, kSetupPageControls);
    // The placeholders of this table repeat the patch and output sizes of kCellRectControls, 366 x
    // 122 and 366 x 242; a change there has to be made here too. The keys on the right end at 384
    // + 132 = 516, within the 522.
    case 236: return WithControls(522, 406, kPatchControls);
    case 129: return WithControls(580, 420, kMainDialogControls);
    case 244: return WithControls(320, 214, kSplashControls);
    case 440: return WithControls(252, 84, kQuitControls);
    // Not an error: a template without a table of its own goes on to the sizes by shape below.
    default: break;
    }
    // These windows get a size and no controls. The layout test skips templates with a control
    // count of 0, so nothing checks these sizes there.
    switch (d.shape) {
    case Shape::Captioned: return {260, 160};
    case Shape::ChildPage: return {300, 200};
    case Shape::Popup: return {160, 60};
    }
    // Reached only by a shape value outside the three named ones; it gets the captioned size, so
    // the function returns a layout on every path.
    return {260, 160};
}

// The window style depends on the shape alone, so two entries of one shape cannot differ in style.
// The child flag matters most: by it the layout test builds a template as a page inside a host
// window instead of a dialog of its own.
uint32_t StyleOf(Shape shape)
{
    switch (shape) {
    case Shape::Captioned:
        return ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_MODALFRAME | ui::STYLE_CENTER;
    case Shape::ChildPage:
        // The one shape whose template asks to be visible from the start; the popup styles here
        // leave that flag out.
        return ui::STYLE_CHILD | ui::STYLE_VISIBLE;
    case Shape::Popup:
        return ui::STYLE_POPUP | ui::STYLE_MODALFRAME;
    }
    // For a shape value outside the three named ones: a bare popup without caption or frame.
    return ui::STYLE_POPUP;
}

// The templates of one size class, filled once by MakeTemplates and only read after that.
struct ClassTemplates {
    // Keyed by template identifier, not by table entry. FindTemplate hands out addresses of the
    // values, which a map keeps in place as others are added; a container that moves its elements
    // when it grows would not give that.
    std::map<int32_t, ui::DialogTemplate> byId;
};

// Builds one class's set by joining each dialog entry (identifier, caption, shape) with its layout
// and style. The class changes only the point size, so units, controls and captions stay equal in
// all four sets. It does not check sizeClass itself; its callers pass 0 to 3.
ClassTemplates MakeTemplates(int sizeClass)
{
    ClassTemplates t;
    for (const DialogEntry& d : DialogEntries()) {
        Layout layout = LayoutOf(d);
        // Entry 119 is the one template drawn in the shell dialog face.
        const char* face = d.entry == 119 ? "MS Shell Dlg" : "Microsoft Sans Serif";
        // The point size is 8 + class, so class 0 gets 8 points and class 3 gets 11. The cast is
        // needed because braces refuse to narrow an int. Indexing by identifier means that of two
        // entries with the same one, the later replaces the earlier.
        t.byId[d.id] = ui::DialogTemplate{d.id, d.caption, face, int16_t(8 + sizeClass), layout.cx, layout.cy,
                                          StyleOf(d.shape), nullptr, layout.controls, layout.count};
    }
    return t;
}

}  // namespace

// Looks a template up by class and identifier; null means a class outside 0 to 3 or an identifier
// without a template. The result points into tables that last until the program ends, so the
// caller must not free it.
const ui::DialogTemplate* FindTemplate(int sizeClass, int id)
{
    // Has to come before the array is indexed, as operator[] does not check its range. A class
    // such as 4 or -1 returns here without building the tables.
    if (sizeClass < 0 || sizeClass > 3)
        return nullptr;
    // All four sets are built on the first call that gets this far, whichever class it asks for;
    // later calls reuse them. The language runs this initialisation once even when threads arrive
    // together, and the const keeps the sets unchanged afterwards.
    static const std::array<ClassTemplates, 4> classes = {MakeTemplates(0), MakeTemplates(1), MakeTemplates(2),
                                                          MakeTemplates(3)};
    // The reference matters: with a copy of the map, the address returned below would point into a
    // local that is gone once the function ends.
    const auto& byId = classes[sizeClass].byId;
    // A plain find, since indexing with [] would insert an empty template for an unknown
    // identifier and does not compile on a const map.
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
}

}  // namespace facepack
