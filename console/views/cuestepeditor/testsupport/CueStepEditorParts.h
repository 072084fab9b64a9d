#pragma once
// The cue step editor's panel and pages, for the tests that drive it inside the console through
// its module.
#include "console/views/cuestepeditor/CueStepEditor.h"
#include "console/views/cuestepeditor/CueStepEditorModule.h"
