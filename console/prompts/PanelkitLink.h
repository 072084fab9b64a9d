#pragma once
// The console's link to Panelkit, its system and controls library (libPanelkit.so): loaded once at
// start-up, its exports found by name. Until it is loaded, or when an export is missing, a box
// shows nothing: a question answers No, as Panelkit's own questions do without a box.
//
// Boxes are modal windows: call these on the toolkit thread only.
#include <cstdint>
#include <string>

// Loads the library at path and finds the exports the console uses; false with the reason.
bool LoadPanelkit(const std::string& path, std::string* error);
void UnloadPanelkit();
bool PanelkitLoaded();

// QZDC_InitQZDlgCtrl: the caption of every box, the main window that owns them, the size class.
int InitPanelkitBoxes(const char* caption, uint32_t mainWindow, int sizeClass);
// QZDC_QuestBox: 1 when the operator answered Yes, else 0. The text is Windows-1252.
int PanelkitQuestBox(const char* text);
