#pragma once
// What a test of the main dialog reaches of the objects editor while it runs: the editor window,
// its channel grid and its two cue popups, to find their controls and drive them.
#include "console/views/objectseditor/ChanTimePopup.h"
#include "console/views/objectseditor/CueActionsPopup.h"
#include "console/views/objectseditor/ObjectsEditorChannelView.h"
#include "console/views/objectseditor/ObjectsEditorDialog.h"
