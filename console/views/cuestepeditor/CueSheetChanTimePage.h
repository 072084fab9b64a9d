#pragma once
// The cue step editor's ChannelsTime page (template 712): the cue's named channel time groups,
// made from the live channel selection. Unlike the other pages it writes the show at once.
#include "console/screen/cueactions/CueSheetPage.h"

class ConsoleContext;

class CXCueViewParamSheetPageChanTime : public CueSheetPage {
public:
    // The console the page selects channels in and reloads the current cue's levels of; set by the
    // panel before the window is made.
    ConsoleContext* context = nullptr;
};
