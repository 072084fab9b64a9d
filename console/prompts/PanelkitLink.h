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
// Any other export of the loaded library by name (null when not loaded or not there); the caller
// casts it to the export's signature.
void* PanelkitExport(const char* name);

// QZDC_InitQZDlgCtrl: the caption of every box, the main window that owns them, the size class.
int InitPanelkitBoxes(const char* caption, uint32_t mainWindow, int sizeClass);
// QZDC_QuestBox: 1 when the operator answered Yes, else 0. The text is Windows-1252.
int PanelkitQuestBox(const char* text);
// QZDC_WarnBox and QZDC_ErrorBox: one-button boxes; the text is Windows-1252.
int PanelkitWarnBox(const char* text);
int PanelkitErrorBox(const char* text);
// QZDC_InfoBox: a one-button information box (found by its export's name); 0 without Panelkit.
int PanelkitInfoBox(const char* text);
// QZDC_DisplayTipInfo and QZDC_DestroyTipInfo: a small tip shown in a window (a window handle),
// and its end; nothing without Panelkit.
int PanelkitDisplayTip(const char* text, uint32_t window);
void PanelkitDestroyTip();

// The mask layer that dims the console behind a modal box (at most one exists).
// QZDC_CreateMaskLayerWnd: over the owner's client area, alpha 0..255; its window, or 0.
uint32_t PanelkitCreateMaskLayer(uint32_t owner, int alpha);
// QZDC_MoveMaskLayerWnd: the layer follows its owner after the owner moved.
void PanelkitMoveMaskLayer();
// QZDC_DestroyMaskLayerWnd: the layer goes (nothing when there is none).
void PanelkitDestroyMaskLayer();
